// An SQLite file the service cannot trust or cannot write: a damaged one is refused at start, one on a
// read-only mount is served for reading and refuses records with the store-error code.
#include <httplib.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scores/log.h"
#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;

namespace {

struct QuietLog {
  scores_log::Sink previous = scores_log::set_sink([](const std::string&) {});
  ~QuietLog() { scores_log::set_sink(std::move(previous)); }
};

// A table of `rows` records for "alpha" made through the store, so the file has the service's layout.
void make_table(const std::string& file, int rows) {
  { open_store("sqlite:" + file)->insert(alpha_record("first")); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
      ") INSERT INTO scores (map, nick, time, score, version, checksum, date)"
      " SELECT 'alpha', 'player' || i, 1000 + i, i, '1.36', 0, 0 FROM n";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// A tmpfs mounted on `dir` for the life of the object; remount() makes it read-only.
class Mount {
 public:
  explicit Mount(const std::string& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=8m") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~Mount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  bool read_only() { return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string dir_, why_;
  bool mounted_ = false;
};

}  // namespace

// Pages overwritten in the middle of the file: the program says so and ends with status 1 instead of
// serving wrong ranks.
TEST(SqliteFile, ADamagedFileIsRefusedAtStartWithAClearMessage) {
  TempDir dir;
  make_game_tree("game");
  make_table("scores.db", 3000);
  {
    std::fstream f("scores.db", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * 4);
    const std::string junk(4096 * 3, '\x5A');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const SpawnedScores s =
      spawn_scores({"--port", "0", "--db", "sqlite:scores.db", "--game", "game"}, dir.path() + "/err.txt");
  ASSERT_GT(s.pid, 0);
  if (s.out >= 0) close(s.out);
  int status = 0;
  ASSERT_EQ(waitpid(s.pid, &status, 0), s.pid);
  EXPECT_EQ(s.port, 0) << "it served the damaged file";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string err = read_file(dir.path() + "/err.txt");
  EXPECT_NE(err.find("scores.db is damaged"), std::string::npos) << err;
}

TEST(SqliteFile, AFileOnAReadOnlyMountIsServedForReadingAndRefusesRecords) {
  TempDir dir;
  QuietLog quiet;
  Mount mount(dir.path() + "/ro");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.why();
  make_game_tree("game");
  const std::string file = dir.path() + "/ro/scores.db";
  make_table(file, 20);
  ASSERT_TRUE(mount.read_only());

  std::ostringstream scan;
  ServiceOptions o;
  o.port = 0;
  o.insert_limit = 0;
  ScoreService service([file] { return open_store("sqlite:" + file); }, scan_game_maps("game", scan), o);
  const int port = service.start();
  const auto records = parse_records(last_line(game_exchange(port, get_query("alpha", 1, 50))), 1);
  EXPECT_EQ(records.size(), 21u);
  httplib::Client cli("127.0.0.1", port);
  const std::pair<const char*, const char*> reads[] = {
      {"/", "player9"}, {"/map/alpha", "player20"}, {"/api/maps", "\"records\":21"}, {"/api/scores?map=alpha", "player9"}};
  for (const auto& [path, shown] : reads) {
    const auto res = cli.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_NE(res->body.find(shown), std::string::npos) << path << ": " << res->body;
  }
  EXPECT_EQ(position_text(last_line(game_exchange(port, insert_query(alpha_record("new"), {1, 2, 3, 4})))),
            std::to_string(DATABASE_CONNECT_ERROR));
}
