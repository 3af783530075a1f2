// The world: game flow and screens as functions of one namespace, with the wave clock, statistics and kill chain.
#pragma once

#include <string>

namespace World {

// What ended a game; the result screen names it.
enum class GameEnd {
  None,              // still running, or won by playing every wave
  AllHumansDead,
  TimeLimit,         // STORY_MAX_TIME
  WaveTimeLimit,     // STORY_MAX_ROUNDTIME
  RocketLimit,       // STORY_MAX_ROCKETS
  WaveRocketLimit,   // STORY_MAX_ROUNDROCKETS
  HumanLimit,        // STORY_MAX_HUMAN
  MoneyGoalReached,  // STORY_MIN_MONEY held during a wave: a win
  MoneyGoalMissed,   // the last wave ended without STORY_MIN_MONEY
};

// ---- Game lifetime: a fresh Game when a game starts (new game or retry), by reset_game(). Each field's
// initial value is written once, here. ----
struct Game {
  int game_start_time = 0;       // millisecs() at campaign start, moved forward by every pause
  int game_end_time = 0;         // millisecs() when the game was won or lost
  int money_earned = 0, rockets_fired = 0, bombs_destroyed = 0, airplanes_destroyed = 0, humans_died = 0;
  int unstoppable_count = 0;     // waves whose airplanes all fell in one kill chain
  int unstoppable_chances = 0;   // waves loaded with more than 3 airplanes
  int crash_hits = 0;
  int last_kill_time = 0;        // millisecs() of the last scored kill
  int kill_chain = 0;            // kills in the current chain (also cleared by every wave)
  int pause_time = 0;            // millisecs() when the game was paused
  int highscore_rank = -1;       // rank of this game's stored arcade score; -1 none (lost, or not stored)
  GameEnd end = GameEnd::None;   // what ended it
  int developer_keys = 0;        // a developer key (F7 to F10) was used in this game
};
extern Game game;
extern int& game_start_time;
extern int& game_end_time;
extern int &money_earned, &rockets_fired, &bombs_destroyed, &airplanes_destroyed, &humans_died;
extern int& unstoppable_count;
extern int& unstoppable_chances;
extern int& crash_hits;
extern int& last_kill_time;
extern int& kill_chain;
extern int& pause_time;
extern int& highscore_rank;
extern int& developer_keys;
// A game helped by a developer key, or played in a run where the unlock code was typed: it enters no highscore
// table, and its result screen says so.
bool developer_game();
// The result screen's line for such a game.
extern const char* const DEVELOPER_KEYS_NOTE;

// ---- Wave lifetime: what a wave sets; reset_wave() starts every wave from a fresh Wave. ----
struct Wave {
  int max_airplanes = 0;   // most enemy airplanes in play at once (0 or less: no limit)
  int intro_time = 0;      // remaining wave-intro time in TIME units
  int wave_airplanes = 0;  // airplane entries of the current wave
};
extern Wave wave;
extern int& max_airplanes;
extern int& intro_time;
extern int& wave_airplanes;

// The running wave's clock and counts: the intro's end starts them, a new game clears them.
struct WaveClock {
  int level_count = 0;         // waves in the level file, read again by every wave
  int round_start_time = 0;    // millisecs() when the current wave started
  int round_rockets = 0;       // rockets fired in the current wave
  float no_rockets_wait = 0;   // time waited without rockets, for the story rocket limits
};
extern WaveClock wave_clock;
extern int& level_count;
extern int& round_start_time;
extern int& round_rockets;
extern float& no_rockets_wait;

// ---- Program lifetime: fields of the shell's Program (shell/shell.h), reset with it. ----
extern std::string& campaign_folder;  // folder under data/ of the running campaign; also its highscore map name
extern std::string& level_file;   // the campaign's levels.txt, relative to data/
extern std::string& nickname;     // the player's nick for highscores; set by the options
extern int& kill_chain_time;      // ms within which the next kill continues a chain
extern int& blood_count;          // Blood particles alive
extern int& tutorial_page;        // the tutorial's page on show; load_tutorial starts it at 0

// A fresh Game, the kill chain's message and the boss gone; the game clock (and the wave's) starts now.
void reset_game();
// A fresh Wave, the defaults of the wave keys a section may leave out (RUMBLE among them), and the kill
// chain. (A boss named by a wave replaces the previous one; ENDMASTER is cleared only by a wave without one.)
void reset_wave();

// ---- Game-state handlers called by the main loop; each draws its own screen. ----
void update_game();       // 1: a wave in play
void update_buymenu();    // 2: the shop
void update_intro();      // 3: wave intro
void update_outro(int win);  // 4 won, 6 lost
void update_totalintro(); // 5: title screen
void update_tutorial();   // 8
void update_highscore();  // 9, 10
// Back from the highscore table to the Time Attack page, once its prompt shows (any key, a click or Escape).
void leave_highscore();
void update_team();       // 11: credits
void update_map();        // 12: campaign map
void update_mainmenu();   // < 0: menus and the paused game

// ---- One frame of a wave, piece by piece (update_game calls them in this order). ----
// How rockets find what they hit: through a grid over the screen, or by testing every pair (the reference
// that the grid is checked and measured against). Both hit the same objects in the same order.
enum class HitSearch { Grid, EveryPair };
void update_bombs(HitSearch search = HitSearch::Grid);  // bombs and rockets with their hits
void update_airplanes();  // enemies, then helpers with their catches
void update_humans();
void update_particles();
void update_player();
void update_gamegui();    // the HUD
// "HC" in cyan at both ends of the ground line: the hardcore mark of the game view.
void draw_hc_marks();
// The scene under the wave intro: weather, humans, particles, infos and the towers, no airplanes.
void update_gameintro();
// hh:mm:ss of a time in milliseconds, each field at least two characters (a negative time keeps its signs).
std::string clock_text(int ms);

// Pausing negates the state; resuming restores it and moves the game clock past the pause.
void pause_game();
void end_pause();

// ---- Game flow. ----
void new_game();          // the game chosen in the menus (or on the command line)
// An Internet Time Attack game chosen in the menus starts here, at the top of the next frame (where its
// recording, the proof of its record, begins); nothing when none is pending.
void start_pending_game();
void retry();             // the running campaign again from its first wave
void load_level(int nr);  // wave nr of the level file; GAMESTATE 3
void next_level();        // the shop's way to the next wave
void finish_level();      // income, then the shop, the win or (a missed money goal) the loss
int check_story();        // 0 a story limit broken, 1 go on, 2 the money goal reached (game.end says which)
// The result screen's line on what ended the game; empty for a game won by playing every wave.
std::string game_end_text();
void end_game();
void switch_to_highscore();
// The arcade score of the game just finished, from money earned, UNSTOPPABLE waves and losses.
int arcade_score();
// Fetches the page of the running level's highscore table from rank `start` as the page on show.
void load_highscore_page(int start);
// Whether the highscore page on show holds at least one record.
bool highscore_has_records();
// Queues a message box; boxes are shown one after the other, each until confirmed.
void createMGUIMSG(const std::string& title, const std::string& content);
// Tells the player that `what` ("The setting", "Your record", ...) could not be saved and `why`; the same
// box is not queued twice while it waits.
void tell_not_saved(const std::string& what, const std::string& why);

// Loads a level folder for a new game: 1, or 0 (and an "ERROR" box) when one of its files is missing.
int load_campaign(const std::string& foldername);
// A new player and shop, statistics cleared, the clock started, the pause page made active.
void load_campaignsettings();

}  // namespace World
