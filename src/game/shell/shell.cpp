// Start-up, the main loop and its dispatch by game state, Escape handling, the frame counter and TIME.
#include "shell/shell.h"

#include "campaign/levels.h"
#include "entities/airplane.h"
#include "entities/bomb.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/config.h"
#include "shell/shared_media.h"
#include "shell/sound_text.h"
#include "effects/weather.h"
#include "highscore/highscore.h"
#include "highscore/highscore_internet.h"
#include "highscore/proof.h"
#include "ui/menu_pages.h"
#include "ui/menuback.h"
#include "ui/mgui.h"
#include "ui/options.h"
#include "world/world.h"
#include "world/world_lists.h"

Program program;
Options options;

int& GAMESTATE = program.GAMESTATE;
int& ENDE = program.ENDE;
float& TIME = program.TIME;
int& restart_true = program.restart_true;
ParserPtr& PARSER_SETTINGS = program.PARSER_SETTINGS;
int& GROUND_Y = program.GROUND_Y;
const std::string VERSION = "1.36";
int& STORY = program.STORY;
int& HC_MODE = program.HC_MODE;
int& INTERNET = program.INTERNET;
int& GAME_RUNNING = program.GAME_RUNNING;
float& MUSIC_VOLUME = program.MUSIC_VOLUME;
int& WINNER_TIME = program.WINNER_TIME;
int& WIN_TIME = program.WIN_TIME;
int& TOTAL_WAITTIME_FORPARTICLE = program.TOTAL_WAITTIME_FORPARTICLE;
float& MAX_WAITTIME_FORPARTICLE = program.MAX_WAITTIME_FORPARTICLE;
int& PLAY_WINSOUND = program.PLAY_WINSOUND;
int& SOUND_EXPLOSION_MAX = program.SOUND_EXPLOSION_MAX;
int& SOUND_EXPLOSION_COUNTER = program.SOUND_EXPLOSION_COUNTER;
int& SND_BEEP_LASTPLAYED = program.SND_BEEP_LASTPLAYED;
int& RUMBLE = program.RUMBLE;
int& CRC_CHECKSUM = program.CRC_CHECKSUM;
int& price_next_wave = program.price_next_wave;
std::shared_ptr<Airplane>& ENDMASTER = program.ENDMASTER;

int& SOUND_ON = options.SOUND_ON;
int& MUSIC_ON = options.MUSIC_ON;
int& SHOW_HP = options.SHOW_HP;
float& SHOOT_TIMEFACTOR = options.SHOOT_TIMEFACTOR;
int& CROSSHAIR = options.CROSSHAIR;
int& MAX_PARTICLES = options.MAX_PARTICLES;
int& PARTICLERAND_RAUCH = options.PARTICLERAND_RAUCH;
int& PARTICLES_AIRPLANEHIT = options.PARTICLES_AIRPLANEHIT;
int& PARTICLES_AIRPLANEDIE = options.PARTICLES_AIRPLANEDIE;
int& PARTICLETIME_ROCKETSCHWEIF = options.PARTICLETIME_ROCKETSCHWEIF;
int& PARTICLE_HUMAN_BLOODFACTOR = options.PARTICLE_HUMAN_BLOODFACTOR;

Image cursor_menu, logo, endmasterHP_img, teamlogo;
Image STDIMG_CROSSHAIR, STDIMG_CROSSHAIR_MENU;
Sound SND_MUSIC_MENU, SND_MUSIC_GAME, SND_WELCOME;

void reset_options() { options = {}; }

void reset_program_state() {
  program = {};
  // It decides which explosions read the clock, so a leftover one changes how a later game plays.
  SOUND_EXPLOSION_TIME.clear();
  reset_options();
  // A campaign's economy from an earlier game must not decide a later one's prices or starting money.
  reset_config();
}

