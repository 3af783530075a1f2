// Time of one frame of the training level's busiest wave (everything updated and drawn, hits, HUD with the boss
// bar) and of one shop frame, headless, played as a campaign game started from the level folder.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <time.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "campaign/levels.h"
#include "effects/info.h"
#include "effects/weather.h"
#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/human.h"
#include "headless.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

// The wave of data/training/levels.txt with the most airplanes in play: with the fighters it launches, the
// Grolm mothership keeps three to eight on average (more the longer it lives) besides its boss bar, where
// the other waves hold two to four.
constexpr int BUSIEST_WAVE = 6;
// Grolm changes its phase (laser and shield, launching fighters, stealth bombing) on a one-minute cycle
// of the game clock: this many frames of 20 ms measure all three.
constexpr int BOSS_CYCLE_FRAMES = 3000;

// The pictures start-up loads for every screen (font, pointer, boss bar, crosshair), the weather,
// the level catalogue, then the training folder as the command line starts it.
bool start_training_game() {
  if (!enter_training_level(11, true, false)) return false;
  reset_program_state();
  // The same game clock at every start, so that repetitions play the same boss phases.
  headless_set_time(100000);
  Shell::load_startup_images();
  STDIMG_CROSSHAIR = load_image("gfx/crosshair1.png", IMAGE_DEFAULT);
  mid_handle_image(STDIMG_CROSSHAIR);
  auto_mid_handle(true);
  w = Weather::create(0, 0, 0, 0, 0);
  // A catalogue with no level chosen: winning the last wave unlocks nothing and writes no profile.
  l = std::make_shared<Levels>();
  STORY = 1;
  World::change_weather(0, 0, 0, 0, 0, "desert.jpg", 0);
  const bool ok = World::load_campaign("training") == 1 && !Airplane::presets.empty();
  seed_random(11);
  return ok;
}

// Wave n loaded and its intro over, as the intro leaves it when its count-down ends.
void start_wave(int n) {
  if (HUMANLIST.is_empty()) World::load_campaignsettings();
  World::load_level(n);
  INFOLIST.clear();
  World::intro_time = -1;
  World::round_start_time = millisecs();
  World::round_rockets = 0;
  World::no_rockets_wait = 0;
  GAMESTATE = 1;
}

// The player's hand: the pointer follows the boss (else the first airplane) and both towers fire,
// held buttons repeating at the auto-fire rate and a fresh press now and then.
void aim_and_fire(int frame) {
  std::shared_ptr<Airplane> target = ENDMASTER && ENDMASTER->hp > 0 ? ENDMASTER : nullptr;
  if (!target && !AIRPLANELIST.is_empty()) target = AIRPLANELIST.first();
  int x = 512, y = 300;
  if (target) {
    x = std::clamp(trunc_int(target->x), 20, 1003);
    y = std::clamp(trunc_int(target->y), 160, 600);
  }
  headless_mouse_move(x + (frame % 7) - 3, y + (frame % 5) - 2);
  const bool down = frame % 30 != 0;
  headless_mouse_button(1, down);
  headless_mouse_button(2, down);
}

// One turn of the main loop in a wave: the clock, the cleared frame and the wave's frame.
void wave_frame(int frame) {
  aim_and_fire(frame);
  headless_advance(20);
  TIME = 1;
  clear_screen();
  World::update_game();
}

// This thread's processor time: the slowest frame is judged without the time other programs took the processor.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool wave_over() { return GAMESTATE != 1 || AIRPLANELIST.is_empty(); }

// Argument 1 plays the waves before it through their loading first, so what they set that lasts (the
// clouds and wind of the second wave) is in force as in a game played from the start; 0 loads the wave
// straight after the campaign.
void BM_BusiestWaveFrame(benchmark::State& state) {
  if (!start_training_game()) {
    state.SkipWithError("training data not found in the run tree");
    return;
  }
  if (state.range(0) != 0)
    for (int n = 0; n < BUSIEST_WAVE; ++n) World::load_level(n);
  start_wave(BUSIEST_WAVE);
  int frame = 0;
  // Long enough for rockets, enemy bombs, explosions, smoke and debris to reach their usual numbers.
  for (; frame < 300; ++frame) {
    wave_frame(frame);
    if (wave_over()) start_wave(BUSIEST_WAVE);
  }
  double airplanes = 0, bombs = 0, rockets = 0, particles = 0, boss = 0, frames = 0, reloads = 0, slowest = 0;
  double most_airplanes = 0;
  for (auto _ : state) {
    const double t0 = cpu_ms();
    wave_frame(frame++);
    slowest = std::max(slowest, cpu_ms() - t0);
    airplanes += static_cast<double>(AIRPLANELIST.count());
    most_airplanes = std::max(most_airplanes, static_cast<double>(AIRPLANELIST.count()));
    bombs += static_cast<double>(ENEMYBOMBLIST.count());
    rockets += static_cast<double>(PLAYERBOMBLIST.count());
    particles += static_cast<double>(PARTICLELIST.count());
    boss += ENDMASTER && ENDMASTER->hp > 0 ? 1 : 0;
    frames += 1;
    if (wave_over()) {
      state.PauseTiming();
      start_wave(BUSIEST_WAVE);
      reloads += 1;
      state.ResumeTiming();
    }
  }
  if (frames > 0) {
    state.counters["airplanes"] = airplanes / frames;
    state.counters["most_airplanes"] = most_airplanes;
    state.counters["enemy_bombs"] = bombs / frames;
    state.counters["rockets"] = rockets / frames;
    state.counters["particles"] = particles / frames;
    state.counters["boss_bar"] = boss / frames;
    state.counters["reloads"] = reloads;
    state.counters["slowest_ms"] = slowest;
  }
  headless_mouse_button(1, false);
  headless_mouse_button(2, false);
  World::resetLists();
  ENDMASTER.reset();
}
BENCHMARK(BM_BusiestWaveFrame)
    ->ArgName("after_earlier_waves")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(BOSS_CYCLE_FRAMES)
    ->Unit(benchmark::kMillisecond);

// The shop after the first wave: the sky and the humans behind it, the clock, the buttons with the
// one under the pointer highlighted, the pointer. The pointer visits the buttons without clicking.
void BM_ShopFrame(benchmark::State& state) {
  if (!start_training_game()) {
    state.SkipWithError("training data not found in the run tree");
    return;
  }
  start_wave(0);
  World::finish_level();
  if (GAMESTATE != 2) {
    state.SkipWithError("the first wave did not lead to the shop");
    return;
  }
  std::vector<std::pair<int, int>> spots;
  for (const auto& bt : b->button) spots.emplace_back(bt->x, bt->y);
  spots.emplace_back(512, 400);
  int frame = 0;
  for (auto _ : state) {
    const auto& at = spots[(frame++ / 10) % spots.size()];
    headless_mouse_move(at.first, at.second);
    headless_advance(20);
    TIME = 1;
    clear_screen();
    World::update_buymenu();
  }
  if (GAMESTATE != 2) state.SkipWithError("the shop was left while the pointer only moved");
  World::resetLists();
}
BENCHMARK(BM_ShopFrame)->Unit(benchmark::kMillisecond);

}  // namespace
