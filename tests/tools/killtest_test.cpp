// The kill tests in small: the player's saves and the highscore service killed mid-work, and the cleanup of
// the temporary files a killed save leaves behind.
#include "killtest/killtest.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Entry names are sorted so that comparing them with a fixed vector does not depend on the order
// the directory is walked in.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each line gets its own newline, so a failed expectation prints the problems one per line.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Thirty kills with seed 11 give 90 checks. Across the three files, each file's new and old counts
// add up to 30, so every check found one whole version and never a torn one.
TEST(KillTest, SavesKilledAtRandomMomentsLeaveEachFileWholeAndNoTemporaryFilesBehind) {
  TempDir dir;
  killtest::SavesOptions o;
  o.kills = 30;
  o.seed = 11;
  o.folder = dir.path();
  std::ostringstream log;
  const auto r = killtest::run_saves(o, log);
  EXPECT_EQ(r.failures, 0) << joined(r.problems);
  EXPECT_EQ(r.kills, 30);
  EXPECT_EQ(r.files_checked, 90);
  ASSERT_EQ(r.files.size(), 3u);
  for (const auto& f : r.files) EXPECT_EQ(f.new_version + f.old_version, 30) << f.path;
  // A run whose kills all landed between saves would pass the checks above without testing
  // anything, so at least one kill must hit a save under way.
  EXPECT_GT(r.kills_in_flight, 0) << "no kill landed inside a save";
  // A killed save's temporary file goes with the next save of that file; they never pile up.
  EXPECT_LE(r.most_temps_at_once, 3);
  EXPECT_EQ(r.temps_after_next_save, 0);
}

// Of these leftovers, only save.txt.tmpAb12Cd and save.txt.tmpZZZZZZ match: the file's own name,
// then .tmp, then exactly six characters. The bare .tmp, the seven-character suffix, another
// file's leftover and a name with a prefix all survive.
TEST(KillTest, StaleTemporaryFileOfASaveIsRemovedByTheNextSaveOfThatFileOnly) {
  TempDir dir;
  write_file("save.txt", "old\r\n");
  // What killed saves leave: temporary files nobody holds any more.
  for (const char* name : {"save.txt.tmpAb12Cd", "save.txt.tmpZZZZZZ", "other.txt.tmpAb12Cd", "save.txt.tmp",
                           "save.txt.tmpAb12Cd7", "notes.save.txt.tmpAb12Cd"})
    write_file(name, "half");

  // The read-back shows that write_line ends each line with a carriage return and line feed.
  const auto out = open_write("save.txt");
  ASSERT_TRUE(out);
  write_line(out, "new");
  ASSERT_TRUE(close_stream(out));
  EXPECT_EQ(read_file("save.txt"), "new\r\n");
  EXPECT_EQ(names_in("."), (std::vector<std::string>{"notes.save.txt.tmpAb12Cd", "other.txt.tmpAb12Cd", "save.txt",
                                                     "save.txt.tmp", "save.txt.tmpAb12Cd7"}))
      << "only the save's own kind of temporary name is taken for one of its leftovers";
}

// The second save starts and finishes inside the first. The first save must still close without
// error, and its text wins because it finishes last. Afterwards only save.txt remains, so neither
// save's temporary file lingers.
TEST(KillTest, TemporaryFileOfASaveStillRunningIsLeftAlone) {
  TempDir dir;
  const auto first = open_write("save.txt");
  ASSERT_TRUE(first);
  write_line(first, "first");
  // Another save of the same file, as from a second copy of the game, while the first is unfinished.
  const auto second = open_write("save.txt");
  ASSERT_TRUE(second);
  write_line(second, "second");
  EXPECT_TRUE(close_stream(second));
  EXPECT_TRUE(close_stream(first)) << "the running save's temporary file was taken for a leftover";
  EXPECT_EQ(read_file("save.txt"), "first\r\n");
  EXPECT_EQ(names_in("."), std::vector<std::string>{"save.txt"});
}

// Both score tests share two rounds of four clients with seed 5 on ta_blitz. The db field holds
// either "sqlite" or a PostgreSQL connection string.
killtest::ScoresOptions scores_options(const std::string& folder, const std::string& db) {
  killtest::ScoresOptions o;
  o.server = PELLARON_SCORES_BIN;
  o.game = PELLARON_RUN_TREE;
  o.map = "ta_blitz";
  o.db = db;
  o.folder = folder;
  o.rounds = 2;
  o.clients = 4;
  o.seed = 5;
  return o;
}

// The table may hold more records than were answered, but never fewer. Any answered insert that is
// lost shows up as missing, and any altered one as wrong.
void expect_every_answered_insert_kept(const killtest::ScoresReport& r) {
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.rounds, 2);
  EXPECT_GT(r.answered, 0);
  EXPECT_EQ(r.missing, 0) << joined(r.problems);
  EXPECT_EQ(r.wrong, 0) << joined(r.problems);
  EXPECT_TRUE(r.problems.empty()) << joined(r.problems);
  EXPECT_GE(r.records_in_table, r.answered);
}

TEST(KillTest, ScoresServiceKilledWhileInsertingKeepsEveryAnsweredInsertInSqlite) {
  TempDir dir;
  std::ostringstream log;
  expect_every_answered_insert_kept(killtest::run_scores(scores_options(dir.path(), "sqlite"), log));
}

TEST(KillTest, ScoresServiceKilledWhileInsertingKeepsEveryAnsweredInsertInPostgresql) {
  const char* pg = std::getenv("PELLARON_TEST_PG");
  // An unset or empty variable skips the test, so the test runs only against a database someone
  // has named.
  if (!pg || !*pg) GTEST_SKIP() << "PostgreSQL tests skipped: set PELLARON_TEST_PG to a connection string to run them";
  TempDir dir;
  std::ostringstream log;
  expect_every_answered_insert_kept(killtest::run_scores(scores_options(dir.path(), pg), log));
}

// The cases count a Unix socket, a loopback address and localhost as local. They refuse a remote
// name, a private address, a hostaddr that overrides localhost, a host list with one remote entry,
// and a connection string that cannot be parsed.
TEST(KillTest, PostgresqlOnlyOnThisMachine) {
  struct Case {
    const char* conninfo;
    bool local;
  };
  const Case cases[] = {
      {"host=/tmp/pg-sock port=5433 user=pellaron dbname=postgres", true},
      {"postgresql://127.0.0.1:5432/scores", true},
      {"postgresql://pellaron@localhost/scores?sslmode=disable", true},
      {"postgresql://db.example.org/scores", false},
      {"host=10.0.0.7 dbname=scores", false},
      {"host=localhost hostaddr=10.0.0.7 dbname=scores", false},
      {"host=localhost,db.example.org dbname=scores", false},
      {"host='unterminated", false},
  };
  for (const auto& c : cases) EXPECT_EQ(killtest::postgres_is_local(c.conninfo), c.local) << c.conninfo;

  TempDir dir;
  std::ostringstream log;
  // A remote database must end in an error with zero rounds run.
  const auto r = killtest::run_scores(scores_options(dir.path(), "postgresql://db.example.org/scores"), log);
  EXPECT_NE(r.error, "") << "a remote database is refused before anything is sent";
  EXPECT_EQ(r.rounds, 0);
}

}  // namespace
