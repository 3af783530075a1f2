// Program entry of Pellaron: the command line, then a window with sound and the main loop until the player quits.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "campaign/level_check.h"
#include "platform.h"
#include "shell/recording.h"
#include "shell/shell.h"

namespace {

// The program changes its working directory to its own; a file named on the command line is not moved by that.
std::string absolute_path(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  const std::string out = cwd ? std::string(cwd) + "/" + path : path;
  std::free(cwd);
  return out;
}

// Where the shipped files may lie from the executable's folder once installed: the folder the build installs
// them to first, then the usual places of a game's data.
const std::vector<std::string> SHARE_DIRS = {
#ifdef PELLARON_SHARE_FROM_BIN
    PELLARON_SHARE_FROM_BIN,
#endif
    "../share/games/pellaron", "../share/pellaron"};

FileLayout file_layout() { return find_file_layout("pellaron", "data", SHARE_DIRS); }

void print_paths(const FileLayout& l) {
  std::cout << "mode: " << (l.installed ? "installed" : "portable") << "\n"
            << "program: " << l.program_dir << "\n"
            << "shipped: " << l.shipped_dir << "\n"
            << "player: " << l.user_dir << "\n";
}

// Replaces entering the program's folder: an installed game reads its shipped files from the share folder
// and keeps the player's own under the XDG data folder, made on the first start from the shipped defaults.
bool enter_files() {
  const FileLayout l = file_layout();
  std::string error;
  if (!enter_file_layout(l, "data", error)) {
    std::cerr << "pellaron: " << error << "\n";
    return false;
  }
  if (l.installed) {
    if (!copy_missing_from_shipped(PLAYER_FILES))
      std::cerr << "pellaron: warning: the shipped settings or profile could not be copied to " << l.user_dir << "\n";
    std::cerr << "pellaron: installed: shipped files from " << l.shipped_dir << ", the player's files in " << l.user_dir
              << "\n";
  } else {
    std::cerr << "pellaron: portable: every file in " << l.program_dir << "\n";
  }
  return true;
}

// A window needs a display; without one SDL would fall back to a driver that shows nothing, and the game would
// run unseen until killed.
bool display_reachable() {
  const std::string problem = display_problem();
  if (problem.empty()) return true;
  std::cerr << "pellaron: " << problem << " (a recording plays without one: --replay FILE --headless)\n";
  return false;
}

// Two copies writing the same settings and progress would undo each other's saves: the second one says so and
// ends before it has changed anything, rather than playing a game whose progress could never be kept.
bool only_copy() {
  std::string why;
  const FolderLock lock = lock_folder(absolute_path("data"), &why);
  if (lock == FolderLock::Taken) return true;
  if (lock == FolderLock::Busy) {
    const std::string text = "Pellaron is already running: only one copy at a time can keep the player's settings "
                             "and progress. This copy ends.";
    std::cerr << "pellaron: " << why << "\n";
    notify(text);
    return false;
  }
  // A folder that cannot even be opened is reported by the first save that fails; playing is still possible.
  std::cerr << "pellaron: warning: the player's folder could not be locked: " << why << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  remember_program_arguments(argc, argv);
  CLI::App app{"Pellaron: defend the humans between your two towers against waves of airplanes."};
  app.set_version_flag("--version", "Pellaron " + VERSION);
  std::string level;
  auto* level_option = app.add_option("--level", level, "Start a campaign game of the level folder data/NAME at once")
                           ->option_text("NAME");
  std::string checked;
  app.add_option("--check-level", checked,
                 "Check the level folder data/NAME without a window: print each problem as file:line: message")
      ->option_text("NAME")
      ->excludes(level_option);
  std::string record_path, replay_path;
  auto* record_option =
      app.add_option("--record", record_path, "Play as usual and write the session to FILE (for bug reports)")
          ->option_text("FILE");
  auto* replay_option =
      app.add_option("--replay", replay_path, "Play back a session recorded with --record, at the recorded speed")
          ->option_text("FILE")
          ->excludes(record_option)
          ->excludes(level_option);
  bool fast = false, headless = false;
  app.add_flag("--fast", fast, "With --replay: as fast as the machine can")->needs(replay_option);
  app.add_flag("--headless", headless, "With --replay: without a window or sound")->needs(replay_option);
  bool software = false;
  app.add_flag("--software", software,
               "Draw with the software rasteriser even where an accelerated renderer exists "
               "(the same as PELLARON_RENDERER=software)");
  bool paths = false;
  app.add_flag("--paths", paths, "Print the folders the game reads and writes (portable or installed) and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "pellaron: " << e.what() << " (see --help)\n";
    return 2;
  }
  if (paths) {
    print_paths(file_layout());
    return 0;
  }
  if (software) set_renderer_preference(Renderer::Software);

  if (app.count("--check-level") > 0) {
    // Paths as the game sees them: relative to the player's folder, then the shipped one.
    platform_init(PlatformMode::Headless);
    if (!enter_files()) return 1;
    const std::vector<std::string> problems = check_level(checked);
    for (const auto& p : problems) std::cout << p << "\n";
    std::cout << checked << ": " << (problems.empty()             ? std::string("OK")
                                    : problems.size() == 1 ? std::string("1 problem")
                                                           : std::to_string(problems.size()) + " problems") << "\n";
    return problems.empty() ? 0 : 1;
  }

  if (!replay_path.empty()) {
    // The file is named from where the player stands; the game then runs beside itself.
    const std::string file = absolute_path(replay_path);
    if (!headless && !display_reachable()) return 1;
    platform_init(headless ? PlatformMode::Headless : PlatformMode::Real);
    // A replay stopped by a signal leaves its private copy like one whose window was closed.
    catch_stop_signals();
    if (!enter_files()) return 1;
    const auto start = std::chrono::steady_clock::now();
    const ReplayResult r = replay_session(file, ReplayOptions{fast, nullptr});
    if (r.outcome == ReplayResult::Refused) {
      std::cerr << "pellaron: " << r.report << "\n";
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "pellaron: " << r.report << "\n";
    // A Time Attack game's record as its replay made it: the highscore service compares it with the stored one.
    if (r.record) std::cout << "pellaron: " << protocol::replay_record_line(*r.record) << "\n";
    if (r.frames > 0) {
      char line[128];
      std::snprintf(line, sizeof line, "pellaron: %ld frames in %.1f s (%.0f frames a second)\n", r.frames, seconds,
                    seconds > 0 ? r.frames / seconds : 0.0);
      std::cout << line;
    }
    return r.outcome == ReplayResult::Matched ? 0 : 1;
  }

  const std::string record_file = record_path.empty() ? "" : absolute_path(record_path);
  if (!display_reachable()) return 1;
  platform_init(PlatformMode::Real);
  // SIGTERM and SIGINT quit like the window's close button, saving what Quit saves; a recording keeps them.
  catch_stop_signals();
  if (!enter_files()) return 1;
  if (!only_copy()) return 1;
  if (!level.empty() && file_type("data/" + level) != 2) {
    std::cerr << "pellaron: no level folder data/" << level << "\n";
    return 2;
  }
  if (!record_file.empty()) {
    SessionOptions options;
    options.level = level;
    const RecordResult r = record_session(record_file, options);
    if (!r.ok) {
      std::cerr << "pellaron: " << r.error << "\n";
      return 1;
    }
    std::cout << "pellaron: recorded " << r.frames << " frames to " << record_file << "\n";
    return 0;
  }
  return Shell::run(level);
}
