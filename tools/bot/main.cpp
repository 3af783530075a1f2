// pellaron-bot: plays levels headless and prints a markdown table of how the bot and an idle player fare.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "platform.h"

namespace {

std::string mm_ss(int ms) {
  if (ms < 0) ms = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", ms / 60000, ms / 1000 % 60);
  return text;
}

// The game writes loader lines to the standard output; they would break the table.
class MutedStdout {
 public:
  MutedStdout() {
    std::fflush(stdout);
    std::cout.flush();
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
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
  rss = hwm = 0;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long kb = 0;
    if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) rss = kb / 1024.0;
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) hwm = kb / 1024.0;
  }
  std::fclose(f);
}

struct Timed {
  BotResult result;
  double seconds = 0;
};

Timed run(const std::string& level, const BotOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  Timed t;
  {
    MutedStdout mute;
    t.result = play_level(level, o);
  }
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string who = level + (o.idle ? " (idle)" : "");
  if (!t.result.error.empty()) std::cerr << who << ": " << t.result.error << "\n";
  if (!t.result.note.empty() && !o.idle) std::cerr << who << ": timeout in " << t.result.note << "\n";
  return t;
}

// Long play in one process: what leaks or grows shows in the memory after each game.
int soak(const std::vector<std::string>& levels, BotOptions o, double minutes) {
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  const uint32_t first_seed = o.seed;
  int games = 0, won = 0, lost = 0, other = 0;
  double first_lap_rss = 0, rss = 0, hwm = 0;
  for (int lap = 0; elapsed() < minutes * 60; ++lap) {
    o.seed = first_seed + static_cast<uint32_t>(lap);
    for (const auto& level : levels) {
      if (elapsed() >= minutes * 60) break;
      const Timed t = run(level, o);
      ++games;
      const BotOutcome out = t.result.outcome;
      (out == BotOutcome::Won ? won : out == BotOutcome::Lost ? lost : other)++;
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
  return other == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays Pellaron levels headless with a bot and with an idle player and prints the results."};
  bool idle_only = false, no_idle = false, verbose = false;
  std::string run_tree, data_dir;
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
  app.add_option("levels", levels, "Level folders (default: the campaign in order, then every other level)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "pellaron-bot: " << e.what() << " (see --help)\n";
    return 2;
  }
  if (idle_only && no_idle) {
    std::cerr << "pellaron-bot: --idle and --no-idle exclude each other\n";
    return 2;
  }

  if (run_tree.empty()) run_tree = std::filesystem::path(own_executable_path()).parent_path().string();
  if (data_dir.empty()) data_dir = (std::filesystem::path(run_tree) / "data").string();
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
  if (verbose) o.trace = [](const std::string& line) { std::cerr << "  " << line << "\n"; };
  if (!time_attack.empty()) {
    o.time_attack = true;
    o.connection = time_attack;
    o.nick = nick;
    o.host = host;
    no_idle = true;
  }

  if (soak_minutes > 0) return soak(levels, o, soak_minutes);

  std::cout << "| level | bot | time | humans lost | money | waves | margin | idle | run s |\n"
            << "|---|---|---|---|---|---|---|---|---|\n"
            << std::flush;
  bool all_won = true;
  for (const auto& level : levels) {
    std::string bot_cells = "- | - | - | - | - | - | ", idle_cell = "-";
    double seconds = 0;
    if (!idle_only) {
      o.idle = false;
      if (verbose) std::cerr << level << ":\n";
      const Timed t = run(level, o);
      const BotResult& r = t.result;
      seconds += t.seconds;
      if (o.time_attack && r.outcome == BotOutcome::Won)
        std::cerr << level << ": record of " << nick << " ranked " << r.highscore_rank << " with score " << r.score
                  << " (" << time_attack << ")\n";
      all_won = all_won && r.outcome == BotOutcome::Won;
      bot_cells = std::string(outcome_name(r.outcome)) + " | " + mm_ss(r.game_ms) + " | " +
                  std::to_string(r.humans_lost) + " | " + std::to_string(r.money) + " | " +
                  std::to_string(r.waves_reached) + "/" + std::to_string(r.waves_total) + " | " +
                  std::to_string(r.margin) + "% " + r.margin_by + " | ";
    }
    if (!no_idle) {
      o.idle = true;
      const Timed t = run(level, o);
      seconds += t.seconds;
      idle_cell = std::string(outcome_name(t.result.outcome)) + " " + mm_ss(t.result.game_ms) + " wave " +
                  std::to_string(t.result.waves_reached);
    }
    char run_s[32];
    std::snprintf(run_s, sizeof run_s, "%.1f", seconds);
    std::cout << "| " << level << " | " << bot_cells << idle_cell << " | " << run_s << " |\n" << std::flush;
  }
  return all_won ? 0 : 1;
}
