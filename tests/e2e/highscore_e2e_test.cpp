// Highscores end to end: the bot wins a Time Attack level in the real game, whose record goes to a real
// pellaron-scores process on loopback (SQLite, and PostgreSQL when PELLARON_TEST_PG is set) or to the
// local table of the game's own run tree; the service's JSON and web pages then show it.
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bot/bot.h"
#include "highscore/highscore.h"
#include "highscore/highscore_internet.h"
#include "protocol/protocol.h"
#include "scores/scores_test_support.h"
#include "shell/shell.h"
#include "test_support.h"
#include "world/world.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const MAP = "ta_sprint";
const char* const OTHER_MAP = "ta_dash";
const char* const NICK = "E2E-Bot";

// A game run tree of one short Time Attack level: the presets and configuration of a shipped level, one
// wave of three airplanes, and the generated media linked in.
void make_run_tree(const fs::path& tree) {
  const fs::path shipped = fs::path(PELLARON_SOURCE_DIR) / "data/ta_blitz";
  fs::create_directories(tree / "data" / MAP);
  for (const char* file : {"config.txt", "airplanes.txt", "bombs.txt"})
    fs::copy_file(shipped / file, tree / "data" / MAP / file);
  write_file((tree / "data" / MAP / "levels.txt").string(),
             "// One quick wave.\n[sprint]\nMAX_AIRPLANES: 3\nAIRPLANE_0: JET,-120,100,0\n"
             "AIRPLANE_1: FAST_BOMBER,1144,180,180\nAIRPLANE_2: JET,-300,130,0\nINTRO_TIME: 60\n");
  // A second map, for records proven by the recording of another.
  fs::create_directories(tree / "data" / OTHER_MAP);
  for (const char* file : {"config.txt", "airplanes.txt", "bombs.txt"})
    fs::copy_file(shipped / file, tree / "data" / OTHER_MAP / file);
  write_file((tree / "data" / OTHER_MAP / "levels.txt").string(),
             "// Two jets.\n[dash]\nMAX_AIRPLANES: 2\nAIRPLANE_0: JET,-120,100,0\nAIRPLANE_1: JET,-300,130,0\n"
             "INTRO_TIME: 60\n");
  fs::create_directory_symlink(fs::path(PELLARON_RUN_TREE) / "gfx", tree / "gfx");
  fs::create_directory_symlink(fs::path(PELLARON_RUN_TREE) / "sfx", tree / "sfx");
  // The service replays uploads with the game of the tree it serves, so the replays read these levels.
  fs::copy_file(PELLARON_GAME_BIN, tree / "pellaron");
}

// The pellaron-scores program as a child process on a free loopback port, stopped by SIGTERM at the end.
class ScoresProcess {
 public:
  ScoresProcess(const std::string& db, const fs::path& game, const fs::path& log,
                std::vector<std::string> more = {})
      : log_(log) {
    std::vector<std::string> args = {"--port", "0", "--bind", "127.0.0.1", "--db", db, "--game", game.string()};
    args.insert(args.end(), more.begin(), more.end());
    const scores_test::SpawnedScores spawned = scores_test::spawn_scores(args, log.string());
    pid_ = spawned.pid;
    port_ = spawned.port;
    stdout_ = spawned.stdout_text;
    out_ = spawned.out;
  }
  ~ScoresProcess() {
    stop();
    if (out_ >= 0) close(out_);
  }
  // Ends the service as an operator does; its exit status (0 for a clean stop) or -1.
  int stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status_ = -1;
  }
  int port() const { return port_; }
  std::string log() const { return stdout_ + read_file(log_.string()); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  int status_ = -1;
  std::string stdout_;
  fs::path log_;
};

std::string clock_of(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  return text;
}

