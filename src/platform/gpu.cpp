// The accelerated drawing backend: images as atlas textures, drawings as batched triangles in a 1024x768 target.
//
// Each drawing becomes triangles whose corners are the rasteriser's forward placement, so the renderer covers
// the pixels whose centres fall inside, as the rasteriser does. Textures hold the premultiplied cells with
// their one-pixel borders, so linear filtering at a cell's edge repeats the edge as the rasteriser's border
// does. The frame's alpha is never written, so it stays opaque like the software frame.
//
// Four of the five blends are one custom blend mode, premultiplied "over" (d = s + d * (1 - alpha(s))), so
// their drawings batch together: solid draws opaque texels (the straight variant has no others), mask draws
// texels that are opaque or clear, and light is "over" with the source's alpha made 0, which adds its colour.
// Only shade (d = d * (s + 1 - alpha(s))) needs a mode of its own.
#include "gpu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace gpu {
namespace {

// One texture variant of an image: every cell, with its border, in a grid on one or more sheets.
struct Sheets {
  std::vector<SDL_Texture*> pages;
  int threshold = -1;  // mask variant: the smallest alpha that counts as solid
};

struct ImageTextures {
  std::weak_ptr<ImageData> owner;
  int cols = 1, per_page = 1;
  std::vector<int> page_w, page_h;
  Sheets premultiplied;  // as the cells hold them: alpha, light and shade
  Sheets straight;       // colour without alpha, every texel opaque: solid drawing of see-through cells
  Sheets mask;           // straight colour, alpha 0 or 255 at a threshold: mask drawing
};

enum class Variant { Premultiplied, Straight, Mask };

struct Batch {
  SDL_Texture* texture = nullptr;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  raster::Box clip;
  std::vector<SDL_Vertex> vertices;
};

struct Backend {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* target = nullptr;
  int max_w = 0, max_h = 0;
  SDL_BlendMode over{}, shade{};
  std::unordered_map<const ImageData*, ImageTextures> images;
  Batch batch;
  raster::Box applied_clip{-1, -1, -1, -1};
  int presents = 0;
};

Backend g;

void destroy(Sheets& s) {
  for (SDL_Texture* t : s.pages) SDL_DestroyTexture(t);
  s.pages.clear();
}

void destroy(ImageTextures& t) {
  destroy(t.premultiplied);
  destroy(t.straight);
  destroy(t.mask);
}

std::string gl_renderer_name() {
  if (!SDL_GL_GetCurrentContext()) return "";
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get) return "";
  const unsigned char* s = get(0x1F01);  // GL_RENDERER
  return s ? reinterpret_cast<const char*>(s) : "";
}

