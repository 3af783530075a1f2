// pellaron-framebench: main-thread CPU time per frame in the real window with each drawing backend.
//
// Draws the menu, a wave of a shipped level and the stress scene (5000 particles, 50 explosions, 20 clouds,
// full rain and snow) for N frames with the software rasteriser and with the accelerated renderer (forced,
// even on a software OpenGL), in a private copy of the run tree. Around each frame, present included, it
// reads the CPU clock of the program's own thread and the wall clock, and prints a table of ms per frame.
#include <CLI/CLI.hpp>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "effects/effects.h"
#include "effects/weather.h"
#include "entities/human.h"
#include "platform.h"
#include "player/player.h"
#include "shell/config.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "stress_scene.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void key(int code) {
  post_event(InputEvent{InputEvent::KeyDown, code});
  post_event(InputEvent{InputEvent::KeyUp, code});
}

// The frame rate high enough that pacing never sleeps: the wall clock then shows the frame's work.
void reopen_fast() { open_graphics(1024, 768, 0, 1000); }

struct Scene {
  const char* name;
  std::function<bool()> setup;  // false when it cannot be drawn
  std::function<void(int)> frame;
};

void menu_frame(int) { Shell::frame(); }

bool menu_setup() {
  if (!Shell::startup()) return false;
  reopen_fast();
  // Past the title, which takes keys only after a while.
  for (int i = 0; i < 600 && GAMESTATE != -1; ++i) {
    if (i % 10 == 9) post_event(InputEvent{InputEvent::Char, 'x'});
    Shell::frame();
  }
  for (int i = 0; i < 5; ++i) Shell::frame();
  return GAMESTATE == -1;
}

bool wave_setup() {
  if (!Shell::startup()) return false;
  reopen_fast();
  Shell::start_level("first_flight");
  for (int f = 0; f < 100 && GAMESTATE == 3; ++f) {
    window_focus_lost();
    key(KEY_RETURN);
    Shell::frame();
  }
  return GAMESTATE == 1;
}

// The wave keeps running whatever happens to the window's focus: without a window manager (Xvfb) reopening the
// window reports the focus lost, which would pause the wave at once.
void wave_frame(int f) {
  window_focus_lost();
  post_event(InputEvent{InputEvent::MouseMove, 0, 200 + (f * 37) % 600, 120 + (f * 23) % 250});
  if (f % 9 == 0) {
    post_event(InputEvent{InputEvent::MouseDown, f % 18 == 0 ? 1 : 2});
    post_event(InputEvent{InputEvent::MouseUp, f % 18 == 0 ? 1 : 2});
  }
  Shell::frame();
}

bool stress_setup() {
  if (!open_graphics(1024, 768, 0, 1000)) return false;
  auto_mid_handle(true);
  set_mask_color(255, 0, 255);
  GROUND_Y = 718;
  seed_random(5);
  load_shared_media();
  load_config("training/config.txt");
  p = Player::create();
  return stress_scene::populate();
}

// Tops the scene up to its counts, then one frame of effects in full weather.
void stress_frame(int) {
  stress_scene::refill();
  stress_scene::draw(true);
  flip();
}

void reset_scene() {
  World::resetLists();
  w.reset();
  p.reset();
  reset_program_state();
}

struct Result {
  double cpu_mean = 0, cpu_median = 0, cpu_p95 = 0, wall_mean = 0;
  bool accelerated = false;
};

bool run(const Scene& s, Renderer renderer, int frames, Result& r) {
  set_renderer_preference(renderer);
  platform_init(PlatformMode::Real);
  reset_scene();
  if (!s.setup()) {
    reset_scene();
    return false;
  }
  r.accelerated = active_renderer() == Renderer::Accelerated;
  const int warmup = 30;
  std::vector<double> cpu;
  double wall_total = 0;
  for (int f = 0; f < warmup + frames; ++f) {
    const double c0 = thread_cpu_ms(), w0 = wall_ms();
    s.frame(f);
    const double c1 = thread_cpu_ms(), w1 = wall_ms();
    if (f < warmup) continue;
    cpu.push_back(c1 - c0);
    wall_total += w1 - w0;
  }
  std::sort(cpu.begin(), cpu.end());
  double sum = 0;
  for (double c : cpu) sum += c;
  r.cpu_mean = sum / static_cast<double>(cpu.size());
  r.cpu_median = cpu[cpu.size() / 2];
  r.cpu_p95 = cpu[std::min(cpu.size() - 1, cpu.size() * 95 / 100)];
  r.wall_mean = wall_total / static_cast<double>(cpu.size());
  reset_scene();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Main-thread CPU time per frame in the real window, software against accelerated drawing."};
  int frames = 300;
  app.add_option("--frames", frames, "Measured frames per scene and backend (after 30 unmeasured)")->check(
      CLI::Range(1, 100000));
  std::string only, backend_only;
  app.add_option("--scene", only, "Only this scene: menu, wave or stress");
  app.add_option("--backend", backend_only, "Only this backend: software or accelerated");
  CLI11_PARSE(app, argc, argv);

  enter_program_dir();
  if (enter_private_copy({"data"}).empty()) {
    std::fprintf(stderr, "pellaron-framebench: no private copy of the run tree\n");
    return 1;
  }
  const Scene scenes[] = {{"menu", menu_setup, menu_frame},
                          {"wave", wave_setup, wave_frame},
                          {"stress", stress_setup, stress_frame}};
  std::printf("%-8s %-12s %10s %10s %10s %10s\n", "scene", "backend", "cpu mean", "cpu median", "cpu p95", "wall mean");
  int status = 0;
  for (const Scene& s : scenes) {
    if (!only.empty() && only != s.name) continue;
    for (const auto& [renderer, name] : {std::pair{Renderer::Software, "software"},
                                         std::pair{Renderer::Accelerated, "accelerated"}}) {
      if (!backend_only.empty() && backend_only != name) continue;
      Result r;
      if (!run(s, renderer, frames, r)) {
        std::printf("%-8s %-12s could not be set up\n", s.name, name);
        status = 1;
        continue;
      }
      const char* got = r.accelerated ? "accelerated" : "software";
      std::printf("%-8s %-12s %10.3f %10.3f %10.3f %10.3f  ms/frame%s\n", s.name, got, r.cpu_mean, r.cpu_median,
                  r.cpu_p95, r.wall_mean, std::string(got) == name ? "" : "  (not the one asked for)");
      std::fflush(stdout);
    }
  }
  // What the window takes when the program does not ask (PELLARON_RENDERER, when set, still counts).
  set_renderer_preference(Renderer::Auto);
  platform_init(PlatformMode::Real);
  if (open_graphics(1024, 768, 0, 60))
    std::printf("default here: %s\n", active_renderer() == Renderer::Accelerated ? "accelerated" : "software");
  close_graphics();
  leave_private_copy();
  return status;
}
