// The bounded TCP exchange against tiny servers on the loopback interface: a round trip, servers that never
// finish (silent, trickling, dribbling lines), a flood, a reset, refusal, and recording and replaying it all.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "headless.h"
#include "platform.h"
#include "test_support.h"

namespace {

// A listening socket on an ephemeral loopback port that serves one connection with a handler. The handler
// may loop until stopping(), which turns true when the server is torn down.
class Server {
 public:
  using Handler = std::function<void(int fd, Server& self)>;
  explicit Server(Handler handler) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, handler] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      handler(c, *this);
      ::close(c);
    });
  }
  ~Server() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  bool stopping() const { return stop_; }
  void pause(int ms) const {
    for (int waited = 0; waited < ms && !stop_; waited += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Reads the request: everything up to and including the first empty line.
std::string recv_request(int fd) {
  std::string s;
  char c;
  while (s.find("\n\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) s.push_back(c);
  return s;
}

void send_text(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

int closed_port() {
  Server probe([](int, Server&) {});
  return probe.port();
}

struct TcpTest : ::testing::Test {
  void SetUp() override { platform_init(PlatformMode::Headless); }
  void TearDown() override { platform_init(PlatformMode::Headless); }
  TempDir dir;
};

TEST_F(TcpTest, TheRequestGoesOutAndTheWholeAnswerComesBackWhenTheServerCloses) {
  static const char ANSWER[] = "HTTP/1.0 200 OK\r\n\r\nline one\n\0zero\xff";
  const std::string answer(ANSWER, sizeof ANSWER - 1);
  std::string seen;
  Server server([&](int c, Server&) {
    seen = recv_request(c);
    send_text(c, answer);
  });
  ASSERT_GT(server.port(), 0);
  const ExchangeResult r = tcp_exchange("localhost", server.port(), "GET /x\n\n", 5000, 1000);
  EXPECT_EQ(r.status, ExchangeStatus::Closed);
  EXPECT_TRUE(r.connected());
  EXPECT_EQ(r.bytes, answer);
  EXPECT_GE(r.elapsed_ms, 0);
  EXPECT_EQ(seen, "GET /x\n\n");
}

// What each server does once the request is in; none of them ever closes the connection by itself.
struct Unfinished {
  const char* name;
  Server::Handler handler;
  std::string first_bytes;  // what the answer must start with
};
const Unfinished UNFINISHED[] = {
    {"silent",
     [](int c, Server& s) {
       recv_request(c);
       s.pause(20000);
     },
     ""},
    {"trickling one byte at a time",
     [](int c, Server& s) {
       recv_request(c);
       while (!s.stopping()) {
         send_text(c, "[");
         s.pause(20);
       }
     },
     "["},
    {"dribbling a header line now and then",
     [](int c, Server& s) {
       recv_request(c);
       while (!s.stopping()) {
         send_text(c, "X-Wait: 1\r\n");
         s.pause(30);
       }
     },
     "X-Wait: 1\r\n"},
};

TEST_F(TcpTest, OneDeadlineEndsTheExchangeWhateverTheServerDoesAndAReplayGivesTheSameWithoutIt) {
  constexpr int DEADLINE_MS = 400;
  auto request = [](const Unfinished& u) { return "ask " + std::string(u.name) + "\n\n"; };
  std::vector<ExchangeResult> live;
  std::vector<int> ports;
  ASSERT_TRUE(journal_record("net.rec", ""));
  for (const Unfinished& u : UNFINISHED) {
    Server server(u.handler);
    millisecs();
    const ExchangeResult r = tcp_exchange("127.0.0.1", server.port(), request(u), DEADLINE_MS, 1 << 20);
    EXPECT_EQ(r.status, ExchangeStatus::TimedOut) << u.name;
    EXPECT_GE(r.elapsed_ms, DEADLINE_MS) << u.name;
    // A bound, not a measurement: a wait that restarted at every byte would last until the server gives up.
    EXPECT_LT(r.elapsed_ms, DEADLINE_MS + 3000) << u.name;
    EXPECT_EQ(r.bytes.substr(0, u.first_bytes.size()), u.first_bytes) << u.name;
    if (!u.first_bytes.empty()) {
      EXPECT_GT(r.bytes.size(), u.first_bytes.size()) << u.name;
    }
    std::printf("[ duration ] %s: %d ms, %zu bytes\n", u.name, r.elapsed_ms, r.bytes.size());
    live.push_back(r);
    ports.push_back(server.port());
  }
  journal_record_stop();
  const JournalFile f = read_journal_file("net.rec");
  ASSERT_TRUE(f.readable) << f.problem;

  // The servers are gone: the answers come from the recording, at once.
  platform_init(PlatformMode::Headless);
  journal_play(f.entries, false);
  for (std::size_t i = 0; i < live.size(); ++i) {
    SCOPED_TRACE(UNFINISHED[i].name);
    millisecs();
    const ExchangeResult r = tcp_exchange("127.0.0.1", ports[i], request(UNFINISHED[i]), DEADLINE_MS, 1 << 20);
    EXPECT_EQ(r.status, live[i].status);
    EXPECT_EQ(r.bytes, live[i].bytes);
    EXPECT_EQ(r.elapsed_ms, live[i].elapsed_ms);
  }
  const PlaybackStatus s = playback_status();
  EXPECT_FALSE(s.stopped) << s.problem;
  EXPECT_EQ(s.position, s.total);

  // Another request than recorded: the replay stops rather than hand over the answer to another question.
  for (const std::pair<int, std::string>& other : {std::pair<int, std::string>{ports[0], "ask else\n\n"},
                                                   std::pair<int, std::string>{closed_port(), request(UNFINISHED[0])}}) {
    platform_init(PlatformMode::Headless);
    journal_play(f.entries, false);
    millisecs();
    EXPECT_FALSE(tcp_exchange("127.0.0.1", other.first, other.second, DEADLINE_MS, 1 << 20).connected());
    EXPECT_NE(playback_status().problem.find("another request than recorded"), std::string::npos)
        << playback_status().problem;
  }
}

TEST_F(TcpTest, AnAnswerIsCutAtTheSizeLimit) {
  Server server([](int c, Server& s) {
    recv_request(c);
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 64 && !s.stopping(); ++i) send_text(c, chunk);  // 4 MiB
  });
  const ExchangeResult r = tcp_exchange("127.0.0.1", server.port(), "\n\n", 5000, 100000);
  EXPECT_EQ(r.status, ExchangeStatus::TooLong);
  EXPECT_EQ(r.bytes, std::string(100000, 'x'));
}

TEST_F(TcpTest, AResetConnectionIsBrokenNotAnAnswer) {
  Server server([](int c, Server&) {
    recv_request(c);
    linger hard{1, 0};  // closing sends a reset
    ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  });
  const ExchangeResult r = tcp_exchange("127.0.0.1", server.port(), "\n\n", 5000, 1000);
  EXPECT_EQ(r.status, ExchangeStatus::Broken);
  EXPECT_TRUE(r.connected());
}

TEST_F(TcpTest, RefusedOrInvalidTargetsAreUnreachable) {
  const std::pair<std::string, int> targets[] = {
      {"127.0.0.1", closed_port()}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"", 80}, {"no-such-host.invalid", 80}};
  for (const auto& [host, port] : targets) {
    const ExchangeResult r = tcp_exchange(host, port, "x", 5000, 1000);
    EXPECT_EQ(r.status, ExchangeStatus::Unreachable) << host << ":" << port;
    EXPECT_EQ(r.bytes, "") << host << ":" << port;
  }
}

#ifndef NDEBUG
TEST_F(TcpTest, AnotherThreadMayNotExchangeOrReadTheClock) {
  const char* const calls[] = {"exchange", "clock"};
  for (const char* call : calls) {
    EXPECT_DEATH(
        {
          platform_init(PlatformMode::Headless);
          std::thread([call] {
            if (std::string(call) == "exchange") tcp_exchange("127.0.0.1", 1, "x", 10, 10);
            else millisecs();
          }).join();
        },
        "from a thread other than the main thread")
        << call;
  }
}
#endif

}  // namespace
