// The accelerated backend against the software rasteriser: the same scenes drawn by both, compared pixel by pixel.
//
// Everything but the drawing stays headless (virtual clock, scripted input, fixed seed), so both runs of a
// scene reach the same game state; the accelerated run draws through SDL's renderer in a hidden window of
// the offscreen video driver, on Mesa's software OpenGL where there is no graphics card.
// With PELLARON_SCENE_DIR set, both frames of every scene are written there as backend_<scene>_{software,accelerated}.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "headless.h"
#include "platform.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/shell.h"
#include "test_support.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

namespace fs = std::filesystem;

using Frame = std::vector<uint32_t>;

// Headless mode drawing through the accelerated renderer while it lives; afterwards nothing of it stays.
class AcceleratedDrawing {
 public:
  explicit AcceleratedDrawing(bool on) { set_renderer_preference(on ? Renderer::Accelerated : Renderer::Auto); }
  ~AcceleratedDrawing() {
    set_renderer_preference(Renderer::Auto);
    platform_init(PlatformMode::Headless);
  }
};

void step(int n) {
  for (int i = 0; i < n; ++i) {
    headless_advance(17);
    Shell::frame();
  }
}

// A level folder of the shipped data, with the settings and profile of a player who has seen the intro.
void prepare(const std::string& level) {
  link_media();
  write_file("data/settings.txt", "FULLSCREEN: OFF\nMusic: ON\nSound: ON\n");
  write_file("data/profile.txt", "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n");
  if (!level.empty()) fs::create_directory_symlink(fs::path(PELLARON_SOURCE_DIR) / "data" / level, "data/" + level);
}

// A wave of a shipped level past its intro, the player firing at the sky from both towers now and then.
void play_wave(const std::string& level, int frames) {
  prepare(level);
  ASSERT_TRUE(Shell::startup());
  Shell::start_level(level);
  for (int f = 0; f < 50 && GAMESTATE == 3; ++f) {
    headless_key_press(KEY_RETURN);
    step(1);
  }
  ASSERT_EQ(GAMESTATE, 1);
  for (int f = 0; f < frames; ++f) {
    headless_mouse_move(200 + (f * 37) % 600, 120 + (f * 23) % 250);
    if (f % 9 == 0) headless_mouse_click(f % 18 == 0 ? 1 : 2);
    step(1);
  }
}

// Every blend over a photo and over shapes, turned, scaled, mirrored, tinted, faded and clipped.
void draw_blends() {
  link_media();
  ASSERT_TRUE(open_graphics(1024, 768, 0, 60));
  Image back = load_image("gfx/menu.jpg", IMAGE_MIPMAPPED);
  Image sprite = load_image("gfx/explosion.png");
  Image sprite_crisp = load_image("gfx/explosion.png", 2);  // masked, not filtered
  Image crisp = load_image("gfx/crosshair.png", 2);
  Image font = load_anim_image("gfx/kewlfont.png", 64, 64, 0, 128);
  ASSERT_TRUE(back && sprite && sprite_crisp && crisp && font);
  mid_handle_image(sprite);
  mid_handle_image(sprite_crisp);
  mid_handle_image(crisp);
  set_clear_color(30, 40, 60);
  clear_screen();
  set_blend(BLEND_SOLID);
  set_scale(1.02f, 1.02f);
  draw_image(back, 0, 0);
  set_scale(1, 1);
  const int blends[] = {BLEND_MASK, BLEND_SOLID, BLEND_ALPHA, BLEND_LIGHT, BLEND_SHADE};
  for (int i = 0; i < 5; ++i) {
    set_blend(blends[i]);
    const float x = 110.0f + 200.0f * static_cast<float>(i);
    set_color(255, 255, 255);
    set_alpha(1);
    set_rotation(0);
    set_scale(1, 1);
    draw_image(sprite, x, 90);                          // as it is
    set_rotation(33.5f + 20.0f * static_cast<float>(i));
    set_scale(-1.3f, 0.8f);
    // Turned, stretched and mirrored. Solid and mask drawing of a filtered see-through picture are left out:
    // the renderer filters its straight colour where the rasteriser divides the filtered premultiplied
    // colour, which tints the rim of every hole differently.
    draw_image(blends[i] == BLEND_SOLID || blends[i] == BLEND_MASK ? sprite_crisp : sprite, x, 240);
    set_rotation(-12);
    set_scale(1.6f, 1.6f);
    draw_image(crisp, x, 370);                          // unfiltered
    set_rotation(0);
    set_scale(1, 1);
    set_color(255, 160, 60);
    set_alpha(0.6f);
    draw_image(font, x - 40, 460, 33 + i);              // a cell of a strip, tinted and faded
    draw_rect(x - 80, 530, 160, 30);
    draw_oval(x - 70, 575, 140, 70);
    set_rotation(25);
    draw_rect(x - 30, 670, 70, 20);
    set_rotation(0);
    draw_line(x - 90, 740, x + 90, 700);
    draw_line(x - 90, 700, x - 60, 760);
  }
  // Clipped to a window of the screen, with an origin.
  set_viewport(300, 150, 400, 200);
  set_origin(13, -7);
  set_blend(BLEND_ALPHA);
  set_color(255, 255, 255);
  set_alpha(0.8f);
  set_rotation(45);
  set_scale(3, 3);
  draw_image(sprite, 500, 250);
  set_viewport(0, 0, 1024, 768);
  set_origin(0, 0);
  set_rotation(0);
  set_scale(1, 1);
}

