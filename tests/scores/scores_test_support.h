// Shared by the service tests: a small game run tree, the game's own bytes on a loopback socket, and
// a throw-away store in SQLite or, when PELLARON_TEST_PG names a server, in a PostgreSQL schema.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/loopback_client.h"
#include "protocol/protocol.h"
#include "scores/service.h"
#include "scores/store.h"
#include "test_support.h"

namespace scores_test {

// The pellaron-scores program started with `args` (after the program's name) as a child process; its
// standard error goes to `stderr_file` when one is named. Its line "serving N maps on
// http://127.0.0.1:PORT/ ..." tells the port it bound (0 when it never said so within a minute).
struct SpawnedScores {
  pid_t pid = -1;
  int port = 0;
  int out = -1;        // its standard output, still open for the caller to close
  std::string stdout_text;  // what it printed up to the port
};
inline SpawnedScores spawn_scores(std::vector<std::string> args, const std::string& stderr_file = "") {
  SpawnedScores s;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return s;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!stderr_file.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  args.insert(args.begin(), PELLARON_SCORES_BIN);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&s.pid, PELLARON_SCORES_BIN, &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (s.pid > 0 && s.port == 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    s.stdout_text.append(buf, static_cast<std::size_t>(n));
    const auto at = s.stdout_text.find("http://127.0.0.1:");
    if (at != std::string::npos && s.stdout_text.find('/', at + 17) != std::string::npos)
      s.port = std::atoi(s.stdout_text.c_str() + at + 17);
  }
  s.out = out[0];
  return s;
}

// Four data files per level; "alpha" names two pictures, one of them twice; "broken" lacks bombs.txt.
inline void make_game_tree(const std::string& root) {
  for (const std::string map : {"alpha", "Green Hills"}) {
    write_file(root + "/data/" + map + "/levels.txt", "[LEVEL_1]\nAIRPLANES: 1\n// " + map + "\n");
    // Only alpha has a proper name: the pages show Green Hills by its folder name.
    write_file(root + "/data/" + map + "/config.txt",
               std::string(map == "alpha" ? "STORY_NAME: Alpha Ridge\n" : "") + "START_MONEY: 100\n");
    write_file(root + "/data/" + map + "/airplanes.txt", "[A]\nIMAGE: a.png\n[B]\nIMAGE: a.png\n");
    write_file(root + "/data/" + map + "/bombs.txt", "[R]\nIMAGE: r.png\n");
  }
  write_file(root + "/data/broken/levels.txt", "x");
  write_file(root + "/data/broken/config.txt", "x");
  write_file(root + "/data/broken/airplanes.txt", "x");
  write_file(root + "/gfx/AIRPLANES/a.png", "not really a picture");
  write_file(root + "/gfx/BOMBS/r.png", "nor this");
}

// The test game tree made in "game" of the working folder, and the maps a service finds there.
inline std::vector<GameMap> game_tree_maps() {
  make_game_tree("game");
  std::ostringstream log;
  return scan_game_maps("game", log);
}

// A record of 10 s for "alpha" of the test game tree in the working folder, with that map's checksum.
inline protocol::Record alpha_record(const std::string& nick) {
  protocol::Record r;
  r.map = "alpha";
  r.nick = nick;
  r.time = 1000;
  r.version = "1.36";
  r.checksum = *map_data_checksum("game", "alpha");
  return r;
}

// One exchange exactly as the game makes it (loopback::game_exchange). Returns the whole response; a failed
// connection ends it with a last line of its own.
inline std::string game_exchange(int port, const std::string& query, const std::string& script = "/highscore.php") {
  const loopback::Exchange x = loopback::game_exchange(port, query, script);
  return x.outcome == loopback::Outcome::Failed ? x.response + "\n<connection reset>" : x.response;
}

// What the game keeps of a response.
inline std::string last_line(const std::string& response) { return protocol::answer_line(response); }

inline const char* postgres_under_test() {
  const char* pg = std::getenv("PELLARON_TEST_PG");
  return pg && *pg ? pg : nullptr;
}

// A schema of its own in the test server, dropped again at the end, so tests may run side by side.
class PgSchema {
 public:
  explicit PgSchema(const std::string& base) : base_(base) {
    std::random_device rd;
    name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000000u);
    exec("CREATE SCHEMA " + name_);
  }
  ~PgSchema() { exec("DROP SCHEMA IF EXISTS " + name_ + " CASCADE"); }
  // The base connection string with the schema as the search path.
  std::string conninfo() const {
    const bool uri = base_.rfind("postgresql://", 0) == 0 || base_.rfind("postgres://", 0) == 0;
    if (uri) return base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_;
    return base_ + " options='-csearch_path=" + name_ + "'";
  }
  bool exec(const std::string& sql) const {
    PGconn* c = PQconnectdb(base_.c_str());
    bool ok = false;
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, ("SET client_min_messages = warning; " + sql).c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }
  const std::string& name() const { return name_; }

