// The headless bot: plays a level folder through the game's own input only, to prove that it can be won.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "highscore/highscore.h"

struct BotOptions {
  // Only skips the intros and starts every wave: what a player who never shoots and never buys gets.
  bool idle = false;
  // Empty: the perfect bot. Otherwise the name of a profile of human limits (see human.h) that plays instead.
  std::string human;
  long max_frames = 0;                 // 0: no cap on frames
  int max_game_ms = 30 * 60 * 1000;    // game time after which the game counts as a timeout
  std::string run_tree = ".";          // holds gfx/ and sfx/
  std::string data_dir;                // holds the level folders; empty: run_tree/data
  uint32_t seed = 1;
  // A Time Attack game instead of a campaign game: started from the Time Attack pages as a player starts
  // it (the connection's button, which for "Internet" asks the service first, the level, then START) and
  // carried through the result screen into the highscore table, where the bot stops.
  bool time_attack = false;
  std::string connection = "Local";  // "Local" or "Internet"
  std::string nick = "BOT";
  std::string host;                  // the settings' Host, "name" or "name:port"; empty: the game's default
  // Plays in run_tree itself instead of a throw-away copy (data_dir is then run_tree/data), so what the
  // game writes stays there: the settings and profile the bot starts it with, and the highscore tables.
  bool in_place = false;
  // In a real window on the real clock instead of headless on a virtual one (for watching and screenshots).
  bool window = false;
  // Above 0: the game ends in its first shop after showing it for this many milliseconds (told to trace).
  int hold_first_shop_ms = 0;
  // When set, called after every frame of the game (to watch the input the bot gave).
  std::function<void()> after_frame;
  // When set, told one line at the start and the end of every wave.
  std::function<void(const std::string&)> trace;
};

enum class BotOutcome { Won, Lost, Timeout, Failed };
const char* outcome_name(BotOutcome o);

struct BotResult {
  BotOutcome outcome = BotOutcome::Failed;
  int game_ms = 0;         // game time: the clock the HUD shows, automatic buying included
  int humans_lost = 0;
  int money = 0;           // money at the end
  int money_earned = 0;
  int waves_reached = 0;   // number of the last wave started, from 1
  int waves_total = 0;     // waves of the level file
  int rockets_fired = 0;
  long frames = 0;
  // How close the game came to being lost, from 100 (never in danger) down to 0: the smallest share left,
  // over the whole game, of the humans' hit points and of every limit the level sets (time, wave time,
  // rockets, wave rockets, humans lost; a money goal: the waves still to come when it was reached).
  int margin = 100;
  std::string margin_by;   // what set the margin: "health", "time", "wave time", "rockets", ...
  int time_limit_ms = -1;  // the level's clock (below 0: none)
  std::vector<int> wave_ms;  // game time of each wave played, from its start to its end
  // On entering the first shop: the money and the cheapest of its seven prices (-1: no shop reached).
  int first_shop_money = -1;
  int first_shop_cheapest = -1;
  std::string error;       // why the game could not be played, and any message boxes it raised
  std::string note;        // after a timeout: the wave and the airplanes it still held, with their places
  // A won Time Attack game: the score its record carries, the rank the store gave it (a negative code
  // when the service refused it) and the highscore page on show at the end.
  int score = 0;
  int highscore_rank = 0;
  HighscorePage table;
};

// Plays a campaign (or Time Attack) game of the level folder data/<folder> in a throw-away copy of the run
// tree, or in the run tree itself when asked (the working directory is restored and any copy removed
// afterwards), on a virtual clock of 20 ms frames.
// Leaves the game's global state as a finished game leaves it.
BotResult play_level(const std::string& folder, const BotOptions& options);

// Plays a campaign game of the level folder as play_level does, recorded to `path` (an absolute path) as the
// game's own --record records one, so that `pellaron --replay` shows it in a window. Returns what went wrong,
// or nothing.
std::string record_level(const std::string& folder, const BotOptions& options, const std::string& path);

// Level folders of data_dir/campaign.txt in campaign order.
std::vector<std::string> campaign_levels(const std::string& data_dir);
// The campaign levels, then every other level folder of data_dir by name (PATTERN, the template, excluded).
std::vector<std::string> all_levels(const std::string& data_dir);
