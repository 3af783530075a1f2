// The program body: start-up, the main loop with its game states, and the program-wide globals it owns.
#pragma once

#include <memory>
#include <string>

#include "files/parser.h"
#include "platform.h"

class Airplane;

// ---- Program lifetime: from start-up to the end of the run. Each field's initial value is written once, here;
// reset_program_state() assigns a fresh Program, so a field added here can never be missed by a reset. ----
struct Program {
  int GAMESTATE = 1;         // current game state; handlers and Escape change it every frame
  int ENDE = 0;              // non-zero ends the main loop after the current frame
  float TIME = 1.0f;         // previous frame's duration / 20 ms (1 after a frame of 200 ms or more); set every frame
  int restart_true = 0;      // non-zero makes the exit handler start the program again
  ParserPtr PARSER_SETTINGS;  // data/settings.txt as read at start-up; kept for the whole run
  int GROUND_Y = 718;        // screen row of the ground line: start-up sets it from the screen's height (768 - 50)
  int STORY = 1;             // 1 campaign game, 0 arcade game; set when a game starts
  int HC_MODE = 0;           // hardcore mode; set by the options
  int INTERNET = 0;          // arcade scores go online; set when a Time Attack game starts
  int GAME_RUNNING = 0;      // a game is in progress; set when a game starts, cleared when it ends
  float MUSIC_VOLUME = 0.3f;  // in-game music volume; set by the level configuration and waves
  int WINNER_TIME = 4800;    // ms the music stays silent after a won game; set by the level configuration
  int WIN_TIME = 0;          // millisecs() when the last wave was finished
  int TOTAL_WAITTIME_FORPARTICLE = 50;    // wait after a wave's last airplane, in TIME units
  float MAX_WAITTIME_FORPARTICLE = 0.0f;  // the running count-down of that wait; reset at every wave
  int PLAY_WINSOUND = 0;     // the wave-cleared effects are still to be played; set at every wave
  int SOUND_EXPLOSION_MAX = 3, SOUND_EXPLOSION_COUNTER = 0;  // explosion-sound slots
  int SND_BEEP_LASTPLAYED = 0;  // time of the last count-down beep
  int RUMBLE = 0;            // screen-shake setting of the wave; set by every wave
  int CRC_CHECKSUM = 0;      // checksum of the campaign's data files; set when a campaign loads
  int price_next_wave = -1;  // the price of the shop's action buttons: none (-1), never changed
  int unlock_code_used = 0;  // the map's unlock code was typed in this run
  std::shared_ptr<Airplane> ENDMASTER;  // the boss whose bar the HUD shows; set by every wave

  // The world's program-wide part (declared in world/world.h under the same names).
  std::string campaign_folder;  // folder under data/ of the running campaign; also its highscore map name
  std::string level_file;    // the campaign's levels.txt, relative to data/
  std::string nickname;      // the player's nick for highscores; set by the options
  int kill_chain_time = 3000;  // ms within which the next kill continues a chain (never changed by the game)
  int blood_count = 0;       // Blood particles alive
  int tutorial_page = 0;     // the tutorial's page on show; load_tutorial starts it at 0
};
extern Program program;

// ---- Options lifetime: the switches the options page sets from the settings file and its buttons. These are
// their values before the first menu frame (or a game started from the command line) applies the settings. ----
struct Options {
  int SOUND_ON = 1;          // sound effects enabled (declared in shell/sound_text.h)
  int MUSIC_ON = 1;          // music enabled (declared in shell/sound_text.h)
  int SHOW_HP = 1;           // hit-point bar display mode
  float SHOOT_TIMEFACTOR = 1.0f;  // auto-fire interval factor
  int CROSSHAIR = 1;         // number of the chosen crosshair image
  int MAX_PARTICLES = 100;   // particle budget
  int PARTICLERAND_RAUCH = 9, PARTICLES_AIRPLANEHIT = 1, PARTICLES_AIRPLANEDIE = 20, PARTICLETIME_ROCKETSCHWEIF = 25,
      PARTICLE_HUMAN_BLOODFACTOR = 3;  // particle amounts
};
extern Options options;

// The names the game reads and writes, each an alias of its lifetime's field.
extern int& GAMESTATE;
extern int& ENDE;
extern float& TIME;
extern int& restart_true;
extern ParserPtr& PARSER_SETTINGS;
extern int& GROUND_Y;
extern const std::string VERSION;
extern int& STORY;
extern int& HC_MODE;
extern int& INTERNET;
extern int& GAME_RUNNING;
extern float& MUSIC_VOLUME;
extern int& SHOW_HP;
extern float& SHOOT_TIMEFACTOR;
extern int& CROSSHAIR;
extern int& MAX_PARTICLES;
extern int &PARTICLERAND_RAUCH, &PARTICLES_AIRPLANEHIT, &PARTICLES_AIRPLANEDIE, &PARTICLETIME_ROCKETSCHWEIF,
    &PARTICLE_HUMAN_BLOODFACTOR;
extern int& WINNER_TIME;
extern int& WIN_TIME;
extern int& TOTAL_WAITTIME_FORPARTICLE;
extern float& MAX_WAITTIME_FORPARTICLE;
extern int& PLAY_WINSOUND;
extern int &SOUND_EXPLOSION_MAX, &SOUND_EXPLOSION_COUNTER;
extern int& SND_BEEP_LASTPLAYED;
extern int& RUMBLE;
extern int& CRC_CHECKSUM;
extern int& price_next_wave;
extern std::shared_ptr<Airplane>& ENDMASTER;

// Shared media loaded at start-up and never released.
extern Image cursor_menu, logo, endmasterHP_img, teamlogo;
extern Image STDIMG_CROSSHAIR, STDIMG_CROSSHAIR_MENU;
extern Sound SND_MUSIC_MENU, SND_MUSIC_GAME, SND_WELCOME;

// A fresh program lifetime, the options and the campaign's economy included.
void reset_program_state();
// A fresh options lifetime (sound, music, hit points, auto-fire, crosshair, particles).
void reset_options();
// Every lifetime at once (program, game, wave, menus, player, shop, highscore page): what a fresh start of
// the program sees, so a session, a test or a bot's game begins the same whatever ran before it here.
void reset_all_lifetimes();

namespace Shell {

// Start-up up to the first frame: settings, screen, shared media, splash and its wait.
// Returns false when no screen could be opened.
bool startup();
// The font, menu pointer, logos and boss bar that every screen shares (before automatic mid-handling).
void load_startup_images();
// One turn of the main loop: a pending game's start, clear, music, Escape, the state's handler, frame counter,
// TIME, flip.
void frame();
// The next frame's TIME counts from now, and this one's is 1: a game whose recording starts here owes
// nothing to earlier frames.
void restart_frame_clock();
// startup() and frames until ENDE is set; with a level folder named, a game of it starts at once.
// Returns the program's exit status.
int run(const std::string& level = "");

// Starts a campaign game of the level folder data/<folder> at once, as the command line asks.
void start_level(const std::string& folder);

// Draws the team-logo splash with its credit lines (start-up presents it once).
void draw_splash();

// The text of the splash's second credit line.
extern const char* const CREDIT_LINE;

}  // namespace Shell

// Ends the main loop after the current frame (the main menu's quit button).
void quit();
// Exit handler: when restart_true is set (a screen mode the window could not switch to in place), replaces the
// program by a fresh start of itself with the same command line.
void restart();
