// The player's options: the settings file, the crosshair choice, and the switches the options page sets.
#pragma once

#include <string>

#include "files/parser.h"
#include "ui/mgui.h"

// The settings file, read once at start-up into PARSER_SETTINGS and rewritten by save_settings.
extern const char* const SETTINGS_PATH;

// The settings, in the order of their lines in the file. Each has one row in the settings table (options.cpp):
// its key, its button, the value a new player's file holds, the value when the file lacks it, how it applies.
enum class SettingId { Nick, Fullscreen, Music, Sound, HpDisplay, Autofire, Particles, Highscore, Crosshair,
                       Host, Script, HcMode };

// The settings file as start-up reads it; a missing file is first written with every setting's new-file value.
// When even that fails, an empty settings list (every setting as when its key is missing).
ParserPtr read_settings_file();
// The value the settings file held at start-up, or the setting's value for a missing key.
std::string setting_read(SettingId id);
// Whether the settings file held exactly `value` for the setting at start-up (a missing key never matches).
bool setting_read_is(SettingId id, const std::string& value);
// Adds the button of a setting to `page` as the setting's button global.
ButtonPtr add_setting_button(Menu& page, SettingId id);
// Adds the buttons of the options page, top to bottom.
void add_options_buttons(Menu& page);
// Every setting's button global back to none.
void forget_setting_buttons();
// Puts the values of the settings file into the option buttons (the menus call it once they are built).
void load_settings_into_buttons();
// Applies one setting as it stands now: its button's value, or the settings file's without the menus.
void apply_setting(SettingId id);

// The settings file's lines as the options stand now (each line ended by CR LF).
std::string settings_text();
// Writes data/settings.txt when what it would hold differs from what was last written (or read at start).
// True when the file holds the options. When it cannot be written, the buttons the player sees go back to
// the file's values (with their switches), the player is told why, and false comes back; the same refused
// options are not tried again until they change.
bool save_settings();
// What the settings file holds now, as read at start-up or last written; "" when unknown.
void remember_settings_file(const std::string& bytes);
// The nick as highscore tables can store it: brackets and "=" replaced, control characters dropped, at most
// 20 characters.
std::string clean_nick(const std::string& nick);
// Applies a Details value to the particle budget; false (nothing changed) for an unknown value.
bool apply_details(const std::string& value);
// The options page's buttons turned into the game's switches, every menu frame.
// Returns false when the program is to end (a screen mode the window system refused takes effect by a restart).
bool apply_options();

namespace World {

// Switches to crosshair `index`, falling back to crosshair 1 when that picture does not load.
void change_crosshair(int index);

}  // namespace World
