// Growth of the rockets' hits with their number: one pass of bombs and rockets (update_bombs) with 10 to 1,000
// rockets among 1,000 airplanes and 3,000 bombs, headless. The time per rocket should not grow with the rockets.
// The same passes testing every pair are the baseline.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstddef>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "headless.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

constexpr std::size_t AIRPLANES = 1000;
constexpr std::size_t BOMBS = 3000;
const char* const BOMB_TYPES[] = {"BOMB", "CLUSTER_BOMB", "GAS_BOMB", "FIRE_BOMB", "ROCKET_ENEMY", "BURGER"};

// Tops the scene up to its counts, everything spread over the sky: what was hit or fell in the last pass is
// replaced. False when the world refuses the scene; every loop is bounded by its number of tries.
bool refill(std::size_t rockets) {
  int k = static_cast<int>(AIRPLANELIST.count());
  for (std::size_t tries = 0; AIRPLANELIST.count() < AIRPLANES && tries < AIRPLANES; ++tries, ++k) {
    const auto& pr = Airplane::presets[static_cast<std::size_t>(k) % Airplane::presets.size()];
    World::createAirplane(pr->name, rand_int(20, 1000), rand_int(40, 650), rand_int(0, 359), 0);
  }
  for (std::size_t tries = 0; ENEMYBOMBLIST.count() < BOMBS && tries < BOMBS; ++tries)
    World::createEnemyBomb(BOMB_TYPES[k++ % 6], rand_int(20, 1000), rand_int(0, 650), rand_int(60, 120), nullptr);
  for (std::size_t tries = 0; PLAYERBOMBLIST.count() < rockets && tries < rockets; ++tries)
    World::createPlayerBomb("BOMB_PLAYER", rand_int(20, 1000), rand_int(100, 700), rand_int(200, 340), nullptr);
  // What the hits leave behind (explosions, debris, messages) is not what is measured.
  PARTICLELIST.clear();
  INFOLIST.clear();
  World::blood_count = 0;
  return AIRPLANELIST.count() >= AIRPLANES && ENEMYBOMBLIST.count() >= BOMBS && PLAYERBOMBLIST.count() >= rockets;
}

void run(benchmark::State& state, World::HitSearch search) {
  if (!enter_training_level(21, false, true) || Airplane::presets.empty()) {
    state.SkipWithError("training data not found in the run tree");
    return;
  }
  World::resetLists();
  const auto rockets = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const bool full = refill(rockets);
    headless_advance(20);
    TIME = 1;
    clear_screen();
    state.ResumeTiming();
    if (!full) {
      state.SkipWithError("the world refused the scene");
      break;
    }
    World::update_bombs(search);
  }
  state.counters["per_rocket_us"] = benchmark::Counter(static_cast<double>(rockets) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
  World::resetLists();
}
void BM_RocketHits(benchmark::State& state) { run(state, World::HitSearch::Grid); }
void BM_RocketHitsEveryPair(benchmark::State& state) { run(state, World::HitSearch::EveryPair); }
BENCHMARK(BM_RocketHits)->ArgName("rockets")->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RocketHitsEveryPair)
    ->ArgName("rockets")
    ->Arg(10)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
