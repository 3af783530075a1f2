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
  fs::create_directory_symlink(fs::path(PELLARON_RUN_TREE) / "gfx", tree / "gfx");
  fs::create_directory_symlink(fs::path(PELLARON_RUN_TREE) / "sfx", tree / "sfx");
}

// The pellaron-scores program as a child process on a free loopback port, stopped by SIGTERM at the end.
class ScoresProcess {
 public:
  ScoresProcess(const std::string& db, const fs::path& game, const fs::path& log) : log_(log) {
    const scores_test::SpawnedScores spawned = scores_test::spawn_scores(
        {"--port", "0", "--bind", "127.0.0.1", "--db", db, "--game", game.string()}, log.string());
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
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    const auto served_sum = *map_data_checksum(tree_.string(), MAP);
    EXPECT_EQ(listed[0]["checksum"], served_sum);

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
