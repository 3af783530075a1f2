// Program entry of Pellaron: the command line, then a window with sound and the main loop until the player quits.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "platform.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  CLI::App app{"Pellaron: defend the humans between your two towers against waves of airplanes."};
  app.set_version_flag("--version", "Pellaron " + VERSION);
  std::string level;
  app.add_option("--level", level, "Start a campaign game of the level folder data/NAME at once")
      ->option_text("NAME");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "pellaron: " << e.what() << " (see --help)\n";
    return 2;
  }

  platform_init(PlatformMode::Real);
  enter_program_dir();
  if (!level.empty() && file_type("data/" + level) != 2) {
    std::cerr << "pellaron: no level folder data/" << level << "\n";
    return 2;
  }
  return Shell::run(level);
}
