// The player's options: the settings file, the crosshair choice, and the switches the options page sets.
#pragma once

#include <string>

// The settings file's lines as the options stand now (each line without its CR LF).
std::string settings_text();
// Writes data/settings.txt when what it would hold differs from what was last written (or read at start).
void save_settings();
// What the settings file holds now, as read at start-up or last written; "" when unknown.
void remember_settings_file(const std::string& bytes);
// The nick as highscore tables can store it: brackets and "=" replaced, control characters dropped, at most
// 20 characters.
std::string clean_nick(const std::string& nick);
// Applies a Details value to the particle budget; false (nothing changed) for an unknown value.
bool apply_details(const std::string& value);
// The options page's buttons turned into the game's switches, in the order the menu state applies them.
// Returns false when the program is to end (a changed screen mode restarts it).
bool apply_options();

namespace World {

// Switches to crosshair `index`, falling back to crosshair 1 when that picture does not load.
void change_crosshair(int index);

}  // namespace World
