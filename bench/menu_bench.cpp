// Time of one main-menu frame in software (sky, team logo, rotating shade, game logos, page, pointer), headless, with
// the clock advancing by the argument's milliseconds a frame: 16 is 60 frames a second, 70 turns the shade every frame.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "headless.h"
#include "shell/shell.h"

namespace {

bool enter_menu() {
  reset_all_lifetimes();
  platform_init(PlatformMode::Headless);
  if (chdir(PELLARON_RUN_TREE) != 0 || !Shell::startup()) return false;
  // Past the title, which takes keys only after a while; every loop is bounded.
  for (int i = 0; i < 600 && GAMESTATE != -1; ++i) {
    if (i % 10 == 9) post_event(InputEvent{InputEvent::Char, 'x'});
    headless_advance(20);
    Shell::frame();
  }
  return GAMESTATE == -1;
}

void BM_MenuFrame(benchmark::State& state) {
  if (!enter_menu()) {
    state.SkipWithError("the menu could not be reached from the run tree");
    return;
  }
  const int step = static_cast<int>(state.range(0));
  for (auto _ : state) {
    headless_advance(step);
    Shell::frame();
  }
  if (GAMESTATE != -1) state.SkipWithError("the menu was left while nothing was pressed");
  reset_all_lifetimes();
}
BENCHMARK(BM_MenuFrame)->ArgName("ms_per_frame")->Arg(16)->Arg(70)->Unit(benchmark::kMillisecond);

}  // namespace
