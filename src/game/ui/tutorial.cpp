// The tutorial: three full-screen pictures, each left with a click or key, then the menus.
#include "platform.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "ui/screens.h"
#include "world/world.h"

namespace World {

Image tutorial_image;

namespace {

// Aiming and firing, the lock-on and kill chains, the shop: all three pictures are shown.
constexpr int TUTORIAL_PAGES = 3;

}  // namespace

void update_tutorial() {
  if (!tutorial_image) {
    const char* path = tutorial_page == 0   ? "gfx/tutorial/first.jpg"
                       : tutorial_page == 1 ? "gfx/tutorial/second.jpg"
                                            : "gfx/tutorial/third.jpg";
    tutorial_image = load_image(path, IMAGE_DEFAULT);
    if (tutorial_image) set_image_handle(tutorial_image, 0, 0);
  }
  set_color(255, 255, 255);
  set_alpha(1);
  set_scale(1, 1);
  set_rotation(0);
  set_blend(BLEND_ALPHA);
  draw_image(tutorial_image, 0, 0);

  set_color(255, 0, 0);
  set_alpha(blink_alpha());
  set_scale(2, 2);
  const std::string prompt = "PRESS ANY KEY";
  DrawText3(prompt, graphics_width() - 2 * text_width(prompt) - 20, 20);

  if (click_or_key()) {
    tutorial_image = nullptr;
    tutorial_page += 1;
    flush_keys();
    if (tutorial_page >= TUTORIAL_PAGES) GAMESTATE = -1;
  }
}

}  // namespace World
