// The menu background: sky picture, team logo, pulsing shade, hardcore marks, game logo, author and version lines.
#include "ui/menuback.h"

#include <cmath>

#include "shell/shell.h"
#include "shell/sound_text.h"

Image main_menu_back;
Image main_menu_load;

namespace {

float sin_deg(double deg) { return static_cast<float>(std::sin(deg * 3.14159265358979323846 / 180.0)); }
float cos_deg(double deg) { return static_cast<float>(std::cos(deg * 3.14159265358979323846 / 180.0)); }

const char* const AUTHOR_LINE = "Pellaron Team 2026";  // fits from x 700 at scale 2
const char* const TEAM_LABEL_RIGHT = "TM";
const char* const TEAM_LABEL_LEFT = "by";

}  // namespace

void load_menu_images() {
  main_menu_back = load_image("gfx/menu.jpg", IMAGE_DEFAULT);
  // With the handle at the top-left corner, drawing at 0,0 covers the screen from its corner.
  set_image_handle(main_menu_back, 0, 0);
  main_menu_load = load_image("gfx/logo_load.png", IMAGE_DEFAULT);
}

void draw_menuback() {
  const int ms = millisecs();
  set_blend(BLEND_ALPHA);
  set_rotation(0);
  set_alpha(1);
  set_scale(1, 1);
  set_color(255, 255, 255);
  draw_image(main_menu_back, 0, 0);

  const float tw = static_cast<float>(image_width(teamlogo)), th = static_cast<float>(image_height(teamlogo));
  set_scale(0.3f, 0.3f);
  // The pointer is tested against the logo at scale 0.3; a touch grows the drawn logo from 0.25 to
  // 0.45.
  const bool touched = images_collide(cursor_menu, static_cast<float>(mouse_x()), static_cast<float>(mouse_y()), 0,
                                      teamlogo, 1024 - 0.075f * tw - 50, 0.075f * th, 0);
  const float s = touched ? 0.45f : 0.25f;
  set_scale(s, s);
  // ms / 32 is whole degrees, so the logo swings up to 20 degrees either way once every 11520 ms.
  set_rotation(20 * sin_deg(ms / 32));
  draw_image(teamlogo, 1024 - tw / 8 - 50, th / 8);
  set_rotation(0);
  set_scale(1.5f, 1.5f);
  DrawText3(TEAM_LABEL_RIGHT, 969, static_cast<int>(0.075f * th));
  // "by" moves left as the logo gets wider, 0.25 of its width.
  DrawText3(TEAM_LABEL_LEFT, static_cast<int>(929 - 0.25f * tw), static_cast<int>(0.075f * th));

  set_blend(BLEND_ALPHA);
  // The red shade pulses once every 2880 ms, rotating one degree each 64 ms.
  set_color(static_cast<int>(128 + 128 * sin_deg(ms / 8)), 50, 50);
  set_scale(10, 10);
  set_rotation(static_cast<float>(ms / 64));
  set_alpha(0.3f);
  draw_image(STDIMG_CROSSHAIR_MENU, 512, 384);
  // In hardcore a second, larger copy takes a new random colour every frame.
  if (HC_MODE == 1) {
    set_color(rand_int(1, 255), rand_int(1, 255), rand_int(1, 255));
    set_scale(25, 25);
    draw_image(STDIMG_CROSSHAIR_MENU, 512, 384);
  }

  set_blend(BLEND_ALPHA);
  set_color(255, 255, 255);
  set_rotation(0);
  set_scale(1, 1);
  set_alpha(1);
  // A black copy on a wider, faster path is drawn first, so the white logo on top seems to cast a
  // moving shadow.
  set_color(0, 0, 0);
  draw_image(logo, 512 + 50 * sin_deg(ms / 8), 90 + 10 * cos_deg(ms / 4));
  set_color(255, 255, 255);
  draw_image(logo, 512 + 20 * sin_deg(ms / 8), 100 + 20 * cos_deg(ms / 8));

  if (HC_MODE == 1) {
    set_color(255, 0, 0);
    set_scale(5, 5);
    const std::string hc = "HARDCORE";
    // The right and bottom positions are set back by the text's size at scale 5, so the four words
    // sit in the corners.
    const int right = 924 - 5 * text_width(hc), bottom = 668 - 5 * text_height(hc);
    DrawText3(hc, 100, 110);
    DrawText3(hc, right, 110);
    DrawText3(hc, 100, bottom);
    DrawText3(hc, right, bottom);
    set_color(255, 255, 255);
  }

  set_color(255, 255, 0);
  set_alpha(1);
  set_rotation(0);
  set_scale(2, 2);
  set_blend(BLEND_ALPHA);
  // Yellow author line at the bottom right; the version line follows at the left in a darker
  // yellow.
  DrawText3(AUTHOR_LINE, 700, 720);
  set_color(200, 205, 55);
  DrawText3("Version " + VERSION, 20, 720);
}

void draw_menu_cursor() {
  // The state is set in full here, so the pointer looks the same whatever was drawn before it.
  set_color(255, 255, 255);
  set_alpha(1);
  set_scale(0.5f, 0.5f);
  set_rotation(0);
  set_blend(BLEND_ALPHA);
  draw_image(cursor_menu, static_cast<float>(mouse_x()), static_cast<float>(mouse_y()));
}
