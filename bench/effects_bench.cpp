// Time of one effects frame (update and draw): 5000 blood particles, 50 explosions, 20 clouds, full rain and snow.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "stress_scene.h"

#include <unistd.h>

#include "shell/config.h"
#include "effects/effects.h"
#include "headless.h"
#include "entities/human.h"
#include "player/player.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "effects/weather.h"
#include "world/world_lists.h"

namespace {

// Seed 5, with the shared media and without presets. The scene is filled only once the run tree is
// entered, and a false from populate (a missing particle or human picture) also skips the
// benchmark.
bool setup_effects() { return enter_training_level(5, true, false) && stress_scene::populate(); }

void effects_frame(bool weather) {
  // Topping up before the clock moves replaces what ended in the last frame, so each timed frame
  // starts at the full counts.
  stress_scene::refill();
  headless_advance(20);
  stress_scene::draw(weather);
}

void run(benchmark::State& state, bool weather) {
  if (!setup_effects()) {
    state.SkipWithError("media not found in the run tree");
    return;
  }
  for (auto _ : state) effects_frame(weather);
  // Read once after the loop: the particles left after the last frame's removals.
  state.counters["particles"] = static_cast<double>(PARTICLELIST.count());
  World::resetLists();
  w.reset();
}

void BM_EffectsFrame(benchmark::State& state) { run(state, true); }
void BM_EffectsFrameNoWeather(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectsFrameNoWeather)->Unit(benchmark::kMillisecond);

}  // namespace
