// pellaron-scores: the highscore service the game's "Internet" connection talks to.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>

#include "scores/service.h"

namespace {

// Points standard error, where the log goes, at the end of `file`; the old descriptor is swapped in one
// step, so a line being written meanwhile goes whole to one file or the other.
bool open_log(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fd < 0) {
    std::cerr << "cannot open the log " << file << ": " << std::strerror(errno) << std::endl;
    return false;
  }
  const bool ok = ::dup2(fd, STDERR_FILENO) >= 0;
  if (!ok) std::cerr << "cannot write the log to " << file << ": " << std::strerror(errno) << std::endl;
  ::close(fd);
  return ok;
}

// Every connection is a descriptor: the soft limit (often 1,024) is raised toward the hard one so the
// connection bound, not the descriptor limit, is what turns clients away.
void raise_file_limit(int connections) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(connections) + 64;
  if (files.rlim_cur >= wanted || files.rlim_cur == files.rlim_max) return;
  files.rlim_cur = std::min(wanted, files.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &files) != 0)
    std::cerr << "warning: cannot raise the open files limit: " << std::strerror(errno) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Pellaron highscore service: takes the game's Time Attack records and shows the leaderboards."};
  ServiceOptions options;
  std::string db = "sqlite:scores.db";
  std::string game = ".";
  app.add_option("--port", options.port, "TCP port to listen on (0 picks a free one)")->capture_default_str();
  app.add_option("--bind", options.bind, "address to listen on")->capture_default_str();
  app.add_option("--db", db, "sqlite:FILE, or a PostgreSQL connection string (postgresql://... or host=... dbname=...)")
      ->capture_default_str();
  app.add_option("--game", game, "the game's run tree: its data/ folders are the maps served")->capture_default_str();
  app.add_option("--game-version", options.versions, "game versions whose records are taken")->capture_default_str();
  app.add_option("--insert-limit", options.insert_limit, "inserts per address and minute (0: no limit)")
      ->capture_default_str();
  app.add_option("--threads", options.threads, "requests served at once")->check(CLI::Range(1, 256))->capture_default_str();
  app.add_option("--max-connections", options.max_connections,
                 "client connections open at once; beyond, the oldest idle one is closed")
      ->check(CLI::Range(1, 1000000))->capture_default_str();
  std::string game_binary;
  app.add_option("--game-binary", game_binary,
                 "the game program that replays uploaded recordings (default: beside pellaron-scores in the build or "
                 "installed tree, else GAME/pellaron); \"none\" refuses uploads");
  app.add_option("--verify-workers", options.verify.workers, "recordings replayed at once, one child process each")
      ->check(CLI::Range(1, 256))->capture_default_str();
  app.add_option("--verify-queue", options.verify.queue, "uploads waiting for their replay; more are refused (503)")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  app.add_option("--verify-cpu-seconds", options.verify.cpu_seconds, "CPU time of one replay")
      ->check(CLI::Range(1, 86400))->capture_default_str();
  app.add_option("--verify-memory-mb", options.verify.memory_mb, "address space of one replay in MB (0: no limit)")
      ->check(CLI::Range(0L, 1L << 20))->capture_default_str();
  int wall_seconds = static_cast<int>(options.verify.wall.count());
  app.add_option("--verify-wall-seconds", wall_seconds, "a replay still running after this is killed")
      ->check(CLI::Range(1, 86400))->capture_default_str();
  std::string log_file;
  app.add_option("--log", log_file, "append the log to FILE instead of standard error; SIGHUP opens it again");
  CLI11_PARSE(app, argc, argv);
  if (!log_file.empty() && !open_log(log_file)) return 2;
  raise_file_limit(options.max_connections);

  options.verify.wall = std::chrono::seconds(wall_seconds);
  if (game_binary.empty()) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    game_binary = default_game_binary(n > 0 ? std::string(self, static_cast<std::size_t>(n)) : argv[0], game);
    if (game_binary.empty()) std::cerr << "warning: no game program found to replay uploads; they are refused\n";
  } else if (game_binary == "none") {
    game_binary.clear();
  }
  options.verify.game_binary = game_binary;
  if (!game_binary.empty())
    std::cout << "replays: " << options.verify.workers << " at once with " << game_binary << "\n";

  const auto maps = scan_game_maps(game, std::cerr);
  if (maps.empty()) std::cerr << "warning: no level folders with their four data files under " << game << "/data\n";
  for (const auto& m : maps) std::cout << "map " << m.name << " checksum " << m.checksum << "\n";

  // Opened once now, so a wrong --db is told at start; when the database is down the service keeps
  // trying and answers DATABASE CONNECT ERROR meanwhile. Each serving thread may hold one connection.
  StoreLimits limits;
  limits.connections = options.threads;
  auto first = std::make_shared<std::unique_ptr<ScoreStore>>();
  try {
    *first = open_store(db, limits);
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << "\n";
    return 2;
  } catch (const StoreDamaged& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "warning: " << e.what() << "\n";
  }

  // A reader of standard output or of the log that went away must not end the service: the write fails
  // and the service goes on (sockets are written without the signal anyway).
  std::signal(SIGPIPE, SIG_IGN);
  // Signals are taken by this thread alone, so the server threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ScoreService service(
      [db, first, limits]() -> std::unique_ptr<ScoreStore> {
        return *first ? std::move(*first) : open_store(db, limits);
      },
      maps, options);
  int port = 0;
  try {
    port = service.start();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cout << "pellaron-scores: serving " << maps.size() << " maps on http://" << options.bind << ":" << port
            << "/ with " << db << std::endl;
  // SIGHUP is what logrotate sends after moving the log away.
  int sig = 0;
  while (sigwait(&signals, &sig) == 0 && sig == SIGHUP) {
    if (!log_file.empty()) open_log(log_file);
  }
  // No new connections from here; the requests in flight get a bounded time to finish, as systemd waits
  // for the stop no longer than its own timeout anyway.
  std::cout << "pellaron-scores: stopping" << std::endl;
  auto stopped = std::async(std::launch::async, [&service] { service.stop(); });
  if (stopped.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    std::cerr << "pellaron-scores: requests still open after 2 s are cut off" << std::endl;
    std::_Exit(0);
  }
  return 0;
}
