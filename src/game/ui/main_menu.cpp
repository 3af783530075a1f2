// The menu state: the active page over the menu background, then the options turned into the game's switches.
#include "campaign/levels.h"
#include "platform.h"
#include "shell/shell.h"
#include "ui/menu_pages.h"
#include "ui/menuback.h"
#include "ui/options.h"
#include "world/world.h"

namespace World {

void update_mainmenu() {
  hide_mouse();
  draw_menuback();
  set_rotation(0);
  set_alpha(1);
  set_scale(1, 1);
  set_color(255, 255, 255);
  if (!m) m = MGUI::create();
  m->update(0);
  // Pages exist once load_menu has run; before that (or without it) only the background and boxes show.
  if (!menu_main) {
    draw_menu_cursor();
    return;
  }

  if (page_active(menu_main)) GAME_RUNNING = 0;
  BUTTON_OPTIONSBACK->content = GAME_RUNNING == 1 ? menu_pause.get() : menu_main.get();
  draw_menu_cursor();

  if (page_active(menu_story)) {
    STORY = 1;
    l->set_level(BUTTON_LEVELS->content);
  } else if (page_active(menu_arcade)) {
    STORY = 0;
  }
  apply_options();
}

}  // namespace World
