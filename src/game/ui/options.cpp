// The options: the settings file, and the option buttons turned into the game's switches every menu frame.
#include "ui/options.h"

#include <cstdlib>
#include <iterator>
#include <vector>

#include "campaign/levels.h"
#include "files/numtext.h"
#include "highscore/highscore_internet.h"
#include "player/player.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "ui/menu_pages.h"
#include "world/world.h"

const char* const SETTINGS_PATH = "data/settings.txt";

namespace {

// What a setting's change asks of the options page: nothing, a save of the file, or a restart of the program.
enum Effect { KEEP = 0, SAVE = 1, RESTART = 2 };

// How a setting's button offers its values.
enum class Offer { None, Text, Values, Crosshairs };

// One setting of data/settings.txt.
struct Setting {
  SettingId id;
  const char* key;            // as written; read without regard to case
  ButtonPtr* button;          // the button that holds it; none: written back as start-up read it
  const char* label;          // the button's caption
  Offer offer;
  std::vector<std::string> values;  // with Offer::Values
  int options_row;            // its place on the options page from 1 down; 0: not there
  const char* in_new_file;    // what a new player's file holds
  const char* when_missing;   // what a file without the key gives
  // How the value takes effect each menu frame; none: only start-up applies it.
  int (*apply)(const Setting& row, const std::string& value);
  bool numeric;               // read as a whole number
  bool written_only_shown;    // while its button is hidden the file gets the value for a missing key
};

// "The start-up value" of a setting: the file's as read, or "" for a key it lacks (no default applies).
std::string read_as_is(const char* key) { return PARSER_SETTINGS ? PARSER_SETTINGS->get(key, "") : ""; }

// Read on purpose, though the file's key is NICK: no settings file holds NICKNAME, so every nick that is not
// empty counts as changed and is cleaned and saved on every menu frame. That per-frame save (skipped while the
// bytes are unchanged) is also how Details, Crosshair, Connection and Hardcore, which save nothing themselves,
// reach the file.
const char* const NICK_COMPARED_WITH = "NICKNAME";

int apply_nick(const Setting&, const std::string& value) {
  if (value == read_as_is(NICK_COMPARED_WITH)) return KEEP;
  World::nickname = clean_nick(value);
  if (BUTTON_NICK) BUTTON_NICK->content = World::nickname;
  return SAVE;
}

// The window switches in place, so a running game, the music and the command line's options all stay. Only
// where the window system refuses does the new mode take effect through a restart. Any value but "OFF" is full
// screen, as at start-up.
int apply_fullscreen(const Setting& row, const std::string& value) {
  int effects = value != read_as_is(row.key) ? SAVE : KEEP;
  const bool wanted = value != "OFF";
  if (wanted != fullscreen() && !set_fullscreen(wanted)) effects |= SAVE | RESTART;
  return effects;
}

int apply_music(const Setting&, const std::string& value) {
  const int music = value == "ON" ? 1 : 0;
  if (music == MUSIC_ON) return KEEP;
  MUSIC_ON = music;
  if (MUSIC_ON == 0) pause_channel(CHANNEL_MUSIC);
  else resume_channel(CHANNEL_MUSIC);
  return SAVE;
}

int apply_sound(const Setting&, const std::string& value) {
  const int sound = value == "ON" ? 1 : 0;
  if (sound == SOUND_ON) return KEEP;
  SOUND_ON = sound;
  return SAVE;
}

int apply_hp_display(const Setting&, const std::string& value) {
  const int show_hp = value == "NORMAL" ? 1 : value == "ALWAYS" ? 2 : 0;
  if (show_hp == SHOW_HP) return KEEP;
  SHOW_HP = show_hp;
  return SAVE;
}

// An unknown value leaves the interval as it is.
int apply_autofire(const Setting&, const std::string& value) {
  const float factor = value == "SLOW" ? 1.5f : value == "NORMAL" ? 0.7f : value == "FAST" ? 0.3f : SHOOT_TIMEFACTOR;
  if (factor == SHOOT_TIMEFACTOR) return KEEP;
  SHOOT_TIMEFACTOR = factor;
  return SAVE;
}

int apply_particles(const Setting&, const std::string& value) {
  apply_details(value);
  return KEEP;
}

int apply_highscore(const Setting&, const std::string& value) {
  INTERNET = value == "Internet" ? 1 : 0;
  return KEEP;
}

int apply_crosshair(const Setting&, const std::string& value) {
  if (text_to_int(value) != CROSSHAIR) World::change_crosshair(text_to_int(value));
  return KEEP;
}

// Refused while a game runs; otherwise the campaign's progress of the other mode is loaded.
int apply_hc_mode(const Setting&, const std::string& value) {
  const int hc = value == "ON" ? 1 : 0;
  if (hc == HC_MODE) return KEEP;
  if (GAME_RUNNING == 1) {
    if (BUTTON_HCMODE) BUTTON_HCMODE->content = HC_MODE == 1 ? "ON" : "OFF";
  } else {
    HC_MODE = hc;
    l = Levels::create("data/campaign.txt");
  }
  return KEEP;
}

// FULLSCREEN has two defaults on purpose: a new player's file opens a window, while a file without the key (one
// written by hand, or by an old version) opens the full screen, as the screen mode has always been chosen.
// Highscore likewise: a new player starts with the local tables, a file without the key goes online.
const std::vector<std::string> ON_OFF = {"ON", "OFF"};
const Setting SETTINGS[] = {
    {SettingId::Nick, "NICK", &BUTTON_NICK, "Nick", Offer::Text, {}, 0, "QORVEX", "QORVEX", apply_nick, false, false},
    {SettingId::Fullscreen, "FULLSCREEN", &BUTTON_FULLSCREEN, "Fullscreen(RESTART)", Offer::Values, ON_OFF, 1, "OFF",
     "ON", apply_fullscreen, false, false},
    {SettingId::Music, "Music", &BUTTON_MUSIC, "Music", Offer::Values, ON_OFF, 2, "ON", "ON", apply_music, false,
     false},
    {SettingId::Sound, "Sound", &BUTTON_SOUND, "Sound", Offer::Values, ON_OFF, 3, "ON", "ON", apply_sound, false,
     false},
    {SettingId::HpDisplay, "HPDisplay", &BUTTON_SHOWHP, "Show Hp", Offer::Values, {"NORMAL", "ALWAYS", "OFF"}, 5,
     "NORMAL", "NORMAL", apply_hp_display, false, false},
    {SettingId::Autofire, "Autofire", &BUTTON_AUTOFIRE, "AUTOFIRE", Offer::Values, {"SLOW", "NORMAL", "FAST"}, 4,
     "NORMAL", "NORMAL", apply_autofire, false, false},
    {SettingId::Particles, "Particles", &BUTTON_PARTICLES, "Details", Offer::Values, {"OFF", "LOW", "NORMAL", "HIGH"},
     6, "NORMAL", "NORMAL", apply_particles, false, false},
    {SettingId::Highscore, "Highscore", &BUTTON_INTERNET, "Connection", Offer::Values, {"Internet", "Local"}, 0,
     "Local", "Internet", apply_highscore, false, false},
    {SettingId::Crosshair, "Crosshair", &BUTTON_CROSSHAIR, "Crosshair", Offer::Crosshairs, {}, 7, "1", "1",
     apply_crosshair, true, false},
    {SettingId::Host, "Host", nullptr, "", Offer::None, {}, 0, DEFAULT_HIGHSCORE_HOST, DEFAULT_HIGHSCORE_HOST, nullptr,
     false, false},
    {SettingId::Script, "Script", nullptr, "", Offer::None, {}, 0, "/highscore.php", "/highscore.php", nullptr, false,
     false},
    {SettingId::HcMode, "HCMode", &BUTTON_HCMODE, "HARDCORE", Offer::Values, ON_OFF, 8, "OFF", "OFF", apply_hc_mode,
     false, true},
};

const Setting& row_of(SettingId id) {
  const Setting& row = SETTINGS[static_cast<int>(id)];
  // The rows stand in the order of SettingId.
  if (row.id != id) std::abort();
  return row;
}

// The value a setting holds now: its button's while the menus exist, else the settings file's.
std::string current_value(const Setting& row) {
  if (row.button && *row.button) return (*row.button)->content;
  return setting_read(row.id);
}

// "1" to "n" for the crosshair pictures that load, probed from 1 up; at least "1".
std::vector<std::string> crosshair_values() {
  std::vector<std::string> values;
  for (int k = 1; k < 1000; ++k) {
    if (!load_image("gfx/crosshair" + std::to_string(k) + ".png", IMAGE_DEFAULT)) break;
    values.push_back(std::to_string(k));
  }
  if (values.empty()) values.push_back("1");
  return values;
}

// What this run knows of the settings file; start-up (and every test) begins with a fresh one.
struct SettingsFile {
  std::string bytes;                // as on disk; a save that would write them again is skipped
  std::vector<std::string> values;  // each setting's value in those bytes, in table order; empty: as read
  std::string refused;              // what a save could not write; not tried again until the options change
};
SettingsFile settings_file;

// What the file holds for the setting in row `i` of the table.
std::string saved_value(std::size_t i) {
  return settings_file.values.empty() ? setting_read(SETTINGS[i].id) : settings_file.values[i];
}

// Each setting's value as a save writes it, in table order.
std::vector<std::string> settings_values() {
  std::vector<std::string> values;
  for (const Setting& row : SETTINGS) {
    const ButtonPtr* b = row.button;
    if (!b) values.push_back(setting_read(row.id));
    else if (!*b || (row.written_only_shown && (*b)->invisible != 0)) values.push_back(row.when_missing);
    else values.push_back((*b)->content);
  }
  return values;
}

std::string settings_text(const std::vector<std::string>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) text += std::string(SETTINGS[i].key) + ": " + values[i] + "\r\n";
  return text;
}

