// Time of one world frame (update and draw) with 100 airplanes and 300 bombs in flight, headless.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <unistd.h>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "shell/config.h"
#include "effects/effects.h"
#include "headless.h"
#include "entities/human.h"
#include "player/player.h"
#include "shell/shell.h"
#include "world/world_lists.h"

namespace {

void setup_world() {
  if (!enter_training_level(3, false, true)) return;
  World::resetLists();
  for (int i = 0; i < 6; ++i) Human::create(60);
}

const char* const BOMB_TYPES[] = {"BOMB", "CLUSTER_BOMB", "GAS_BOMB", "FIRE_BOMB", "ROCKET_ENEMY", "BURGER"};

constexpr std::size_t AIRPLANES = 100;
constexpr std::size_t BOMBS = 300;

// False when the world refuses to hold the scene (a limit of the level): the set-up loops are bounded
// by their number of tries, so a refusal ends the benchmark instead of looping for ever.
bool refill() {
  int k = static_cast<int>(AIRPLANELIST.count());
  for (std::size_t tries = 0; AIRPLANELIST.count() < AIRPLANES && tries < AIRPLANES; ++tries, ++k) {
    const auto& pr = Airplane::presets[k % Airplane::presets.size()];
    World::createAirplane(pr->name, rand_int(50, 970), rand_int(40, 400), rand_int(0, 359), 0);
  }
  for (std::size_t tries = 0; ENEMYBOMBLIST.count() < BOMBS && tries < BOMBS; ++tries)
    World::createEnemyBomb(BOMB_TYPES[k++ % 6], rand_int(30, 990), rand_int(0, 600), 90, nullptr);
  return AIRPLANELIST.count() >= AIRPLANES && ENEMYBOMBLIST.count() >= BOMBS;
}

void BM_WorldFrame(benchmark::State& state) {
  setup_world();
  if (Airplane::presets.empty()) {
    state.SkipWithError("training data not found in the run tree");
    return;
  }
  for (auto _ : state) {
    if (!refill()) {
      state.SkipWithError("the world refused 100 airplanes and 300 bombs");
      break;
    }
    headless_advance(20);
    TIME = 1;
    clear_screen();
    for (auto b : ENEMYBOMBLIST) b->update();
    for (auto a : AIRPLANELIST) a->update();
    for (auto h : HUMANLIST) h->update();
    for (auto q : PARTICLELIST)
      if (q->update() == 0) PARTICLELIST.remove(q);
    World::update_infos();
  }
  state.counters["particles"] = static_cast<double>(PARTICLELIST.count());
  World::resetLists();
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMillisecond);

}  // namespace
