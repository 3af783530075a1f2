// What an operator watches and drives: /healthz, /metrics, and the program's log file and signals.
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "scores/log.h"
#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;

namespace {

// A store whose every operation fails as a database that cannot be reached.
class DownStore : public ScoreStore {
 public:
  // Every override ends in fail(), which is [[noreturn]], so none needs a return statement; each
  // call throws StoreError with true as its first argument, which the metrics test below expects
  // to be counted under kind="connect".
  int insert(const Record&) override { fail(); }
  std::vector<Record> page(const std::string&, int, int) override { fail(); }
  int count(const std::string&) override { fail(); }
  std::vector<MapCount> maps() override { fail(); }

 private:
  [[noreturn]] static void fail() { throw StoreError(true, "down"); }
};

// The service's log lines are dropped for the life of the object.
struct QuietLog {
  // The member initializer installs a sink that discards every line and keeps the one it replaced,
  // so the destructor can put the earlier sink back when the test ends.
  scores_log::Sink previous = scores_log::set_sink([](const std::string&) {});
  ~QuietLog() { scores_log::set_sink(std::move(previous)); }
};

// Owns the running service together with the port it bound; destroying a Served destroys the
// ScoreService.
struct Served {
  std::unique_ptr<ScoreService> service;
  int port = 0;
};

// Builds the test game tree, scans its maps into a stream nobody reads, and starts on port 0 so
// that start() returns a free port. The default limit of one insert a minute lets the metrics test
// provoke a refusal with a second insert; 0 is passed where the limit must not interfere, since 0
// lets every insert through.
Served serve(ScoreService::StoreFactory factory, int insert_limit = 1) {
  make_game_tree("game");
  std::ostringstream scan;
  ServiceOptions o;
  o.port = 0;
  o.insert_limit = insert_limit;
  Served s;
  s.service = std::make_unique<ScoreService>(std::move(factory), scan_game_maps("game", scan), o);
  s.port = s.service->start();
  return s;
}

// The value of the sample line that starts with `series` (name and labels exactly), or -1.
double sample(const std::string& text, const std::string& series) {
  // Matches the series text plus one space at the start of a line, so a series with more labels or
  // a longer name never matches; for series x{a="1"} the line x{a="1"} 3 gives 3. The -1 for an
  // absent series equals none of the counts the tests expect.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
  return -1;
}

}  // namespace

// A working SQLite file answers 200; a store whose every call throws and a factory that throws
// before any store exists both answer 503. Each case starts its own service, which is destroyed
// when `s` leaves the loop body.
TEST(ServiceOperations, HealthzAnswersOkWithAWorkingStoreAnd503WithADeadOne) {
  TempDir dir;
  QuietLog quiet;
  const std::string db = "sqlite:" + dir.path() + "/scores.db";
  const struct {
    ScoreService::StoreFactory factory;
    int status;
  } cases[] = {
      {[db] { return open_store(db); }, 200},
      {[]() -> std::unique_ptr<ScoreStore> { return std::make_unique<DownStore>(); }, 503},
      {[]() -> std::unique_ptr<ScoreStore> { throw StoreError(true, "no server"); }, 503},
  };
  for (const auto& c : cases) {
    Served s = serve(c.factory);
    httplib::Client cli("127.0.0.1", s.port);
    auto res = cli.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // rfind at position 0 tests that the header begins with text/plain, so a charset after it is
    // still accepted.
    EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
    EXPECT_FALSE(res->body.empty());
  }
}