void reset_all_lifetimes() {
  reset_program_state();
  World::reset_game();
  World::reset_wave();
  World::resetLists();
  World::count_blood();
  Airplane::clear_presets();
  Bomb::clear_presets();
  m.reset();
  reset_menu_pages();
  remember_settings_file("");
  reset_player();
  b.reset();
  shop_visit = {};
  h.clear();
  online_client = {};
  proof_drop();
  record_proof = {};
}

namespace Shell {

const char* const CREDIT_LINE = "Pellaron Arcade Team";

namespace {

// Frame counter and frame clock; set at start-up, updated every frame.
int fps_count = 0, fps_last_time = 0, fps_value = 0, show_fps = 0;
// Kept in double: a float loses whole milliseconds after a few hours of play.
double fs = 0.0;

}  // namespace

void draw_splash() {
  set_alpha(1);
  set_scale(2, 2);
  set_blend(BLEND_ALPHA);
  set_rotation(0);
  set_color(255, 255, 255);
  draw_image(teamlogo, 512, 384);
  set_blend(BLEND_LIGHT);
  set_scale(3, 3);
  set_color(0, 255, 255);
  const std::string by = "A Game by";
  DrawText3(by, static_cast<int>(512 - text_width(by) * 1.5f), static_cast<int>(300 - text_height(by) * 1.5f - 150));
  set_color(255, 255, 255);
  const std::string credit = CREDIT_LINE;
  DrawText3(credit, static_cast<int>(512 - text_width(credit) * 1.5f),
            static_cast<int>(768 - text_height(credit) * 1.5f - 100));
}

namespace {

bool splash_skipped() {
  for (int k = 0; k < 256; ++k)
    if (key_down(k)) return true;
  return mouse_down(1) || mouse_down(2);
}

void game_music() {
  if (SND_MUSIC_ACTIVE != SND_MUSIC_GAME) PlayMusic(SND_MUSIC_GAME, MUSIC_VOLUME);
}
void menu_music() {
  if (SND_MUSIC_ACTIVE != SND_MUSIC_MENU) PlayMusic(SND_MUSIC_MENU, 0.8f);
}

// The developer keys, named after the platform's first function key.
constexpr int KEY_F7 = KEY_F1 + 6, KEY_F8 = KEY_F1 + 7, KEY_F9 = KEY_F1 + 8, KEY_F10 = KEY_F1 + 9;

// Q, O, R, V and E, asked in this order up to the first without a press: all five make every campaign
// level playable. A key's presses count until it is asked, so the last four may come before Q.
bool unlock_keys_pressed() {
  for (const char c : {'Q', 'O', 'R', 'V', 'E'})
    if (key_hit(letter_key(c)) == 0) return false;
  return true;
}

void handle_escape(bool hit) {
  if (!hit) return;
  if (GAMESTATE < 0) {
    if (m && m->question) {
      m->answerQuestion(false);  // Escape says no, and the page behind the question stays
    } else if (page_active(menu_main)) {
      GAMESTATE = 5;
      flush_keys();
    } else if (page_active(menu_pause)) {
      World::end_pause();
    } else {
      show_page(menu_main);
    }
  } else if (GAMESTATE >= 1 && GAMESTATE <= 3) {
    World::pause_game();
  } else if (GAMESTATE == 5) {
    ENDE = 1;
  } else if (GAMESTATE == 9 || GAMESTATE == 10) {
    World::leave_highscore();  // the table says PRESS ANY KEY, and Escape is one
  } else if (GAMESTATE == 12) {
    GAMESTATE = -1;
    show_page(menu_start);
  }
  flush_keys();
}

// Leaving the window for another, or minimising it, pauses a wave, its intro or the shop as Escape does.
void pause_on_focus_loss(bool lost) {
  if (!lost || GAMESTATE < 1 || GAMESTATE > 3) return;
  World::pause_game();
  flush_keys();
}

// The window's close button, SIGTERM and SIGINT end the program as the main menu's Quit does, from any screen:
// first what the menu frame of a Quit saves (the options as their buttons show them), then the loop ends.
void end_on_close_request() {
  if (menu_main) apply_options();
  // A screen mode changed in this very frame takes effect at the next start, not in a window opened now.
  restart_true = 0;
  quit();
}

void run_state() {
  const int s = GAMESTATE;
  if (s < 0) {
    World::update_mainmenu();
    menu_music();
    return;
  }
  switch (s) {
    case 1:
      World::update_game();
      if (INTERNET == 0) {
        if (key_hit(KEY_F10)) {
          World::developer_keys = 1;
          World::next_level();
        }
        if (key_hit(KEY_F9)) {
          World::developer_keys = 1;  // before the wave's end, which may end the game and store its record
          World::finish_level();
        }
      }
      game_music();
      break;
    case 2:
      if (INTERNET == 0 && p) {
        if (key_hit(KEY_F8)) {
          World::developer_keys = 1;
          p->earn(100000);
        }
        if (key_hit(KEY_F7)) {
          World::developer_keys = 1;
          p->buy_human(1);
          p->buy_human_hp(1);
          p->buy_human_money(1);
          p->buy_rocket(1);
          p->buy_rocketspeed(1);
          p->buy_rocketpower(1);
          p->buy_aim(1);
        }
      }
      World::update_buymenu();
      game_music();
      break;
    case 3:
      World::update_intro();
      game_music();
      break;
    case 4:
      World::update_outro(1);
      if (millisecs() <= WIN_TIME + WINNER_TIME) set_channel_volume(CHANNEL_MUSIC, 0);
      else menu_music();
      break;
    case 5:
      World::update_totalintro();
      menu_music();
      break;
    case 6:
      World::update_outro(0);
      if (millisecs() <= WIN_TIME + 4800) set_channel_volume(CHANNEL_MUSIC, 0);
      else menu_music();
      break;
    case 8:
      World::update_tutorial();
      menu_music();
      break;
    case 9:
    case 10:
      World::update_highscore();
      menu_music();
      break;
    case 11:
      World::update_team();
      menu_music();
      break;
    case 12:
      if (unlock_keys_pressed()) {
        program.unlock_code_used = 1;
        l->set_playerlevel(static_cast<int>(l->story_levels.size()), 0);
      }
      World::update_map();
      menu_music();
      break;
    default:
      break;
  }
}

}  // namespace

void load_startup_images() {
  auto_mid_handle(false);
  kewlfont = load_anim_image("gfx/kewlfont.png", 64, 64, 0, 128, IMAGE_DEFAULT);
  mid_handle_image(kewlfont);
  cursor_menu = load_image("gfx/hand.png", IMAGE_DEFAULT);
  set_image_handle(cursor_menu, 0, 0);
  logo = load_image("gfx/logo.png", IMAGE_DEFAULT);
  mid_handle_image(logo);
  endmasterHP_img = load_image("gfx/hp_crossbar.png", IMAGE_DEFAULT);
  mid_handle_image(endmasterHP_img);
  teamlogo = load_image("gfx/team_logo.png", IMAGE_DEFAULT);
  mid_handle_image(teamlogo);
}

bool startup() {
  static bool exit_handler_registered = false;
  if (!exit_handler_registered) at_program_exit(restart);
  exit_handler_registered = true;
  hide_mouse();
  PARSER_SETTINGS = read_settings_file();
  const int depth = setting_read(SettingId::Fullscreen) == "OFF" ? 0 : 32;
  if (!open_graphics(1024, 768, depth, 60)) return false;
  set_mask_color(255, 0, 255);
  GROUND_Y = graphics_height() - 50;

  load_startup_images();
  CHANNEL_MUSIC = alloc_channel();
  SND_MUSIC_MENU = load_sound("sfx/menu.ogg", 0);

  // Only a file that says so starts the menu music and the welcome; the menus apply the rest of the settings.
  MUSIC_ON = setting_read_is(SettingId::Music, "ON") ? 1 : 0;
  SND_MUSIC_ACTIVE = SND_MUSIC_MENU;
  PlayMusic(SND_MUSIC_ACTIVE, 1.0f);

  SND_WELCOME = load_sound("sfx/welcome.ogg", 0);
  if (setting_read_is(SettingId::Sound, "ON")) PlaySound2(SND_WELCOME, 1.0f, 0, 0);

  draw_splash();
  flip();
  timing_mark("first frame");
  clear_screen();
  const int teamlogo_time = millisecs();

  load_shared_media();
  w = Weather::create(0, 0, 0, 0, 0);
  m = MGUI::create();

  l = Levels::create("data/campaign.txt");
  World::load_menu();
  l->set_level("qorvex");
  hide_mouse();
  fs = 0;
  GAMESTATE = l->profile_Parser->getint("first_start", 0) == 1 ? 8 : 5;
  l->profile_Parser->changeEntry("first_start", "0");
  save_profile(*l->profile_Parser);

  fps_count = fps_last_time = fps_value = show_fps = 0;
  STDIMG_CROSSHAIR = load_image("gfx/crosshair1.png", IMAGE_DEFAULT);
  mid_handle_image(STDIMG_CROSSHAIR);
  STDIMG_CROSSHAIR_MENU = load_image("gfx/menu_shade.png", IMAGE_DEFAULT);
  mid_handle_image(STDIMG_CROSSHAIR_MENU);
  HighscoreInternet::set_host(setting_read(SettingId::Host));
  HighscoreInternet::HIGHSCORE_SCRIPT = setting_read(SettingId::Script);
  timing_mark("start-up loaded");

  while (millisecs() < teamlogo_time + 2000) {
    poll_events();
    if (close_requested() || splash_skipped()) break;
    delay(5);
  }
  flush_keys();
  hide_mouse();
  return true;
}

void restart_frame_clock() {
  fs = millisecs();
  TIME = 1.0f;
}

void frame() {
  World::start_pending_game();
  clear_screen();
  const bool escape = key_hit(KEY_ESCAPE) != 0;
  const bool focus_lost = window_focus_lost() != 0;
  PlayMusic(nullptr, -1);
  if (GAME_RUNNING == 0) set_origin(0, 0);
  handle_escape(escape);
  // After Escape, so that both in one frame leave the game paused.
  pause_on_focus_loss(focus_lost);
  run_state();

  if (show_fps != 0) {
    ++fps_count;
    if (millisecs() > fps_last_time) {
      fps_last_time = millisecs() + 1000;
      fps_value = fps_count;
      fps_count = 0;
    }
    set_scale(1, 1);
    set_color(255, 255, 255);
    set_rotation(0);
    set_blend(BLEND_ALPHA);
    set_alpha(1);
    DrawText2(std::to_string(fps_value), mouse_x(), mouse_y() + 50);
  }
  if (key_hit(KEY_F12)) show_fps = 1 - show_fps;

  const float d = static_cast<float>(millisecs() - fs);
  TIME = d < 200 ? d / 20.0f : 1.0f;
  fs = millisecs();
  flip();
  if (close_requested()) end_on_close_request();
}

int run(const std::string& level) {
  if (!startup()) {
    print_error("Pellaron: the screen could not be opened.");
    return 1;
  }
  if (!level.empty()) start_level(level);
  while (ENDE == 0) frame();
  return 0;
}

void start_level(const std::string& folder) {
  STORY = 1;
  l->select_outside_campaign(folder);
  World::new_game();
}

}  // namespace Shell

void quit() {
  ENDE = 1;
  flush_keys();
}

void restart() {
  if (restart_true == 0) return;
  restart_true = 0;
  stop_channel(CHANNEL_MUSIC);
  close_graphics();
  // The same process with the same command line: no chain of programs waiting on each other.
  replace_program();
}
