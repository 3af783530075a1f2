// The options: the settings file, and the option buttons turned into the game's switches every menu frame.
#include "ui/options.h"

#include "campaign/levels.h"
#include "files/numtext.h"
#include "highscore/highscore_internet.h"
#include "player/player.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "ui/menu_pages.h"
#include "world/world.h"

namespace {

const char* const SETTINGS_PATH = "data/settings.txt";
// The bytes the settings file holds as far as this run knows; a save that would write them again is skipped.
std::string settings_on_disk;

std::string content_of(const ButtonPtr& b, const std::string& standard) { return b ? b->content : standard; }

}  // namespace

void remember_settings_file(const std::string& bytes) { settings_on_disk = bytes; }

std::string settings_text() {
  const std::string host = PARSER_SETTINGS ? PARSER_SETTINGS->get("Host", DEFAULT_HIGHSCORE_HOST) : DEFAULT_HIGHSCORE_HOST;
  const std::string script = PARSER_SETTINGS ? PARSER_SETTINGS->get("Script", "/highscore.php") : "/highscore.php";
  const bool hc_shown = BUTTON_HCMODE && BUTTON_HCMODE->invisible == 0;
  const std::string lines[] = {
      "NICK: " + content_of(BUTTON_NICK, "QORVEX"),
      "FULLSCREEN: " + content_of(BUTTON_FULLSCREEN, "ON"),
      "Music: " + content_of(BUTTON_MUSIC, "ON"),
      "Sound: " + content_of(BUTTON_SOUND, "ON"),
      "HPDisplay: " + content_of(BUTTON_SHOWHP, "NORMAL"),
      "Autofire: " + content_of(BUTTON_AUTOFIRE, "NORMAL"),
      "Particles: " + content_of(BUTTON_PARTICLES, "NORMAL"),
      "Highscore: " + content_of(BUTTON_INTERNET, "Internet"),
      "Crosshair: " + content_of(BUTTON_CROSSHAIR, "1"),
      "Host: " + host,
      "Script: " + script,
      "HCMode: " + (hc_shown ? content_of(BUTTON_HCMODE, "OFF") : std::string("OFF"))};
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

void save_settings() {
  const std::string text = settings_text();
  if (text == settings_on_disk) return;
  StreamPtr out = open_write(SETTINGS_PATH);
  if (!out) return;
  write_bytes(out, text);
  // Only a committed file counts as written: a failed save is tried again at the next change.
  if (close_stream(out)) settings_on_disk = text;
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
  if (text_to_int(BUTTON_CROSSHAIR->content) != CROSSHAIR) World::change_crosshair(text_to_int(BUTTON_CROSSHAIR->content));
  INTERNET = BUTTON_INTERNET->content == "Internet" ? 1 : 0;

  const int sound = BUTTON_SOUND->content == "ON" ? 1 : 0;
  if (sound != SOUND_ON) {
    SOUND_ON = sound;
    save_settings();
  }
  const int music = BUTTON_MUSIC->content == "ON" ? 1 : 0;
  if (music != MUSIC_ON) {
    MUSIC_ON = music;
    save_settings();
    if (MUSIC_ON == 0) pause_channel(CHANNEL_MUSIC);
    else resume_channel(CHANNEL_MUSIC);
  }
  const std::string& autofire = BUTTON_AUTOFIRE->content;
  const float factor = autofire == "SLOW" ? 1.5f : autofire == "NORMAL" ? 0.7f : autofire == "FAST" ? 0.3f : SHOOT_TIMEFACTOR;
  if (factor != SHOOT_TIMEFACTOR) {
    SHOOT_TIMEFACTOR = factor;
    save_settings();
  }
  const std::string& hp = BUTTON_SHOWHP->content;
  const int show_hp = hp == "NORMAL" ? 1 : hp == "ALWAYS" ? 2 : 0;
  if (show_hp != SHOW_HP) {
    SHOW_HP = show_hp;
    save_settings();
  }
  const int hc = BUTTON_HCMODE->content == "ON" ? 1 : 0;
  if (hc != HC_MODE) {
    if (GAME_RUNNING == 1) {
      BUTTON_HCMODE->content = HC_MODE == 1 ? "ON" : "OFF";
    } else {
      HC_MODE = hc;
      // Campaign progress is kept apart for the two modes.
      l = Levels::create("data/campaign.txt");
    }
  }
  const std::string start_mode = PARSER_SETTINGS ? PARSER_SETTINGS->get("FULLSCREEN", "") : "";
  if (BUTTON_FULLSCREEN->content != start_mode) {
    save_settings();
    restart_true = 1;
    ENDE = 1;
    return false;
  }
  const std::string start_nick = PARSER_SETTINGS ? PARSER_SETTINGS->get("NICKNAME", "") : "";
  if (BUTTON_NICK->content != start_nick) {
    BUTTON_NICK->content = clean_nick(BUTTON_NICK->content);
    World::nickname = BUTTON_NICK->content;
    save_settings();
  }
  apply_details(BUTTON_PARTICLES->content);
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
