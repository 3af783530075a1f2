// The loading screen: the dimmed menu sky and the loading logo darkening from left to right as loading goes on.
#include "platform.h"
#include "shell/sound_text.h"
#include "ui/menuback.h"
#include "world/world_lists.h"

namespace World {

// Draws a whole frame and flips at once. Keys are flushed first, so presses during loading are
// dropped.
void draw_loadscreen(float percent, const std::string& description) {
  flush_keys();
  set_clear_color(0, 0, 0);
  clear_screen();
  set_origin(0, 0);
  set_alpha(1);
  set_blend(BLEND_ALPHA);
  set_rotation(0);
  set_scale(1, 1);
  set_color(100, 100, 100);
  // Grey 100 dims the sky picture behind the logo.
  draw_image(main_menu_back, 0, 0);
  set_color(255, 255, 255);
  const int cx = graphics_width() / 2, cy = graphics_height() / 2;
  const int lw = image_width(main_menu_load), lh = image_height(main_menu_load);
  draw_image(main_menu_load, static_cast<float>(cx), static_cast<float>(cy));
  set_scale(3, 3);
  DrawText3(description, static_cast<int>(cx - text_width(description) * 1.5f), cy + lh / 2 + 50);
  set_scale(1, 1);
  set_alpha(1);
  set_color(50, 50, 50);
  // The viewport clips the second, dark draw to the left `percent` of the logo, so percent runs
  // from 0 to 1. With lw 400 and percent 0.5, the left 200 pixels are darkened.
  set_viewport(cx - lw / 2, cy - lh / 2, static_cast<int>(lw * percent), lh);
  draw_image(main_menu_load, static_cast<float>(cx), static_cast<float>(cy));
  // The clip must be lifted, or later drawing stays confined to the logo strip.
  set_viewport(0, 0, 1024, 768);
  flip();
}

void LoadingSteps::step(float percent, const std::string& description) {
  const int64_t now = display_clock_ms();
  // A frame is drawn on the first call, once LOADING_FRAME_MS have passed, or when the clock has
  // gone backwards. Other calls draw nothing.
  if (!drawn_ || now - last_drawn_ >= LOADING_FRAME_MS || now < last_drawn_) {
    draw_loadscreen(percent, description);
    drawn_ = true;
    last_drawn_ = now;
    return;
  }
  flush_keys();
  // Between drawn frames, events are still pumped so the window keeps answering.
  poll_events();
}

}  // namespace World
