// pellaron-presetload: how long a level takes to start and to check when its bombs.txt is far beyond the shipped ones.
//
// In a temporary folder whose missing files are read from the run tree beside this program (as an installed game
// reads its shipped files), it makes copies of the training level with these bombs.txt: the shipped one (the
// baseline), 1,000 and 4,000 bomb types, a megabyte of random bytes, and valid types with one key of a megabyte.
// Headless, after the game's start-up, it times what `pellaron --level NAME` does next (Shell::start_level: the
// loading screens, the presets, the first wave) and what `pellaron --check-level NAME` does (check_level), and prints
// milliseconds with the ratio to the baseline from the same run, on standard error (standard output carries the
// lines the game itself prints while loading).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "campaign/level_check.h"
#include "entities/bomb.h"
#include "platform.h"
#include "presetload/big_presets.h"
#include "shell/shell.h"
#include "ui/mgui.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

double ms_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Case {
  const char* name;   // the level folder
  const char* about;
  std::string bombs;  // "" for the shipped file
  int runs;
};

}  // namespace

int main() {
  const fs::path exe = own_executable_path();
  const fs::path run_tree = exe.parent_path();
  if (!fs::exists(run_tree / "data/training/bombs.txt")) {
    std::fprintf(stderr, "pellaron-presetload: no run tree with data/training beside %s\n", exe.c_str());
    return 1;
  }
  std::string tmpl = (fs::temp_directory_path() / "pellaron-presetload-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("pellaron-presetload: mkdtemp");
    return 1;
  }
  const fs::path work = tmpl;

  const Case cases[] = {
      {"load_shipped", "shipped bombs.txt (8 types)", "", 5},
      {"load_1000", "1,000 bomb types (the most)", big_presets::many_bombs(1000), 1},
      {"load_4000", "4,000 bomb types (0.9 MB)", big_presets::many_bombs(4000), 1},
      {"load_junk", "1 MB of random bytes", big_presets::junk(std::size_t{1} << 20), 1},
      {"load_longkey", "one key of 1 MB", big_presets::one_long_key(std::size_t{1} << 20), 1},
  };
  for (const Case& c : cases) {
    const fs::path dir = work / "data" / c.name;
    fs::create_directories(dir);
    for (const char* f : {"config.txt", "levels.txt", "airplanes.txt", "bombs.txt"})
      fs::copy_file(run_tree / "data/training" / f, dir / f);
    if (!c.bombs.empty()) std::ofstream(dir / "bombs.txt", std::ios::binary | std::ios::trunc) << c.bombs;
  }

  platform_init(PlatformMode::Headless);
  set_shipped_dir(run_tree.string());
  if (::chdir(work.c_str()) != 0 || !Shell::startup()) {
    std::fprintf(stderr, "pellaron-presetload: the headless start-up failed\n");
    return 1;
  }

  std::fprintf(stderr, "%-30s %14s %8s %18s %8s  %s\n", "bombs.txt", "--level ms", "ratio", "--check-level ms", "ratio",
              "what the game made of it");
  double base_level = 0, base_check = 0;
  for (const Case& c : cases) {
    std::vector<double> level_ms, check_ms;
    std::size_t problems = 0;
    std::string outcome;
    for (int run = 0; run < c.runs; ++run) {
      if (m) m->waiting_messages.clear();
      level_ms.push_back(ms_of([&] { Shell::start_level(c.name); }));
      outcome = m && !m->waiting_messages.empty() ? "refused: " + m->waiting_messages.front()
                                                  : "started, " + std::to_string(Bomb::presets.size()) + " bomb types";
      check_ms.push_back(ms_of([&] { problems = check_level(c.name).size(); }));
    }
    std::sort(level_ms.begin(), level_ms.end());
    std::sort(check_ms.begin(), check_ms.end());
    const double lm = level_ms[level_ms.size() / 2], cm = check_ms[check_ms.size() / 2];
    if (base_level == 0) base_level = lm, base_check = cm;
    std::fprintf(stderr, "%-30s %14.1f %8.1f %18.1f %8.1f  %s; %zu problems\n", c.about, lm, lm / base_level, cm,
                cm / base_check, outcome.substr(0, 90).c_str(), problems);
  }
  std::error_code ec;
  fs::current_path(run_tree, ec);
  fs::remove_all(work, ec);
  return 0;
}
