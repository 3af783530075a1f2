// Fuzz target: a whole level folder (config, waves, airplanes and bombs) started and played headless.
// The input holds the four files in that order, separated by lines "~~~~".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "entities/airplane.h"
#include "headless.h"
#include "platform.h"
#include "player/shop.h"
#include "shell/shell.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

constexpr const char* kSeparator = "\n~~~~\n";
int frames_per_input = 12;  // FUZZ_LEVEL_FRAMES overrides

std::vector<std::string> split_files(const std::string& input) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (parts.size() < 3) {
    const std::size_t sep = input.find(kSeparator, at);
    if (sep == std::string::npos) break;
    parts.push_back(input.substr(at, sep - at));
    at = sep + std::string(kSeparator).size();
  }
  parts.push_back(input.substr(at));
  parts.resize(4);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* n = std::getenv("FUZZ_LEVEL_FRAMES")) frames_per_input = std::atoi(n);
  fuzz::enter_temp_dir();
  fuzz::link_media(PELLARON_RUN_TREE);
  fuzz::write_text("data/settings.txt", "FULLSCREEN: OFF\nMusic: ON\nSound: ON\n");
  fuzz::write_text("data/profile.txt", "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n");
  platform_init(PlatformMode::Headless);
  if (!Shell::startup()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto files = split_files(std::string(reinterpret_cast<const char*>(data), size));
  const char* const names[] = {"config.txt", "levels.txt", "airplanes.txt", "bombs.txt"};
  for (int i = 0; i < 4; ++i) fuzz::write_text(std::string("data/fz/") + names[i], files[static_cast<std::size_t>(i)]);
  ENDE = 0;
  GAME_RUNNING = 0;
  headless_clear_messages();
  headless_clear_sound_log();
  Shell::start_level("fz");
  // A player who skips intros, aims at the first airplane with both buttons held, now and then
  // wrecks everything flying so waves end, and leaves the shop at once.
  for (int f = 0; f < frames_per_input && !ENDE; ++f) {
    if (GAMESTATE == 3 && f % 10 == 9) headless_key_press(KEY_RETURN);
    if (GAMESTATE == 1) {
      if (!AIRPLANELIST.is_empty()) {
        const auto& a = *AIRPLANELIST.first();
        const float x = a.x < 0 ? 0 : a.x > 1023 ? 1023 : a.x, y = a.y < 0 ? 0 : a.y > 767 ? 767 : a.y;
        headless_mouse_move(static_cast<int>(x), static_cast<int>(y));
      }
      headless_mouse_button(1, f % 5 != 0);
      headless_mouse_button(2, f % 5 != 0);
      if (f % 30 == 29)
        for (auto a : AIRPLANELIST) a->hit(400);
    }
    if (GAMESTATE == 2 && b && b->button_go) {
      headless_mouse_move(static_cast<int>(b->button_go->x), static_cast<int>(b->button_go->y));
      headless_mouse_click(1);
    }
    headless_advance(f % 13 == 0 ? 250 : 20);
    Shell::frame();
  }
  headless_mouse_button(1, false);
  headless_mouse_button(2, false);
  World::resetLists();
  return 0;
}
