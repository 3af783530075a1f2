// Every shipped level starts as `pellaron --level` starts it and shows airplanes in its first wave.
// With PELLARON_SCENE_DIR set, each level's first wave is written there as first_wave_<level>.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "entities/airplane.h"
#include "headless.h"
#include "platform.h"
#include "shell/shell.h"
#include "test_support.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

namespace fs = std::filesystem;

bool on_screen(const Airplane& a) { return a.x > 80 && a.x < 944 && a.y > 0 && a.y < 700; }

int airplanes_on_screen() {
  int n = 0;
  for (auto a : AIRPLANELIST) n += on_screen(*a) ? 1 : 0;
  return n;
}

// Distinct colours of a sample of the frame: a level whose background or media failed to load draws
// a nearly flat picture.
size_t colours_in_frame() {
  const uint32_t* px = frame_pixels();
  std::set<uint32_t> seen;
  for (int i = 0; i < 1024 * 768; i += 97) seen.insert(px[i] & 0xF0F0F0);
  return seen.size();
}

TEST(LevelStart, EveryShippedLevelShowsItsFirstWave) {
  const fs::path shipped = fs::path(PELLARON_SOURCE_DIR) / "data";
  int started = 0;
  for (const auto& entry : fs::directory_iterator(shipped)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name == "PATTERN" || !fs::exists(entry.path() / "levels.txt")) continue;
    SCOPED_TRACE(name);
    TempDir dir;
    platform_init(PlatformMode::Headless);
    link_media();
    write_file("data/settings.txt", "FULLSCREEN: OFF\nMusic: ON\nSound: ON\n");
    write_file("data/profile.txt", "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n");
    fs::create_directory_symlink(entry.path(), "data/" + name);
    ENDE = 0;
    GAME_RUNNING = 0;
    ASSERT_TRUE(Shell::startup());
    Shell::start_level(name);
    ASSERT_EQ(GAMESTATE, 3) << "the wave intro follows the start";
    // Past the intro, then up to 15 s of the wave without a shot until two airplanes are in sight.
    for (int f = 0; f < 50 && GAMESTATE == 3; ++f) {
      headless_key_press(KEY_RETURN);
      headless_advance(20);
      Shell::frame();
    }
    ASSERT_EQ(GAMESTATE, 1) << "the intro gives way to the wave";
    for (int f = 0; f < 750 && GAMESTATE == 1 && airplanes_on_screen() < 2; ++f) {
      headless_advance(20);
      Shell::frame();
    }
    EXPECT_EQ(GAMESTATE, 1);
    EXPECT_GE(airplanes_on_screen(), 1) << "the first wave's airplanes come into sight";
    EXPECT_GT(colours_in_frame(), 40u);
    for (const auto& msg : headless_messages()) ADD_FAILURE() << "message box: " << msg;
    if (const char* d = std::getenv("PELLARON_SCENE_DIR")) {
      EXPECT_TRUE(save_frame_png(std::string(d) + "/first_wave_" + name + ".png"));
    }
    World::resetLists();
    ++started;
  }
  EXPECT_GE(started, 14);
}

}  // namespace
