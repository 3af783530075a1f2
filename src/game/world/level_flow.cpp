// The flow of a game: starting it, loading each wave from its section, the wave's end, the shop, win and loss.
#include <algorithm>
#include <cstdint>

#include "campaign/level_keys.h"
#include "campaign/levels.h"
#include "effects/info.h"
#include "effects/weather.h"
#include "entities/airplane.h"
#include "entities/human.h"
#include "files/numtext.h"
#include "files/parser.h"
#include "highscore/highscore.h"
#include "highscore/highscore_internet.h"
#include "highscore/proof.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/config.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "ui/menu_pages.h"
#include "ui/menuback.h"
#include "ui/options.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace World {

Wave wave;
int& max_airplanes = wave.max_airplanes;
int& intro_time = wave.intro_time;
int& wave_airplanes = wave.wave_airplanes;

WaveClock wave_clock;
int& level_count = wave_clock.level_count;
int& round_start_time = wave_clock.round_start_time;
int& round_rockets = wave_clock.round_rockets;
float& no_rockets_wait = wave_clock.no_rockets_wait;

void reset_wave() {
  wave = {};
  reset_wave_keys();
  kill_chain = 0;
}

namespace {

// Intro lengths beyond an hour of frames are cut, so the count-down can never wrap.
constexpr int MAX_INTRO_TIME = 216000;

// The texts between the commas of a value: field 0 before the first comma, and so on.
std::string field(const std::string& v, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const auto c = v.find(',', start);
    if (c == std::string::npos) return "";
    start = c + 1;
  }
  const auto end = v.find(',', start);
  return v.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The text after the n-th comma to the end of the value; the whole value when it has fewer commas.
std::string after_comma(const std::string& v, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const auto c = v.find(',', start);
    if (c == std::string::npos) return v;
    start = c + 1;
  }
  return v.substr(start);
}

struct Placement {
  std::string name;
  int x, y, rotation;
};

Placement placement(const std::string& v) {
  return {field(v, 0), text_to_int(field(v, 1)), text_to_int(field(v, 2)), text_to_int(field(v, 3))};
}

void apply_weather(const WaveSection& sec) {
  if (!sec.weather.empty()) {
    const std::string& weather = sec.weather;
    // The last two numbers run to the end of the value; a missing comma makes them read from its start.
    change_weather(text_to_float(field(weather, 0)), text_to_float(field(weather, 1)),
                   text_to_float(field(weather, 2)), text_to_float(field(weather, 3)),
                   text_to_float(after_comma(weather, 4)), sec.background, text_to_float(after_comma(weather, 5)));
  }
  if (!sec.ground.empty()) w->change_ground(sec.ground);
  if (!sec.background.empty()) w->change_background(sec.background);
}

void apply_intro(const WaveSection& sec) {
  const std::string& text = sec.intro_text;
  const std::string& sound = sec.intro_sound;
  if (!text.empty()) {
    auto info = Info::createText(text, 512, 200, intro_time, 1, sound, 0, 800.0f / TextWidth2(text),
                                 100.0f / TextHeight2(text), 255, 255, 255);
    // White over white clouds cannot be read.
    info->banded = true;
  }
  if (!sec.intro_image.empty()) {
    const Image img = load_image("gfx/" + sec.intro_image);
    if (img && image_width(img) > 0 && image_height(img) > 0)
      Info::CreateImageSrc(img, 512, 500, intro_time, 1, text.empty() ? sound : "", 0, 400.0f / image_width(img),
                           400.0f / image_height(img), 255, 255, 255);
  }
}

// The wave's keys set their values (MAX_AIRPLANES, INTRO_TIME, the lasting shop switches and story limits,
// MUSIC_VOLUME, RUMBLE) as they are read; the rest is acted on here, in the order the level author expects.
void apply_section(const Parser& file) {
  read_wave_keys(file);
  const WaveSection& sec = wave_section;
  if (sec.boss < 0) ENDMASTER.reset();
  apply_weather(sec);

  for (int k = 0; k < static_cast<int>(sec.airplanes.size()); ++k) {
    const Placement at = placement(sec.airplanes[k]);
    auto a = createAirplane(at.name, at.x, at.y, at.rotation, 0);
    if (k == sec.boss) ENDMASTER = a;
  }
  wave_airplanes = static_cast<int>(sec.airplanes.size());
  for (const std::string& v : sec.helpers) {
    const Placement at = placement(v);
    createHelper(at.name, at.x, at.y, at.rotation);
  }

  intro_time = std::clamp(intro_time, -1, MAX_INTRO_TIME);
  apply_intro(sec);

  if (!sec.win_sound.empty()) SND_WIN = load_sound(sec.win_sound, 0);
  if (!sec.music.empty()) SND_MUSIC_GAME = load_sound(sec.music, 0);
  if (b) b->set_disable();
}

