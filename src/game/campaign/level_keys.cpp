// The key tables of config.txt and of a wave's section, and reading a file or section through them.
#include "campaign/level_keys.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "entities/entity.h"
#include "files/parser.h"
#include "platform.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "world/world.h"

// Media paths from config.txt; the rows built with fresh(..., m, ...) write into it, and their
// defaults come from a fresh ConfigMedia.
ConfigMedia config_media;
// Receives only the catalogue fields, such as title, description, notes, image, author and arcade.
// Only read_catalogue_keys writes them, through each row's second target.
CatalogueKeys catalogue_keys;
// Per-wave values that need no other home. reset_wave_keys sets it back to a fresh WaveSection
// before its Default rows are rewritten.
WaveSection wave_section;

// The builders are const and return a changed copy, so a row is built by chaining calls on a
// value, as in text_key(...).to(...).means(...). The numeric default is kept as a double for both
// int and float targets.
LevelKey LevelKey::to(int* t, double d) const { return with(&LevelKey::target, KeyTarget(t)).with(&LevelKey::def, d); }
LevelKey LevelKey::to(float* t, double d) const { return with(&LevelKey::target, KeyTarget(t)).with(&LevelKey::def, d); }
// A text target's default goes to text_def, not def. default_of shows it, or "empty" when it is
// empty.
LevelKey LevelKey::to(std::string* t, std::string d) const {
  return with(&LevelKey::target, KeyTarget(t)).with(&LevelKey::text_def, std::move(d));
}
// A list target has no default. read_into clears it and fills it from NAME0, NAME1, … up to
// most_entries entries.
LevelKey LevelKey::to(std::vector<std::string>* t, int most_entries) const {
  return with(&LevelKey::target, KeyTarget(t)).listed(most_entries);
}
// read_into then passes the target's current value as the fallback, so a missing key leaves it
// unchanged. reset_wave_keys also skips such rows, so a wave inherits the value from config.txt or
// from an earlier wave.
LevelKey LevelKey::kept() const { return with(&LevelKey::missing, Missing::Keep); }
// The key is read with -1 as the fallback and stored only when the result is 0 or more. A missing
// key and a negative value both leave the target unchanged.
LevelKey LevelKey::kept_if_negative() const { return with(&LevelKey::missing, Missing::KeepIfNegative); }
// The factor applies only to int targets read under Missing::Default. For example,
// STORY_MAX_TIME=90 becomes 90 * 1000.0 = 90000 before trunc_int.
LevelKey LevelKey::times(double factor) const { return with(&LevelKey::scale, factor); }
// Gives the row a second target, which is read only by read_catalogue_keys. STORY_NAME therefore
// fills both campaign.STORY_NAME and the catalogue title, and both fall back to the one text_def,
// "Level".
LevelKey LevelKey::in_catalogue(KeyTarget t) const { return with(&LevelKey::catalogue, t); }
// For rows that live only in the catalogue, such as IMAGE and AUTHOR: the text default is set
// here, because the row has no to().
LevelKey LevelKey::in_catalogue(std::string* t, std::string d) const {
  return in_catalogue(KeyTarget(t)).with(&LevelKey::text_def, std::move(d));
}
// Sets the entry limit that read_into's list loop stops at.
LevelKey LevelKey::listed(int most_entries) const { return with(&LevelKey::most, most_entries); }
// The written, shown_default and means texts are read only by shape_of, default_of and
// key_table_markdown. They change the generated table, never what is read.
LevelKey LevelKey::written(const char* how) const { return with(&LevelKey::shape, how); }
LevelKey LevelKey::shown_default(const char* text) const { return with(&LevelKey::doc_default, text); }
LevelKey LevelKey::means(const char* text) const { return with(&LevelKey::meaning, text); }