// The table row of a page that holds `nick`, "" when there is none.
std::string row_with(const std::string& html, const std::string& nick) {
  const auto at = html.find(">" + nick + "<");
  if (at == std::string::npos) return "";
  const auto begin = html.rfind("<tr>", at);
  const auto end = html.find("</tr>", at);
  return begin == std::string::npos || end == std::string::npos ? "" : html.substr(begin, end - begin);
}


// Runs the game program with `args`; its exit status, and its output in `out`.
int run_game(const fs::path& game, std::vector<std::string> args, const fs::path& output, std::string& out) {
  args.insert(args.begin(), game.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  out = read_file(output.string());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for `done` (a replay in a sanitizer build takes a while), at most three minutes.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1800; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The record of `nick` in the map's public table as the JSON has it; null when it is not there.
nlohmann::json json_record(httplib::Client& http, const std::string& map, const std::string& nick) {
  const auto res = http.Get(("/api/scores?map=" + map + "&count=100").c_str());
  if (!res || res->status != 200) return nullptr;
  const auto table = nlohmann::json::parse(res->body);
  for (const auto& r : table["scores"])
    if (r["nick"] == nick) return r;
  return nullptr;
}

// Posts `recording` as the game posts it for the record inserted with `key`; the HTTP status.
int upload(httplib::Client& http, const std::string& map, const MaskKey& key, const std::string& recording) {
  const auto res = http.Post(("/api/replays?map=" + map + "&key=" + protocol::key_hex(key)).c_str(), recording,
                             "application/octet-stream");
  return res ? res->status : -1;
}

// A record inserted through the game's own client, then `recording` posted for it: the upload's status.
int insert_and_upload(httplib::Client& http, const std::string& map, const std::string& nick, int time, int score,
                      const std::string& recording, const fs::path& tree) {
  const auto entry = HighscoreEntry::create(time, score, map, nick, CurrentTime(), VERSION,
                                            *map_data_checksum(tree.string(), map));
  if (HighscoreInternet::insert(entry) <= 0) return -1;
  return upload(http, map, online_client.last_insert_key, recording);
}

// The recording with the time of its record note (its last "time=") replaced by `time` of as many digits.
std::string with_noted_time(std::string recording, int time) {
  const auto at = recording.rfind(" time=");
  const auto end = recording.find(' ', at + 6);
  const std::string now = std::to_string(time);
  if (at == std::string::npos || end == std::string::npos || end - at - 6 != now.size()) return "";
  return recording.replace(at + 6, now.size(), now);
}

// The recording with every mouse press turned into a release (the same bytes but the tag): the player's
// clicks are gone. Walks the entries as the recording format lays them out.
std::string without_clicks(std::string rec) {
  const auto header_line = rec.find("header ");
  const auto line_end = rec.find('\n', header_line);
  std::size_t pos = line_end + 1 + std::stoul(rec.substr(header_line + 7, line_end - header_line - 7));
  auto varint = [&] {
    while (pos < rec.size() && (static_cast<unsigned char>(rec[pos]) & 0x80)) ++pos;
    ++pos;
  };
  auto text = [&] {
    std::size_t n = 0, shift = 0;
    while (pos < rec.size()) {
      const auto b = static_cast<unsigned char>(rec[pos++]);
      n |= static_cast<std::size_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    pos += n;
  };
  constexpr int EVENT = 0x70, MOUSE_DOWN = EVENT + InputEvent::MouseDown, MOUSE_UP = EVENT + InputEvent::MouseUp;
  int changed = 0;
  while (pos < rec.size()) {
    const int tag = static_cast<unsigned char>(rec[pos]);
    ++pos;
    if (tag <= 0x5F || tag == 0x62 || tag == 0x65 || tag == 0x66) continue;
    if (tag == 0x60 || tag == 0x61 || tag == 0x63 || tag == 0x64) {
      varint();
    } else if (tag == 0x67) {
      varint();
      text();
    } else if (tag == 0x68) {
      text();
    } else if (tag == 0x69) {
      varint();
      text();
      text();
      varint();
      varint();
      text();
    } else if (tag >= EVENT && tag <= EVENT + InputEvent::Restored) {
      if (tag == MOUSE_DOWN) {
        rec[pos - 1] = static_cast<char>(MOUSE_UP);
        ++changed;
      }
      varint();
      if (tag == EVENT + InputEvent::MouseMove || tag == MOUSE_DOWN || tag == MOUSE_UP) {
        varint();
        varint();
      }
    } else {
      return "";
    }
  }
  return changed > 0 ? rec : "";
}

std::string describe(const BotResult& r) {
  return std::string(outcome_name(r.outcome)) + " in " + std::to_string(r.game_ms) + " ms, rank " +
         std::to_string(r.highscore_rank) + ", score " + std::to_string(r.score) +
         (r.error.empty() ? "" : ", error: " + r.error);
}

class HighscoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = fs::path(dir_.path()) / "game";
    make_run_tree(tree_);
  }

  BotResult play(const std::string& connection, const std::string& host = "") const {
    BotOptions o;
    o.run_tree = tree_.string();
    o.in_place = true;
    o.time_attack = true;
    o.connection = connection;
    o.nick = NICK;
    o.host = host;
    o.max_game_ms = 5 * 60 * 1000;
    return play_level(MAP, o);
  }

  // An Internet game against the service on `db`: a rival's faster record is sent first through the game's
  // own client, so the bot's record must come back second, in the game's table and in the service's.
  void internet_game_against(const std::string& db) {
    ScoresProcess service(db, tree_, fs::path(dir_.path()) / "scores.log");
    ASSERT_GT(service.port(), 0) << service.log();
    const std::string host = "127.0.0.1:" + std::to_string(service.port());
    httplib::Client http("127.0.0.1", service.port());
    http.set_read_timeout(10, 0);

    const auto maps = http.Get("/api/maps");
    ASSERT_TRUE(maps && maps->status == 200);
    const auto listed = nlohmann::json::parse(maps->body)["maps"];
    // The run tree holds this level and the other one the forged uploads name.
    ASSERT_EQ(listed.size(), 2u) << listed.dump();
    const auto served_sum = *map_data_checksum(tree_.string(), MAP);
    const auto served = std::find_if(listed.begin(), listed.end(), [](const auto& m) { return m["map"] == MAP; });
    ASSERT_NE(served, listed.end()) << listed.dump();
    EXPECT_EQ((*served)["checksum"], served_sum);

    HighscoreInternet::set_host(host);
    const auto rival = HighscoreEntry::create(1000, 5, MAP, "Rival", CurrentTime(), VERSION, served_sum);
    ASSERT_EQ(HighscoreInternet::insert(rival), 1);

    const BotResult r = play("Internet", host);
    std::printf("Time Attack on %s against %s: %s\n", MAP, db.rfind("sqlite:", 0) == 0 ? "sqlite" : "postgresql",
                describe(r).c_str());
    ASSERT_EQ(r.outcome, BotOutcome::Won) << describe(r) << "\n" << service.log();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(CRC_CHECKSUM, served_sum) << "the game and the service sum the level's files alike";
    EXPECT_EQ(r.highscore_rank, 2);
    // The table the game shows came back from the service.
    ASSERT_EQ(r.table.size(), 2u);
    EXPECT_EQ(r.table[0]->nick, "Rival");
    EXPECT_EQ(r.table[1]->position, 2);
    EXPECT_EQ(r.table[1]->nick, NICK);
    EXPECT_EQ(r.table[1]->time, r.game_ms);
    EXPECT_EQ(r.table[1]->score, r.score);

    const auto scores = http.Get(("/api/scores?map=" + std::string(MAP) + "&start=1&count=10").c_str());
    ASSERT_TRUE(scores && scores->status == 200);
    const auto j = nlohmann::json::parse(scores->body);
    EXPECT_EQ(j["total"], 2);
    ASSERT_EQ(j["scores"].size(), 2u) << j.dump();
    const auto& mine = j["scores"][1];
    EXPECT_EQ(mine["position"], 2);
    EXPECT_EQ(mine["nick"], NICK);
    EXPECT_EQ(mine["time"], r.game_ms);
    EXPECT_EQ(mine["score"], r.score);
    EXPECT_EQ(mine["version"], VERSION);
    EXPECT_NEAR(mine["date"].get<double>(), CurrentTime(), 120);

    for (const std::string& page : std::vector<std::string>{"/", "/map/" + std::string(MAP)}) {
      const auto res = http.Get(page.c_str());
      ASSERT_TRUE(res && res->status == 200) << page;
      const std::string row = row_with(res->body, NICK);
      ASSERT_FALSE(row.empty()) << page << " has no row for " << NICK;
      EXPECT_NE(row.find(">2.<"), std::string::npos) << row;
      EXPECT_NE(row.find(">" + clock_of(r.game_ms) + "<"), std::string::npos) << row;
      EXPECT_NE(row.find(">" + std::to_string(r.score) + "<"), std::string::npos) << row;
      EXPECT_NE(row_with(res->body, "Rival").find(">1.<"), std::string::npos) << page;
    }
    EXPECT_EQ(service.stop(), 0) << "pellaron-scores stops cleanly on SIGTERM\n" << service.log();
  }


  // The bot's record is proven by the recording the game uploads after its insert; forged uploads are
  // rejected, and a record without one stays unverified.
  void proven_records_against(const std::string& db) {
    ScoresProcess service(db, tree_, fs::path(dir_.path()) / "scores.log", {"--verify-workers", "2"});
    ASSERT_GT(service.port(), 0) << service.log();
    const std::string host = "127.0.0.1:" + std::to_string(service.port());
    httplib::Client http("127.0.0.1", service.port());
    http.set_read_timeout(20, 0);
    HighscoreInternet::set_host(host);
    // A record made without the game: nothing proves it.
    ASSERT_EQ(HighscoreInternet::insert(HighscoreEntry::create(1000, 5, MAP, "Rival", CurrentTime(), VERSION,
                                                               *map_data_checksum(tree_.string(), MAP))),
              1);

    const BotResult r = play("Internet", host);
    ASSERT_EQ(r.outcome, BotOutcome::Won) << describe(r) << "\n" << service.log();
    EXPECT_EQ(r.error, "");
    const MaskKey bot_key = online_client.last_insert_key;
    HighscoreInternet::set_host(host);

    nlohmann::json mine;
    ASSERT_TRUE(eventually([&] {
      mine = json_record(http, MAP, NICK);
      return mine.is_object() && mine["state"] != "unverified";
    })) << "the bot's record was never judged\n" << service.log();
    ASSERT_EQ(mine["state"], "verified") << service.log();
    EXPECT_EQ(json_record(http, MAP, "Rival")["state"], "unverified");
    const std::string link = "/replays/" + std::to_string(mine["id"].get<int64_t>()) + ".rec";
    EXPECT_EQ(mine["replay"], link);

    const auto front = http.Get("/");
    ASSERT_TRUE(front && front->status == 200);
    EXPECT_NE(row_with(front->body, NICK).find("href=\"" + link + "\""), std::string::npos) << front->body;
    EXPECT_NE(row_with(front->body, NICK).find("verified"), std::string::npos);
    EXPECT_NE(row_with(front->body, "Rival").find("unverified"), std::string::npos);
    EXPECT_NE(front->body.find("pellaron --replay FILE"), std::string::npos);
    const auto verified_only = http.Get("/?verified=1");
    ASSERT_TRUE(verified_only && verified_only->status == 200);
    EXPECT_FALSE(row_with(verified_only->body, NICK).empty());
    EXPECT_TRUE(row_with(verified_only->body, "Rival").empty());

    // The recording anyone may download replays to the same record.
    const auto download = http.Get(link.c_str());
    ASSERT_TRUE(download && download->status == 200);
    const std::string recording = download->body;
    write_file(dir_.path() + "/mine.rec", recording);
    std::string out;
    EXPECT_EQ(run_game(tree_ / "pellaron", {"--replay", dir_.path() + "/mine.rec", "--fast", "--headless"},
                       fs::path(dir_.path()) / "replay.out", out),
              0)
        << out;
    protocol::Record made;
    made.map = MAP;
    made.nick = NICK;
    made.time = r.game_ms;
    made.score = r.score;
    EXPECT_NE(out.find("pellaron: " + protocol::replay_record_line(made)), std::string::npos) << out;

    // Uploads that are refused at once.
    EXPECT_EQ(upload(http, MAP, bot_key, recording), 409) << "a second upload for the same record";
    EXPECT_EQ(upload(http, MAP, MaskKey{1, 2, 3, 4}, recording), 404) << "no record has this key";
    EXPECT_EQ(upload(http, MAP, bot_key, "not a recording"), 400);
    EXPECT_EQ(upload(http, MAP, bot_key, recording + std::string(protocol::MAX_REPLAY_BYTES, 'x')), 413);

    // Forged proofs: each is taken, replayed and rejected.
    // A faster time of the same width, so the edit keeps the recording's layout (11,060 ms becomes 10,000).
    int lowest_of_width = 1;
    while (lowest_of_width * 10 <= r.game_ms) lowest_of_width *= 10;
    const int forged_time = std::max(r.game_ms - 2000, lowest_of_width);
    ASSERT_LT(forged_time, r.game_ms);
    const std::string edited_time = with_noted_time(recording, forged_time);
    const std::string no_clicks = without_clicks(recording);
    ASSERT_FALSE(edited_time.empty());
    ASSERT_FALSE(no_clicks.empty());
    const int game = r.game_ms;
    EXPECT_EQ(insert_and_upload(http, MAP, NICK, game - 1000, r.score, recording, tree_), 202) << "a faster time";
    EXPECT_EQ(insert_and_upload(http, OTHER_MAP, NICK, game, r.score, recording, tree_), 202) << "another level";
    EXPECT_EQ(insert_and_upload(http, MAP, "Thief", game, r.score, recording, tree_), 202) << "another's game";
    EXPECT_EQ(insert_and_upload(http, MAP, NICK, forged_time, r.score, edited_time, tree_), 202) << "edited time";
    EXPECT_EQ(insert_and_upload(http, MAP, "NoClicks", game, r.score, no_clicks, tree_), 202) << "edited inputs";
    EXPECT_EQ(insert_and_upload(http, MAP, "Truncated", game, r.score, recording.substr(0, recording.size() / 2), tree_),
              202);
    std::string rejected;
    ASSERT_TRUE(eventually([&] {
      const auto page = http.Get("/operator");
      rejected = page && page->status == 200 ? page->body : "";
      return rejected.find("<span class=\"count\">6</span>") != std::string::npos;
    })) << rejected << "\n" << service.log();
    EXPECT_NE(rejected.find("time " + std::to_string(game - 1000) + " ms stored, " + std::to_string(game) + " ms replayed"),
              std::string::npos) << rejected;
    EXPECT_NE(rejected.find("map " + std::string(OTHER_MAP) + " stored, " + MAP + " replayed"), std::string::npos);
    EXPECT_NE(rejected.find("nick Thief stored, " + std::string(NICK) + " replayed"), std::string::npos);
    // The public table holds the two records it held before: the rejected ones are the operator's alone.
    const auto table = nlohmann::json::parse(http.Get(("/api/scores?map=" + std::string(MAP)).c_str())->body);
    EXPECT_EQ(table["total"], 2) << table.dump();
    EXPECT_EQ(nlohmann::json::parse(http.Get(("/api/scores?map=" + std::string(OTHER_MAP)).c_str())->body)["total"], 0);
    EXPECT_EQ(json_record(http, MAP, NICK)["state"], "verified");
    EXPECT_EQ(service.stop(), 0) << "pellaron-scores stops cleanly on SIGTERM\n" << service.log();
  }

  TempDir dir_;
  fs::path tree_;
};

}  // namespace