// The record of a won Time Attack game goes to the chosen store; the page around its rank is shown.
void store_arcade_record() {
  // A table compares honest games; the result screen tells the player why this one is not in it.
  if (developer_game()) {
    h.clear();
    return;
  }
  auto entry = std::make_shared<HighscoreEntry>();
  entry->nick = nickname;
  entry->map = campaign_folder;
  entry->time = game_end_time - game_start_time;
  entry->score = arcade_score();
  entry->version = VERSION;
  entry->checksum = CRC_CHECKSUM;
  entry->date = CurrentTime();
  if (INTERNET == 0) {
    std::string why;
    highscore_rank = HighscoreLocal::insert(entry, &why);
    if (highscore_rank == -1) tell_not_saved("Your record", why);
  } else {
    // A replay of the game's proof ends here, at its record, which it reports instead of inserting.
    if (!proof_record(entry->to_record())) return;
    highscore_rank = HighscoreInternet::insert(entry);
    // Only the service's own refusal of the checksum means this copy's data files differ from its maps;
    // a connection that failed says nothing about them.
    if (highscore_rank == -1 && HighscoreInternet::last_insert_judged)
      createMGUIMSG("Error", "03:Map-Files incorrect. Install Pellaron again");
    proof_send(entry->map, highscore_rank);
  }
  load_highscore_page(highscore_rank < 10 ? 1 : highscore_rank - 5);
}

// Saturating, as the wave's income may come from absurd level values.
int add_saturating(int a, double b) {
  return static_cast<int>(std::clamp<double>(static_cast<double>(a) + b, INT32_MIN, INT32_MAX));
}

}  // namespace

namespace {

// Loads the Time Attack level the Level button names (a game started from the command line has no menus).
int load_arcade_level() {
  draw_loadscreen(0.05f, "LOADING WEATHER");
  change_weather(0, 0, 0, 0, 0, "desert.jpg", 0);
  return load_campaign(BUTTON_CAMPAIGN ? BUTTON_CAMPAIGN->content : l->arcade_choice);
}

void start_first_wave(int ok) {
  if (ok == 1) {
    load_level(START_LEVEL);
    GAME_RUNNING = 1;
  }
  save_settings();
}

}  // namespace

void new_game() {
  if (STORY != 0) {
    if (!l->act_level || l->act_level->min_level > l->finished_levels) return;
    proof_drop();
    draw_loadscreen(0.05f, "LOADING WEATHER");
    change_weather(0, 0, 0, 0, 0, "desert.jpg", 0);
    const int ok = load_campaign(l->act_level->name);
    INTERNET = 0;
    start_first_wave(ok);
    return;
  }
  if (BUTTON_INTERNET && BUTTON_INTERNET->content == "Internet") {
    INTERNET = 1;
    HC_MODE = 0;
    if (HighscoreInternet::send("").empty()) return;
    // Its record is proven by its recording, which starts with the game at the top of the next frame.
    record_proof.pending = true;
    return;
  }
  INTERNET = 0;
  proof_drop();
  start_first_wave(load_arcade_level());
}

void start_pending_game() {
  if (!record_proof.pending) return;
  record_proof.pending = false;
  STORY = 0;
  INTERNET = 1;
  HC_MODE = 0;
  proof_begin(BUTTON_CAMPAIGN ? BUTTON_CAMPAIGN->content : l->arcade_choice);
  start_first_wave(load_arcade_level());
}

void retry() {
  load_campaignsettings();
  load_level(START_LEVEL);
  GAME_RUNNING = 1;
}

void load_level(int nr) {
  p->level = nr;
  GAMESTATE = 3;
  for (auto h : HUMANLIST) h->hp = std::min(h->hp + HUMAN_HPREFRESH * p->human_hp, p->human_hp);
  reset_wave();
  INFOLIST.clear();
  AIRPLANEWAITLIST.clear();
  ENEMYBOMBLIST.clear();
  AIRPLANELIST.clear();
  PLAYERBOMBLIST.clear();
  PARTICLELIST.clear();

  ParserPtr file = Parser::create("data/" + level_file, 0, ":", "//");
  if (!file) file = Parser::empty();
  level_count = static_cast<int>(file->areas.size());
  if (nr >= 0 && nr < level_count) {
    file->set_content(file->areas[nr], nr);
    apply_section(*file);
  } else {
    ENDMASTER.reset();
  }

  if (!AIRPLANELIST.is_empty()) {
    MAX_WAITTIME_FORPARTICLE = static_cast<float>(TOTAL_WAITTIME_FORPARTICLE);
    PLAY_WINSOUND = 1;
  } else {
    MAX_WAITTIME_FORPARTICLE = -1;
    PLAY_WINSOUND = 0;
  }
  count_blood();
  kill_chain = 0;
  if (wave_airplanes > 3) unstoppable_chances += 1;
}

// The wave after the last possible number is that number again: a level file cannot make it wrap.
void next_level() { load_level(p->level < INT32_MAX ? p->level + 1 : p->level); }

