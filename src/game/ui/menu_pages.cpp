// The game's menu pages: what each holds and where each button leads.
#include "ui/menu_pages.h"

MenuPtr menu_main, menu_arcade, menu_arcade_pre, menu_story, menu_pause, menu_options, menu_start;
ButtonPtr BUTTON_LEVELS, BUTTON_CAMPAIGN, BUTTON_NICK, BUTTON_INTERNET, BUTTON_FULLSCREEN, BUTTON_MUSIC,
    BUTTON_SOUND, BUTTON_AUTOFIRE, BUTTON_SHOWHP, BUTTON_PARTICLES, BUTTON_CROSSHAIR, BUTTON_HCMODE;
std::shared_ptr<ButtonMenu> BUTTON_OPTIONSBACK;
MInfoPtr menu_image, menu_text_description, menu_text_infos;

void reset_menu_pages() {
  menu_main = menu_arcade = menu_arcade_pre = menu_story = menu_pause = menu_options = menu_start = nullptr;
  BUTTON_LEVELS = BUTTON_CAMPAIGN = BUTTON_NICK = BUTTON_INTERNET = BUTTON_FULLSCREEN = BUTTON_MUSIC =
      BUTTON_SOUND = BUTTON_AUTOFIRE = BUTTON_SHOWHP = BUTTON_PARTICLES = BUTTON_CROSSHAIR = BUTTON_HCMODE = nullptr;
  BUTTON_OPTIONSBACK = nullptr;
  menu_image = menu_text_description = menu_text_infos = nullptr;
}
