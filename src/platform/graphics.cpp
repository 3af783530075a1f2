// The screen: drawing state, the frame, presenting it in a window and pacing the frames.
//
// Headless mode draws into a 1024x768 software frame. The window draws with SDL's accelerated renderer
// (gpu.cpp) when it has a real one, and otherwise into the same software frame, which it then shows.
#include <SDL.h>
#include <SDL_image.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "drawlist.h"
#include "gpu.h"
#include "headless.h"
#include "images.h"
#include "internal.h"
#include "raster.h"

namespace {

struct DrawState {
  int r = 255, g = 255, b = 255;
  float alpha = 1.0f;
  int blend = BLEND_ALPHA;
  float sx = 1.0f, sy = 1.0f;
  float rotation = 0.0f;
  float ox = 0.0f, oy = 0.0f;
  raster::Box viewport{0, 0, SCREEN_W, SCREEN_H};
  uint32_t clear = 0xFF000000u;
};

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

DrawState g_state;
std::vector<uint32_t> g_frame(static_cast<size_t>(SCREEN_W) * SCREEN_H, 0xFF000000u);
Window g_win;
bool g_open = false;
bool g_mouse_hidden = false;
bool g_fullscreen = false;  // the mode asked for by open_graphics or set_fullscreen
int g_hz = 60;
bool g_flipped_before = false;
bool g_pacing = true;  // flip waits for the frame rate
bool g_frame_stale = false;  // the accelerated backend drew since g_frame was read back
std::chrono::steady_clock::time_point g_last_flip;
long g_frames_presented = 0;  // flips since the program started, for tests

raster::Target target() {
  return raster::Target{g_frame.data(), SCREEN_W, g_state.viewport};
}

raster::Paint paint() {
  return raster::Paint{g_state.blend, g_state.r, g_state.g, g_state.b, g_state.alpha};
}

raster::Placement place_here(float x, float y, float hx, float hy) {
  return raster::place(static_cast<double>(x) + g_state.ox, static_cast<double>(y) + g_state.oy, hx, hy, g_state.sx,
                       g_state.sy, g_state.rotation);
}

// Vsync may be missing (or the driver may ignore it): sleep away what is left of the frame's time.
void pace() {
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(1000000 / std::max(1, g_hz));
  auto now = clock::now();
  if (g_flipped_before && now - g_last_flip < period) {
    std::this_thread::sleep_for(period - (now - g_last_flip));
    now = clock::now();
  }
  g_last_flip = now;
  g_flipped_before = true;
}

// A picture that covers the whole viewport, drawn solid (or copied, below) and untinted from an opaque cell, replaces
// every pixel there: the result depends only on the picture and its placement. The level background
// is drawn like that every frame, so its pixels are kept and copied while nothing about it changes.
struct CoverCache {
  std::weak_ptr<ImageData> img;
  int frame = -1;
  std::array<int64_t, 8> key{};
  raster::Box clip;
  std::vector<uint32_t> pixels;  // the viewport's pixels, row by row
};
CoverCache g_cover;

std::array<int64_t, 8> placement_key(const raster::Placement& p) {
  return {p.ax, p.ay, p.u0, p.dudx, p.dudy, p.v0, p.dvdx, p.dvdy};
}

bool covers(const ImageData& img, const raster::Placement& p, const raster::Box& clip) {
  const int64_t w = int64_t{img.cell_w} << raster::FRAC, h = int64_t{img.cell_h} << raster::FRAC;
  for (int y = clip.y0; y < clip.y1; ++y) {
    int lo, hi;
    raster::span(p, y, 0, w, 0, h, clip.x0, clip.x1, lo, hi);
    if (lo != clip.x0 || hi != clip.x1) return false;
  }
  return true;
}

// Keeps the frame's viewport in the cache, row by row.
void keep_viewport(const raster::Box& c) {
  const size_t row = static_cast<size_t>(c.x1 - c.x0);
  g_cover.pixels.resize(row * static_cast<size_t>(c.y1 - c.y0));
  for (int y = c.y0; y < c.y1; ++y)
    std::copy_n(g_frame.data() + static_cast<size_t>(y) * SCREEN_W + c.x0, row,
                g_cover.pixels.data() + static_cast<size_t>(y - c.y0) * row);
}

// A big turned or scaled picture drawn at the same place frame after frame (the menu's rotating shade, which
// turns a degree every 64 ms, under a tint that changes every frame) is filtered once: its filtered pixels
// are kept, and each frame only tints and blends them, which gives the very same pixels. A placement is kept
// the second time it is seen in a row, so pictures that move every frame cost nothing more; a picture that
// stayed at its last place more than once is kept at its new place at once.
struct FilteredCache {
  std::weak_ptr<ImageData> img;
  int frame = -1;
  std::array<int64_t, 8> key{};
  raster::Box clip, box;
  bool ready = false;
  uint64_t used = 0;             // the drawing counter when last met, for replacing the stalest slot
  int met = 0;                   // drawings at this place
  std::vector<uint32_t> pixels;  // laid out like the frame, valid inside box
};
constexpr int FILTERED_MIN_PIXELS = 1 << 16;
std::array<FilteredCache, 2> g_filtered;
uint64_t g_filtered_clock = 0;

// True when the drawing was made from kept pixels.
bool draw_kept_filtered(const Image& img, int frame, const raster::Target& t, const raster::Placement& p,
                        const raster::Paint& pt) {
  if (!raster::splits(*img, p, pt) || frame < 0 || frame >= static_cast<int>(img->frames.size())) return false;
  const int64_t w = int64_t{img->cell_w} << raster::FRAC, h = int64_t{img->cell_h} << raster::FRAC;
  const raster::Box box = raster::intersect(raster::bounds(p, 0, w, 0, h), t.clip);
  if (box.empty() || int64_t{box.x1 - box.x0} * (box.y1 - box.y0) < FILTERED_MIN_PIXELS) return false;
  const auto key = placement_key(p);
  ++g_filtered_clock;
  FilteredCache* slot = nullptr;
  FilteredCache* moved = nullptr;  // the same picture kept at another place, and met there more than once
  for (auto& c : g_filtered) {
    if (c.img.lock() != img || c.frame != frame || c.clip != t.clip) continue;
    if (c.key == key) slot = &c;
    else if (c.ready && c.met > 1) moved = &c;
  }
  if (!slot) {
    // A picture that stayed put for a while before it turned (the shade turns a degree every 64 ms) will
    // likely stay put again: filtered at once. Otherwise noted, and drawn as usual.
    slot = moved ? moved
                 : &*std::min_element(g_filtered.begin(), g_filtered.end(),
                                      [](const FilteredCache& a, const FilteredCache& b) { return a.used < b.used; });
    if (slot->ready) drawlist::finish();  // drawings waiting may still read its pixels
    slot->img = img;
    slot->frame = frame;
    slot->key = key;
    slot->clip = t.clip;
    slot->box = box;
    slot->ready = false;
    slot->used = g_filtered_clock;
    slot->met = 1;
    if (!moved) return false;
  } else {
    ++slot->met;
  }
  slot->used = g_filtered_clock;
  if (!slot->ready) {
    slot->pixels.resize(static_cast<size_t>(SCREEN_W) * SCREEN_H);
    struct Job {
      FilteredCache* slot;
      const ImageData* img;
      int frame;
      raster::Placement p;
    } job{slot, img.get(), frame, p};
    raster::for_pieces(box.y0, box.y1, 32, [](void* ctx, int y0, int y1) {
      auto& j = *static_cast<Job*>(ctx);
      raster::Box rows = j.slot->box;
      rows.y0 = y0;
      rows.y1 = y1;
      raster::draw_filtered(j.slot->pixels.data(), SCREEN_W, rows, *j.img, j.frame, j.p);
    }, &job);
    slot->ready = true;
  }
  drawlist::add_pixels(t, slot->pixels.data(), SCREEN_W, slot->box, pt);
  return true;
}

// Each backend draws what the public calls below have placed, painted and clipped: the software one into
// g_frame through the draw list, the accelerated one through SDL's renderer into its target texture.
struct Backend {
  Renderer renderer;
  void (*clear)(uint32_t argb);
  void (*image)(const Image& img, int frame, const raster::Target& t, const raster::Placement& p,
                const raster::Paint& pt);
  void (*rect)(const raster::Target& t, const raster::Placement& p, double w, double h, const raster::Paint& pt);
  void (*oval)(const raster::Target& t, const raster::Placement& p, double w, double h, const raster::Paint& pt);
  void (*line)(const raster::Target& t, double x1, double y1, double x2, double y2, const raster::Paint& pt);
  void (*present)();
  void (*read_back)();  // brings g_frame up to date with what was drawn
};

void software_clear(uint32_t argb) {
  // What waits is drawn first, so a frame that was never shown still costs its drawing.
  drawlist::finish();
  drawlist::add_fill(raster::Target{g_frame.data(), SCREEN_W, raster::Box{0, 0, SCREEN_W, SCREEN_H}}, argb);
}

void software_image(const Image& img, int frame, const raster::Target& t, const raster::Placement& p,
                    const raster::Paint& pt) {
  // Blending such a picture untinted at full alpha, one texel on each pixel, is the same copy (the menu's sky).
  const bool copies = pt.blend == BLEND_SOLID || (pt.blend == BLEND_ALPHA && pt.alpha >= 1.0f && p.axis_aligned_unit());
  const bool replaces = copies && pt.r >= 255 && pt.g >= 255 && pt.b >= 255 && p.valid && frame >= 0 &&
                        frame < static_cast<int>(img->frames.size()) &&
                        img->frames[static_cast<size_t>(frame)].opaque && !t.clip.empty();
  if (replaces) {
    const auto key = placement_key(p);
    if (g_cover.img.lock() == img && g_cover.frame == frame && g_cover.key == key && g_cover.clip == t.clip) {
      drawlist::add_copy(t, g_cover.pixels.data());
      return;
    }
    drawlist::add_cell(t, img, frame, p, pt);
    if (covers(*img, p, t.clip)) {
      drawlist::finish();
      g_cover.img = img;
      g_cover.frame = frame;
      g_cover.key = key;
      g_cover.clip = t.clip;
      keep_viewport(t.clip);
    }
    return;
  }
  if (draw_kept_filtered(img, frame, t, p, pt)) return;
  drawlist::add_cell(t, img, frame, p, pt);
}

void software_present() {
  if (!g_win.texture) return;
  drawlist::finish();
  SDL_UpdateTexture(g_win.texture, nullptr, g_frame.data(), SCREEN_W * 4);
  SDL_SetRenderDrawColor(g_win.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_win.renderer);  // the borders around the 4:3 picture
  SDL_RenderCopy(g_win.renderer, g_win.texture, nullptr, nullptr);
  SDL_RenderPresent(g_win.renderer);
}

const Backend SOFTWARE{
    .renderer = Renderer::Software,
    .clear = software_clear,
    .image = software_image,
    .rect = drawlist::add_rect,
    .oval = drawlist::add_oval,
    .line = drawlist::add_line,
    .present = software_present,
    .read_back = [] {},
};

void accelerated_clear(uint32_t argb) {
  gpu::clear(argb);
  g_frame_stale = true;
}

void accelerated_image(const Image& img, int frame, const raster::Target& t, const raster::Placement& p,
                       const raster::Paint& pt) {
  gpu::draw_cell(img, frame, p, pt, t.clip);
  g_frame_stale = true;
}

void accelerated_rect(const raster::Target& t, const raster::Placement& p, double w, double h, const raster::Paint& pt) {
  gpu::draw_rect(p, w, h, pt, t.clip);
  g_frame_stale = true;
}

void accelerated_oval(const raster::Target& t, const raster::Placement& p, double w, double h, const raster::Paint& pt) {
  gpu::draw_oval(p, w, h, pt, t.clip);
  g_frame_stale = true;
}

void accelerated_line(const raster::Target& t, double x1, double y1, double x2, double y2, const raster::Paint& pt) {
  gpu::draw_line(x1, y1, x2, y2, pt, t.clip);
  g_frame_stale = true;
}

// The renderer's frame is read back only when asked for, once per drawn frame.
void accelerated_read_back() {
  if (g_frame_stale && gpu::read(g_frame.data())) g_frame_stale = false;
}

const Backend ACCELERATED{
    .renderer = Renderer::Accelerated,
    .clear = accelerated_clear,
    .image = accelerated_image,
    .rect = accelerated_rect,
    .oval = accelerated_oval,
    .line = accelerated_line,
    .present = gpu::present,
    .read_back = accelerated_read_back,
};

// Chosen when a window opens; software whenever no accelerated renderer draws.
const Backend* g_backend = &SOFTWARE;

void destroy_window() {
  gpu::stop();
  g_backend = &SOFTWARE;
  if (g_win.texture) SDL_DestroyTexture(g_win.texture);
  if (g_win.renderer) SDL_DestroyRenderer(g_win.renderer);
  if (g_win.window) {
    SDL_DestroyWindow(g_win.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  g_win = Window{};
}

Renderer g_preference = Renderer::Auto;  // platform_init leaves it

// The program's choice, else for support the environment's PELLARON_RENDERER ("software" or "accelerated").
Renderer wish() {
  if (g_preference != Renderer::Auto) return g_preference;
  const char* v = std::getenv("PELLARON_RENDERER");
  const std::string s = v ? v : "";
  if (s == "software") return Renderer::Software;
  if (s == "accelerated") return Renderer::Accelerated;
  return Renderer::Auto;
}

// The drawing backend of a new window: the accelerated renderer unless it is missing, is software itself,
// or the player asked for software.
// Without a graphics device node (Mesa's /dev/dri, NVIDIA's /dev/nvidia0) any OpenGL is a software one.
bool graphics_device_present() {
  if (::access("/dev/nvidia0", F_OK) == 0) return true;
  bool found = false;
  if (DIR* d = ::opendir("/dev/dri")) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name).rfind("renderD", 0) == 0 || std::string(e->d_name).rfind("card", 0) == 0) found = true;
    ::closedir(d);
  }
  return found;
}