// Every other member keeps LevelKey's own defaults. The other key makers start from this one and
// override kind, range and emptiness.
LevelKey text_key(const char* n) {
  LevelKey k;
  k.name = n;
  return k;
}
// The range is stored as doubles so that real_key can reuse it. range_of prints lo and hi.
// range_note is not used by the table code in this file.
LevelKey whole_key(const char* n, double lo, double hi, const char* range_note) {
  LevelKey k = text_key(n);
  k.kind = KeyKind::Int;
  k.lo = lo;
  k.hi = hi;
  k.range_note = range_note;
  k.may_be_empty = false;
  return k;
}
// off_below_zero only adds "; below 0 off" to the range column. For example, STORY_MAX_HUMAN shows
// "0 to 1000; below 0 off".
LevelKey limit_key(const char* n, double lo, double hi, const char* range_note) {
  LevelKey k = whole_key(n, lo, hi, range_note);
  k.off_below_zero = true;
  return k;
}
// Built as a whole key and then switched to Float. number_text then prints fractional bounds and
// whole float defaults with a decimal, such as 1 as "1.0".
LevelKey real_key(const char* n, double lo, double hi, const char* range_note) {
  LevelKey k = whole_key(n, lo, hi, range_note);
  k.kind = KeyKind::Float;
  return k;
}
// A non-empty prefix makes the Value column read "picture under `gfx/backgrounds/`". An empty
// prefix reads "picture path".
LevelKey image_key(const char* n, const char* prefix, bool may_be_empty) {
  LevelKey k = text_key(n);
  k.kind = KeyKind::Image;
  k.prefix = prefix;
  k.may_be_empty = may_be_empty;
  return k;
}
// Like image_key but with no prefix. shape_of calls it a "sound path".
LevelKey sound_key(const char* n, bool may_be_empty) {
  LevelKey k = text_key(n);
  k.kind = KeyKind::Sound;
  k.may_be_empty = may_be_empty;
  return k;
}
// A folder may not be empty. Its Value column says it ends in `/`.
LevelKey folder_key(const char* n) {
  LevelKey k = text_key(n);
  k.kind = KeyKind::Folder;
  k.may_be_empty = false;
  return k;
}
// A 0..1 whole key, so range_of shows "0 to 1".
LevelKey switch_key(const char* n) { return whole_key(n, 0, 1, "0 or 1"); }

