// Time (the real steady clock or the headless virtual clock) and the deterministic random number generator.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "headless.h"
#include "internal.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

const SteadyClock::time_point g_real_start = SteadyClock::now();
int64_t g_virtual_ms = 0;

// Headless runs must replay identically, so they start from a fixed seed; the real game gets a
// fresh sequence every start, as players expect waves to differ between games.
constexpr uint32_t HEADLESS_SEED = 20240611u;
std::mt19937 g_rng(HEADLESS_SEED);

// A double in [0, 1) built from 53 random bits, the same on every standard library.
double uniform01() {
  const uint64_t hi = g_rng() >> 5;  // 27 bits
  const uint64_t lo = g_rng() >> 6;  // 26 bits
  return static_cast<double>((hi << 26) | lo) * (1.0 / 9007199254740992.0);
}

}  // namespace

// The layer's own time base: audio bookkeeping reads it without showing up in the journal.
int64_t platform_detail::now_ms() {
  if (platform_mode() == PlatformMode::Headless) return g_virtual_ms;
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - g_real_start).count();
}

int millisecs() {
  if (platform_detail::replaying()) return platform_detail::replay_clock();
  // Wraps like a 32-bit tick counter after about 24 days.
  const int ms = static_cast<int>(static_cast<uint32_t>(platform_detail::now_ms()));
  JournalEntry e;
  e.kind = JournalEntry::Clock;
  e.millis = ms;
  platform_detail::journal(e);
  return ms;
}

int64_t display_clock_ms() { return platform_detail::now_ms(); }

int64_t calendar_seconds() {
  if (platform_detail::replaying()) return platform_detail::replay_calendar();
  JournalEntry e;
  e.kind = JournalEntry::Calendar;
  e.value = static_cast<int64_t>(std::time(nullptr));
  platform_detail::journal(e);
  return e.value;
}

void delay(int ms) {
  if (ms <= 0) return;
  if (platform_mode() == PlatformMode::Headless) {
    g_virtual_ms += ms;
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void headless_advance(int ms) {
  if (ms > 0) g_virtual_ms += ms;
}

void headless_set_time(int ms) { g_virtual_ms = ms; }

void seed_random(uint32_t seed) {
  if (platform_detail::replaying()) {
    seed = platform_detail::replay_seed(seed);
  } else {
    JournalEntry e;
    e.kind = JournalEntry::Seed;
    e.value = seed;
    platform_detail::journal(e);
  }
  g_rng.seed(seed);
}

uint32_t clock_seed() {
  return static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(SteadyClock::now().time_since_epoch().count());
}

int rand_int(int a, int b) {
  const int64_t lo = std::min(a, b);
  const int64_t span = std::abs(static_cast<int64_t>(b) - static_cast<int64_t>(a)) + 1;
  // u < 1 keeps u * span below span even for a span of 2^32.
  const auto offset = static_cast<int64_t>(uniform01() * static_cast<double>(span));
  return static_cast<int>(lo + offset);
}

int rand_int(int n) { return rand_int(1, n); }

float rand_float(float a, float b) {
  const auto r = static_cast<float>(static_cast<double>(a) + uniform01() * (static_cast<double>(b) - a));
  // Rounding to float can land on b itself; the upper end stays excluded.
  if (a < b && r >= b) return std::nextafter(b, a);
  return r;
}

float rand_float(float x) { return rand_float(0.0f, x); }

void platform_detail::clock_reset() {
  g_virtual_ms = 0;
  // Through seed_random, so an observer already listening journals the real game's seed.
  seed_random(platform_mode() == PlatformMode::Headless ? HEADLESS_SEED : clock_seed());
}

namespace {

// Milliseconds since the kernel started this process (its start time counts in clock ticks since boot), so the
// loading of the program and its libraries is counted too; -1 when unknown.
double ms_since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  const auto close = line.rfind(')');  // the program's name may hold blanks
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  // Field 22 of the line is the start time; the fields after the name begin at field 3.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (field.empty() || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const double started = std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks);
  return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - started) * 1000.0;
}

}  // namespace

void timing_mark(const std::string& what) {
  static const bool on = [] {
    const char* v = std::getenv("PELLARON_TIMING");
    return v && std::string(v) == "1";
  }();
  if (!on) return;
  // The processor time as well: on a busy machine the wall time says more about the neighbours than the game.
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  const double cpu_ms = static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) * 1e-6;
  std::fprintf(stderr, "Pellaron: %s %.0f ms after start (%.0f ms of processor time)\n", what.c_str(),
               ms_since_process_start(), cpu_ms);
}
