// The software frame's draw list: drawings wait here and are drawn in bands of rows on both cores at once.
//
// A frame of small sprites (thousands of particles) cannot be shared drawing by drawing: handing each one
// over would cost more than drawing it. Kept in a list until the frame is wanted, they are sorted into bands
// of rows, and the two cores take whole bands, each drawing its band's share of every drawing in order.
#include "drawlist.h"

#include <algorithm>
#include <vector>

namespace drawlist {
namespace {

constexpr int BAND_ROWS = 64;
constexpr int BANDS = (SCREEN_H + BAND_ROWS - 1) / BAND_ROWS;
// A list this long is drawn at once, whoever forgets to finish frames.
constexpr size_t MAX_WAITING = size_t{1} << 16;

enum class Kind : uint8_t { Cell, Rect, Oval, Line, Fill, Copy, Pixels };

struct Command {
  Kind kind = Kind::Cell;
  int frame = 0;
  raster::Target target;
  raster::Placement p;
  raster::Paint paint;
  double a = 0, b = 0, c = 0, d = 0;  // a shape's size, or a line's ends
  uint32_t argb = 0;
  const uint32_t* rows = nullptr;
  int stride = 0;
  raster::Box box;
  Image img;
};

struct List {
  std::vector<Command> commands;
  size_t used = 0;  // the first `used` commands wait; the rest are kept for their storage
  std::vector<uint32_t> bands[BANDS];
};

List g;

// The next command, listed in the bands it touches; nullptr when it touches no pixel.
Command* add(const raster::Target& t, Kind kind, const raster::Box& touched) {
  const raster::Box box = raster::intersect(touched, t.clip);
  if (box.empty()) return nullptr;
  if (g.used == g.commands.size()) g.commands.emplace_back();
  Command& c = g.commands[g.used];
  const uint32_t index = static_cast<uint32_t>(g.used++);
  c.kind = kind;
  c.target = t;
  // A fill or copy over whole bands replaces every pixel there, so what those bands held before is never seen:
  // the frame's clear under a full-screen background costs nothing.
  const bool replaces = (kind == Kind::Fill || kind == Kind::Copy) && box.x0 == 0 && box.x1 == SCREEN_W;
  for (int band = box.y0 / BAND_ROWS; band <= (box.y1 - 1) / BAND_ROWS; ++band) {
    if (replaces && box.y0 <= band * BAND_ROWS && box.y1 >= std::min(SCREEN_H, (band + 1) * BAND_ROWS))
      g.bands[band].clear();
    g.bands[band].push_back(index);
  }
  return &c;
}

void added() {
  if (g.used >= MAX_WAITING) finish();
}

void add_shape(Kind kind, const raster::Target& t, const raster::Placement& p, double w, double h,
               const raster::Paint& paint) {
  Command* c = add(t, kind, raster::shape_bounds(p, w, h));
  if (!c) return;
  c->p = p;
  c->a = w;
  c->b = h;
  c->paint = paint;
  added();
}

void draw_bands(void*, int band0, int band1) {
  for (int band = band0; band < band1; ++band) {
    const int r0 = band * BAND_ROWS, r1 = std::min(SCREEN_H, r0 + BAND_ROWS);
    const std::vector<uint32_t>& list = g.bands[band];
    for (size_t i = 0; i < list.size(); ++i) {
      const Command& c = g.commands[list[i]];
      raster::Target t = c.target;
      t.clip.y0 = std::max(t.clip.y0, r0);
      t.clip.y1 = std::min(t.clip.y1, r1);
      switch (c.kind) {
        case Kind::Cell: raster::draw_cell(t, *c.img, c.frame, c.p, c.paint); break;
        case Kind::Rect: raster::draw_rect(t, c.p, c.a, c.b, c.paint); break;
        case Kind::Oval: raster::draw_oval(t, c.p, c.a, c.b, c.paint); break;
        // The line's ends come from its whole clip box; only the band's rows are drawn.
        case Kind::Line: raster::draw_line(c.target, c.a, c.b, c.c, c.d, c.paint, r0, r1); break;
        case Kind::Fill:
          for (int y = t.clip.y0; y < t.clip.y1; ++y)
            std::fill_n(t.pixels + static_cast<ptrdiff_t>(y) * t.stride + t.clip.x0, t.clip.x1 - t.clip.x0, c.argb);
          break;
        case Kind::Pixels: raster::draw_pixels(t, c.rows, c.stride, c.box, c.paint); break;
        case Kind::Copy: {
          const int w = c.target.clip.x1 - c.target.clip.x0;
          // Pixels blended right over the copy (the menu's shade over its sky) are blended as the rows are
          // copied, in one pass: the rest of the rows is copied.
          const Command* over = i + 1 < list.size() ? &g.commands[list[i + 1]] : nullptr;
          raster::Box blended{};
          if (over && over->kind == Kind::Pixels && over->target.pixels == c.target.pixels &&
              over->target.stride == c.target.stride && over->target.clip == c.target.clip) {
            blended = raster::intersect(over->box, t.clip);
            const raster::Under under{c.rows, w, c.target.clip.x0, c.target.clip.y0};
            raster::draw_pixels(t, over->rows, over->stride, over->box, over->paint, &under);
            ++i;
          }
          for (int y = t.clip.y0; y < t.clip.y1; ++y) {
            const uint32_t* from = c.rows + static_cast<ptrdiff_t>(y - c.target.clip.y0) * w;
            uint32_t* to = t.pixels + static_cast<ptrdiff_t>(y) * t.stride + t.clip.x0;
            if (blended.empty() || y < blended.y0 || y >= blended.y1) {
              std::copy_n(from, w, to);
            } else {
              std::copy_n(from, blended.x0 - t.clip.x0, to);
              std::copy_n(from + (blended.x1 - t.clip.x0), t.clip.x1 - blended.x1, to + (blended.x1 - t.clip.x0));
            }
          }
          break;
        }
      }
    }
  }
}

}  // namespace

void add_cell(const raster::Target& t, const Image& img, int frame, const raster::Placement& p, const raster::Paint& paint) {
  if (!img || !p.valid || frame < 0 || frame >= static_cast<int>(img->frames.size())) return;
  Command* c = add(t, Kind::Cell, raster::bounds(p, 0, int64_t{img->cell_w} << raster::FRAC, 0,
                                                 int64_t{img->cell_h} << raster::FRAC));
  if (!c) return;
  c->img = img;
  c->frame = frame;
  c->p = p;
  c->paint = paint;
  added();
}

void add_rect(const raster::Target& t, const raster::Placement& p, double w, double h, const raster::Paint& paint) {
  add_shape(Kind::Rect, t, p, w, h, paint);
}

void add_oval(const raster::Target& t, const raster::Placement& p, double w, double h, const raster::Paint& paint) {
  add_shape(Kind::Oval, t, p, w, h, paint);
}

void add_line(const raster::Target& t, double x1, double y1, double x2, double y2, const raster::Paint& paint) {
  int xa = 0, ya = 0, xb = 0, yb = 0;
  if (!raster::line_ends(t.clip, x1, y1, x2, y2, xa, ya, xb, yb)) return;
  Command* c = add(t, Kind::Line, raster::Box{t.clip.x0, std::min(ya, yb), t.clip.x1, std::max(ya, yb) + 1});
  if (!c) return;
  c->a = x1;
  c->b = y1;
  c->c = x2;
  c->d = y2;
  c->paint = paint;
  added();
}

void add_fill(const raster::Target& t, uint32_t argb) {
  if (Command* c = add(t, Kind::Fill, t.clip)) c->argb = argb;
  added();
}

void add_copy(const raster::Target& t, const uint32_t* rows) {
  if (Command* c = add(t, Kind::Copy, t.clip)) c->rows = rows;
  added();
}

void add_pixels(const raster::Target& t, const uint32_t* src, int stride, const raster::Box& b, const raster::Paint& paint) {
  Command* c = add(t, Kind::Pixels, b);
  if (!c) return;
  c->rows = src;
  c->stride = stride;
  c->box = b;
  c->paint = paint;
  added();
}

void finish() {
  if (g.used == 0) return;
  raster::for_pieces(0, BANDS, 1, draw_bands, nullptr);
  discard();
}

void discard() {
  for (size_t i = 0; i < g.used; ++i) g.commands[i].img.reset();
  g.used = 0;
  for (auto& band : g.bands) band.clear();
}

}  // namespace drawlist
