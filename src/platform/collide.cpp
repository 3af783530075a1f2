// Pixel-exact collision of transformed image frames.
//
// Two frames collide when some screen pixel centre (X + 0.5, Y + 0.5) falls on a solid texel of both,
// each frame placed as draw_image would place it (handle at the position, then scale and rotation; the
// drawing origin plays no part). That is exactly "the pictures as drawn overlap", and it is evaluated in
// the rasteriser's own integer coordinates, so what collides is what the player sees touching.
#include <algorithm>
#include <cmath>

#include "images.h"
#include "raster.h"

namespace {

struct Placed {
  raster::Placement p;
  const ImageData::Frame* f = nullptr;
  int w = 0;
  int64_t ulo = 0, uhi = 0, vlo = 0, vhi = 0;  // the frame's solid rectangle, fixed point
  raster::Box box;
};

bool place_frame(const Image& img, float x, float y, int frame, float rot, float sx, float sy, Placed& out) {
  if (!img || frame < 0 || frame >= static_cast<int>(img->frames.size())) return false;
  const ImageData::Frame& f = img->frames[static_cast<size_t>(frame)];
  if (f.solid_x0 >= f.solid_x1) return false;
  out.p = raster::place(x, y, img->handle_x, img->handle_y, sx, sy, rot);
  if (!out.p.valid) return false;
  out.f = &f;
  out.w = img->cell_w;
  out.ulo = int64_t{f.solid_x0} << raster::FRAC;
  out.uhi = int64_t{f.solid_x1} << raster::FRAC;
  out.vlo = int64_t{f.solid_y0} << raster::FRAC;
  out.vhi = int64_t{f.solid_y1} << raster::FRAC;
  out.box = raster::bounds(out.p, out.ulo, out.uhi, out.vlo, out.vhi);
  return !out.box.empty();
}

}  // namespace

double collision_reach(const Image& img, int frame, float sx, float sy) {
  if (!img || frame < 0 || frame >= static_cast<int>(img->frames.size())) return 0.0;
  const ImageData::Frame& f = img->frames[static_cast<size_t>(frame)];
  const double dx = std::max(std::fabs(f.solid_x0 - img->handle_x), std::fabs(f.solid_x1 - img->handle_x));
  const double dy = std::max(std::fabs(f.solid_y0 - img->handle_y), std::fabs(f.solid_y1 - img->handle_y));
  return std::hypot(dx, dy) * std::max(std::fabs(sx), std::fabs(sy));
}

bool images_collide_transformed(const Image& img1, float x1, float y1, int f1, float rot1, float sx1, float sy1,
                                const Image& img2, float x2, float y2, int f2, float rot2, float sx2, float sy2) {
  // Most pairs a game asks about are far apart: settle those without any trigonometry.
  const double apart = std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
  if (apart > collision_reach(img1, f1, sx1, sy1) + collision_reach(img2, f2, sx2, sy2) + 2.0) return false;
  Placed a, b;
  if (!place_frame(img1, x1, y1, f1, rot1, sx1, sy1, a) || !place_frame(img2, x2, y2, f2, rot2, sx2, sy2, b))
    return false;
  const raster::Box o = raster::intersect(a.box, b.box);
  if (o.empty()) return false;
  const uint8_t* sa = a.f->solid.data();
  const uint8_t* sb = b.f->solid.data();
  for (int y = o.y0; y < o.y1; ++y) {
    int lo, hi;
    raster::span(a.p, y, a.ulo, a.uhi, a.vlo, a.vhi, o.x0, o.x1, lo, hi);
    if (lo >= hi) continue;
    raster::span(b.p, y, b.ulo, b.uhi, b.vlo, b.vhi, lo, hi, lo, hi);
    if (lo >= hi) continue;
    int64_t ua = a.p.u_at(lo, y), va = a.p.v_at(lo, y);
    int64_t ub = b.p.u_at(lo, y), vb = b.p.v_at(lo, y);
    for (int x = lo; x < hi; ++x) {
      if (sa[(va >> raster::FRAC) * a.w + (ua >> raster::FRAC)] && sb[(vb >> raster::FRAC) * b.w + (ub >> raster::FRAC)])
        return true;
      ua += a.p.dudx;
      va += a.p.dvdx;
      ub += b.p.dudx;
      vb += b.p.dvdx;
    }
  }
  return false;
}

bool images_collide(const Image& img1, float x1, float y1, int f1, const Image& img2, float x2, float y2, int f2) {
  return images_collide_transformed(img1, x1, y1, f1, 0.0f, 1.0f, 1.0f, img2, x2, y2, f2, 0.0f, 1.0f, 1.0f);
}