// A value the file does not hold is not shown: every button the player sees goes back to the file's value,
// and its switch with it. The hidden connection choice stays, as the player has already been taken to the
// page it chose; a hidden hardcore button is saved OFF whatever it holds.
void revert_unsaved_settings() {
  for (std::size_t i = 0; i < std::size(SETTINGS); ++i) {
    const Setting& row = SETTINGS[i];
    if (!row.button || !*row.button || (*row.button)->invisible != 0) continue;
    const std::string saved = saved_value(i);
    if ((*row.button)->content == saved) continue;
    (*row.button)->content = saved;
    // Only the switch matters here: a save or restart it asks for would act on a value already refused.
    if (row.apply) row.apply(row, saved);
  }
}

// The bytes of a file, "" when it cannot be read.
std::string file_bytes(const std::string& path) {
  const Bank bank = load_bank(path);
  std::string bytes;
  for (int i = 0; i < bank_size(bank); ++i) bytes += static_cast<char>(peek_byte(bank, i));
  return bytes;
}

}  // namespace

ParserPtr read_settings_file() {
  if (file_type(SETTINGS_PATH) == 0) {
    if (file_type("data") == 0) make_dir("data");
    std::string text;
    for (const Setting& row : SETTINGS) text += std::string(row.key) + ": " + row.in_new_file + "\r\n";
    // Whether the file was written shows when it is read back below; the failure is in the log, and the
    // first save from the menus tells the player.
    save_file(SETTINGS_PATH, text);
  }
  ParserPtr p = Parser::create(SETTINGS_PATH, 0, ":", "//");
  remember_settings_file(p ? file_bytes(SETTINGS_PATH) : "");
  return p ? p : Parser::empty();
}

