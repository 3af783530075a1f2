// Mode selection, the program's own location, and the stop signals that ask it to end.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include "internal.h"

namespace {
PlatformMode g_mode = PlatformMode::Real;

// The stop signal caught (0 for none), and whether a poll has reported it. Written by the handler, which does
// nothing else a signal handler may not do.
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_stop_reported = 0;

void on_stop_signal(int sig) {
  if (g_stop_signal != 0) {
    // The second: the program did not end on the first, so it ends now the way an uncaught signal ends it.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  g_stop_signal = sig;
}
}  // namespace

void platform_init(PlatformMode mode) {
  g_mode = mode;
  // First: the resets below read the clock and seed the generator, which must not come from a replay.
  platform_detail::journal_reset();
  platform_detail::graphics_reset();
  platform_detail::audio_reset();
  platform_detail::input_reset();
  platform_detail::clock_reset();
  platform_detail::dialogs_reset();
  platform_detail::signals_reset();
  platform_detail::files_reset();
}

void catch_stop_signals() {
  // SDL would otherwise turn them into its own quit event, but only once its event loop runs.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
}

int platform_detail::take_stop_signal() {
  if (g_stop_signal == 0 || g_stop_reported != 0) return 0;
  g_stop_reported = 1;
  return g_stop_signal;
}

bool platform_detail::stop_signal_waiting() { return g_stop_signal != 0 && g_stop_reported == 0; }

void platform_detail::signals_reset() {
  g_stop_signal = 0;
  g_stop_reported = 0;
}

PlatformMode platform_mode() { return g_mode; }

std::string own_executable_path() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);  // the path may have been cut short
  }
}

void enter_program_dir() {
  const std::string exe = own_executable_path();
  const auto slash = exe.find_last_of('/');
  if (slash == std::string::npos) return;
  const std::string dir = slash == 0 ? "/" : exe.substr(0, slash);
  [[maybe_unused]] const int rc = ::chdir(dir.c_str());
}
