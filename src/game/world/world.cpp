// The world's clock, statistics and kill chain, with the reset of each of their lifetimes.
#include "world/world.h"

#include "platform.h"
#include "shell/shell.h"
#include "world/world_lists.h"

namespace World {

// Keeps one Game record, replaced whole by reset_game, with global int references aliasing its
// fields and Program's so callers use them by name. Pausing negates GAMESTATE and notes the time;
// resuming negates it back and moves game_start_time past the pause, so play time leaves pauses
// out.
Game game;
int& game_start_time = game.game_start_time;
int& game_end_time = game.game_end_time;
int& money_earned = game.money_earned;
int& rockets_fired = game.rockets_fired;
int& bombs_destroyed = game.bombs_destroyed;
int& airplanes_destroyed = game.airplanes_destroyed;
int& humans_died = game.humans_died;
int& unstoppable_count = game.unstoppable_count;
int& unstoppable_chances = game.unstoppable_chances;
int& crash_hits = game.crash_hits;
int& last_kill_time = game.last_kill_time;
int& kill_chain = game.kill_chain;
int& pause_time = game.pause_time;
int& highscore_rank = game.highscore_rank;
int& developer_keys = game.developer_keys;

bool developer_game() { return developer_keys != 0 || program.unlock_code_used != 0; }

std::string& campaign_folder = program.campaign_folder;
std::string& level_file = program.level_file;
std::string& nickname = program.nickname;
int& kill_chain_time = program.kill_chain_time;
int& blood_count = program.blood_count;
int& tutorial_page = program.tutorial_page;

void reset_game() {
  // Assigning into the same object keeps every reference above bound to it.
  game = {};
  game_start_time = millisecs();
  kill_chain_info.reset();
  ENDMASTER.reset();
  round_start_time = game_start_time;
  round_rockets = 0;
  no_rockets_wait = 0;
}

void pause_game() {
  GAMESTATE = -GAMESTATE;
  pause_time = millisecs();
}

void end_pause() {
  GAMESTATE = -GAMESTATE;
  // Paused at 10,000 and resumed at 13,000, the start moves 3,000 ms later.
  game_start_time += millisecs() - pause_time;
}

}  // namespace World
