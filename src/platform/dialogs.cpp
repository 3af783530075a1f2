// Message boxes, standard output, and starting or ending programs.
#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless.h"
#include "internal.h"

namespace {

std::vector<std::string> g_messages;
bool g_confirm_answer = true;

// The window title of a message box: the program's own file name.
std::string box_title() {
  const std::string exe = own_executable_path();
  const auto slash = exe.find_last_of('/');
  const std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
  return name.empty() ? "Message" : name;
}

}  // namespace

void notify(const std::string& text) {
  if (platform_mode() == PlatformMode::Headless) {
    g_messages.push_back(text);
    return;
  }
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, box_title().c_str(), text.c_str(), nullptr) != 0)
    std::fprintf(stderr, "%s\n", text.c_str());
}

namespace {

bool ask(const std::string& text) {
  if (platform_mode() == PlatformMode::Headless) {
    g_messages.push_back(text);
    return g_confirm_answer;
  }
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  const std::string title = box_title();
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = title.c_str();
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) {
    // Nobody can answer without a screen; carrying on is the safe choice.
    std::fprintf(stderr, "%s (yes)\n", text.c_str());
    return true;
  }
  return pressed == 1;
}

}  // namespace

bool confirm(const std::string& text) {
  // A replay gives the recorded answer without asking anyone.
  if (platform_detail::replaying()) {
    if (platform_mode() == PlatformMode::Headless) g_messages.push_back(text);
    return platform_detail::replay_confirm();
  }
  JournalEntry e;
  e.kind = JournalEntry::Confirm;
  e.value = ask(text) ? 1 : 0;
  platform_detail::journal(e);
  return e.value != 0;
}

int run_program(const std::string& path) {
  if (path.empty()) return -1;
  // A close-on-exec pipe tells the parent whether execv failed: it only ever carries an errno.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(report[0]);
    ::execv(argv[0], argv);
    const int err = errno;
    [[maybe_unused]] const ssize_t w = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (got > 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as a shell reports it
  return -1;
}

namespace {
std::vector<std::string> g_arguments;  // argv[1..] as the program was started
}  // namespace

void remember_program_arguments(int argc, char** argv) {
  g_arguments.clear();
  for (int i = 1; i < argc; ++i) g_arguments.emplace_back(argv[i]);
}

bool replace_program(std::string* why) {
  const std::string path = own_executable_path();
  if (path.empty()) {
    if (why) *why = "the program's own path is unknown";
    return false;
  }
  std::vector<std::string> args{path};
  args.insert(args.end(), g_arguments.begin(), g_arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(path.c_str(), argv.data());
  const std::string reason = std::string(path) + ": " + std::strerror(errno);
  std::fprintf(stderr, "Pellaron: could not start again: %s\n", reason.c_str());
  if (why) *why = reason;
  return false;
}

FolderLock lock_folder(const std::string& path, std::string* why) {
  // Close-on-exec: a program that replaces itself takes the lock anew, and must not meet its own old one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = path + ": " + std::strerror(errno);
    return FolderLock::Failed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      if (why) *why = path + " is in use by another running copy";
      return FolderLock::Busy;
    }
    if (why) *why = path + ": " + std::strerror(err);
    return FolderLock::Failed;
  }
  // The descriptor stays open on purpose: the lock lasts as long as the process.
  return FolderLock::Taken;
}

void end_program(int status) { std::exit(status); }

void at_program_exit(void (*handler)()) {
  if (handler) std::atexit(handler);
}

void print_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_error(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

const std::vector<std::string>& headless_messages() { return g_messages; }
void headless_clear_messages() { g_messages.clear(); }
void headless_set_confirm_answer(bool yes) { g_confirm_answer = yes; }

void platform_detail::dialogs_reset() {
  g_messages.clear();
  g_confirm_answer = true;
}