int check_story() {
  const int now = millisecs();
  const auto ended = [](GameEnd why, int result) {
    game.end = why;
    return result;
  };
  if (STORY_MAX_TIME >= 0 && now - game_start_time > STORY_MAX_TIME) return ended(GameEnd::TimeLimit, 0);
  if (STORY_MAX_ROUNDTIME >= 0 && now - round_start_time > STORY_MAX_ROUNDTIME) return ended(GameEnd::WaveTimeLimit, 0);
  if (STORY_MAX_ROCKETS >= 0 && rockets_fired >= STORY_MAX_ROCKETS && PLAYERBOMBLIST.is_empty()) {
    no_rockets_wait += TIME;
    if (no_rockets_wait > 300) return ended(GameEnd::RocketLimit, 0);
  }
  if (STORY_MAX_ROUNDROCKETS >= 0 && round_rockets >= STORY_MAX_ROUNDROCKETS && PLAYERBOMBLIST.is_empty()) {
    no_rockets_wait += TIME;
    if (no_rockets_wait > 100) return ended(GameEnd::WaveRocketLimit, 0);
  }
  if (STORY_MAX_HUMAN >= 0 && humans_died > STORY_MAX_HUMAN) return ended(GameEnd::HumanLimit, 0);
  if (STORY_MIN_MONEY >= 0 && p->money >= STORY_MIN_MONEY) return ended(GameEnd::MoneyGoalReached, 2);
  return 1;
}

std::string game_end_text() {
  switch (game.end) {
    case GameEnd::None: return "";
    case GameEnd::AllHumansDead: return "Every human is dead";
    case GameEnd::TimeLimit: return "Out of time: the game's time limit ran out";
    case GameEnd::WaveTimeLimit: return "Out of time: the wave's time limit ran out";
    case GameEnd::RocketLimit: return "Out of rockets: the game's rocket limit is used up";
    case GameEnd::WaveRocketLimit: return "Out of rockets: the wave's rocket limit is used up";
    case GameEnd::HumanLimit: return "Too many humans lost: " + std::to_string(humans_died) + ", the limit is " +
                                     std::to_string(STORY_MAX_HUMAN);
    case GameEnd::MoneyGoalReached: return "Money goal of " + std::to_string(STORY_MIN_MONEY) + "$ reached";
    case GameEnd::MoneyGoalMissed: return "Money goal of " + std::to_string(STORY_MIN_MONEY) + "$ missed";
  }
  return "";
}

int arcade_score() {
  double s = money_earned / 10.0;
  if (unstoppable_chances > 0) {
    s *= static_cast<double>(unstoppable_count) / unstoppable_chances * 3 + 1;
    if (unstoppable_count == unstoppable_chances) s *= 2;
  }
  s /= humans_died / 3.0 + 1;
  return trunc_int(s);
}

void finish_level() {
  const double income = static_cast<double>(HUMANLIST.count()) * p->human_money;
  money_earned = add_saturating(money_earned, income);
  p->money = add_saturating(p->money, income);
  start_shop_visit();
  flush_keys();
  if (static_cast<int64_t>(p->level) + 1 < level_count) {
    GAMESTATE = 2;
  } else {
    game_end_time = millisecs();
    GAMESTATE = 4;
    end_game();
    show_page(menu_main);
    STDIMG_CROSSHAIR = load_image("gfx/crosshair.png");
    PlaySound2(SND_WINNER, 1.0f, 0, 0);
    WIN_TIME = millisecs();
    if (STORY != 0) {
      if (STORY_MIN_MONEY >= 0 && p->money <= STORY_MIN_MONEY) {
        game.end = GameEnd::MoneyGoalMissed;
        GAMESTATE = 6;
        PlaySound2(SND_LAUGH, 1.0f, 0, 0);
        flush_keys();
        return;
      }
      if (l->act_level && l->act_level->min_level == l->finished_levels)
        l->set_playerlevel(l->finished_levels + 1, 1);
    } else {
      store_arcade_record();
    }
  }
  flush_keys();
}

void end_game() { GAME_RUNNING = 0; }

void update_buymenu() {
  // The sky first: the humans keep walking in front of it, not hidden behind it.
  update_weather(0);
  update_humans();
  const std::string text = clock_text(millisecs() - game_start_time);
  set_scale(2.5f, 2.5f);
  set_color(255, 255, 255);
  set_alpha(1);
  set_rotation(0);
  DrawText3(text, trunc_int(graphics_width() - text_width(text) * 2.5f - 20), 10);
  b->update();
  draw_menu_cursor();
}

void switch_to_highscore() {
  GAMESTATE = 10;
  const std::string map = BUTTON_CAMPAIGN ? BUTTON_CAMPAIGN->content : (l ? l->arcade_choice : "");
  h_map = map;
  if (INTERNET == 0) {
    h = HighscoreLocal::get(map, 1, 10, "0", 0);
  } else {
    h = HighscoreInternet::get(map, 1, 10, "time", 0);
    if (h.empty()) GAMESTATE = -1;
  }
}

}  // namespace World