std::string setting_read(SettingId id) {
  const Setting& row = row_of(id);
  if (!PARSER_SETTINGS) return row.when_missing;
  if (row.numeric) return std::to_string(PARSER_SETTINGS->getint(row.key, text_to_int(row.when_missing)));
  return PARSER_SETTINGS->get(row.key, row.when_missing);
}

bool setting_read_is(SettingId id, const std::string& value) { return read_as_is(row_of(id).key) == value; }

void load_settings_into_buttons() {
  if (!PARSER_SETTINGS) return;
  for (const Setting& row : SETTINGS)
    if (row.button && *row.button) (*row.button)->content = setting_read(row.id);
  if (BUTTON_NICK) World::nickname = BUTTON_NICK->content;
}

ButtonPtr add_setting_button(Menu& page, SettingId id) {
  const Setting& row = row_of(id);
  ButtonPtr made;
  if (row.offer == Offer::Text) made = page.addButtonInput(row.label, row.when_missing);
  else if (row.offer == Offer::Values) made = page.addButtonValue(row.label, row.values);
  else if (row.offer == Offer::Crosshairs) made = page.addButtonValue(row.label, crosshair_values());
  if (row.button) *row.button = made;
  return made;
}

void add_options_buttons(Menu& page) {
  for (int place = 1; place <= static_cast<int>(std::size(SETTINGS)); ++place)
    for (const Setting& row : SETTINGS)
      if (row.options_row == place) add_setting_button(page, row.id);
}

