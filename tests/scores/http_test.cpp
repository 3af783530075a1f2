// The service's HTTP layer against slow, idle and malformed clients on loopback: deadlines, bounds,
// pipelining, half-close, refusals, the connection limit, and the stop with slow clients connected.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "scores/log.h"
#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;
using Clock = std::chrono::steady_clock;

namespace {

struct QuietLog {
  scores_log::Sink previous = scores_log::set_sink([](const std::string&) {});
  ~QuietLog() { scores_log::set_sink(std::move(previous)); }
};

// A raw client socket to 127.0.0.1.
class Conn {
 public:
  explicit Conn(int port) : fd_(loopback::connect_loopback(port)), connected_(fd_ >= 0) {}
  ~Conn() {
    if (fd_ >= 0) ::close(fd_);
  }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  void end_sending() const { ::shutdown(fd_, SHUT_WR); }

  // Waits up to `limit` for bytes; false when the server closed the connection (or reset it) or
  // nothing came in time (`timed_out` tells which).
  bool receive(std::chrono::milliseconds limit, bool* timed_out = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (timed_out) *timed_out = ready == 0;
    if (ready <= 0) return false;
    char buf[8192];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // Whether the server closed the connection within `limit` (bytes it sends meanwhile are kept).
  bool closed_within(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      bool timed_out = false;
      if (!receive(left, &timed_out)) return !timed_out;
    }
  }

