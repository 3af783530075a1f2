// A PostgreSQL server of the test's own that stops answering (SIGSTOP) or shuts down: the service answers
// the store-error code within its bounded wait, on every route, and serves again once the server is back.
#include <dirent.h>
#include <httplib.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "game/highscore/highscore_internet.h"
#include "scores/log.h"
#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;

namespace {

// The newest PostgreSQL server programs installed, or "" when there are none.
std::string postgres_bin() {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it("/usr/lib/postgresql", ec), end; !ec && it != end; it.increment(ec))
    if (fs::exists(it->path() / "bin" / "initdb")) found.push_back((it->path() / "bin").string());
  std::sort(found.begin(), found.end());
  return found.empty() ? "" : found.back();
}

// Runs a program to its end; as the postgres user when we are root, as initdb refuses root.
int run(std::vector<std::string> args) {
  if (::geteuid() == 0) args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A throw-away cluster in `dir`, listening on a socket in that folder only; stopped at the end.
class OwnPostgres {
 public:
  OwnPostgres(const std::string& bin, const std::string& dir) : bin_(bin), dir_(dir) {
    std::filesystem::create_directories(dir_);
    if (::geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
      // The test's own folder must let the server's user through to its socket.
      chmod(std::filesystem::path(dir_).parent_path().c_str(), 0755);
    }
    up_ = run({bin_ + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "pellaron", "--no-sync"}) == 0 &&
          run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-o",
               "-k " + dir_ + " -c listen_addresses= -p 5432", "start"}) == 0;
  }
  ~OwnPostgres() {
    signal_all(SIGCONT);
    run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
  }
  bool up() const { return up_; }
  std::string conninfo() const { return "host=" + dir_ + " port=5432 user=pellaron dbname=postgres"; }
  bool shut_down() { return run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "stop"}) == 0; }

  // The server and every process it started.
  void signal_all(int sig) const {
    std::ifstream pidfile(dir_ + "/data/postmaster.pid");
    pid_t server = 0;
    if (!(pidfile >> server) || server <= 0) return;
    kill(server, sig);
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (const dirent* e = readdir(proc)) {
      const pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      // "pid (name) state ppid ...": the name may hold blanks, so read after its closing ")".
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == server) kill(pid, sig);
    }
    closedir(proc);
  }

 private:
  std::string bin_, dir_;
  bool up_ = false;
};

struct QuietLog {
  scores_log::Sink previous = scores_log::set_sink([](const std::string&) {});
  ~QuietLog() { scores_log::set_sink(std::move(previous)); }
};

using Ms = std::chrono::milliseconds;

// The game's answer to `query` and how long it took.
std::pair<std::string, Ms> timed_exchange(int port, const std::string& query) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::string answer = last_line(game_exchange(port, query));
  return {position_text(answer), std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0)};
}

}  // namespace

// The game gives up on an answer after its own limit, and would then report a dead server instead of
// the database's error: each answer must come well within it, also for more requests than connections.
TEST(ServiceStalledDatabase, AStoppedOrShutDownPostgresqlIsAnsweredWithTheStoreErrorInTime) {
  const std::string bin = postgres_bin();
  if (bin.empty()) GTEST_SKIP() << "no PostgreSQL server programs under /usr/lib/postgresql";
  TempDir dir;
  QuietLog quiet;
  OwnPostgres pg(bin, dir.path() + "/pg");
  ASSERT_TRUE(pg.up()) << read_file(dir.path() + "/pg/server.log");
  make_game_tree("game");
  std::ostringstream scan;
  ServiceOptions o;
  o.port = 0;
  o.insert_limit = 0;
  o.threads = 8;
  const std::string db = pg.conninfo();
  StoreLimits limits;
  limits.connections = 4;
  ScoreService service([db, limits] { return open_store(db, limits); }, scan_game_maps("game", scan), o);
  const int port = service.start();
  const std::string insert = insert_query(alpha_record("N"), {1, 2, 3, 4});
  ASSERT_EQ(timed_exchange(port, insert).first, "1");
  const Ms game_limit{HighscoreInternet::EXCHANGE_LIMIT_MS};

  pg.signal_all(SIGSTOP);
  const auto stopped_insert = timed_exchange(port, insert);
  EXPECT_EQ(stopped_insert.first, "-4");
  EXPECT_LT(stopped_insert.second, game_limit);
  // Twice as many readers as connections at once: every one is answered within the bounded wait.
  std::vector<std::pair<std::string, Ms>> reads(8);
  std::vector<std::thread> readers;
  for (auto& r : reads) readers.emplace_back([&r, port] { r = timed_exchange(port, get_query("alpha", 1, 10)); });
  for (auto& t : readers) t.join();
  Ms slowest{0};
  for (const auto& r : reads) {
    EXPECT_EQ(r.first, "-4");
    slowest = std::max(slowest, r.second);
  }
  EXPECT_LT(slowest, game_limit);
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(10, 0);
  for (const char* path : {"/api/scores?map=alpha", "/map/alpha", "/", "/api/maps"}) {
    const auto res = cli.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 503) << path;
  }

  pg.signal_all(SIGCONT);
  std::string after;
  for (int i = 0; i < 50 && after != "2"; ++i) {
    after = timed_exchange(port, insert).first;
    if (after != "2") std::this_thread::sleep_for(Ms(100));
  }
  EXPECT_EQ(after, "2");

  ASSERT_TRUE(pg.shut_down());
  const auto down_insert = timed_exchange(port, insert);
  EXPECT_EQ(down_insert.first, "-4");
  EXPECT_LT(down_insert.second, game_limit);
  std::cout << "time to the store-error answer: stopped server " << stopped_insert.second.count()
            << " ms (insert), " << slowest.count() << " ms (slowest of 8 reads at once); shut down "
            << down_insert.second.count() << " ms\n";
}