struct Scene {
  const char* name;
  std::function<void()> draw;  // leaves the scene in the frame
};

// Names the scene in test listings instead of printing the object's bytes, which change from run to run.
void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      {"splash",
       [] {
         prepare("");
         headless_key_down(KEY_SPACE);  // past the wait
         ASSERT_TRUE(Shell::startup());
         set_clear_color(0, 0, 0);
         clear_screen();
         Shell::draw_splash();
       }},
      {"menu",
       [] {
         prepare("");
         ASSERT_TRUE(Shell::startup());
         step(3);
         headless_type("x");
         step(2);
         ASSERT_EQ(GAMESTATE, -1);
       }},
      {"blends", draw_blends},
      {"wave", [] { play_wave("first_flight", 150); }},
      {"night_weather", [] { play_wave("frozen_nest", 150); }},
      {"shop",
       [] {
         play_wave("first_flight", 20);
         headless_key_press(120);  // the wave is won at once
         step(40);
         ASSERT_EQ(GAMESTATE, 2);
       }},
  };
  return all;
}

// Draws the scene in a fresh program with one backend; empty when it could not be drawn.
Frame draw_with(const Scene& s, bool accelerated) {
  TempDir dir;
  AcceleratedDrawing backend(accelerated);
  platform_init(PlatformMode::Headless);
  reset_all_lifetimes();
  s.draw();
  Frame out;
  if (!::testing::Test::HasFatalFailure()) out.assign(frame_pixels(), frame_pixels() + SCREEN_W * SCREEN_H);
  reset_all_lifetimes();
  return out;
}

void save(const Frame& f, const std::string& path) {
  platform_init(PlatformMode::Headless);
  Image img = create_image(SCREEN_W, SCREEN_H, f, 0, 0, IMAGE_MIPMAPPED);
  set_image_handle(img, 0, 0);
  set_blend(BLEND_SOLID);
  draw_image(img, 0, 0);
  EXPECT_TRUE(save_frame_png(path)) << path;
}

bool accelerated_drawing_available() {
  AcceleratedDrawing backend(true);
  platform_init(PlatformMode::Headless);
  const bool ok = open_graphics(1024, 768, 0, 60) && active_renderer() == Renderer::Accelerated;
  close_graphics();
  return ok;
}

class BackendCompare : public ::testing::TestWithParam<Scene> {};

TEST_P(BackendCompare, AcceleratedMatchesSoftware) {
  if (!accelerated_drawing_available())
    GTEST_SKIP() << "no accelerated renderer: SDL's offscreen video driver found no OpenGL (Mesa's libEGL and "
                    "libgl1-mesa-dri), and no display";
  const Scene& s = GetParam();
  const Frame soft = draw_with(s, false);
  ASSERT_FALSE(soft.empty());
  const Frame gpu = draw_with(s, true);
  ASSERT_FALSE(gpu.empty());

  int largest = 0;
  long long total = 0;
  int off = 0;  // pixels where some channel differs by more than 24
  for (size_t i = 0; i < soft.size(); ++i) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = std::abs(static_cast<int>((soft[i] >> shift) & 0xFF) - static_cast<int>((gpu[i] >> shift) & 0xFF));
      worst = std::max(worst, d);
      total += d;
    }
    largest = std::max(largest, worst);
    off += worst > 24;
  }
  const double share = static_cast<double>(off) / static_cast<double>(soft.size());
  const double mean = static_cast<double>(total) / (static_cast<double>(soft.size()) * 3.0);
  std::printf("[ backends ] %-14s largest difference %3d, mean %.3f, %.4f%% of pixels off by more than 24\n", s.name,
              largest, mean, 100.0 * share);
  if (const char* d = std::getenv("PELLARON_SCENE_DIR")) {
    save(soft, std::string(d) + "/backend_" + s.name + "_software.png");
    save(gpu, std::string(d) + "/backend_" + s.name + "_accelerated.png");
  }
  // Filtering and the rounding of tint and alpha move a channel by a few steps; only the edges of turned and
  // scaled pictures may land on a neighbouring pixel, where a whole colour changes. A missing, moved, wrongly
  // blended or unclipped picture changes thousands of pixels.
  EXPECT_LT(mean, 0.5);
  EXPECT_LT(share, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Scenes, BackendCompare, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene>& i) { return std::string(i.param.name); });

}  // namespace
