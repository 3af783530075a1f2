// The keys of a level's config.txt and of a wave's section of levels.txt: one row per key, which loading,
// resetting, the waves and the level checker go through, and from which docs/levels.md's tables are made.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class Parser;

// The most airplanes, or helpers, one wave names: a mangled file cannot fill memory.
constexpr int MAX_WAVE_ENTRIES = 1000;

enum class KeyKind { Text, Int, Float, Image, Sound, Folder };

// What a key that a file or section leaves out gives.
enum class Missing {
  Default,         // its default
  Keep,            // the value in force (a wave's lasting settings)
  KeepIfNegative,  // read with default -1; a negative value leaves the value in force
};

// Where a key's value goes. A numbered list (AIRPLANE_n) fills a vector.
using KeyTarget = std::variant<std::monostate, int*, float*, std::string*, std::vector<std::string>*>;

struct LevelKey {
  const char* name = "";  // a numbered list: the name before its numbers ("AIRPLANE_")
  KeyKind kind = KeyKind::Text;
  // The level checker: the range a sensible number lies in, and what the number means when it does not.
  double lo = 0, hi = 0;
  const char* range_note = "";
  bool off_below_zero = false;  // any negative value switches the feature off and is fine
  const char* prefix = "";      // media: what the game puts before the value to make the path
  bool may_be_empty = true;     // media: an empty value loads nothing, on purpose
  // Reading.
  KeyTarget target{};     // what the game sets from it
  KeyTarget catalogue{};  // config.txt: what the level catalogue keeps of it
  Missing missing = Missing::Default;
  double def = 0;          // numbers: the value of a missing key
  std::string text_def;    // texts: the value of a missing key
  double scale = 1;        // numbers: the factor to the game's unit (seconds to milliseconds)
  int most = 0;            // a numbered list: the most entries read; 0 for a single key
  // The documentation.
  const char* shape = "";        // how the value is written, when its kind does not say it
  const char* doc_default = "";  // the default column, when the default value does not say it
  const char* meaning = "";

  bool series() const { return most > 0; }

  LevelKey to(int* t, double d) const;
  LevelKey to(float* t, double d) const;
  LevelKey to(std::string* t, std::string d) const;
  LevelKey to(std::vector<std::string>* t, int most_entries) const;
  LevelKey kept() const;
  LevelKey kept_if_negative() const;
  LevelKey times(double factor) const;
  LevelKey in_catalogue(KeyTarget t) const;
  LevelKey in_catalogue(std::string* t, std::string d) const;
  LevelKey listed(int most_entries) const;
  LevelKey written(const char* how) const;
  LevelKey shown_default(const char* text) const;
  LevelKey means(const char* text) const;

 private:
  template <class T, class V>
  LevelKey with(T LevelKey::*field, V value) const {
    LevelKey k = *this;
    k.*field = std::move(value);
    return k;
  }
};

// Row makers, also for the checker's own tables of airplanes.txt and bombs.txt.
LevelKey text_key(const char* n);
LevelKey whole_key(const char* n, double lo, double hi, const char* range_note);
LevelKey limit_key(const char* n, double lo, double hi, const char* range_note);  // below 0 is off
LevelKey real_key(const char* n, double lo, double hi, const char* range_note);
LevelKey image_key(const char* n, const char* prefix, bool may_be_empty);
LevelKey sound_key(const char* n, bool may_be_empty);
LevelKey folder_key(const char* n);
LevelKey switch_key(const char* n);  // 0 or 1

// config.txt's values that load_config turns into pictures and sounds; the defaults are the files a
// level gets when it names none.
struct ConfigMedia {
  std::string tower = "gfx/tower.png", cannon = "gfx/cannon.png", crosshair, human = "gfx/human.png";
  std::string explosion = "gfx/explosion.png", explosion_nuke = "gfx/explosion_nuke.png";
  std::string buttons = "gfx/buttons/", bullet = "gfx/bullet.png";
  std::string explosion_sounds[4] = {"sfx/explosion2.ogg", "sfx/explosion2.ogg", "sfx/explosion3.ogg",
                                     "sfx/explosion3.ogg"};
  std::string scream_sounds[4] = {"sfx/scream1.ogg", "sfx/scream2.ogg", "sfx/scream3.ogg", "sfx/scream4.ogg"};
  std::string diescream = "sfx/bloodscream.ogg", win = "sfx/win.ogg", winner = "sfx/winner.ogg";
  std::string shoot = "sfx/shoot.ogg", anthrax = "sfx/anthrax.ogg", newround = "sfx/gong.ogg";
  std::string music = "sfx/game.ogg";
};
extern ConfigMedia config_media;

// What the level catalogue keeps of a config.txt.
struct CatalogueKeys {
  std::string title, description, image, author, arcade;
  std::vector<std::string> notes;
};
extern CatalogueKeys catalogue_keys;

// What a wave's section says beyond the values its keys set directly; the loader of the wave acts on it.
struct WaveSection {
  int boss = -1;  // index of the boss among the airplanes; below 0 none
  std::string weather, ground, background, intro_text, intro_image, intro_sound, win_sound, music;
  std::vector<std::string> airplanes, helpers;
};
extern WaveSection wave_section;

std::span<const LevelKey> config_keys();  // config.txt, in the order load_config reads it
std::span<const LevelKey> wave_keys();    // a section of levels.txt, in the order a wave applies it

// Every key of config.txt with a value for the game: the campaign, MUSIC_VOLUME, WINNER_TIME, config_media.
void read_config_keys(const Parser& file);
// catalogue_keys from a config.txt.
void read_catalogue_keys(const Parser& file);
// wave_section and the values a wave sets, from the selected section of levels.txt.
void read_wave_keys(const Parser& section);
// The values a wave that names nothing gets (its lasting settings stay).
void reset_wave_keys();

// The row whose value goes to `target` (for the checker's look-ups of particular keys); none if no row does.
const LevelKey* key_setting(std::span<const LevelKey> keys, KeyTarget target);

// The Markdown table of a file's keys, as docs/levels.md shows it.
std::string key_table_markdown(std::span<const LevelKey> keys);
