// pellaron-bot: plays levels headless and prints a markdown table of how the bot and an idle player fare.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "bot/human.h"
#include "platform.h"

namespace {

// Formats milliseconds as minutes and seconds, truncating the milliseconds and clamping negatives
// to zero; minutes do not wrap at an hour, so 3725000 ms gives "62:05".
std::string mm_ss(int ms) {
  if (ms < 0) ms = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", ms / 60000, ms / 1000 % 60);
  return text;
}

// The game writes loader lines to the standard output; they would break the table.
class MutedStdout {
 public:
  // Both C and C++ buffers are flushed before the redirect so text already written still reaches
  // the real output; descriptor 1 is duplicated to restore later, and if /dev/null cannot be
  // opened the output is left as it was.
  MutedStdout() {
    std::fflush(stdout);
    std::cout.flush();
    // When dup fails, saved_ stays -1 and the destructor leaves descriptor 1 alone.
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  // Flushes first so whatever the muted code left in the buffers goes to /dev/null rather than to
  // the restored output.
  ~MutedStdout() {
    std::fflush(stdout);
    std::cout.flush();
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

// Resident and peak resident memory of this process in MB, from /proc/self/status.
void memory_mb(double& rss, double& hwm) {
  // Both values stay zero when the file cannot be opened or lacks the lines; the kernel reports
  // kB, so VmRSS 204800 kB becomes 200.0 MB.
  rss = hwm = 0;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long kb = 0;
    // The literal prefix makes sscanf fail on every other line, leaving the values untouched.
    if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) rss = kb / 1024.0;
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) hwm = kb / 1024.0;
  }
  std::fclose(f);
}

// One game's result with the wall seconds it took, muting included.
struct Timed {
  BotResult result;
  double seconds = 0;
};

// Standard output is muted only around play_level; the error and timeout reports go to the
// standard error afterwards.
Timed run(const std::string& level, const BotOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  Timed t;
  {
    MutedStdout mute;
    t.result = play_level(level, o);
  }
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The label is the level alone for the perfect bot, "level (idle)" for the idle player and
  // "level (profile)" for a human profile; idle wins over a profile name.
  const std::string who = level + (o.idle ? " (idle)" : o.human.empty() ? "" : " (" + o.human + ")");
  if (!t.result.error.empty()) std::cerr << who << ": " << t.result.error << "\n";
  // A note counts as a timeout report only for players that are not idle.
  if (!t.result.note.empty() && !o.idle) std::cerr << who << ": timeout in " << t.result.note << "\n";
  return t;
}

// The cells of one table row over the seeds of one player: won count; median time and the range; humans
// lost per seed; the least time the clock had to spare; the smallest margin; the first shop's money and its
// cheapest item (smallest over the seeds); and, when asked, the wave lengths of every seed.
std::string summary_row(std::vector<BotResult> rs, bool waves) {
  // Expects at least one result, since the median cell indexes times[n / 2]; for an even count
  // this is the upper middle, so 60, 90, 120 and 150 s give 02:00.
  const int n = static_cast<int>(rs.size());
  // Sentinels: INT32_MAX leaves the spare cell "-" when no won game had a time limit, 101 lets any
  // percentage margin replace it, and shop_cheapest -1 means no seed reached a shop.
  int won = 0, least_spare = INT32_MAX, least_margin = 101, shop_money = INT32_MAX, shop_cheapest = -1;
  std::string lost, margin_by, failures;
  std::vector<int> times;
  for (const auto& r : rs) {
    won += r.outcome == BotOutcome::Won;
    times.push_back(r.game_ms);
    lost += (lost.empty() ? "" : " ") + std::to_string(r.humans_lost);
    // Outcomes that are neither Won nor Lost are named after the won count, one name per seed.
    if (r.outcome != BotOutcome::Won && r.outcome != BotOutcome::Lost) failures += std::string(" ") + outcome_name(r.outcome);
    // Spare time counts only for won games under a limit, the least over the seeds.
    if (r.time_limit_ms > 0 && r.outcome == BotOutcome::Won)
      least_spare = std::min(least_spare, r.time_limit_ms - r.game_ms);
    // On equal margins the earlier seed's margin_by stays.
    if (r.margin < least_margin) least_margin = r.margin, margin_by = r.margin_by;
    // Money and cheapest item come from the same seed, the one with the least money; a negative
    // money value means that seed saw no shop.
    if (r.first_shop_money >= 0 && r.first_shop_money < shop_money)
      shop_money = r.first_shop_money, shop_cheapest = r.first_shop_cheapest;
  }
  std::sort(times.begin(), times.end());
  std::string cells = std::to_string(won) + "/" + std::to_string(n) + failures + " | " + mm_ss(times[n / 2]) +
                      (n > 1 ? " (" + mm_ss(times.front()) + "-" + mm_ss(times.back()) + ")" : "") + " | " + lost + " | ";
  if (least_spare == INT32_MAX) {
    cells += "-";
  } else {
    // The percentage uses the first seed's limit, with std::max guarding a zero limit: 90000 ms
    // spare of 600000 gives "01:30 of 10:00 (15%)".
    cells += mm_ss(least_spare) + " of " + mm_ss(rs.front().time_limit_ms) + " (" +
             std::to_string(100 * least_spare / std::max(1, rs.front().time_limit_ms)) + "%)";
  }
  cells += " | " + std::to_string(least_margin) + "% " + margin_by + " | ";
  cells += shop_cheapest < 0 ? "-" : std::to_string(shop_money) + " (" + std::to_string(shop_cheapest) + ")";
  cells += " | ";
  // Seeds are separated by "; " and the waves of one seed by spaces.
  if (waves) {
    for (std::size_t k = 0; k < rs.size(); ++k) {
      if (k) cells += "; ";
      for (std::size_t w = 0; w < rs[k].wave_ms.size(); ++w) cells += (w ? " " : "") + mm_ss(rs[k].wave_ms[w]);
    }
  } else {
    cells += "-";
  }
  return cells;
}

// Long play in one process: what leaks or grows shows in the memory after each game.
int soak(const std::vector<std::string>& levels, BotOptions o, double minutes) {
  const auto start = std::chrono::steady_clock::now();
  // Wall seconds since the soak began; checked before every game, so a lap can stop partway and
  // the last game may run past the limit.
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  const uint32_t first_seed = o.seed;
  int games = 0, won = 0, lost = 0, other = 0;
  double first_lap_rss = 0, rss = 0, hwm = 0;
  for (int lap = 0; elapsed() < minutes * 60; ++lap) {
    // One seed per lap, shared by every level of that lap: a first seed of 1 gives 1, 2, 3 on laps
    // 0, 1, 2.
    o.seed = first_seed + static_cast<uint32_t>(lap);
    for (const auto& level : levels) {
      if (elapsed() >= minutes * 60) break;
      const Timed t = run(level, o);
      ++games;
      const BotOutcome out = t.result.outcome;
      (out == BotOutcome::Won ? won : out == BotOutcome::Lost ? lost : other)++;
      // Memory is read after each game, so first_lap_rss holds the value after the last game of
      // lap 0.
      memory_mb(rss, hwm);
      std::printf("%7.1f s  game %3d  lap %d  %-14s seed %u  %-7s rss %.1f MB  peak %.1f MB\n", elapsed(), games, lap,
                  level.c_str(), o.seed, outcome_name(out), rss, hwm);
      std::fflush(stdout);
    }
    if (lap == 0) first_lap_rss = rss;
  }
  std::printf("soak: %d games in %.1f min (%d won, %d lost, %d other); rss after the first lap %.1f MB, at the end %.1f MB, "
              "peak %.1f MB\n",
              games, elapsed() / 60, won, lost, other, first_lap_rss, rss, hwm);
  // Only outcomes other than won and lost fail the soak; lost games do not.
  return other == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays Pellaron levels headless with a bot and with an idle player and prints the results."};
  bool idle_only = false, no_idle = false, verbose = false;
  std::string run_tree, data_dir;
  // Game time, not wall time; it becomes o.max_game_ms in milliseconds below.
  int minutes = 30;
  uint32_t seed = 1;
  std::vector<std::string> levels;
  app.add_flag("--idle", idle_only, "Play only the idle player (skips intros, starts waves, never shoots or buys)");
  app.add_flag("--no-idle", no_idle, "Do not play the idle player");
  app.add_flag("-v,--verbose", verbose, "Tell every wave's start and end on the standard error");
  app.add_option("--run-tree", run_tree, "Run tree with gfx/, sfx/ and data/ (default: the program's folder)")
      ->option_text("DIR");
  app.add_option("--data", data_dir, "Take the level folders from DIR instead of the run tree's data/")
      ->option_text("DIR");
  app.add_option("--minutes", minutes, "Game time after which a game counts as a timeout (default 30)")
      ->option_text("N");
  app.add_option("--seed", seed, "Seed of the game's random numbers (default 1)")->option_text("N");
  std::string time_attack, nick = "BOT", host;
  app.add_option("--time-attack", time_attack,
                 "Play Time Attack games with this connection (Local or Internet) instead of campaign games, "
                 "through the result screen into the highscore table; no idle player")
      ->check(CLI::IsMember({"Local", "Internet"}))
      ->option_text("CONNECTION");
  app.add_option("--nick", nick, "Nick of the Time Attack records (default BOT)")->option_text("NICK");
  app.add_option("--host", host, "Host setting of a Time Attack game, name or name:port (default: the game's)")
      ->option_text("HOST");
  double soak_minutes = 0;
  app.add_option("--soak", soak_minutes,
                 "Play the campaign (or the given levels) in a loop in this one process for N minutes of wall "
                 "time, a new seed each lap, and print the resident memory after every game")
      ->option_text("N");
  std::vector<std::string> profiles;
  int seeds = 1;
  // Only the row whose player name equals this string gets its wave lengths; other rows show "-".
  std::string waves_of = "practised";
  auto names = human_profile_names();
  // "perfect" is accepted by the check although it is no human profile; it maps to an empty
  // o.human.
  names.insert(names.begin(), "perfect");
  app.add_option("--human", profiles,
                 "Players to run besides the idle one: perfect (the default) and profiles with a person's limits "
                 "(reaction, pointing, clicks); several by commas or by repeating the option")
      ->check(CLI::IsMember(names))
      ->allow_extra_args(false)
      ->delimiter(',')
      ->option_text("PROFILE");
  app.add_option("--seeds", seeds, "Play every level with this many seeds, from --seed on (default 1)")
      ->check(CLI::Range(1, 1000))
      ->option_text("N");
  app.add_option("--waves-of", waves_of, "Player whose wave lengths the table lists (default practised)")
      ->option_text("PLAYER");
  bool window = false;
  double hold_shop = 0;
  app.add_flag("--window", window, "Play in a real window on the real clock (slow; to watch a game or take screenshots)");
  app.add_option("--hold-first-shop", hold_shop,
                 "End every game in its first shop after showing it for N seconds (\"in the first shop\" is told "
                 "on the standard error when it opens)")
      ->option_text("N");
  std::string record;
  app.add_option("--record", record,
                 "Record the game of the one level and player given to FILE (the game's --replay FILE shows it) "
                 "instead of printing a table")
      ->option_text("FILE");
  app.add_option("levels", levels, "Level folders (default: the campaign in order, then every other level)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A parse "error" with exit code 0 is a help request, which app.exit prints.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "pellaron-bot: " << e.what() << " (see --help)\n";
    return 2;
  }
  if (idle_only && no_idle) {
    std::cerr << "pellaron-bot: --idle and --no-idle exclude each other\n";
    return 2;
  }

  // Defaults chain: the run tree beside the executable, data/ inside it, levels from that data
  // folder.
  if (run_tree.empty()) run_tree = std::filesystem::path(own_executable_path()).parent_path().string();
  if (data_dir.empty()) data_dir = (std::filesystem::path(run_tree) / "data").string();
  // A soak without named levels plays only the campaign; the table plays every level.
  if (levels.empty()) levels = soak_minutes > 0 ? campaign_levels(data_dir) : all_levels(data_dir);
  if (levels.empty()) {
    std::cerr << "pellaron-bot: no level folders in " << data_dir << "\n";
    return 2;
  }

  BotOptions o;
  o.run_tree = run_tree;
  o.data_dir = data_dir;
  o.max_game_ms = minutes * 60 * 1000;
  o.seed = seed;
  o.window = window;
  // Fractions of a second are kept: 2.5 gives 2500 ms.
  o.hold_first_shop_ms = static_cast<int>(hold_shop * 1000);
  // The trace also turns on for --hold-first-shop so that its "in the first shop" line appears.
  if (verbose || o.hold_first_shop_ms > 0) o.trace = [](const std::string& line) { std::cerr << "  " << line << "\n"; };
  if (!time_attack.empty()) {
    o.time_attack = true;
    o.connection = time_attack;
    o.nick = nick;
    o.host = host;
    // Time Attack never plays the idle player.
    no_idle = true;
  }

  // The soak comes before --record and the table, and --idle and --human are not applied to it.
  if (soak_minutes > 0) return soak(levels, o, soak_minutes);
  if (!record.empty()) {
    if (levels.size() != 1 || profiles.size() > 1 || o.time_attack) {
      std::cerr << "pellaron-bot: --record takes one level, one player and no Time Attack\n";
      return 2;
    }
    o.idle = idle_only;
    o.human = profiles.empty() || profiles.front() == "perfect" ? "" : profiles.front();
    std::string error;
    {
      MutedStdout mute;
      error = record_level(levels.front(), o, std::filesystem::absolute(record).string());
    }
    if (!error.empty()) {
      std::cerr << "pellaron-bot: " << error << "\n";
      return 1;
    }
    std::cerr << "pellaron-bot: recorded " << levels.front() << " to " << record << "\n";
    return 0;
  }

  // One row per level and player: the perfect bot (or the profiles asked for), then the idle player.
  std::vector<std::string> players;
  if (!idle_only) {
    if (profiles.empty()) profiles.push_back("perfect");
    players = profiles;
  }
  // With --idle the only player is "idle"; --no-idle or Time Attack leaves the idle row out.
  if (!no_idle) players.push_back("idle");
  std::cout << "| level | player | won | time | humans lost | clock spare | margin | first shop $ (cheapest) | "
               "waves | run s |\n"
            << "|---|---|---|---|---|---|---|---|---|---|\n"
            << std::flush;
  bool all_won = true;
  for (const auto& level : levels) {
    for (const auto& player : players) {
      o.idle = player == "idle";
      o.human = player == "perfect" || o.idle ? "" : player;
      std::vector<BotResult> results;
      double seconds = 0;
      // Seeds run consecutively from --seed: --seed 5 --seeds 3 plays 5, 6 and 7.
      for (int k = 0; k < seeds; ++k) {
        o.seed = seed + static_cast<uint32_t>(k);
        if (verbose) std::cerr << level << " " << player << " seed " << o.seed << ":\n";
        const Timed t = run(level, o);
        seconds += t.seconds;
        if (o.time_attack && t.result.outcome == BotOutcome::Won)
          std::cerr << level << ": record of " << nick << " ranked " << t.result.highscore_rank << " with score "
                    << t.result.score << " (" << time_attack << ")\n";
        results.push_back(t.result);
      }
      // The exit status rests on the first listed player alone: with --human perfect,X it is 0
      // when perfect wins everything, whatever X does, and with --idle it is always 0.
      if (!o.idle && player == profiles.front())
        for (const auto& r : results) all_won = all_won && r.outcome == BotOutcome::Won;
      // The last cell is the wall time summed over all seeds of the row.
      std::cout << "| " << level << " | " << player << " | " << summary_row(results, waves_of == player) << " | "
                << std::fixed << std::setprecision(1) << seconds << " |\n"
                << std::flush;
    }
  }
  return all_won ? 0 : 1;
}
