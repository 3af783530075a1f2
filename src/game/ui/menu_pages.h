// The game's menu pages, the buttons the rest of the game reads, and the callbacks that change screens.
#pragma once

#include <memory>
#include <string>

#include "ui/mgui.h"

// Pages, made once by World::load_menu in this order.
extern MenuPtr menu_main, menu_arcade, menu_arcade_pre, menu_story, menu_pause, menu_options, menu_start;

// Buttons whose values the game reads every frame.
extern ButtonPtr BUTTON_LEVELS, BUTTON_CAMPAIGN, BUTTON_NICK, BUTTON_INTERNET, BUTTON_FULLSCREEN, BUTTON_MUSIC,
    BUTTON_SOUND, BUTTON_AUTOFIRE, BUTTON_SHOWHP, BUTTON_PARTICLES, BUTTON_CROSSHAIR, BUTTON_HCMODE;
extern std::shared_ptr<ButtonMenu> BUTTON_OPTIONSBACK;  // leads to the pause page while a game runs

// The campaign page's boxes, filled by the level catalogue for the selected level.
extern MInfoPtr menu_image, menu_text_description, menu_text_infos;

// Every page, button and box back to none (the menus are built again by load_menu).
void reset_menu_pages();
// Makes `page` the active one as it was left (no marking reset); the menu root is made when missing.
void show_page(const MenuPtr& page);
// Whether `page` exists and is the active one.
bool page_active(const MenuPtr& page);

namespace World {

// Builds every page and applies the settings file to the option buttons.
void load_menu();
void load_tutorial();  // the tutorial from its first picture
void load_story();     // the campaign map
void load_team();      // the credits
void leave_game();     // the pause page's way to the main page, asking first while a game runs
void switch_toLocal();
void switch_toInternet();
// The Time Attack page of the "Internet" connection with `map` chosen, as a player leaves it on START, without
// asking the service (a replay of a game's proof has no network).
void prepare_time_attack(const std::string& map);

}  // namespace World