// Drives two services: `s` with a real store and the one-insert limit, and `down`, whose store
// always fails. It then reads each one's /metrics and checks exact counts and the text format.
TEST(ServiceOperations, MetricsCountRequestsByRoutePatternInsertsAndStoreErrors) {
  TempDir dir;
  QuietLog quiet;
  const std::string db = "sqlite:" + dir.path() + "/scores.db";
  Served s = serve([db] { return open_store(db); });
  httplib::Client cli("127.0.0.1", s.port);
  // The first two share the route pattern GET /map/{name}, one found and one not; the third
  // matches no route and is counted as "other". The unknown map's name must not appear in the
  // metrics text.
  ASSERT_TRUE(cli.Get("/map/alpha"));
  ASSERT_TRUE(cli.Get("/map/someone-elses-name"));
  ASSERT_TRUE(cli.Get("/no/such/page"));
  EXPECT_GT(std::stoi(position_text(last_line(game_exchange(s.port, insert_query(alpha_record("ann"), {1, 2, 3, 4}))))),
            0);
  // Over the limit of one insert a minute, then a record for another map's checksum.
  EXPECT_EQ(last_line(game_exchange(s.port, insert_query(alpha_record("bob"), {1, 2, 3, 4}))),
            position_answer(TOO_MANY_INSERTS));
  // Limit 0 here, so that both inserts are judged by their checksum and by the store rather than
  // refused by the limit.
  Served down = serve([]() -> std::unique_ptr<ScoreStore> { return std::make_unique<DownStore>(); }, 0);
  Record wrong = alpha_record("cid");
  // With the checksum off by one the answer is CHECKSUM_WRONG even though the store is down, and
  // the connect-error count below stays at 1, from dan's insert alone.
  wrong.checksum += 1;
  EXPECT_EQ(last_line(game_exchange(down.port, insert_query(wrong, {1, 2, 3, 4}))), position_answer(CHECKSUM_WRONG));
  EXPECT_EQ(last_line(game_exchange(down.port, insert_query(alpha_record("dan"), {1, 2, 3, 4}))),
            position_answer(DATABASE_CONNECT_ERROR));

  auto res = cli.Get("/metrics");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string text = res->body;
  EXPECT_EQ(sample(text, R"(pellaron_scores_requests_total{route="GET /map/{name}",status="200"})"), 1);
  EXPECT_EQ(sample(text, R"(pellaron_scores_requests_total{route="GET /map/{name}",status="404"})"), 1);
  EXPECT_EQ(sample(text, R"(pellaron_scores_requests_total{route="other",status="404"})"), 1);
  EXPECT_EQ(sample(text, R"(pellaron_scores_requests_total{route="POST insert_highscore",status="200"})"), 1);
  EXPECT_EQ(sample(text, R"(pellaron_scores_requests_total{route="POST insert_highscore",status="429"})"), 1);
  EXPECT_EQ(text.find("someone-elses-name"), std::string::npos);
  EXPECT_EQ(sample(text, R"(pellaron_scores_inserts_total{result="accepted"})"), 1);
  EXPECT_EQ(sample(text, R"(pellaron_scores_inserts_total{result="rate_limited"})"), 1);
  // Five requests were answered before this one: three GETs and two inserts on `s`; the /metrics
  // request itself is not in the histogram it reports.
  EXPECT_EQ(sample(text, R"(pellaron_scores_request_duration_seconds_count)"), 5);
  EXPECT_EQ(sample(text, R"(pellaron_scores_request_duration_seconds_bucket{le="+Inf"})"), 5);
  // This request's own connection is open while it is answered.
  EXPECT_GE(sample(text, "pellaron_scores_open_connections"), 1);

  auto other = httplib::Client("127.0.0.1", down.port).Get("/metrics");
  ASSERT_TRUE(other);
  EXPECT_EQ(sample(other->body, R"(pellaron_scores_inserts_total{result="CHECKSUM_WRONG"})"), 1);
  EXPECT_EQ(sample(other->body, R"(pellaron_scores_inserts_total{result="DATABASE_CONNECT_ERROR"})"), 1);
  EXPECT_EQ(sample(other->body, R"(pellaron_scores_store_errors_total{kind="connect"})"), 1);

  // Every line is a comment or "name{labels} value"; every sample's name has its TYPE line before it;
  // histogram buckets never decrease.
  std::istringstream in(text + other->body);
  // typed collects the family names from TYPE lines; since a TYPE line has to come before its
  // samples, a sample read earlier fails the check.
  std::set<std::string> typed;
  double last_bucket = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# TYPE ", 0) == 0) {
      // Takes the word after "# TYPE ", up to the next space, as the family name.
      typed.insert(line.substr(7, line.find(' ', 7) - 7));
      continue;
    }
    if (line.rfind("# HELP ", 0) == 0) continue;
    // Steps over the sample name: letters, digits and underscores.
    std::size_t at = 0;
    while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_')) ++at;
    std::string family = line.substr(0, at);
    ASSERT_FALSE(family.empty()) << line;
    if (at < line.size() && line[at] == '{') {
      // name="value" pairs, comma separated, values quoted with backslash escapes.
      ++at;
      while (at < line.size() && line[at] != '}') {
        // Each label is name="value"; inside the value a backslash skips the next character, so an
        // escaped quote does not end it.
        const std::size_t eq = line.find("=\"", at);
        ASSERT_NE(eq, std::string::npos) << line;
        at = eq + 2;
        while (at < line.size() && line[at] != '"') at += line[at] == '\\' ? 2 : 1;
        ASSERT_LT(at, line.size()) << line;
        ++at;
        if (at < line.size() && line[at] == ',') ++at;
      }
      // After the last pair, `at` must sit on the closing brace.
      ASSERT_LT(at, line.size()) << line;
      ++at;
    }
    ASSERT_LT(at, line.size()) << line;
    // Exactly one space, then a number std::stod must consume whole: "5" gives used 1, the
    // string's size, while "5 x" would stop short.
    ASSERT_EQ(line[at], ' ') << line;
    const std::string value = line.substr(at + 1);
    std::size_t used = 0;
    const double v = std::stod(value, &used);
    EXPECT_EQ(used, value.size()) << line;
    const std::string sample_name = family;
    // Histogram samples end in _bucket, _sum or _count while their TYPE names the family; the
    // suffix is cut only when the full name has no TYPE of its own, so a family really named
    // ..._count stays as it is.
    for (const char* suffix : {"_bucket", "_sum", "_count"})
      if (!typed.count(family) && family.ends_with(suffix)) family.resize(family.size() - std::strlen(suffix));
    EXPECT_TRUE(typed.count(family)) << line;
    // Buckets are cumulative, so each count is at least the one before it. A line with le="0.001"
    // is not compared, so the second service's histogram starts again instead of being held to the
    // first one's +Inf count.
    if (sample_name == "pellaron_scores_request_duration_seconds_bucket") {
      if (line.find("le=\"0.001\"") == std::string::npos) {
        EXPECT_GE(v, last_bucket) << line;
      }
      last_bucket = v;
    }
  }
}