bool software_gl(const std::string& gl) {
  std::string lower = gl;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

// Straight colour of a premultiplied texel, opaque; a clear texel becomes black, as solid drawing makes it.
uint32_t straight(uint32_t s) {
  const uint32_t a = s >> 24;
  if (a == 0) return 0xFF000000u;
  if (a == 255) return s;
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return 0xFF000000u | un((s >> 16) & 255u) << 16 | un((s >> 8) & 255u) << 8 | un(s & 255u);
}

uint32_t convert(uint32_t s, Variant v, int threshold) {
  switch (v) {
    case Variant::Premultiplied: return s;
    case Variant::Straight: return straight(s);
    case Variant::Mask: return static_cast<int>(s >> 24) >= threshold ? straight(s) : 0u;
  }
  return s;
}

bool build(const ImageData& img, ImageTextures& t, Sheets& out, Variant v, int threshold) {
  destroy(out);
  out.threshold = threshold;
  const int sw = img.stride(), sh = img.cell_h + 2;
  const int frames = static_cast<int>(img.frames.size());
  std::vector<uint32_t> texels;
  for (int first = 0, page = 0; first < frames; first += t.per_page, ++page) {
    const int w = t.page_w[static_cast<size_t>(page)], h = t.page_h[static_cast<size_t>(page)];
    texels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int n = first; n < std::min(frames, first + t.per_page); ++n) {
      const int k = n - first, x0 = (k % t.cols) * sw, y0 = (k / t.cols) * sh;
      const uint32_t* src = img.frames[static_cast<size_t>(n)].pixels.data();
      for (int y = 0; y < sh; ++y) {
        uint32_t* dst = texels.data() + static_cast<size_t>(y0 + y) * static_cast<size_t>(w) + x0;
        for (int x = 0; x < sw; ++x) dst[x] = convert(src[static_cast<size_t>(y) * sw + x], v, threshold);
      }
    }
    SDL_Texture* tex = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) return false;
    out.pages.push_back(tex);
    SDL_UpdateTexture(tex, nullptr, texels.data(), w * 4);
    SDL_SetTextureScaleMode(tex, img.filtered && v != Variant::Mask ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  return true;
}

// The textures of an image, made when it loads or at its first drawing; nullptr when it cannot have any.
ImageTextures* textures_of(const std::shared_ptr<ImageData>& img) {
  auto it = g.images.find(img.get());
  if (it != g.images.end()) {
    const auto& o = it->second.owner;
    if (!o.owner_before(img) && !img.owner_before(o) && !o.expired()) return &it->second;
    destroy(it->second);  // another image now lives at the same address
    g.images.erase(it);
  }
  const int sw = img->stride(), sh = img->cell_h + 2;
  const int frames = static_cast<int>(img->frames.size());
  if (frames == 0 || sw > g.max_w || sh > g.max_h) return nullptr;
  ImageTextures t;
  t.owner = img;
  t.cols = std::max(1, std::min(frames, g.max_w / sw));
  const int rows = std::max(1, g.max_h / sh);
  t.per_page = t.cols * rows;
  for (int first = 0; first < frames; first += t.per_page) {
    const int n = std::min(t.per_page, frames - first);
    t.page_w.push_back(std::min(n, t.cols) * sw);
    t.page_h.push_back(((n + t.cols - 1) / t.cols) * sh);
  }
  auto [slot, inserted] = g.images.emplace(img.get(), std::move(t));
  (void)inserted;
  if (!build(*img, slot->second, slot->second.premultiplied, Variant::Premultiplied, 0)) {
    destroy(slot->second);
    g.images.erase(slot);
    return nullptr;
  }
  return &slot->second;
}

SDL_Texture* sheet(const ImageData& img, ImageTextures& t, Variant v, int threshold, int page) {
  Sheets* s = v == Variant::Premultiplied ? &t.premultiplied : v == Variant::Straight ? &t.straight : &t.mask;
  if (s->pages.empty() || (v == Variant::Mask && s->threshold != threshold)) {
    if (!build(img, t, *s, v, threshold)) {
      destroy(*s);
      return nullptr;
    }
  }
  return s->pages[static_cast<size_t>(page)];
}

// The target may have been unbound (or its clipping dropped) by SDL itself, when the window changed size.
void bind_target() {
  if (SDL_GetRenderTarget(g.renderer) != g.target) {
    SDL_SetRenderTarget(g.renderer, g.target);
    g.applied_clip = raster::Box{-1, -1, -1, -1};
  }
}

void apply_clip(const raster::Box& c) {
  const bool full = c.x0 == 0 && c.y0 == 0 && c.x1 == SCREEN_W && c.y1 == SCREEN_H;
  if (c == g.applied_clip && (full || SDL_RenderIsClipEnabled(g.renderer))) return;
  if (full) {
    SDL_RenderSetClipRect(g.renderer, nullptr);
  } else {
    const SDL_Rect r{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0};
    SDL_RenderSetClipRect(g.renderer, &r);
  }
  g.applied_clip = c;
}

void flush() {
  Batch& b = g.batch;
  if (b.vertices.empty()) return;
  bind_target();
  apply_clip(b.clip);
  if (b.texture) SDL_SetTextureBlendMode(b.texture, b.mode);
  else SDL_SetRenderDrawBlendMode(g.renderer, b.mode);
  SDL_RenderGeometry(g.renderer, b.texture, b.vertices.data(), static_cast<int>(b.vertices.size()), nullptr, 0);
  b.vertices.clear();
}

// Triangles go to the batch; it is handed to the renderer when the texture, blend or clip changes.
std::vector<SDL_Vertex>& batch_for(SDL_Texture* texture, SDL_BlendMode mode, const raster::Box& clip) {
  Batch& b = g.batch;
  if (b.texture != texture || b.mode != mode || b.clip != clip) {
    flush();
    b.texture = texture;
    b.mode = mode;
    b.clip = clip;
  }
  return b.vertices;
}

// What a paint asks of the renderer: the blend, the colour of the vertices (tint and alpha, premultiplied),
// and for mask drawing the smallest source alpha that still counts as solid.
struct Look {
  bool visible = true;
  SDL_BlendMode mode{};
  SDL_Color color{255, 255, 255, 255};
  int threshold = 0;
};

Look look_of(const raster::Paint& paint) {
  Look l;
  const double alpha = std::clamp(static_cast<double>(paint.alpha), 0.0, 1.0);
  const int r = std::clamp(paint.r, 0, 255), gr = std::clamp(paint.g, 0, 255), b = std::clamp(paint.b, 0, 255);
  auto u8 = [](double v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 255.0))); };
  switch (paint.blend) {
    case BLEND_MASK: {
      // The rasteriser keeps a texel when its alpha, scaled by the drawing alpha, exceeds 127.
      const uint32_t ma = static_cast<uint32_t>(std::lround(alpha * 256.0));
      l.threshold = 256;
      for (uint32_t a = 0; a < 256; ++a)
        if (((a * ma + 128) >> 8) > 127) {
          l.threshold = static_cast<int>(a);
          break;
        }
      l.visible = l.threshold < 256;
      l.mode = g.over;
      l.color = SDL_Color{static_cast<Uint8>(r), static_cast<Uint8>(gr), static_cast<Uint8>(b), 255};
      return l;
    }
    case BLEND_SOLID:
      l.mode = g.over;
      l.color = SDL_Color{static_cast<Uint8>(r), static_cast<Uint8>(gr), static_cast<Uint8>(b), 255};
      return l;
    case BLEND_SHADE: l.mode = g.shade; break;
    default: l.mode = g.over; break;
  }
  l.color = SDL_Color{u8(r * alpha), u8(gr * alpha), u8(b * alpha), u8(255.0 * alpha)};
  l.visible = l.color.a > 0;
  if (paint.blend == BLEND_LIGHT) l.color.a = 0;
  return l;
}