namespace {

// A row whose value goes to a member of a struct with defaults: the default is the fresh struct's.
template <class S, class T>
LevelKey fresh(const LevelKey& k, S& object, T S::*member) {
  // S{} is a value-initialised temporary, so the default stored in the row is the member's
  // initialiser. Reading a missing key and reset_wave_keys therefore give the same value the
  // struct starts with. S must be default-constructible.
  return k.to(&(object.*member), S{}.*member);
}

// Shared Meaning and range texts, so that many rows print identical wording.
constexpr const char* PRICE = "price of the first purchase";
constexpr const char* PRICE_GROWTH = "factor on the price after each purchase";
constexpr const char* UPGRADE = "factor on the value at each upgrade";
constexpr const char* COLOUR = "colour component";
constexpr const char* SHOP_SWITCH = "1 hides this shop button (AUTO BUY still buys it); a wave may change it";

// Short aliases to the globals, so the rows stay readable. The pointers stored in the tables point
// at the globals themselves, so reading writes straight into live game state.
Campaign& c = campaign;
ConfigMedia& m = config_media;
WaveSection& s = wave_section;

// config.txt, in the order load_config reads it; the catalogue's keys last.
const LevelKey CONFIG_KEYS[] = {
    text_key("STORY_NAME")
        .to(&c.STORY_NAME, "Level")
        .in_catalogue(&catalogue_keys.title)
        .means("the level's proper name, shown on the map, the Time Attack page and the highscore tables"),
    text_key("STORY_DESCRIPTION")
        .to(&c.STORY_DESCRIPTION, "No description available")
        .in_catalogue(&catalogue_keys.description)
        .means("text of the campaign page's description box"),
    text_key("STORY_DIFFICULTY").to(&c.STORY_DIFFICULTY, "NOT SPECIFIED").means("the level's difficulty, for your own record"),
    limit_key("STORY_MAX_TIME", 1, INT_MAX / 1000, "seconds for the whole game; 0 loses at once, below 0 is off")
        .to(&c.STORY_MAX_TIME, -1)
        .times(1000)
        .written("seconds")
        .means("limit: the game is lost when it lasts longer (shop included; AUTO BUY adds 10 s)"),
    limit_key("STORY_MAX_ROUNDTIME", 1, INT_MAX / 1000, "seconds per wave; 0 loses at once, below 0 is off")
        .to(&c.STORY_MAX_ROUNDTIME, -1)
        .times(1000)
        .written("seconds")
        .means("limit: lost when one wave lasts longer (counted from the end of its intro)"),
    limit_key("STORY_MAX_ROCKETS", 1, 1000000, "rockets for the whole game; 0 loses at once, below 0 is off")
        .to(&c.STORY_MAX_ROCKETS, -1)
        .means("limit: lost when all are fired and none has been in the air for 6 seconds (\"OUT OF AMMO\")"),
    limit_key("STORY_MAX_ROUNDROCKETS", 1, 1000000, "rockets per wave; 0 loses at once, below 0 is off")
        .to(&c.STORY_MAX_ROUNDROCKETS, -1)
        .means("limit: the same within one wave, after 2 seconds"),
    limit_key("STORY_MAX_HUMAN", 0, 1000, "humans that may die; below 0 is off")
        .to(&c.STORY_MAX_HUMAN, -1)
        .means("limit: lost when more humans than this have died in the game (the HUD counts them: LOST n/max)"),
    limit_key("STORY_MIN_MONEY", 1, INT_MAX, "money that wins the game; 0 wins at once, below 0 is off")
        .to(&c.STORY_MIN_MONEY, -1)
        .means("goal: holding this much money during a wave **wins** at once; ending the last wave with no more loses"),
    whole_key("START_LEVEL", 0, MAX_WAVE_ENTRIES, "first wave, counted from 0")
        .to(&c.START_LEVEL, 0)
        .means("first wave, counted from 0 (also the wave Retry goes back to)"),
    whole_key("START_MONEY", 0, 1000000000, "money at the start").to(&c.START_MONEY, 0).means("money at the start"),
    whole_key("START_HUMANS", 1, 1000, "humans at the start; with none the game is lost at once")
        .to(&c.START_HUMANS, 3)
        .means("humans at the start"),
    whole_key("START_ROCKETS", 1, 1000, "rockets in the air at once").to(&c.START_ROCKETS, 3).means("rockets that may fly at once"),
    whole_key("START_HUMAN_HP", 1, 1000000, "hit points of a human").to(&c.START_HUMAN_HP, 50).means("hit points of each human"),
    whole_key("START_HUMAN_MONEY", 0, 1000000, "income per living human and wave")
        .to(&c.START_HUMAN_MONEY, 100)
        .means("income per living human at the end of each wave"),
    whole_key("START_ROCKET_POWER", 1, 1000000, "damage of a rocket").to(&c.START_ROCKET_POWER, 50).means("damage of a rocket"),
    whole_key("START_ROCKET_SPEED", 1, 100, "pixels per frame; 0 never leaves the tower")
        .to(&c.START_ROCKET_SPEED, 3)
        .means("speed of a rocket (pixels per time unit)"),
    whole_key("START_AIMTIME", 1, 600000, "milliseconds to lock on; the lock-on halo divides by it")
        .to(&c.START_AIMTIME, 1000)
        .means("milliseconds the aim must rest on a target to lock on"),
    real_key("MONEY_FACTOR", 0, 100, "factor on kill-chain money")
        .to(&c.MONEY_FACTOR, 1)
        .means("multiplies the money of kill chains and crash hits; 0 turns them off"),
    whole_key("PRICE_HUMAN", 0, 1000000000, PRICE).to(&c.PRICE_HUMAN, 100).means("shop: base price of one more human"),
    whole_key("PRICE_HUMAN_HP", 0, 1000000000, PRICE).to(&c.PRICE_HUMAN_HP, 100).means("shop: base price of human hit points"),
    whole_key("PRICE_HUMAN_MONEY", 0, 1000000000, PRICE).to(&c.PRICE_HUMAN_MONEY, 100).means("shop: base price of human income"),
    whole_key("PRICE_ROCKET", 0, 1000000000, PRICE).to(&c.PRICE_ROCKET, 100).means("shop: base price of one more rocket"),
    whole_key("PRICE_ROCKET_SPEED", 0, 1000000000, PRICE).to(&c.PRICE_ROCKET_SPEED, 100).means("shop: base price of rocket speed"),
    whole_key("PRICE_ROCKET_POWER", 0, 1000000000, PRICE).to(&c.PRICE_ROCKET_POWER, 100).means("shop: base price of rocket power"),
    whole_key("PRICE_AIM", 0, 1000000000, PRICE).to(&c.PRICE_AIM, 100).means("shop: base price of a shorter aim time"),
    real_key("FACTOR_PRICE_HUMAN", 0.1, 10, PRICE_GROWTH).to(&c.FACTOR_PRICE_HUMAN, 1).means("price growth per purchase"),
    real_key("FACTOR_PRICE_HUMAN_HP", 0.1, 10, PRICE_GROWTH).to(&c.FACTOR_PRICE_HUMAN_HP, 1).means("price growth per purchase"),
    real_key("FACTOR_PRICE_HUMAN_MONEY", 0.1, 10, PRICE_GROWTH).to(&c.FACTOR_PRICE_HUMAN_MONEY, 1).means("price growth per purchase"),
    real_key("FACTOR_PRICE_ROCKET", 0.1, 10, PRICE_GROWTH).to(&c.FACTOR_PRICE_ROCKET, 1).means("price growth per purchase"),
    real_key("FACTOR_PRICE_ROCKET_SPEED", 0.1, 10, PRICE_GROWTH).to(&c.FACTOR_PRICE_ROCKET_SPEED, 1).means("price growth per purchase"),
    real_key("FACTOR_PRICE_ROCKET_POWER", 0.1, 10, PRICE_GROWTH).to(&c.FACTOR_PRICE_ROCKET_POWER, 1).means("price growth per purchase"),
    real_key("FACTOR_PRICE_AIM", 0.1, 10, PRICE_GROWTH).to(&c.FACTOR_PRICE_AIM, 1).means("price growth per purchase"),
    real_key("FACTOR_HUMAN_HP", 0.1, 10, UPGRADE).to(&c.FACTOR_HUMAN_HP, 1).means("each purchase multiplies the hit points by it"),
    real_key("FACTOR_HUMAN_MONEY", 0.1, 10, UPGRADE).to(&c.FACTOR_HUMAN_MONEY, 1).means("each purchase multiplies the income by it"),
    real_key("FACTOR_ROCKET_SPEED", 0.1, 10, UPGRADE).to(&c.FACTOR_ROCKET_SPEED, 1).means("each purchase multiplies the rocket speed by it"),
    real_key("FACTOR_ROCKET_POWER", 0.1, 10, UPGRADE).to(&c.FACTOR_ROCKET_POWER, 1).means("each purchase multiplies the rocket damage by it"),
    real_key("FACTOR_AIM", 0.1, 10, UPGRADE).to(&c.FACTOR_AIM, 1).means("each purchase multiplies the lock time by it (below 1 is faster)"),
    whole_key("MAX_ROCKETS", 1, 1000, "most rockets the shop sells up to").to(&c.MAXIMUM_ROCKETS, 10).means("most rockets the shop sells up to"),
    whole_key("MAX_HUMANS", 1, 1000, "most humans the shop sells up to").to(&c.MAXIMUM_HUMANS, 10).means("most humans the shop sells up to"),
    real_key("HUMAN_HPREFRESH", 0, 1, "share of the hit points a human regains at each wave")
        .to(&c.HUMAN_HPREFRESH, 1)
        .means("share of full hit points each human regains at the start of each wave"),
    real_key("AIM_POWER", 0, 100, "strength of the lock-on").to(&c.AIM_POWER, 1).means("damage factor of locked-on rockets"),
    real_key("BLOODY", 0, 10, "size of hit particles").to(&c.BLOODY, 1).means("size factor of hit particles"),
    fresh(image_key("IMG_TOWER", "", false), m, &ConfigMedia::tower).means("the towers"),
    fresh(image_key("IMG_CANNON", "", false), m, &ConfigMedia::cannon).means("the towers' cannons"),
    fresh(image_key("IMG_CROSSHAIR", "", true), m, &ConfigMedia::crosshair)
        .means("empty: the crosshair chosen in the options; a path forces one"),
    fresh(image_key("IMG_HUMAN", "", false), m, &ConfigMedia::human).means("12 cells of 48 × 64 in a row"),
    fresh(image_key("IMG_EXPLOSION", "", false), m, &ConfigMedia::explosion).means("12 cells of 96 × 96 (black is transparent)"),
    fresh(image_key("IMG_EXPLOSION_NUKE", "", false), m, &ConfigMedia::explosion_nuke).means("27 cells of 78 × 120"),
    switch_key("BUTTON_HUMAN_DISABLED").to(&c.BUTTON_HUMAN_DISABLED, 0).means(SHOP_SWITCH),
    switch_key("BUTTON_HUMAN_HP_DISABLED").to(&c.BUTTON_HUMAN_HP_DISABLED, 0).means(SHOP_SWITCH),
    switch_key("BUTTON_HUMAN_MONEY_DISABLED").to(&c.BUTTON_HUMAN_MONEY_DISABLED, 0).means(SHOP_SWITCH),
    switch_key("BUTTON_ROCKET_DISABLED").to(&c.BUTTON_ROCKET_DISABLED, 0).means(SHOP_SWITCH),
    switch_key("BUTTON_ROCKET_SPEED_DISABLED").to(&c.BUTTON_ROCKET_SPEED_DISABLED, 0).means(SHOP_SWITCH),
    switch_key("BUTTON_ROCKET_POWER_DISABLED").to(&c.BUTTON_ROCKET_POWER_DISABLED, 0).means(SHOP_SWITCH),
    switch_key("BUTTON_AIMTIME_DISABLED").to(&c.BUTTON_AIMTIME_DISABLED, 0).means(SHOP_SWITCH),
    fresh(folder_key("FOLDER_BUTTONS"), m, &ConfigMedia::buttons).means("shop button pictures; ends in `/`"),
    fresh(image_key("IMG_BULLET", "", false), m, &ConfigMedia::bullet).means("rocket icon of the display"),
    whole_key("CRASHING_ROCKETS", 0, 1000, "rockets' damage below which a hit airplane may crash")
        .to(&c.CRASHING_ROCKETS, 1)
        .means("a damaged airplane within this many rockets' damage of death may start to crash"),
    whole_key("COLOR_HPBAR_RED", 0, 255, COLOUR).to(&c.COLOR_HPBAR_RED, 0).means("colour of hit-point bars above half health"),
    whole_key("COLOR_HPBAR_BLUE", 0, 255, COLOUR).to(&c.COLOR_HPBAR_BLUE, 0).means("colour of hit-point bars above half health"),
    whole_key("COLOR_HPBAR_GREEN", 0, 255, COLOUR).to(&c.COLOR_HPBAR_GREEN, 0).means("colour of hit-point bars above half health"),
    sound_key("SND_EXPLOSION_0", false).to(&m.explosion_sounds[0], ConfigMedia{}.explosion_sounds[0]).means("explosions"),
    sound_key("SND_EXPLOSION_1", false).to(&m.explosion_sounds[1], ConfigMedia{}.explosion_sounds[1]).means("explosions"),
    sound_key("SND_EXPLOSION_2", false).to(&m.explosion_sounds[2], ConfigMedia{}.explosion_sounds[2]).means("explosions"),
    sound_key("SND_EXPLOSION_3", false).to(&m.explosion_sounds[3], ConfigMedia{}.explosion_sounds[3]).means("explosions"),
    sound_key("SND_SCREAM_0", false).to(&m.scream_sounds[0], ConfigMedia{}.scream_sounds[0]).means("a human is hit"),
    sound_key("SND_SCREAM_1", false).to(&m.scream_sounds[1], ConfigMedia{}.scream_sounds[1]).means("a human is hit"),
    sound_key("SND_SCREAM_2", false).to(&m.scream_sounds[2], ConfigMedia{}.scream_sounds[2]).means("a human is hit"),
    sound_key("SND_SCREAM_3", false).to(&m.scream_sounds[3], ConfigMedia{}.scream_sounds[3]).means("a human is hit"),
    fresh(sound_key("SND_DIESCREAM", false), m, &ConfigMedia::diescream).means("a human dies"),
    fresh(sound_key("SND_WIN", false), m, &ConfigMedia::win).means("a wave is cleared (a wave may change it)"),
    fresh(sound_key("SND_WINNER", false), m, &ConfigMedia::winner).means("the level is won"),
    fresh(sound_key("SND_SHOOT", false), m, &ConfigMedia::shoot).means("a tower fires"),
    fresh(sound_key("SND_ANTHRAX", false), m, &ConfigMedia::anthrax).means("gas"),
    fresh(sound_key("SND_NEWROUND", false), m, &ConfigMedia::newround).means("a wave starts"),
    whole_key("UNSTOPPABLE_BONUS", 0, 1000000000, "money for a wave cleared in one kill chain")
        .to(&c.UNSTOPPABLE_BONUS, 0)
        .means("money for destroying every airplane of a wave of 4 or more in one kill chain"),
    real_key("MUSIC_VOLUME", 0, 1, "volume").to(&MUSIC_VOLUME, 0.3).means("music volume, 0 to 1 (a wave may change it)"),
    whole_key("WINNER_TIME", 0, 600000, "milliseconds of the win screen")
        .to(&WINNER_TIME, 4800)
        .means("milliseconds the music waits after a win"),
    fresh(sound_key("MUSIC", false), m, &ConfigMedia::music).means("game music"),
    text_key("STORY_NOTE_")
        .in_catalogue(&catalogue_keys.notes)
        .listed(INT_MAX)
        .shown_default("none")
        .means("lines of the campaign page's notes box, numbered from 0 without gaps (see below)"),
    text_key("IMAGE")
        .in_catalogue(&catalogue_keys.image, "gfx/thumbs/desert.png")
        .written("picture path")
        .means("thumbnail on the campaign page (200 × 200 fits the box)"),
    text_key("AUTHOR").in_catalogue(&catalogue_keys.author, "unknown").means("the level's author"),
    text_key("ARCADE").in_catalogue(&catalogue_keys.arcade, "1").means("`0` keeps the folder out of Time Attack"),
};

// A wave's section of levels.txt, in the order a wave applies it.
const LevelKey WAVE_KEYS[] = {
    text_key("AIRPLANE_")
        .to(&s.airplanes, MAX_WAVE_ENTRIES)
        .written("type,x,y,heading")
        .means("one enemy each: an `airplanes.txt` section, its start position and heading"),
    text_key("HELPER_")
        .to(&s.helpers, MAX_WAVE_ENTRIES)
        .written("type,x,y,heading")
        .means("one airplane flying for the player each"),
    fresh(limit_key("ENDMASTER", 0, MAX_WAVE_ENTRIES - 1, "index of the boss among the AIRPLANE_n; below 0 none"), s,
          &WaveSection::boss)
        .means("n makes `AIRPLANE_n` the boss, whose hit-point bar is shown at the top; -1 no boss"),
    fresh(whole_key("MAX_AIRPLANES", 0, MAX_WAVE_ENTRIES, "airplanes in play at once; 0 all"), World::wave,
          &World::Wave::max_airplanes)
        .means("most enemies in the air at once; the others enter in order as enemies die; 0 all at once"),
    fresh(text_key("WEATHER"), s, &WaveSection::weather)
        .written("six numbers")
        .means("rain, clouds, snow, wind, darkness, unused (see below); starts new weather"),
    fresh(image_key("CHANGE_GROUND", "gfx/backgrounds/", true), s, &WaveSection::ground).means("new ground strip"),
    fresh(image_key("CHANGE_BACKGROUND", "gfx/backgrounds/", true), s, &WaveSection::background)
        .means("new background picture (1024 × 768)"),
    fresh(whole_key("INTRO_TIME", 0, 3000, "frames of the intro, 50 a second"), World::wave, &World::Wave::intro_time)
        .written("time units")
        .means("length of the intro before the wave starts (150 is 3 s); Return or a click skips it"),
    fresh(text_key("INTRO_TEXT"), s, &WaveSection::intro_text).means("shown in white across the top half during the intro"),
    fresh(image_key("INTRO_IMAGE", "gfx/", true), s, &WaveSection::intro_image)
        .means("a picture (e.g. `thumbs/desert.png`) stretched to 400 × 400 below the text"),
    fresh(sound_key("INTRO_SOUND", true), s, &WaveSection::intro_sound)
        .means("played with the intro text (with the picture when there is no text)"),
    switch_key("BUTTON_HUMAN_DISABLED").to(&c.BUTTON_HUMAN_DISABLED, 0).kept().means("the shop switch of config.txt"),
    switch_key("BUTTON_HUMAN_HP_DISABLED").to(&c.BUTTON_HUMAN_HP_DISABLED, 0).kept().means("the shop switch of config.txt"),
    switch_key("BUTTON_HUMAN_MONEY_DISABLED").to(&c.BUTTON_HUMAN_MONEY_DISABLED, 0).kept().means("the shop switch of config.txt"),
    switch_key("BUTTON_ROCKET_DISABLED").to(&c.BUTTON_ROCKET_DISABLED, 0).kept().means("the shop switch of config.txt"),
    switch_key("BUTTON_ROCKET_SPEED_DISABLED").to(&c.BUTTON_ROCKET_SPEED_DISABLED, 0).kept().means("the shop switch of config.txt"),
    switch_key("BUTTON_ROCKET_POWER_DISABLED").to(&c.BUTTON_ROCKET_POWER_DISABLED, 0).kept().means("the shop switch of config.txt"),
    switch_key("BUTTON_AIMTIME_DISABLED").to(&c.BUTTON_AIMTIME_DISABLED, 0).kept().means("the shop switch of config.txt"),
    limit_key("STORY_MAX_TIME", 1000, INT_MAX, "milliseconds (not seconds) in a wave; below 0 is off")
        .to(&c.STORY_MAX_TIME, 0)
        .kept()
        .written("**milliseconds**")
        .means("the limit of config.txt, here in milliseconds (60000 is one minute)"),
    limit_key("STORY_MAX_ROUNDTIME", 1000, INT_MAX, "milliseconds (not seconds) in a wave; below 0 is off")
        .to(&c.STORY_MAX_ROUNDTIME, 0)
        .kept()
        .written("**milliseconds**")
        .means("the limit of config.txt, here in milliseconds"),
    limit_key("STORY_MAX_ROCKETS", 1, 1000000, "rockets for the whole game; 0 loses at once, below 0 is off")
        .to(&c.STORY_MAX_ROCKETS, 0)
        .kept()
        .means("the limit of config.txt; -1 switches it off"),
    limit_key("STORY_MAX_ROUNDROCKETS", 1, 1000000, "rockets per wave; 0 loses at once, below 0 is off")
        .to(&c.STORY_MAX_ROUNDROCKETS, 0)
        .kept()
        .means("the limit of config.txt; -1 switches it off"),
    limit_key("STORY_MAX_HUMAN", 0, 1000, "humans that may die; below 0 is off")
        .to(&c.STORY_MAX_HUMAN, 0)
        .kept()
        .means("the limit of config.txt; -1 switches it off"),
    limit_key("STORY_MIN_MONEY", 1, INT_MAX, "money that wins the game; 0 wins at once, below 0 is off")
        .to(&c.STORY_MIN_MONEY, 0)
        .kept()
        .means("the goal of config.txt; -1 switches it off"),
    fresh(sound_key("SND_WIN", true), s, &WaveSection::win_sound).shown_default("unchanged").means("sound of a cleared wave"),
    real_key("MUSIC_VOLUME", 0, 1, "volume; a negative value is ignored")
        .to(&MUSIC_VOLUME, 0)
        .kept_if_negative()
        .means("music volume (a negative value is ignored)"),
    fresh(sound_key("CHANGE_MUSIC", true), s, &WaveSection::music)
        .shown_default("unchanged")
        .means("new game music, e.g. `sfx/game2.ogg`; it starts from the beginning"),
    whole_key("RUMBLE", 0, 2, "screen shake: 0 none, 1 airplanes, 2 bombs too")
        .to(&RUMBLE, 2)
        .written("0, 1, 2")
        .means("screen shake: 0 none, 1 when airplanes explode, 2 also when bombs explode"),
};

// Merges the lambdas into one callable with every operator() visible, which is what std::visit
// needs to pick the one matching the variant's alternative.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};

// Writes one key of p into whichever pointer target holds. Callers pass either k.target or
// k.catalogue. An empty (monostate) target does nothing, so read_config_keys skips STORY_NOTE_,
// which has only a catalogue target.
void read_into(const LevelKey& k, const KeyTarget& target, const Parser& p) {
  std::visit(overloaded{
                 [](std::monostate) {},
                 [&](int* v) {
                   // Missing picks the fallback when p lacks the key: the row's default, the
                   // current value, or -1 followed by a check.
                   switch (k.missing) {
                     case Missing::Default: {
                       // def is a double and is cast here. A missing STORY_MAX_TIME reads -1
                       // seconds and is then scaled to -1000, which is still below 0 and so still
                       // off.
                       const int read = p.getint(k.name, static_cast<int>(k.def));
                       // Saturating, as seconds to milliseconds may not fit.
                       *v = k.scale == 1 ? read : trunc_int(read * k.scale);
                       break;
                     }
                     // The current value is the fallback. For example, a wave without
                     // STORY_MAX_ROUNDROCKETS keeps the limit config.txt set.
                     case Missing::Keep: *v = p.getint(k.name, *v); break;
                     case Missing::KeepIfNegative:
                       // 0 passes the check and is stored; -1 or a missing key leaves *v as it
                       // was.
                       if (const int read = p.getint(k.name, -1); read >= 0) *v = read;
                       break;
                   }
                 },
                 [&](float* v) {
                   switch (k.missing) {
                     // Float targets never apply scale; only the int branch multiplies.
                     case Missing::Default: *v = p.getfloat(k.name, static_cast<float>(k.def)); break;
                     case Missing::Keep: *v = p.getfloat(k.name, *v); break;
                     case Missing::KeepIfNegative:
                       // The same rule for floats: a wave's MUSIC_VOLUME=-0.5 or a missing one
                       // leaves the volume unchanged, while 0 mutes.
                       if (const float read = p.getfloat(k.name, -1); read >= 0) *v = read;
                       break;
                   }
                 },
                 [&](std::string* v) { *v = p.get(k.name, k.missing == Missing::Default ? k.text_def : *v); },
                 [&](std::vector<std::string>* v) {
                   // Cleared first, so the list holds only this file's or section's entries, never
                   // those of an earlier read.
                   v->clear();
                   // At most k.most entries are read, so AIRPLANE_ stops after MAX_WAVE_ENTRIES
                   // entries even when more are numbered.
                   for (int i = 0; i < k.most; ++i) {
                     std::string entry = p.get(k.name + std::to_string(i), "");
                     // The first missing or empty entry ends the list. With AIRPLANE_0, AIRPLANE_1
                     // and AIRPLANE_3 present, only two entries are read.
                     if (entry.empty()) break;
                     v->push_back(std::move(entry));
                   }
                 },
             },
             target);
}

// Formats numbers for the table. Whole values below 1e15 print without an exponent: 4800 gives
// "4800" and, when real, 1 gives "1.0". Other values use %g, so 0.3 gives "0.3". The bound keeps
// the %.0f output well inside the 64-byte buffer.
std::string number_text(double v, bool real) {
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, real ? "%.1f" : "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A non-empty written() text wins; otherwise the row's kind names the Value column.
std::string shape_of(const LevelKey& k) {
  if (*k.shape) return k.shape;
  switch (k.kind) {
    case KeyKind::Text: return "text";
    case KeyKind::Int: return "whole number";
    case KeyKind::Float: return "decimal";
    case KeyKind::Image: return *k.prefix ? std::string("picture under `") + k.prefix + "`" : "picture path";
    case KeyKind::Sound: return "sound path";
    case KeyKind::Folder: return "folder ending in `/`";
  }
  // Reached only for a kind outside the enumerators above.
  return "";
}

// Tried in order: the shown_default text, blank for a series, "unchanged" for Keep and
// KeepIfNegative rows, the text default, and finally the number. The number is the unscaled def,
// so STORY_MAX_TIME shows "-1" in seconds.
std::string default_of(const LevelKey& k) {
  if (*k.doc_default) return k.doc_default;
  if (k.series()) return "";
  if (k.missing != Missing::Default) return "unchanged";
  // A row counts as text when either of its targets is a string. AUTHOR, which has only a
  // catalogue target, shows "unknown".
  const bool text = std::holds_alternative<std::string*>(k.target) || std::holds_alternative<std::string*>(k.catalogue);
  if (text) return k.text_def.empty() ? "empty" : k.text_def;
  return number_text(k.def, k.kind == KeyKind::Float);
}

// Only Int and Float rows have a range. A bound prints with a decimal only when a Float's bound is
// fractional. FACTOR_AIM gives "0.1 to 10", and MUSIC_VOLUME gives "0 to 1".
std::string range_of(const LevelKey& k) {
  if (k.kind != KeyKind::Int && k.kind != KeyKind::Float) return "";
  const bool real = k.kind == KeyKind::Float;
  return number_text(k.lo, real && k.lo != std::floor(k.lo)) + " to " + number_text(k.hi, real && k.hi != std::floor(k.hi)) +
         (k.off_below_zero ? "; below 0 off" : "");
}

}  // namespace

// Spans over the whole static arrays, in table order; they stay valid for the program's life.
std::span<const LevelKey> config_keys() { return CONFIG_KEYS; }
std::span<const LevelKey> wave_keys() { return WAVE_KEYS; }

// Every row's main target is written in CONFIG_KEYS order, each getting its file value or its
// fallback. Rows with only a catalogue target are skipped.
void read_config_keys(const Parser& file) {
  for (const LevelKey& k : CONFIG_KEYS) read_into(k, k.target, file);
}

// The same rows are read again, now writing only the catalogue pointers. IMAGE's default
// "gfx/thumbs/desert.png" comes from text_def.
void read_catalogue_keys(const Parser& file) {
  for (const LevelKey& k : CONFIG_KEYS) read_into(k, k.catalogue, file);
}

// Default rows are always overwritten, with the value or the default. Kept rows change only when
// the section names them, so the values from earlier waves or config.txt must already be in place.
void read_wave_keys(const Parser& section) {
  for (const LevelKey& k : WAVE_KEYS) read_into(k, k.target, section);
}

// Resets wave_section, then writes def, unscaled, into each Default int or float target, such as
// RUMBLE's 2 and World::wave's members. Kept rows are skipped, so the config limits and shop
// switches survive.
void reset_wave_keys() {
  wave_section = {};
  for (const LevelKey& k : WAVE_KEYS) {
    if (k.missing != Missing::Default) continue;
    if (int* const* v = std::get_if<int*>(&k.target)) **v = static_cast<int>(k.def);
    if (float* const* v = std::get_if<float*>(&k.target)) **v = static_cast<float>(k.def);
  }
}

// A linear search returning the first row whose main or catalogue target is the same alternative
// and the same pointer, or nullptr. Passing an empty KeyTarget matches the first row that lacks
// either target.
const LevelKey* key_setting(std::span<const LevelKey> keys, KeyTarget target) {
  for (const LevelKey& k : keys)
    if (k.target == target || k.catalogue == target) return &k;
  return nullptr;
}

// Builds a Markdown table with a header, a separator and one line per row in table order. A series
// row is named by its first two numbered keys, as "`AIRPLANE_0`, `AIRPLANE_1`, …".
std::string key_table_markdown(std::span<const LevelKey> keys) {
  std::string out = "| Key | Value | Default | Checked range | Meaning |\n|---|---|---|---|---|\n";
  for (const LevelKey& k : keys) {
 const std::string name = k.series() ? "`" + std::string(k.name) + "0`, `" + k.name + "1`, …"
                                 : "`" + std::string(k.name) + "`";
    out += "| " + name + " | " + shape_of(k) + " | " + default_of(k) + " | " + range_of(k) + " | " + k.meaning + " |\n";
  }
  // With an empty span only the header and separator are returned.
  return out;
}
