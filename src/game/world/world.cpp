// The world's clock, statistics and kill chain, with the reset of each of their lifetimes.
#include "world/world.h"

#include "platform.h"
#include "shell/shell.h"
#include "world/world_lists.h"

namespace World {

int game_start_time = 0;
int game_end_time = 0;
int money_earned = 0, rockets_fired = 0, bombs_destroyed = 0, airplanes_destroyed = 0, humans_died = 0;
int unstoppable_count = 0, unstoppable_chances = 0, crash_hits = 0;
int last_kill_time = 0;
int kill_chain = 0;
int pause_time = 0;
int highscore_rank = 0;

std::string campaign_folder;
std::string level_file;
std::string nickname;
int kill_chain_time = 3000;
int blood_count = 0;

void reset_game() {
  game_start_time = millisecs();
  game_end_time = 0;
  money_earned = rockets_fired = bombs_destroyed = airplanes_destroyed = humans_died = 0;
  unstoppable_count = unstoppable_chances = crash_hits = 0;
  last_kill_time = 0;
  kill_chain = 0;
  kill_chain_info.reset();
  ENDMASTER.reset();
  pause_time = 0;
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
  game_start_time += millisecs() - pause_time;
}

}  // namespace World
