// Uploads made to hurt the service: cut short, endless, dripped, raced, naming the wrong record, and replays
// that burn CPU or memory or outlive the service; none is stored half, none hangs it, none is verified.
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "protocol/protocol.h"
#include "scores/log.h"
#include "scores/verifier.h"
#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;

namespace {

namespace fs = std::filesystem;

// The stand-in for the game: on "pidfile: P" it writes its pid to P and sleeps as that same process; on
// "spin" it burns CPU; on "hog" it grows a shell variable to 100 MB; then it prints the "say: " lines.
const char* const HOSTILE_GAME = R"(#!/bin/sh
file="$2"
p=$(sed -n 's/^pidfile: //p' "$file")
if [ -n "$p" ]; then echo $$ > "$p.part"; mv "$p.part" "$p"; exec sleep 120; fi
if grep -q '^spin' "$file"; then while :; do :; done; fi
if grep -q '^hog' "$file"; then x=$(head -c 100000000 /dev/zero | tr '\0' x) || exit 3; fi
sed -n 's/^say: //p' "$file"
)";


// A record of the test tree's "alpha" with its own nick and time.
Record alpha(const std::string& nick, int32_t time) {
  Record r = alpha_record(nick);
  r.time = time;
  r.score = time / 10;
  return r;
}

struct RawExchange {
  std::string answer;
  bool cut_off = false;  // the service answered or closed before every piece was sent
};

// Sends `pieces` on a fresh loopback connection, `drip` apart, stopping once the service has answered or
// closed; then reads until the service closes or `wait` passes.
RawExchange raw_exchange(int port, const std::vector<std::string>& pieces, std::chrono::milliseconds drip,
                         std::chrono::seconds wait = std::chrono::seconds(20)) {
  RawExchange x;
  const int fd = loopback::connect_loopback(port);
  if (fd < 0) return {"<no connection>", false};
  for (std::size_t i = 0; i < pieces.size() && !x.cut_off; ++i) {
    if (i > 0) std::this_thread::sleep_for(drip);
    pollfd p{fd, POLLIN, 0};
    x.cut_off = ::poll(&p, 1, 0) > 0 || ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL) < 0;
  }
  ::shutdown(fd, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    x.answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return x;
}

std::string upload_head(const MaskKey& key, const std::string& length_or_chunked) {
  return "POST /api/replays?map=alpha&key=" + key_hex(key) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         "Content-Type: application/octet-stream\r\n" + length_or_chunked + "\r\n";
}

class HostileUploads : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!open_test_database(GetParam(), schema_)) GTEST_SKIP() << PG_SKIPPED;
    maps_ = game_tree_maps();
    write_file("hostile-game", HOSTILE_GAME);
    ::chmod("hostile-game", 0755);
    previous_sink_ = scores_log::set_sink([](const std::string&) {});
    ServiceOptions o;
    o.insert_limit = 0;
    o.port = 0;
    o.request_timeout = std::chrono::milliseconds(1500);
    o.verify.game_binary = fs::absolute("hostile-game").string();
    const std::string db = test_database(schema_, dir_.path());
    service_ = std::make_unique<ScoreService>([db] { return open_store(db); }, maps_, o);
    port_ = service_->start();
  }
  void TearDown() override {
    service_.reset();
    schema_.reset();
    scores_log::set_sink(std::move(previous_sink_));
  }

  int insert(const Record& r, const MaskKey& key) {
    return std::stoi(position_text(last_line(game_exchange(port_, insert_query(r, key)))));
  }
  int upload(const std::string& map, const MaskKey& key, const std::string& body) {
    return upload_replay(port_, map, key, body);
  }
  std::string state_of(const std::string& nick) { return state_shown(port_, nick); }
  bool drained() { return replays_drained(*service_); }

  TempDir dir_;
  std::unique_ptr<PgSchema> schema_;
  std::vector<GameMap> maps_;
  std::unique_ptr<ScoreService> service_;
  int port_ = 0;
  scores_log::Sink previous_sink_;
};

}  // namespace

// Each broken upload leaves its record without an upload: the honest one sent afterwards is still taken
// (a stored half would make it 409) and proves the record.
TEST_P(HostileUploads, AnUploadCutShortEndlessOrDrippedStoresNothingAndTheRecordCanStillBeProven) {
  const std::string full = std::to_string(MAX_REPLAY_BYTES + 1);
  const std::string chunk(64 * 1024, 'x');
  // More than the loopback socket's buffers hold, so that the sender sees the service stop taking it.
  std::vector<std::string> endless_chunks = {upload_head({4, 0, 0, 2}, "Transfer-Encoding: chunked\r\n") +
                                             "10\r\nPELLARON-RECORDI\r\n"};
  for (std::size_t sent = 0; sent <= 32 * MAX_REPLAY_BYTES; sent += chunk.size())
    endless_chunks.push_back("10000\r\n" + chunk + "\r\n");
  std::vector<std::string> dripped = {upload_head({4, 0, 0, 4}, "Content-Length: 64\r\n")};
  for (int i = 0; i < 80; ++i) dripped.push_back("P");
  const std::string cut = recording(said(alpha("Cut", 50000)));
  struct Case {
    const char* nick;
    MaskKey key;
    std::vector<std::string> pieces;
    std::chrono::milliseconds drip;
    const char* answered;  // the status line's start; "" when the service may as well just close
    bool cut_off;          // the service stops taking it before it is all sent
  };
  const std::vector<Case> cases = {
      {"Cut", {4, 0, 0, 1}, {upload_head({4, 0, 0, 1}, "Content-Length: 4000\r\n") + cut}, {}, "", false},
      {"Endless", {4, 0, 0, 2}, endless_chunks, {}, "HTTP/1.1 413", true},
      {"Claimed", {4, 0, 0, 3}, {upload_head({4, 0, 0, 3}, "Content-Length: " + full + "\r\n")}, {}, "HTTP/1.1 413",
       false},
      {"Dripped", {4, 0, 0, 4}, dripped, std::chrono::milliseconds(100), "", true},
  };
  int32_t time = 50000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nick);
    const Record r = alpha(c.nick, time += 100);
    ASSERT_GT(insert(r, c.key), 0);
    const RawExchange x = raw_exchange(port_, c.pieces, c.drip);
    EXPECT_EQ(x.cut_off, c.cut_off);
    EXPECT_EQ(x.answer.rfind(c.answered, 0), 0u) << x.answer.substr(0, 200);
    EXPECT_EQ(x.answer.find(" 202 "), std::string::npos) << x.answer.substr(0, 200);
    EXPECT_EQ(upload("alpha", c.key, recording(said(r))), 202) << "the broken upload left nothing behind";
  }
  ASSERT_TRUE(drained());
  for (const auto& c : cases) EXPECT_EQ(state_of(c.nick), "verified") << c.nick;
}