// Where the window will draw in software anyway, no accelerated renderer is made: merely opening one loads
// the OpenGL driver, which with Mesa's software OpenGL costs about 60 MB and a good part of the start-up.
bool software_without_probing(std::string& why) {
  const Renderer w = wish();
  if (w == Renderer::Software) {
    why = "asked for";
    return true;
  }
  if (w == Renderer::Auto && !graphics_device_present()) {
    why = "no graphics device";
    return true;
  }
  return false;
}

void choose_backend(bool headless) {
  const Renderer w = wish();
  std::string why = "asked for";
  const bool accelerated =
      (headless || w != Renderer::Software) && gpu::start(g_win.renderer, headless || w == Renderer::Accelerated, why);
  g_backend = accelerated ? &ACCELERATED : &SOFTWARE;
  if (!headless) std::fprintf(stderr, "Pellaron: drawing %s (%s)\n", accelerated ? "accelerated" : "in software", why.c_str());
}

// headless: a hidden window for the accelerated backend, on SDL's offscreen video driver where it exists.
bool create_window(int depth, bool headless) {
  if (headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  int video = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (headless) {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (video != 0) video = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (video != 0) {
    SDL_Log("No video: %s", SDL_GetError());
    return false;
  }
  Uint32 flags = headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = SCREEN_W, h = SCREEN_H;
  SDL_DisplayMode desktop;
  if (depth != 0 && !headless) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Already covering the desktop, so the picture fills the screen even where no window manager
    // carries out the full-screen request.
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
      x = y = 0;
      w = desktop.w;
      h = desktop.h;
    }
  }
  g_win.window = SDL_CreateWindow("Pellaron", x, y, w, h, flags);
  if (!g_win.window) {
    SDL_Log("No window: %s", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // A smooth picture when the 4:3 frame is stretched to a bigger window or screen.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  std::string software_why;
  const bool plain = !headless && software_without_probing(software_why);
  // SDL would otherwise open a test OpenGL context to decide how to show a software renderer's pixels.
  if (plain) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!plain)
    g_win.renderer = SDL_CreateRenderer(g_win.window, -1,
                                        SDL_RENDERER_ACCELERATED | (headless ? 0 : SDL_RENDERER_PRESENTVSYNC));
  if (!g_win.renderer && !headless) g_win.renderer = SDL_CreateRenderer(g_win.window, -1, SDL_RENDERER_SOFTWARE);
  if (g_win.renderer && !g_pacing) SDL_RenderSetVSync(g_win.renderer, 0);
  if (g_win.renderer) {
    SDL_RenderSetLogicalSize(g_win.renderer, SCREEN_W, SCREEN_H);
    if (plain)
      std::fprintf(stderr, "Pellaron: drawing in software (%s)\n", software_why.c_str());
    else
      choose_backend(headless);
    if (headless && g_backend != &ACCELERATED) {
      destroy_window();
      return false;
    }
    if (g_backend == &SOFTWARE)
      g_win.texture = SDL_CreateTexture(g_win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        SCREEN_W, SCREEN_H);
  }
  if (!g_win.texture && g_backend == &SOFTWARE) {
    SDL_Log("No renderer: %s", SDL_GetError());
    destroy_window();
    return false;
  }
  SDL_ShowCursor(g_mouse_hidden ? SDL_DISABLE : SDL_ENABLE);
  return true;
}

}  // namespace