 private:
  std::string base_, name_;
};

// Tests run on each store by a parameter: "sqlite", a file in the test's folder, or "postgresql", a schema
// of its own (kept in `schema`). False when PostgreSQL is asked for and no server is named: skip then.
inline bool open_test_database(const std::string& kind, std::unique_ptr<PgSchema>& schema) {
  if (kind != "postgresql") return true;
  const char* pg = postgres_under_test();
  if (!pg) return false;
  schema = std::make_unique<PgSchema>(pg);
  return true;
}
inline constexpr const char* PG_SKIPPED =
    "PostgreSQL tests skipped: set PELLARON_TEST_PG to a connection string to run them";
// The --db text of the store open_test_database chose, `dir` the test's folder.
inline std::string test_database(const std::unique_ptr<PgSchema>& schema, const std::string& dir) {
  return schema ? schema->conninfo() : "sqlite:" + dir + "/scores.db";
}

// A recording for the tests' stand-in games, which read only its lines after the header: "say: " lines are
// what the stand-in prints, as the game would.
inline std::string recording(const std::string& lines) { return "PELLARON-RECORDING 1\nheader 0\n" + lines; }
// The "say: " line that makes a stand-in game print the record line of a replayed `r`.
inline std::string said(const protocol::Record& r) { return "say: pellaron: " + protocol::replay_record_line(r) + "\n"; }

// Posts `body` as the recording of the record `key` names on `map`; the status (-1 without an answer), and
// the answer's text in `answer` when asked.
inline int upload_replay(int port, const std::string& map, const MaskKey& key, const std::string& body,
                         std::string* answer = nullptr) {
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(20, 0);
  const auto res = http.Post(("/api/replays?map=" + map + "&key=" + protocol::key_hex(key)).c_str(), body,
                             "application/octet-stream");
  if (answer && res) *answer = res->body;
  return res ? res->status : -1;
}

// What /api/scores shows of "alpha" (verified records only when asked); null when it does not answer.
inline nlohmann::json alpha_table(int port, bool verified_only = false) {
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(20, 0);
  const auto res = http.Get(verified_only ? "/api/scores?map=alpha&count=100&verified=1" : "/api/scores?map=alpha&count=100");
  return res && res->status == 200 ? nlohmann::json::parse(res->body) : nlohmann::json();
}

// The state /api/scores shows for `nick` on "alpha", or "(not shown)" (rejected records leave the table).
inline std::string state_shown(int port, const std::string& nick) {
  nlohmann::json table = alpha_table(port);  // not const: a missing table reads as empty
  for (const auto& r : table["scores"])
    if (r["nick"] == nick) return r["state"];
  return "(not shown)";
}

// Waits until the service's replay queue is empty and nothing runs, at most 30 s.
inline bool replays_drained(const ScoreService& service) {
  for (int i = 0; i < 300; ++i) {
    const auto c = service.replay_counts();
    if (c.waiting == 0 && c.running == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace scores_test
