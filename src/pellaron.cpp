// Program entry of Pellaron: the command line, then a window with sound and the main loop until the player quits.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "campaign/level_check.h"
#include "platform.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "pellaron: " << e.what() << " (see --help)\n";
    return 2;
  }

  if (app.count("--check-level") > 0) {
    // Paths as the game sees them: relative to the run tree beside the program.
    platform_init(PlatformMode::Headless);
    enter_program_dir();
    const std::vector<std::string> problems = check_level(checked);
    for (const auto& p : problems) std::cout << p << "\n";
    std::cout << checked << ": " << (problems.empty()             ? std::string("OK")
                                    : problems.size() == 1 ? std::string("1 problem")
                                                           : std::to_string(problems.size()) + " problems") << "\n";
    return problems.empty() ? 0 : 1;
  }

  platform_init(PlatformMode::Real);
  enter_program_dir();
  if (!level.empty() && file_type("data/" + level) != 2) {
    std::cerr << "pellaron: no level folder data/" << level << "\n";
    return 2;
  }
  return Shell::run(level);
}