namespace platform_detail {

void graphics_reset() {
  g_pacing = true;
  if (g_open) close_graphics();
  g_state = DrawState{};
  g_mouse_hidden = false;
  g_fullscreen = false;
  drawlist::discard();
  std::fill(g_frame.begin(), g_frame.end(), 0xFF000000u);
  g_frame_stale = false;
  g_cover = CoverCache{};
  g_filtered = {};
  g_filtered_clock = 0;
  raster::limit_loops(raster::Loops::Avx2);
  images_reset();
}

}  // namespace platform_detail

bool open_graphics(int width, int height, int depth, int hz) {
  (void)width;  // the picture is always SCREEN_W x SCREEN_H logical pixels
  (void)height;
  if (g_open) close_graphics();
  g_hz = hz > 0 ? hz : 60;
  g_flipped_before = false;
  const bool headless = platform_mode() == PlatformMode::Headless;
  // Headless mode draws in software unless the program asked for the accelerated renderer.
  if ((!headless || g_preference == Renderer::Accelerated) && !create_window(depth, headless)) return false;
  g_open = true;
  g_fullscreen = depth != 0;
  return true;
}

bool set_fullscreen(bool on, std::string* why) {
  if (!g_win.window || platform_mode() == PlatformMode::Headless) {
    g_fullscreen = on;
    return true;
  }
  if (SDL_SetWindowFullscreen(g_win.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    const std::string reason = SDL_GetError();
    std::fprintf(stderr, "Pellaron: the screen mode could not be switched: %s\n", reason.c_str());
    if (why) *why = reason;
    return false;
  }
  if (!on) {
    // Back to the size a window opens with; a window manager may keep the full-screen size otherwise.
    SDL_SetWindowSize(g_win.window, SCREEN_W, SCREEN_H);
    SDL_SetWindowPosition(g_win.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  g_fullscreen = on;
  return true;
}

bool fullscreen() { return g_fullscreen; }

std::string display_problem() {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return "";
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

void close_graphics() {
  frame_pixels();  // the frame stays readable once the window is gone
  destroy_window();
  g_open = false;
}

int graphics_width() { return SCREEN_W; }
int graphics_height() { return SCREEN_H; }

void set_clear_color(int r, int g, int b) {
  g_state.clear = 0xFF000000u | static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 |
                  static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 | static_cast<uint32_t>(std::clamp(b, 0, 255));
}

void clear_screen() { g_backend->clear(g_state.clear); }

void flip() {
  drawlist::finish();
  ++g_frames_presented;
  if (g_win.window && platform_mode() == PlatformMode::Real) {
    if (g_pacing) {
      g_backend->present();
      pace();
    } else {
      // Without pacing the window only samples the frames, or presenting would set the pace.
      const auto now = std::chrono::steady_clock::now();
      if (!g_flipped_before || now - g_last_flip >= std::chrono::milliseconds(50)) {
        g_backend->present();
        g_last_flip = now;
        g_flipped_before = true;
      }
    }
  }
  poll_events();
}

long headless_frames_presented() { return g_frames_presented; }

void set_frame_pacing(bool on) {
  g_pacing = on;
  if (g_win.renderer) SDL_RenderSetVSync(g_win.renderer, on ? 1 : 0);
}

void set_color(int r, int g, int b) {
  g_state.r = std::clamp(r, 0, 255);
  g_state.g = std::clamp(g, 0, 255);
  g_state.b = std::clamp(b, 0, 255);
}

void get_color(int& r, int& g, int& b) {
  r = g_state.r;
  g = g_state.g;
  b = g_state.b;
}

void set_alpha(float a) { g_state.alpha = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f); }
float get_alpha() { return g_state.alpha; }
void set_blend(int mode) { g_state.blend = mode; }
int get_blend() { return g_state.blend; }

void set_scale(float sx, float sy) {
  g_state.sx = sx;
  g_state.sy = sy;
}

void get_scale(float& sx, float& sy) {
  sx = g_state.sx;
  sy = g_state.sy;
}

void set_rotation(float degrees) { g_state.rotation = degrees; }
float get_rotation() { return g_state.rotation; }

void set_origin(float x, float y) {
  g_state.ox = x;
  g_state.oy = y;
}

void get_origin(float& x, float& y) {
  x = g_state.ox;
  y = g_state.oy;
}

void set_viewport(int x, int y, int w, int h) {
  const int64_t x1 = int64_t{x} + std::max(w, 0), y1 = int64_t{y} + std::max(h, 0);
  g_state.viewport = raster::intersect(raster::Box{x, y, static_cast<int>(std::min<int64_t>(x1, SCREEN_W)),
                                                   static_cast<int>(std::min<int64_t>(y1, SCREEN_H))},
                                       raster::Box{0, 0, SCREEN_W, SCREEN_H});
}

void hide_mouse() {
  g_mouse_hidden = true;
  if (g_win.window) SDL_ShowCursor(SDL_DISABLE);
}

void draw_image(const Image& img, float x, float y, int frame) {
  if (!img) return;
  g_backend->image(img, frame, target(), place_here(x, y, img->handle_x, img->handle_y), paint());
}

void draw_rect(float x, float y, float w, float h) {
  g_backend->rect(target(), place_here(x, y, 0.0f, 0.0f), w, h, paint());
}

void draw_oval(float x, float y, float w, float h) {
  g_backend->oval(target(), place_here(x, y, 0.0f, 0.0f), w, h, paint());
}

// The first end is the position; the second end is turned and scaled around it like a picture.
void draw_line(float x1, float y1, float x2, float y2) {
  raster::Placement p = place_here(x1, y1, 0.0f, 0.0f);
  if (!p.valid) return;
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  g_backend->line(target(), p.px, p.py, p.px + p.m00 * dx + p.m01 * dy, p.py + p.m10 * dx + p.m11 * dy, paint());
}

int text_width(const std::string& text) { return 8 * static_cast<int>(text.size()); }
int text_height(const std::string&) { return 16; }

const uint32_t* frame_pixels() {
  drawlist::finish();
  g_backend->read_back();
  return g_frame.data();
}

bool frame_pixels_exact() { return g_backend == &SOFTWARE; }

void set_renderer_preference(Renderer r) { g_preference = r; }
Renderer active_renderer() { return g_backend->renderer; }

bool save_frame_png(const std::string& path) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(frame_pixels()), SCREEN_W, SCREEN_H, 32, SCREEN_W * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}
