// The menu state: the paused game while the pause page is active, otherwise the menu background.
#include "platform.h"
#include "shell/shell.h"
#include "ui/menuback.h"
#include "ui/pause_screen.h"
#include "world/world.h"

namespace World {

void update_mainmenu() {
  hide_mouse();
  if (ACTIVE_MENU == MenuPage::Pause && GAME_RUNNING != 0) {
    draw_paused_scene();
    return;
  }
  draw_menuback();
  draw_menu_cursor();
}

}  // namespace World