TEST_F(HighscoreEndToEnd, AnInternetRecordReachesTheServiceOnSqliteAndItsPages) {
  internet_game_against("sqlite:" + dir_.path() + "/scores.db");
}

TEST_F(HighscoreEndToEnd, AnInternetRecordReachesTheServiceOnPostgresql) {
  const char* pg = scores_test::postgres_under_test();
  if (!pg) GTEST_SKIP() << "set PELLARON_TEST_PG to a PostgreSQL connection string to run this test";
  scores_test::PgSchema schema(pg);
  internet_game_against(schema.conninfo());
}

TEST_F(HighscoreEndToEnd, RecordsAreProvenByTheirReplaysOnSqlite) {
  proven_records_against("sqlite:" + dir_.path() + "/scores.db");
}

TEST_F(HighscoreEndToEnd, RecordsAreProvenByTheirReplaysOnPostgresql) {
  const char* pg = scores_test::postgres_under_test();
  if (!pg) GTEST_SKIP() << "set PELLARON_TEST_PG to a PostgreSQL connection string to run this test";
  scores_test::PgSchema schema(pg);
  proven_records_against(schema.conninfo());
}

TEST_F(HighscoreEndToEnd, ALocalRecordGoesIntoTheRunTreesOwnTable) {
  const BotResult r = play("Local");
  std::printf("Time Attack on %s, local table: %s\n", MAP, describe(r).c_str());
  ASSERT_EQ(r.outcome, BotOutcome::Won) << describe(r);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.highscore_rank, 1);
  ASSERT_EQ(r.table.size(), 1u);
  EXPECT_EQ(r.table[0]->nick, NICK);

  const std::string file = read_file((tree_ / "data/highscore" / (std::string(MAP) + ".txt")).string());
  EXPECT_EQ(file, "[0]\r\nNick: " + std::string(NICK) + "\r\nTime: " + std::to_string(r.game_ms) + "\r\nScore: " +
                      std::to_string(r.score) + "\r\nMap: " + MAP + "\r\nDate: " +
                      std::to_string(r.table[0]->date) + "\r\nVersion: " + VERSION +
                      "\r\nChecksum: " + std::to_string(CRC_CHECKSUM) + "\r\n");
  // The checksum a local record carries is the one the service would accept for these files.
  EXPECT_EQ(CRC_CHECKSUM, *map_data_checksum(tree_.string(), MAP));
  EXPECT_NEAR(r.table[0]->date, CurrentTime(), 120);
}

TEST_F(HighscoreEndToEnd, LevelFilesThatDifferFromTheServicesAreRefusedAndTold) {
  ScoresProcess service("sqlite:" + dir_.path() + "/scores.db", tree_, fs::path(dir_.path()) / "scores.log");
  ASSERT_GT(service.port(), 0) << service.log();
  // The service summed the files at its start; the player's copy changes after.
  write_file((tree_ / "data" / MAP / "config.txt").string(),
             read_file((tree_ / "data" / MAP / "config.txt").string()) + "// edited\n");
  const BotResult r = play("Internet", "127.0.0.1:" + std::to_string(service.port()));
  EXPECT_EQ(World::highscore_rank, protocol::CHECKSUM_WRONG) << describe(r);
  EXPECT_NE(r.error.find("SERVER ERROR: 01:CHECKSUM WRONG"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("Error: 03:Map-Files incorrect. Install Pellaron again"), std::string::npos) << r.error;
  httplib::Client http("127.0.0.1", service.port());
  const auto scores = http.Get(("/api/scores?map=" + std::string(MAP)).c_str());
  ASSERT_TRUE(scores && scores->status == 200);
  EXPECT_EQ(nlohmann::json::parse(scores->body)["total"], 0);
}