// Shapes are a source of opaque white under the paint.
Look shape_look(const raster::Paint& paint) {
  Look l = look_of(paint);
  if (paint.blend == BLEND_MASK) l.visible = l.threshold <= 255;
  return l;
}

SDL_FPoint forward(const raster::Placement& p, double u, double v) {
  const double du = u - p.hx, dv = v - p.hy;
  return SDL_FPoint{static_cast<float>(p.px + p.m00 * du + p.m01 * dv), static_cast<float>(p.py + p.m10 * du + p.m11 * dv)};
}

void quad(std::vector<SDL_Vertex>& out, const SDL_FPoint c[4], const SDL_FPoint t[4], SDL_Color color) {
  for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(SDL_Vertex{c[i], color, t[i]});
}

bool clip_empty(const raster::Box& c) { return c.empty(); }

SDL_BlendMode compose(SDL_BlendFactor src, SDL_BlendFactor dst) {
  return SDL_ComposeCustomBlendMode(src, dst, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE,
                                    SDL_BLENDOPERATION_ADD);
}

}  // namespace

bool start(SDL_Renderer* renderer, bool forced, std::string& why) {
  stop();
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) {
    why = std::string("no renderer information: ") + SDL_GetError();
    return false;
  }
  const std::string name = info.name ? info.name : "";
  if (name == "software") {
    why = "no accelerated renderer";
    return false;
  }
  if (!(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
    why = "the " + name + " renderer cannot draw into textures";
    return false;
  }
  const std::string gl = gl_renderer_name();
  const std::string what = gl.empty() ? name : name + ", " + gl;
  if (software_gl(gl) && !forced) {
    why = "the accelerated renderer is a software OpenGL (" + what + "), slower than our own";
    return false;
  }
  g.renderer = renderer;
  g.max_w = info.max_texture_width > 0 ? info.max_texture_width : 4096;
  g.max_h = info.max_texture_height > 0 ? info.max_texture_height : 4096;
  g.over = compose(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA);
  g.shade = compose(SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA);
  for (SDL_BlendMode m : {g.over, g.shade}) {
    if (SDL_SetRenderDrawBlendMode(renderer, m) != 0) {
      why = "the " + what + " renderer lacks the blend modes";
      g = Backend{};
      return false;
    }
  }
  g.target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, SCREEN_W, SCREEN_H);
  if (!g.target) {
    why = std::string("no target texture: ") + SDL_GetError();
    g = Backend{};
    return false;
  }
  // The frame is stretched smoothly into a bigger window, as the software frame is.
  SDL_SetTextureScaleMode(g.target, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(g.target, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  bind_target();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  g.batch = Batch{};
  why = what + (forced && software_gl(gl) ? ", forced" : "");
  return true;
}

void stop() {
  if (!g.renderer) return;
  for (auto& [key, t] : g.images) destroy(t);
  if (g.target) {
    if (SDL_GetRenderTarget(g.renderer) == g.target) SDL_SetRenderTarget(g.renderer, nullptr);
    SDL_DestroyTexture(g.target);
  }
  g = Backend{};
}

void prepare(const std::shared_ptr<ImageData>& img) {
  if (g.renderer && img) textures_of(img);
}

void clear(uint32_t argb) {
  flush();
  bind_target();
  SDL_SetRenderDrawColor(g.renderer, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                         static_cast<Uint8>(argb), 255);
  SDL_RenderClear(g.renderer);
}

void draw_cell(const std::shared_ptr<ImageData>& img, int frame, const raster::Placement& p, const raster::Paint& paint,
               const raster::Box& clip) {
  if (!p.valid || frame < 0 || frame >= static_cast<int>(img->frames.size()) || clip_empty(clip)) return;
  const Look l = look_of(paint);
  if (!l.visible) return;
  ImageTextures* t = textures_of(img);
  if (!t) return;
  const int page = frame / t->per_page, k = frame % t->per_page;
  Variant v = Variant::Premultiplied;
  if (paint.blend == BLEND_MASK) v = Variant::Mask;
  else if (paint.blend == BLEND_SOLID && !img->frames[static_cast<size_t>(frame)].opaque) v = Variant::Straight;
  SDL_Texture* tex = sheet(*img, *t, v, l.threshold, page);
  if (!tex) return;

  const double w = img->cell_w, h = img->cell_h;
  SDL_FPoint c[4];
  if (p.axis_aligned_unit()) {
    // Texel (u >> FRAC) shows at a pixel: the cell lands on whole pixels, each texel on one pixel.
    const double x0 = static_cast<double>(p.ax - (p.u0 >> raster::FRAC));
    const double y0 = static_cast<double>(p.ay - (p.v0 >> raster::FRAC));
    c[0] = SDL_FPoint{static_cast<float>(x0), static_cast<float>(y0)};
    c[1] = SDL_FPoint{static_cast<float>(x0 + w), static_cast<float>(y0)};
    c[2] = SDL_FPoint{static_cast<float>(x0 + w), static_cast<float>(y0 + h)};
    c[3] = SDL_FPoint{static_cast<float>(x0), static_cast<float>(y0 + h)};
  } else {
    c[0] = forward(p, 0, 0);
    c[1] = forward(p, w, 0);
    c[2] = forward(p, w, h);
    c[3] = forward(p, 0, h);
  }
  const float pw = static_cast<float>(t->page_w[static_cast<size_t>(page)]);
  const float ph = static_cast<float>(t->page_h[static_cast<size_t>(page)]);
  const float tx0 = static_cast<float>((k % t->cols) * img->stride() + 1) / pw;
  const float ty0 = static_cast<float>((k / t->cols) * (img->cell_h + 2) + 1) / ph;
  const float tx1 = tx0 + static_cast<float>(w) / pw, ty1 = ty0 + static_cast<float>(h) / ph;
  const SDL_FPoint tc[4] = {{tx0, ty0}, {tx1, ty0}, {tx1, ty1}, {tx0, ty1}};
  quad(batch_for(tex, l.mode, clip), c, tc, l.color);
}

void draw_rect(const raster::Placement& p, double w, double h, const raster::Paint& paint, const raster::Box& clip) {
  if (!p.valid || !std::isfinite(w) || !std::isfinite(h) || clip_empty(clip)) return;
  const Look l = shape_look(paint);
  if (!l.visible) return;
  w = std::clamp(w, -1e7, 1e7);
  h = std::clamp(h, -1e7, 1e7);
  const SDL_FPoint c[4] = {forward(p, 0, 0), forward(p, w, 0), forward(p, w, h), forward(p, 0, h)};
  const SDL_FPoint tc[4] = {};
  quad(batch_for(nullptr, l.mode, clip), c, tc, l.color);
}

void draw_oval(const raster::Placement& p, double w, double h, const raster::Paint& paint, const raster::Box& clip) {
  if (!p.valid || !std::isfinite(w) || !std::isfinite(h) || clip_empty(clip)) return;
  const Look l = shape_look(paint);
  if (!l.visible) return;
  w = std::clamp(w, -1e7, 1e7);
  h = std::clamp(h, -1e7, 1e7);
  // Enough corners that the polygon strays from the ellipse by far less than a pixel.
  const double radius = 0.5 * std::max(std::hypot(p.m00 * w, p.m10 * w), std::hypot(p.m01 * h, p.m11 * h));
  const int n = std::clamp(static_cast<int>(std::ceil(radius * 2.0)), 16, 2048);
  const double cu = 0.5 * w, cv = 0.5 * h;
  std::vector<SDL_Vertex>& out = batch_for(nullptr, l.mode, clip);
  const SDL_FPoint centre = forward(p, cu, cv);
  SDL_FPoint prev = forward(p, cu + cu, cv);
  for (int i = 1; i <= n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    const SDL_FPoint next = forward(p, cu + cu * std::cos(a), cv + cv * std::sin(a));
    for (SDL_FPoint q : {centre, prev, next}) out.push_back(SDL_Vertex{q, l.color, SDL_FPoint{0, 0}});
    prev = next;
  }
}

void draw_line(double x1, double y1, double x2, double y2, const raster::Paint& paint, const raster::Box& clip) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || clip_empty(clip)) return;
  const Look l = shape_look(paint);
  if (!l.visible) return;
  // The rasteriser's pixels exactly: its end pixels, then Bresenham with both ends; runs along the long
  // axis become one rectangle each.
  int x = 0, y = 0, ex = 0, ey = 0;
  if (!raster::line_ends(clip, x1, y1, x2, y2, x, y, ex, ey)) return;
  const int adx = std::abs(ex - x), ady = std::abs(ey - y);
  const int stepx = ex > x ? 1 : -1, stepy = ey > y ? 1 : -1;
  const bool across = adx >= ady;
  std::vector<SDL_Vertex>& out = batch_for(nullptr, l.mode, clip);
  const SDL_FPoint none[4] = {};
  int run_x = x, run_y = y, err = adx - ady;
  auto emit = [&](int xa, int ya, int xb, int yb) {  // inclusive pixel ends of a run
    const float l0 = static_cast<float>(std::min(xa, xb)), r0 = static_cast<float>(std::max(xa, xb) + 1);
    const float t0f = static_cast<float>(std::min(ya, yb)), b0 = static_cast<float>(std::max(ya, yb) + 1);
    const SDL_FPoint c[4] = {{l0, t0f}, {r0, t0f}, {r0, b0}, {l0, b0}};
    quad(out, c, none, l.color);
  };
  for (;;) {
    if (x == ex && y == ey) {
      emit(run_x, run_y, x, y);
      break;
    }
    const int e2 = 2 * err;
    int nx = x, ny = y;
    if (e2 > -ady) {
      err -= ady;
      nx += stepx;
    }
    if (e2 < adx) {
      err += adx;
      ny += stepy;
    }
    // A run ends where the short axis steps.
    if ((across && ny != y) || (!across && nx != x)) {
      emit(run_x, run_y, x, y);
      run_x = nx;
      run_y = ny;
    }
    x = nx;
    y = ny;
  }
}

void present() {
  flush();
  SDL_SetRenderTarget(g.renderer, nullptr);
  SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g.renderer);  // the borders around the 4:3 picture
  SDL_RenderCopy(g.renderer, g.target, nullptr, nullptr);
  SDL_RenderPresent(g.renderer);
  bind_target();
  // Textures of images that are gone.
  if (++g.presents % 120 == 0) {
    for (auto it = g.images.begin(); it != g.images.end();) {
      if (it->second.owner.expired()) {
        destroy(it->second);
        it = g.images.erase(it);
      } else {
        ++it;
      }
    }
  }
}

bool read(uint32_t* out) {
  flush();
  bind_target();
  if (SDL_RenderReadPixels(g.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out, SCREEN_W * 4) != 0) return false;
  for (size_t i = 0; i < static_cast<size_t>(SCREEN_W) * SCREEN_H; ++i) out[i] |= 0xFF000000u;
  return true;
}

}  // namespace gpu
