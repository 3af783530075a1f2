// The paused game, shown by the menu state while the pause page is active.
#include "ui/pause_screen.h"

#include <vector>

#include "platform.h"
#include "shell/sound_text.h"
#include "ui/screens.h"

namespace World {

namespace {

Image paused_scene;

}  // namespace

void keep_paused_scene() {
  const uint32_t* px = frame_pixels();
  paused_scene = create_image(SCREEN_W, SCREEN_H, std::vector<uint32_t>(px, px + SCREEN_W * SCREEN_H), 0, 0,
                              IMAGE_MIPMAPPED);
  set_image_handle(paused_scene, 0, 0);
}

void draw_paused_scene() {
  set_origin(0, 0);
  set_rotation(0);
  set_scale(1, 1);
  set_alpha(1);
  set_blend(BLEND_SOLID);
  set_color(110, 110, 110);
  draw_image(paused_scene, 0, 0);
  set_blend(BLEND_ALPHA);
  set_color(255, 255, 255);
  draw_centred("PAUSED", 512, 348, 6, 6);
  set_color(200, 200, 200);
  draw_centred("PRESS ESC TO CONTINUE", 512, 416, 2, 2);
}

}  // namespace World
