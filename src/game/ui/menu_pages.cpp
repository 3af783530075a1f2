// The game's menu pages: what each holds, where each button leads, and the screens the buttons open.
#include "ui/menu_pages.h"

#include <algorithm>

#include "campaign/levels.h"
#include "highscore/highscore_internet.h"
#include "shell/shell.h"
#include "ui/menuback.h"
#include "ui/options.h"
#include "world/world.h"

// Each page is held here and also in m's MenuList; buttons that lead to a page hold only its raw
// pointer.
MenuPtr menu_main, menu_arcade, menu_arcade_pre, menu_story, menu_pause, menu_options, menu_start;
ButtonPtr BUTTON_LEVELS, BUTTON_CAMPAIGN, BUTTON_NICK, BUTTON_INTERNET, BUTTON_FULLSCREEN, BUTTON_MUSIC,
    BUTTON_SOUND, BUTTON_AUTOFIRE, BUTTON_SHOWHP, BUTTON_PARTICLES, BUTTON_CROSSHAIR, BUTTON_HCMODE;
std::shared_ptr<ButtonMenu> BUTTON_OPTIONSBACK;
MInfoPtr menu_image, menu_text_description, menu_text_infos;

// Setting buttons are cleared through forget_setting_buttons, not here.
void reset_menu_pages() {
  menu_main = menu_arcade = menu_arcade_pre = menu_story = menu_pause = menu_options = menu_start = nullptr;
  BUTTON_LEVELS = BUTTON_CAMPAIGN = nullptr;
  forget_setting_buttons();
  BUTTON_OPTIONSBACK = nullptr;
  menu_image = menu_text_description = menu_text_infos = nullptr;
}

// Unlike MGUI::switchMenu, the marked and active buttons are kept as they are.
void show_page(const MenuPtr& page) {
  if (!m) m = MGUI::create();
  m->activeMenu = page.get();
}

// False when the menu root or the page is missing, so it is usable before load_menu has run.
bool page_active(const MenuPtr& page) { return m && page && m->activeMenu == page.get(); }