void forget_setting_buttons() {
  for (const Setting& row : SETTINGS)
    if (row.button) *row.button = nullptr;
}

void apply_setting(SettingId id) {
  const Setting& row = row_of(id);
  if (row.apply) row.apply(row, current_value(row));
}

void remember_settings_file(const std::string& bytes) { settings_file = {bytes, {}, {}}; }

std::string settings_text() { return settings_text(settings_values()); }

bool save_settings() {
  const std::vector<std::string> values = settings_values();
  const std::string text = settings_text(values);
  if (text == settings_file.bytes) return true;
  if (text == settings_file.refused) return false;
  std::string why;
  if (save_file(SETTINGS_PATH, text, &why)) {
    settings_file = {text, values, {}};
    return true;
  }
  revert_unsaved_settings();
  settings_file.refused = settings_text();
  World::tell_not_saved("The setting", why);
  return false;
}

std::string clean_nick(const std::string& nick) {
  std::string out;
  for (const char c : nick) {
    if (static_cast<unsigned char>(c) < 32) continue;
    out += c == '[' ? '(' : c == ']' ? ')' : c == '=' ? '_' : c;
  }
  if (out.size() > 20) out.resize(20);
  return out;
}

bool apply_details(const std::string& value) {
  struct Row {
    const char* name;
    int max, rauch, die, hit, schweif, blood;
  };
  static const Row rows[] = {{"OFF", 100, 50, 5, 0, 1000000, 0},
                             {"LOW", 600, 9, 30, 5, 15, 5},
                             {"NORMAL", 3000, 0, 80, 20, 1, 20},
                             {"HIGH", 3000000, 0, 160, 40, 0, 60}};
  for (const Row& r : rows) {
    if (value != r.name) continue;
    MAX_PARTICLES = r.max;
    PARTICLERAND_RAUCH = r.rauch;
    PARTICLES_AIRPLANEDIE = r.die;
    PARTICLES_AIRPLANEHIT = r.hit;
    PARTICLETIME_ROCKETSCHWEIF = r.schweif;
    PARTICLE_HUMAN_BLOODFACTOR = r.blood;
    return true;
  }
  return false;
}

bool apply_options() {
  int effects = KEEP;
  for (const Setting& row : SETTINGS)
    if (row.apply) effects |= row.apply(row, current_value(row));
  // A restart with a screen mode the file does not hold would only open the old one again.
  const bool saved = (effects & SAVE) == 0 || save_settings();
  if ((effects & RESTART) && saved) {
    restart_true = 1;
    ENDE = 1;
    return false;
  }
  return true;
}

namespace World {

void change_crosshair(int index) {
  CROSSHAIR = index;
  STDIMG_CROSSHAIR = load_image("gfx/crosshair" + std::to_string(index) + ".png", IMAGE_DEFAULT);
  if (!STDIMG_CROSSHAIR) {
    STDIMG_CROSSHAIR = load_image("gfx/crosshair1.png", IMAGE_DEFAULT);
    CROSSHAIR = 1;
    if (BUTTON_CROSSHAIR) BUTTON_CROSSHAIR->content = "1";
  }
  if (p) p->img_crosshair = STDIMG_CROSSHAIR;
}

}  // namespace World
