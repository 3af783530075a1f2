// pellaron-killtest: kills the game's saves and the highscore service with SIGKILL and checks what survives.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "killtest/killtest.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end unless a check failed.
std::string make_work_folder() {
  // mkdtemp replaces the XXXXXX in place and creates the folder; an empty string means it failed.
  std::string tmpl = (fs::temp_directory_path() / "pellaron-killtest-XXXXXX").string();
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

fs::path program_folder() {
  std::error_code ec;
  // Falls back to the working directory when /proc/self/exe cannot be read.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

void finish(const std::string& folder, bool ok) {
  if (ok) {
    std::error_code ec;
    // Errors while removing are ignored.
    fs::remove_all(folder, ec);
  } else {
    std::cout << "kept the work folder " << folder << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Kills the game's saves and the highscore service at random moments and checks what survives."};
  // Exactly one of the two subcommands must be given.
  app.require_subcommand(1);

  killtest::SavesOptions saves;
  CLI::App* saves_cmd = app.add_subcommand("saves", "kill a child saving settings, profile and highscores");
  saves_cmd->add_option("--kills", saves.kills, "kills")->check(CLI::Range(1, 10000000))->capture_default_str();
  saves_cmd->add_option("--seed", saves.seed, "seed of the kill delays")->capture_default_str();
  saves_cmd->add_option("--max-delay-us", saves.max_delay_us, "longest delay before a kill (0: from the save time)")
      ->check(CLI::Range(0, 10000000))
      ->capture_default_str();

  killtest::ScoresOptions scores;
  // The service program and the game run tree default to the folder this program lies in.
  scores.server = (program_folder() / "pellaron-scores").string();
  scores.game = (program_folder() / "game").string();
  CLI::App* scores_cmd = app.add_subcommand("scores", "kill pellaron-scores while clients insert records");
  scores_cmd->add_option("--db", scores.db, "sqlite (a fresh file), or a PostgreSQL connection string on this machine")
      ->capture_default_str();
  scores_cmd->add_option("--rounds", scores.rounds, "kills and restarts")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  scores_cmd->add_option("--clients", scores.clients, "client threads")
      ->check(CLI::Range(1, 200))
      ->capture_default_str();
  scores_cmd->add_option("--server", scores.server, "the pellaron-scores program")->capture_default_str();
  scores_cmd->add_option("--game", scores.game, "the game's run tree with the map")->capture_default_str();
  scores_cmd->add_option("--map", scores.map, "a Time Attack map of the run tree")->capture_default_str();
  scores_cmd->add_option("--seed", scores.seed, "seed of the kill moments")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  // Both subcommands share one fresh folder, made after parsing.
  const std::string folder = make_work_folder();
  if (folder.empty()) {
    std::cerr << "cannot make a temporary folder\n";
    return 2;
  }
  // True when "saves" was parsed; otherwise the required subcommand is "scores".
  if (*saves_cmd) {
    saves.folder = folder;
    const auto report = killtest::run_saves(saves, std::cout);
    killtest::print_saves(report, std::cout);
    // Besides no failures, every requested kill must have happened.
    const bool ok = report.failures == 0 && report.kills == saves.kills;
    finish(folder, ok);
    return ok ? 0 : 1;
  }
  scores.folder = folder;
  const auto report = killtest::run_scores(scores, std::cout);
  killtest::print_scores(report, std::cout);
  // Passing also needs the service to have started, no problems recorded, no missing or wrong
  // records and all requested rounds run.
  const bool ok = report.error.empty() && report.problems.empty() && report.missing == 0 && report.wrong == 0 &&
                  report.rounds == scores.rounds;
  finish(folder, ok);
  return ok ? 0 : 1;
}