TEST_P(HostileUploads, ManyUploadsForOneRecordTakeOneAndAnotherMapsNameTakesNone) {
  const Record mine = alpha("Mine", 52000);
  const MaskKey key{5, 0, 0, 1};
  ASSERT_EQ(insert(mine, key), 1);
  EXPECT_EQ(upload("Green Hills", key, recording(said(mine))), 404) << "the key belongs to a record of alpha";
  EXPECT_EQ(upload("alpha", {5, 0, 0, 2}, recording(said(mine))), 404) << "no record has this key";

  // Sent together, so that several find the record without an upload before one stores its own.
  std::vector<int> statuses(16, 0);
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < statuses.size(); ++i)
    senders.emplace_back([&, i] {
      Record other = mine;
      other.time = i == 0 ? mine.time : mine.time + static_cast<int32_t>(i);
      statuses[i] = upload("alpha", key, recording(said(other)));
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 202), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 15);
  ASSERT_TRUE(drained());
  const auto counts = service_->replay_counts();
  EXPECT_EQ(counts.verified + counts.rejected, 1) << "one upload, one replay";
}

INSTANTIATE_TEST_SUITE_P(Stores, HostileUploads, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(HostileReplay, AReplayIsHeldToItsCpuAndMemoryLimitsAndProvesNothing) {
  TempDir dir;
  write_file("hostile-game", HOSTILE_GAME);
  ::chmod("hostile-game", 0755);
  struct Case {
    const char* what;
    std::string recording;
    const char* problem;  // "" when any will do
  };
  const Record r = alpha("Greedy", 50000);
  const std::vector<Case> cases = {
      {"spins", recording("spin\n" + said(r)), "more than 1 s of CPU time"},
      {"hogs memory", recording("hog\n" + said(r)), ""},  // the shell fails or crashes, as it may
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VerifyOptions o;
    o.game_binary = fs::absolute("hostile-game").string();
    o.cpu_seconds = 1;
    o.memory_mb = 32;
    o.wall = std::chrono::seconds(30);
    const ReplayRun run = run_replay(o, c.recording);
    EXPECT_FALSE(run.record);
    EXPECT_NE(run.problem.find(c.problem), std::string::npos) << run.problem;
    EXPECT_NE(first_difference(r, run), "");
    EXPECT_LT(run.seconds, 20) << "stopped by its limit, not by the wall clock";
  }
}

// A service killed outright (as an aborted test kills it) takes its running replay along.
TEST(HostileReplay, AReplayDiesWithItsService) {
  TempDir dir;
  make_game_tree("game");
  write_file("hostile-game", HOSTILE_GAME);
  ::chmod("hostile-game", 0755);
  const SpawnedScores s = spawn_scores({"--port", "0", "--db", "sqlite:scores.db", "--game", "game", "--game-binary",
                                        fs::absolute("hostile-game").string(), "--insert-limit", "0"},
                                       "scores.log");
  ASSERT_GT(s.port, 0) << read_file("scores.log");
  const Record r = alpha("Orphan", 50000);
  const MaskKey key{6, 0, 0, 1};
  EXPECT_EQ(std::stoi(position_text(last_line(game_exchange(s.port, insert_query(r, key))))), 1);
  httplib::Client http("127.0.0.1", s.port);
  const std::string pidfile = dir.path() + "/replay.pid";
  const auto res = http.Post(("/api/replays?map=alpha&key=" + key_hex(key)).c_str(),
                             recording("pidfile: " + pidfile + "\n"), "application/octet-stream");
  EXPECT_TRUE(res && res->status == 202);
  pid_t replay = 0;
  for (int i = 0; i < 300 && replay == 0; ++i) {
    replay = std::atoi(read_file(pidfile).c_str());
    if (replay == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(s.pid, SIGKILL);
  int status = 0;
  ::waitpid(s.pid, &status, 0);
  ::close(s.out);
  ASSERT_GT(replay, 0) << "the replay never started\n" << read_file("scores.log");
  // Gone, or a zombie no one reaps: either way it runs no more.
  auto running = [replay] {
    const std::string stat = read_file("/proc/" + std::to_string(replay) + "/stat");
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' && stat[paren + 2] != 'X';
  };
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = !running();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "the replay " << replay << " outlived its service";
  if (!gone) ::kill(replay, SIGKILL);
}