namespace {

// The pellaron-scores program on a free loopback port, its log in `log` (standard error when empty).
class Program {
 public:
  explicit Program(const std::string& log) {
    make_game_tree("game");
    std::vector<std::string> args{"--port", "0", "--db", "sqlite:scores.db", "--game", "game"};
    // With no --log the program writes to standard error.
    if (!log.empty()) args.insert(args.end(), {"--log", log});
    const SpawnedScores spawned = spawn_scores(args);
    pid_ = spawned.pid;
    port_ = spawned.port;
    // The returned `out` descriptor is not used here, so it is closed.
    if (spawned.out >= 0) close(spawned.out);
  }
  // Kills with SIGKILL only a program the test has not already reaped; wait_exit sets pid_ to -1
  // once it has.
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  void signal(int sig) const { kill(pid_, sig); }
  // The exit status once it has ended within `limit`, else -1.
  int wait_exit(std::chrono::seconds limit) {
    // Polls waitpid with WNOHANG every 20 ms instead of blocking, so a program that never ends
    // costs at most `limit`; an end by a signal also gives -1, so only a normal exit can produce
    // the 0 the tests expect.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Once reaped, the pid may be reused, so clearing it keeps the destructor from signalling
        // another process.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

bool eventually(const std::function<bool()>& done) {
  // Up to 250 tries 20 ms apart, about 5 s; the final call checks once more, so a condition met
  // during the last sleep still counts.
  for (int i = 0; i < 250 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

}  // namespace

// logrotate moves the log away and sends SIGHUP: the lines after it go to a new file of the old name.
// SIGTERM with a client connected still ends the program at once, with status 0.
TEST(ServiceOperations, ProgramReopensItsLogOnSighupAndExitsCleanlyOnSigterm) {
  TempDir dir;
  Program p(dir.path() + "/scores.log");
  ASSERT_GT(p.port(), 0);
  httplib::Client cli("127.0.0.1", p.port());
  // One connection is kept open across both requests and is still open when SIGTERM is sent.
  cli.set_keep_alive(true);
  ASSERT_TRUE(cli.Get("/healthz"));
  // Polled rather than read once, so a line written to the log after the answer arrives still
  // counts.
  EXPECT_TRUE(eventually([] { return read_file("scores.log").find("GET /healthz 200") != std::string::npos; }));
  // As logrotate does: the program's open file is now scores.log.1, and only the SIGHUP below
  // makes it create a new scores.log.
  std::filesystem::rename("scores.log", "scores.log.1");
  p.signal(SIGHUP);
  EXPECT_TRUE(eventually([] { return std::filesystem::exists("scores.log"); }));
  ASSERT_TRUE(cli.Get("/metrics"));
  EXPECT_TRUE(eventually([] { return read_file("scores.log").find("GET /metrics 200") != std::string::npos; }));
  // The request made after the reopen must appear only in the new file.
  EXPECT_EQ(read_file("scores.log.1").find("/metrics"), std::string::npos);

  // A keep-alive connection left open does not hold the stop.
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait_exit(std::chrono::seconds(10)), 0);
}

// With no log file SIGHUP has nothing to reopen; the 200 ms pause lets the signal be handled
// before /healthz is checked, and SIGINT then ends the program with status 0, as SIGTERM does
// above.
TEST(ServiceOperations, SighupWithoutALogFileLeavesTheProgramServing) {
  TempDir dir;
  Program p("");
  ASSERT_GT(p.port(), 0);
  p.signal(SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto res = httplib::Client("127.0.0.1", p.port()).Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  p.signal(SIGINT);
  EXPECT_EQ(p.wait_exit(std::chrono::seconds(10)), 0);
}