namespace World {

namespace {

// A Level button: the folders are its values, the proper names what it shows.
std::shared_ptr<ButtonValue> add_level_button(Menu& page, const std::vector<std::shared_ptr<Level>>& levels) {
  // names and titles share indices, which shown_text relies on to find a value's caption.
  std::vector<std::string> names, titles;
  for (const auto& lv : levels) {
    names.push_back(lv->name);
    titles.push_back(lv->title);
  }
  // An empty catalogue still gives the button one empty value. With no captions, shown_text then
  // falls back to the plain label.
  if (names.empty()) names.push_back("");
  auto button = page.addButtonValue("Level", names);
  button->captions = titles;
  return button;
}

}  // namespace

void load_menu() {
  load_menu_images();
  if (!m) m = MGUI::create();
  // menu_main must be added first: MGUI::update makes the first page of MenuList active when none
  // is set.
  menu_main = m->addMenu("Main Menu");
  menu_arcade = m->addMenu("Time Attack");
  menu_arcade_pre = m->addMenu("Time Attack");
  menu_story = m->addMenu("Campaign");
  menu_pause = m->addMenu("Pause");
  menu_options = m->addMenu("Options");
  menu_start = m->addMenu("MODE");

  menu_main->addButtonMenu("START", menu_start.get());
  menu_main->addButtonMenu("Options", menu_options.get());
  menu_main->addButtonFunction("How to play", load_tutorial);
  menu_main->addButtonFunction("Credits", load_team);
  menu_main->addButtonFunction("Quit", quit);

  menu_start->addButtonFunction("CAMPAIGN", load_story);
  menu_start->addButtonMenu("TIME ATTACK", menu_arcade_pre.get());
  menu_start->addButtonMenu("Back", menu_main.get());

  menu_pause->addButtonFunction("Continue", end_pause);
  menu_pause->addButtonFunction("Retry", retry);
  menu_pause->addButtonMenu("Options", menu_options.get());
  menu_pause->addButtonFunction("Back to Main Menu", leave_game);

  const int gw = graphics_width(), gh = graphics_height();
  // The description box is placed from the screen height (gh - 270, 150 tall); the info box is
  // placed from the right edge.
  menu_image = menu_story->addImage(nullptr, 120, 120, 200, 200);
  menu_text_description = menu_story->addText("Description", "Empty", 120, gh - 270, gw - 240, 150);
  menu_text_infos = menu_story->addText("", "Empty", gw - 320, 120, 200, 200);
  menu_story->addButtonFunction("START", new_game);
  // update_mainmenu copies this button's content into l->set_level while the campaign page is
  // active.
  BUTTON_LEVELS = add_level_button(*menu_story, l->story_levels);
  menu_story->addButtonMenu("Back", menu_start.get());

  menu_arcade->addButtonFunction("START", new_game);
  BUTTON_CAMPAIGN = add_level_button(*menu_arcade, l->arcade_levels);
  menu_arcade->addButtonFunction("View Highscore", switch_to_highscore);
  add_setting_button(*menu_arcade, SettingId::Nick);
  menu_arcade->addButtonMenu("Back", menu_arcade_pre.get());
  add_setting_button(*menu_arcade, SettingId::Highscore);
  // BUTTON_INTERNET must already be set by the Highscore setting here. It is hidden because the
  // connection is chosen on menu_arcade_pre.
  BUTTON_INTERNET->invisible = 1;

  menu_arcade_pre->addButtonFunction("INTERNET", switch_toInternet);
  menu_arcade_pre->addButtonFunction("LOCAL", switch_toLocal);
  menu_arcade_pre->addButtonMenu("Back", menu_start.get());

  add_options_buttons(*menu_options);
  // Added last so it closes the options page. update_mainmenu retargets it between the main and
  // pause pages.
  BUTTON_OPTIONSBACK = menu_options->addButtonMenu("Back", menu_main.get());

  // Hardcore is reset to off on every build and only shown when the profile has a nonzero
  // HC_ENABLED.
  BUTTON_HCMODE->invisible = 1;
  BUTTON_HCMODE->content = "OFF";
  HC_MODE = 0;
  if (l->profile_Parser && l->profile_Parser->getint("HC_ENABLED", 0) != 0) BUTTON_HCMODE->invisible = 0;

  // Settings go into the buttons only after every button above exists.
  load_settings_into_buttons();
}

void load_tutorial() {
  GAMESTATE = 8;
  tutorial_page = 0;
}

void load_story() { GAMESTATE = 12; }

// Leaving throws the running game away, so the player is asked first; the main page then ends it.
void leave_game() {
  // The lambda reads menu_main when it runs, so it reaches the page that exists then.
  const auto to_main = [] { m->switchMenu(menu_main.get()); };
  // The text is in "title;content" form, split at the first ';'.
  if (GAME_RUNNING == 1) m->askMGUIMSG("Back to Main Menu?;The running game will be lost.", to_main);
  else to_main();
}

void load_team() { GAMESTATE = 11; }

void switch_toLocal() {
  BUTTON_INTERNET->content = "Local";
  menu_arcade->label = "Local";
  m->switchMenu(menu_arcade.get());
}

void switch_toInternet() {
  // An empty answer from the service leaves the player on the connection page with nothing
  // changed.
  if (HighscoreInternet::send("").empty()) return;
  menu_arcade->label = "Internet";
  BUTTON_INTERNET->content = "Internet";
  m->switchMenu(menu_arcade.get());
}

// Sets the same label and button content as switch_toInternet, then writes the map into
// BUTTON_CAMPAIGN. apply_options then turns these into the game's switches.
void prepare_time_attack(const std::string& map) {
  GAMESTATE = -1;
  BUTTON_INTERNET->content = "Internet";
  menu_arcade->label = "Internet";
  m->switchMenu(menu_arcade.get());
  BUTTON_CAMPAIGN->content = map;
  STORY = 0;
  apply_options();
}

void createMGUIMSG(const std::string& title, const std::string& content) {
  if (!m) m = MGUI::create();
  // Joined with ';', the form MGUI::split_message takes apart.
  m->addwMGUIMSG(title + ";" + content);
}

void tell_not_saved(const std::string& what, const std::string& why) {
  const std::string title = "NOT SAVED", content = what + " could not be saved: " + why;
  // An identical box already waiting suppresses this one, so a failure repeated every frame shows
  // once. "X" and "Y" give "NOT SAVED;X could not be saved: Y".
  if (m && std::find(m->waiting_messages.begin(), m->waiting_messages.end(), title + ";" + content) !=
               m->waiting_messages.end())
    return;
  createMGUIMSG(title, content);
}

}  // namespace World