  struct Reply {
    int status = 0;
    std::string head, body;
    std::string header(const std::string& name) const {
      std::istringstream in(head);
      for (std::string line; std::getline(in, line);) {
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':') {
          std::string v = line.substr(name.size() + 1);
          while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
          while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
          return v;
        }
      }
      return {};
    }
  };
  // The next whole response (its body by Content-Length), or none when the connection ended first.
  std::optional<Reply> reply(bool head = false, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto end = pending_.find("\r\n\r\n");
      if (end != std::string::npos) {
        Reply r;
        r.head = pending_.substr(0, end + 2);
        const std::string length = r.header("Content-Length");
        const std::size_t n = length.empty() || head ? 0 : std::stoul(length);
        if (pending_.size() >= end + 4 + n) {
          r.status = std::atoi(r.head.c_str() + 9);
          r.body = pending_.substr(end + 4, n);
          pending_.erase(0, end + 4 + n);
          return r;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !receive(left)) return std::nullopt;
    }
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string pending_;
};

// A service on a free loopback port for the test game tree, with SQLite in the test's folder.
struct Served {
  explicit Served(ServiceOptions o = {}) {
    make_game_tree("game");
    std::ostringstream scan;
    o.port = 0;
    o.insert_limit = 0;
    const std::string db = "sqlite:" + std::filesystem::current_path().string() + "/scores.db";
    service = std::make_unique<ScoreService>([db] { return open_store(db); }, scan_game_maps("game", scan), o);
    port = service->start();
  }
  std::unique_ptr<ScoreService> service;
  int port = 0;
};

std::string get(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

}  // namespace

// A request trickled a byte at a time, header or body, is cut at its deadline even though every byte
// comes well within any per-read timeout; meanwhile a normal client is answered by the only worker.
TEST(ServiceHttp, SlowRequestsAreCutAtTheirDeadlineWhileOthersAreServed) {
  TempDir dir;
  QuietLog quiet;
  ServiceOptions o;
  o.threads = 1;
  o.request_timeout = std::chrono::milliseconds(1000);
  Served s(o);
  const std::string starts[] = {
      "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ",
      "POST /highscore.php HTTP/1.0\r\nContent-length: 500\r\n\r\n?action=get_highscores&mapname=alpha",
  };
  std::vector<std::unique_ptr<Conn>> slow;
  for (const auto& start : starts) {
    for (int i = 0; i < 4; ++i) {
      slow.push_back(std::make_unique<Conn>(s.port));
      ASSERT_TRUE(slow.back()->connected());
      ASSERT_TRUE(slow.back()->send(start));
    }
  }
  const auto began = Clock::now();
  std::vector<bool> cut(slow.size(), false);
  bool normal_answered = true;
  while (Clock::now() - began < std::chrono::seconds(8) &&
         std::find(cut.begin(), cut.end(), false) != cut.end()) {
    for (std::size_t i = 0; i < slow.size(); ++i) {
      if (cut[i]) continue;
      slow[i]->send("a");
      bool timed_out = false;
      if (!slow[i]->receive(std::chrono::milliseconds(1), &timed_out) && !timed_out) cut[i] = true;
    }
    normal_answered = normal_answered && last_line(game_exchange(s.port, get_query("alpha", 1, 10))) == "[records=0]";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(normal_answered);
  for (std::size_t i = 0; i < cut.size(); ++i) EXPECT_TRUE(cut[i]) << "slow client " << i << " was never cut";
}

// Too many header lines, or too many header bytes, are refused with 431 and the connection closed; a
// request just within both bounds is served.
TEST(ServiceHttp, HeaderBoundsAnswer431) {
  TempDir dir;
  QuietLog quiet;
  Served s;
  std::string lines100, lines101;
  for (int i = 0; i < 99; ++i) lines100 += "X-" + std::to_string(i) + ": v\r\n";
  lines101 = lines100 + "X-a: v\r\nX-b: v\r\n";
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {get("/healthz", lines100), 200},
      {get("/healthz", lines101), 431},
      {get("/healthz", "X-Big: " + std::string(15000, 'b') + "\r\n"), 200},
      {get("/healthz", "X-Big: " + std::string(17000, 'b') + "\r\n"), 431},
      // A flood that never ends its header: refused at the bound, not read on for ever.
      {get("/healthz", std::string(200, 'X') + ": " + std::string(1 << 20, 'f')), 431},
  };
  for (const auto& c : cases) {
    Conn conn(s.port);
    conn.send(c.request);
    const auto r = conn.reply();
    ASSERT_TRUE(r) << c.status;
    EXPECT_EQ(r->status, c.status);
    if (c.status == 431) {
      EXPECT_TRUE(conn.closed_within(std::chrono::seconds(5)));
    }
  }
}

// Requests sent back to back on one connection are all answered, in order; a malformed one among them
// is refused and ends the connection.
TEST(ServiceHttp, PipelinedRequestsAreAllAnsweredInOrder) {
  TempDir dir;
  QuietLog quiet;
  Served s;
  const std::string query = get_query("alpha", 1, 10);
  Conn conn(s.port);
  conn.send(get("/healthz") + "POST /highscore.php HTTP/1.1\r\nHost: x\r\nContent-Length: " +
            std::to_string(query.size()) + "\r\n\r\n" + query + get("/api/maps") + get("/nothing") +
            "GET /healthz HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx" + get("/healthz"));
  const int expected[] = {200, 200, 200, 404, 400};
  for (const int status : expected) {
    const auto r = conn.reply();
    ASSERT_TRUE(r) << status;
    EXPECT_EQ(r->status, status);
  }
  EXPECT_TRUE(conn.closed_within(std::chrono::seconds(5)));
}

// A client that ends its sending side after a whole request still gets the answer.
TEST(ServiceHttp, HalfClosedClientsAreAnswered) {
  TempDir dir;
  QuietLog quiet;
  Served s;
  const std::string query = get_query("alpha", 1, 10);
  const std::string requests[] = {
      "POST /highscore.php" + query + " HTTP/1.0\r\nContent-length: " + std::to_string(query.size()) + "\r\n\r\n" +
          query + "\r\n\r\n",
      get("/healthz"),
  };
  for (const auto& request : requests) {
    Conn conn(s.port);
    conn.send(request);
    conn.end_sending();
    const auto r = conn.reply();
    ASSERT_TRUE(r) << request;
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(r->body == "[records=0]" || r->body == "ok\n") << r->body;
    EXPECT_TRUE(conn.closed_within(std::chrono::seconds(5)));
  }
}

// Request framing that two readers could take differently is refused; other methods on the service's
// paths are told which ones it takes.
TEST(ServiceHttp, AmbiguousLengthsAnd405) {
  TempDir dir;
  QuietLog quiet;
  Served s;
  const struct {
    std::string request;
    int status;
    std::string allow;
  } cases[] = {
      {"POST /highscore.php HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 400, ""},
      {"POST /highscore.php HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", 400, ""},
      {"POST /highscore.php HTTP/1.1\r\nHost: x\r\nContent-Length: 3, 3\r\n\r\nabc", 400, ""},
      {"PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "GET, HEAD"},
      {"DELETE /api/maps HTTP/1.1\r\nHost: x\r\n\r\n", 405, "GET, HEAD"},
      {"PATCH /map/alpha HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "GET, HEAD"},
      {"PUT /highscore.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "POST"},
      {"HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 200, ""},
  };
  for (const auto& c : cases) {
    Conn conn(s.port);
    conn.send(c.request);
    const bool head = c.request.rfind("HEAD", 0) == 0;
    const auto r = conn.reply(head);
    ASSERT_TRUE(r) << c.request;
    EXPECT_EQ(r->status, c.status) << c.request;
    const std::string allow = r->header("Allow");
    EXPECT_NE(allow.find(c.allow), std::string::npos) << c.request << " allows " << allow;
    if (c.status == 405) {
      EXPECT_NE(allow.find("POST"), std::string::npos) << c.request;
    }
    if (head) {
      EXPECT_EQ(r->header("Content-Length"), "3");
      EXPECT_FALSE(conn.receive(std::chrono::milliseconds(200))) << "a body after HEAD";
    }
  }
}

// With the connection bound reached, a new client is served and the connection idle the longest is
// closed to make room; the others stay open, and the open connections gauge follows.
TEST(ServiceHttp, AtTheConnectionBoundTheOldestIdleConnectionIsClosed) {
  TempDir dir;
  QuietLog quiet;
  ServiceOptions o;
  o.max_connections = 4;
  Served s(o);
  std::vector<std::unique_ptr<Conn>> kept;
  for (int i = 0; i < 4; ++i) {
    kept.push_back(std::make_unique<Conn>(s.port));
    kept.back()->send(get("/healthz"));
    ASSERT_TRUE(kept.back()->reply());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The first to go idle was the first; using the second again makes the third the oldest idle one next.
  kept[1]->send(get("/healthz"));
  ASSERT_TRUE(kept[1]->reply());
  Conn fresh(s.port);
  fresh.send(get("/healthz"));
  ASSERT_TRUE(fresh.reply());
  EXPECT_TRUE(kept[0]->closed_within(std::chrono::seconds(2)));
  fresh.send(get("/metrics"));
  const auto r = fresh.reply();
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("pellaron_scores_open_connections 4\n"), std::string::npos) << r->body;
  Conn another(s.port);
  another.send(get("/healthz"));
  ASSERT_TRUE(another.reply());
  EXPECT_TRUE(kept[2]->closed_within(std::chrono::seconds(2)));
  for (const int i : {1, 3}) {
    kept[static_cast<std::size_t>(i)]->send(get("/healthz"));
    EXPECT_TRUE(kept[static_cast<std::size_t>(i)]->reply()) << i;
  }
}

namespace {

// A store whose map list waits until released, as a database that stopped answering.
class StalledStore : public ScoreStore {
 public:
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;
  };
  explicit StalledStore(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  int insert(const Record&) override { return 1; }
  std::vector<Record> page(const std::string&, int, int) override { return {}; }
  int count(const std::string&) override { return 0; }
  std::vector<MapCount> maps() override {
    std::unique_lock<std::mutex> lock(gate_->m);
    ++gate_->waiting;
    gate_->cv.notify_all();
    gate_->cv.wait(lock, [this] { return gate_->open; });
    return {};
  }

 private:
  std::shared_ptr<Gate> gate_;
};

}  // namespace

// Every worker waiting for the database leaves the I/O thread free: new connections are taken and the
// page that needs no database is answered.
TEST(ServiceHttp, AStalledDatabaseLeavesMetricsAnswered) {
  TempDir dir;
  QuietLog quiet;
  make_game_tree("game");
  std::ostringstream scan;
  auto gate = std::make_shared<StalledStore::Gate>();
  ServiceOptions o;
  o.port = 0;
  o.threads = 2;
  ScoreService service([gate] { return std::make_unique<StalledStore>(gate); }, scan_game_maps("game", scan), o);
  const int port = service.start();
  struct Release {  // before the service stops, whatever the test's outcome
    std::shared_ptr<StalledStore::Gate> gate;
    ~Release() {
      {
        std::lock_guard<std::mutex> lock(gate->m);
        gate->open = true;
      }
      gate->cv.notify_all();
    }
  } release{gate};
  Conn a(port), b(port);
  a.send(get("/api/maps"));
  b.send(get("/api/maps"));
  {
    std::unique_lock<std::mutex> lock(gate->m);
    ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->waiting == 2; }));
  }
  Conn m(port);
  m.send(get("/metrics"));
  const auto r = m.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

// SIGTERM with hundreds of slow clients connected still ends the program, with status 0.
TEST(ServiceHttp, SigtermEndsTheProgramWithSlowClientsConnected) {
  TempDir dir;
  make_game_tree("game");
  const SpawnedScores p = spawn_scores({"--port", "0", "--db", "sqlite:scores.db", "--game", "game"}, "scores.log");
  if (p.out >= 0) close(p.out);
  ASSERT_GT(p.port, 0);
  std::vector<std::unique_ptr<Conn>> slow;
  for (int i = 0; i < 300; ++i) {
    slow.push_back(std::make_unique<Conn>(p.port));
    slow.back()->send(i % 2 ? "GET / HTTP/1.1\r\nX-Slow: " : "POST /highscore.php HTTP/1.0\r\nContent-length: 99\r\n\r\n?");
  }
  Conn normal(p.port);
  normal.send(get("/healthz"));
  ASSERT_TRUE(normal.reply());
  kill(p.pid, SIGTERM);
  int status = -1;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && waitpid(p.pid, &status, WNOHANG) != p.pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (Clock::now() >= deadline) {
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
    FAIL() << "pellaron-scores still running 10 s after SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
