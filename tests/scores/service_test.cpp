// The highscore service over loopback, in SQLite and (when PELLARON_TEST_PG is set) in PostgreSQL:
// the game's two actions byte for byte, ranks and ties, every error code, the pages and their JSON.
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <thread>

#include "protocol/protocol.h"
#include "scores/log.h"
#include "scores/text.h"
#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;
using namespace std::string_literals;

namespace {

// Keeps the service's log lines for the life of the object instead of writing them to standard error.
class LogCapture {
 public:
  LogCapture() {
    previous_ = scores_log::set_sink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { scores_log::set_sink(std::move(previous_)); }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> matching(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : lines())
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  scores_log::Sink previous_;
};

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!open_test_database(GetParam(), schema_)) GTEST_SKIP() << PG_SKIPPED;
    maps_ = game_tree_maps();
  }
  void TearDown() override {
    service_.reset();  // the service and its store go before the schema
    schema_.reset();
  }

  // Starts the service on a free loopback port with the given options (insert limit off by default).
  void start(ServiceOptions o = quiet_options(), StoreLimits limits = {}) {
    o.port = 0;
    service_ = std::make_unique<ScoreService>([this, limits] { return open_store(db(), limits); }, maps_, o);
    port_ = service_->start();
  }
  std::string db() const { return test_database(schema_, dir_.path()); }
  static ServiceOptions quiet_options() {
    ServiceOptions o;
    o.insert_limit = 0;
    return o;
  }

  int32_t checksum_of(const std::string& map) const {
    for (const auto& m : maps_)
      if (m.name == map) return m.checksum;
    return 0;
  }
  Record record(const std::string& nick, int32_t time, const std::string& map = "alpha") const {
    Record r;
    r.map = map;
    r.nick = nick;
    r.time = time;
    r.score = time / 10;
    r.version = "1.36";
    r.checksum = checksum_of(map);
    return r;
  }
  std::string send(const std::string& query) { return last_line(game_exchange(port_, query)); }
  int insert(const Record& r, MaskKey key = {17, 0, 200, 99}) {
    return std::stoi(position_text(send(insert_query(r, key))));
  }
  std::vector<Record> page(const std::string& map, int start, int count) {
    return parse_records(send(get_query(map, start, count)), start);
  }
  nlohmann::json get_json(const std::string& path) {
    httplib::Client cli("127.0.0.1", port_);
    auto res = cli.Get(path.c_str());
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << path;
    return nlohmann::json::parse(res->body);
  }
  std::string get_html(const std::string& path, int status = 200) {
    httplib::Client cli("127.0.0.1", port_);
    auto res = cli.Get(path.c_str());
    EXPECT_TRUE(res);
    if (!res) return "";
    EXPECT_EQ(res->status, status) << path;
    return res->body;
  }

  LogCapture log_;
  TempDir dir_;
  std::unique_ptr<PgSchema> schema_;
  std::vector<GameMap> maps_;
  std::unique_ptr<ScoreService> service_;
  int port_ = 0;
};

}  // namespace

TEST_P(ServiceTest, ServesTheFoldersWithTheirFourFilesAndTheGamesChecksum) {
  ASSERT_EQ(maps_.size(), 2u);
  EXPECT_EQ(maps_[0].name, "Green Hills");
  EXPECT_EQ(maps_[1].name, "alpha");
  EXPECT_EQ(maps_[1].checksum, *map_data_checksum("game", "alpha"));
  EXPECT_NE(maps_[0].checksum, maps_[1].checksum);

  // Only what the game offers for Time Attack: not the level template, nor a level kept out by "ARCADE: 0"
  // (whatever the case of the key or the blanks and comment around it); "ARCADE: 1" is served. The file is
  // read as the game reads it: a zero byte ends a line, every control byte is trimmed, and a bare "ARCADE"
  // line is the first ARCADE entry.
  const std::pair<std::string, std::string> folders[] = {
      {"PATTERN", "ARCADE: 1\n"}, {"story", "START_MONEY: 1\r\n arcade :  0 // campaign only\r\n"},
      {"timed", "ARCADE: 1 // yes\nARCADE: 0\n"}, {"zero", "START_MONEY: 1\0ARCADE: 0\n"s},
      {"vtab", "\vARCADE:\v0\n"},                {"bare", "ARCADE\nARCADE: 0\n"}};
  for (const auto& [name, config] : folders) {
    for (const char* f : {"levels.txt", "airplanes.txt", "bombs.txt"}) write_file("game/data/" + name + "/" + f, "");
    write_file("game/data/" + name + "/config.txt", config);
  }
  std::ostringstream log;
  std::vector<std::string> names;
  for (const auto& m : scan_game_maps("game", log)) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Green Hills", "alpha", "bare", "timed"}));
}

TEST_P(ServiceTest, InsertsRankAndPagesComeBackFastestFirst) {
  start();
  EXPECT_EQ(insert(record("Slow", 30000)), 1);
  EXPECT_EQ(insert(record("Fast", 20000)), 1);
  EXPECT_EQ(insert(record("Mid", 25000)), 2);
  EXPECT_EQ(insert(record("Else", 1000, "Green Hills")), 1);  // its own table; blank in the name
  const auto p = page("alpha", 1, 10);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].nick, "Fast");
  EXPECT_EQ(p[0].time, 20000);
  EXPECT_EQ(p[0].score, 2000);
  EXPECT_EQ(p[0].map, "alpha");
  EXPECT_EQ(p[0].version, "1.36");
  EXPECT_EQ(p[0].checksum, checksum_of("alpha"));
  EXPECT_EQ(p[1].nick, "Mid");
  EXPECT_EQ(p[2].nick, "Slow");
  EXPECT_EQ(p[2].position, 3);
  const auto other = page("Green Hills", 1, 10);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].nick, "Else");
}

TEST_P(ServiceTest, EqualTimesRankInOrderOfArrivalAndPagesStartAnywhere) {
  start();
  EXPECT_EQ(insert(record("First", 5000)), 1);
  EXPECT_EQ(insert(record("Second", 5000)), 2);
  EXPECT_EQ(insert(record("Faster", 4000)), 1);
  EXPECT_EQ(insert(record("Third", 5000)), 4);
  for (int i = 0; i < 8; ++i) insert(record("Tail" + std::to_string(i), 6000 + i));
  const auto p = page("alpha", 2, 3);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].nick, "First");
  EXPECT_EQ(p[1].nick, "Second");
  EXPECT_EQ(p[2].nick, "Third");
  const auto end = page("alpha", 11, 10);
  ASSERT_EQ(end.size(), 2u);
  EXPECT_EQ(end[1].nick, "Tail7");
  // A page past the end answers no record, but never an empty line, which the game takes for a dead server.
  const std::string past = send(get_query("alpha", 50, 10));
  EXPECT_FALSE(past.empty());
  EXPECT_TRUE(parse_records(past, 50).empty());
  EXPECT_TRUE(page("nowhere", 1, 10).empty());
}

TEST_P(ServiceTest, AnswersEveryRefusalWithItsCode) {
  start();
  const MaskKey key{3, 1, 4, 1};
  auto with = [&](auto change) {
    Record r = record("Nick", 12345);
    change(r);
    return insert_query(r, key);
  };
  const std::string good = insert_query(record("Nick", 12345), key);
  const struct {
    std::string query;
    int code;
  } cases[] = {
      {with([](Record& r) { r.checksum += 1; }), CHECKSUM_WRONG},
      {with([](Record& r) { r.map = "broken"; }), CHECKSUM_WRONG},
      {with([](Record& r) { r.map = "unknown"; }), CHECKSUM_WRONG},
      {with([](Record& r) { r.nick = ""; }), MISSING_DATA},
      {with([](Record& r) { r.nick = "   "; }), MISSING_DATA},
      {good.substr(0, good.size() - 4), MISSING_DATA},
      {"?action=insert_highscore", MISSING_DATA},
      {with([](Record& r) { r.version = "1.35"; }), INVALID_OPTIONS},
      {get_query("alpha", 1, 10, "score"), COL_DOES_NOT_EXIST},
      {with([](Record& r) { r.time = 0; }), DATATYPE_WRONG},
      {with([](Record& r) { r.score = -1; }), DATATYPE_WRONG},
      {with([](Record& r) { r.time = MAX_RECORD_TIME_MS + 1; }), DATATYPE_WRONG},
      {with([](Record& r) { r.time = INT32_MAX; }), DATATYPE_WRONG},
      {with([](Record& r) { r.score = MAX_RECORD_SCORE + 1; }), DATATYPE_WRONG},
      {good + "AB", DATATYPE_WRONG},
      {"?action=get_highscores&mapname=alpha&start=0&count=10&sortby=time", STARTLINE_WRONG},
      {"?action=get_highscores&mapname=alpha&start=1&count=1000&sortby=time", LINECOUNT_WRONG},
      {with([](Record& r) { r.nick = "tab\there"; }), INVALID_CHARS},
      {with([](Record& r) { r.nick = "a[b]"; }), INVALID_CHARS},
      {with([](Record& r) { r.nick = "twenty-one characters"; }), INVALID_CHARS},
      {"?action=delete_everything", NO_ACTION},
      {"", NO_ACTION},
  };
  for (const auto& c : cases) {
    const std::string answer = send(c.query);
    EXPECT_EQ(position_text(answer), std::to_string(c.code)) << c.query << " -> " << answer;
  }
  EXPECT_TRUE(page("alpha", 1, 10).empty());  // nothing refused was stored
  // The largest a game can claim is taken.
  EXPECT_EQ(insert(record("Max", MAX_RECORD_TIME_MS)), 1);
  Record top = record("Top", 1000);
  top.score = MAX_RECORD_SCORE;
  EXPECT_EQ(insert(top), 1);
}

// A name no map can have (bytes that are no UTF-8) is answered as an unknown map by every store,
// before any store sees it.
TEST_P(ServiceTest, MapNamesThatAreNoTextAreAnsweredAsUnknownMaps) {
  start();
  ASSERT_EQ(insert(record("N", 1000)), 1);
  for (const std::string map : {"alpha\xFF", "\xC3\x28", "\xED\xA0\x80x"})
    EXPECT_EQ(send(get_query(map, 1, 10)), "[records=0]") << map;
  get_html("/map/alpha%FF", 404);
  const auto scores = get_json("/api/scores?map=alpha%FF");
  EXPECT_EQ(scores["total"], 0);
  EXPECT_TRUE(scores["scores"].empty());
  EXPECT_EQ(send(get_query("alpha", 1, 10)).find("[records=0]"), std::string::npos);  // still serving
}

TEST_P(ServiceTest, ConcurrentInsertsAreAllKeptWithDistinctRanks) {
  start();
  constexpr int threads = 6, each = 8;
  std::vector<std::vector<int>> ranks(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) ranks[t].push_back(insert(record("T" + std::to_string(t), 7000)));
    });
  }
  for (auto& th : pool) th.join();
  std::vector<int> all;
  for (const auto& r : ranks) all.insert(all.end(), r.begin(), r.end());
  std::sort(all.begin(), all.end());
  std::vector<int> expected(threads * each);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(all, expected);  // equal times: each insert ranks after every earlier one, none lost
  // Within one client the arrival order is its sending order.
  for (const auto& r : ranks) EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
  EXPECT_EQ(page("alpha", 1, 100).size(), static_cast<std::size_t>(threads * each));
}

TEST_P(ServiceTest, NicksInTheGamesCharacterSetRoundTripAndShowAsUtf8) {
  start();
  ASSERT_EQ(insert(record("J\xF6rg <b>&'\"", 9000)), 1);
  const auto p = page("alpha", 1, 10);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].nick, "J\xF6rg <b>&'\"");
  const auto j = get_json("/api/scores?map=alpha&start=1&count=10");
  ASSERT_EQ(j["scores"].size(), 1u);
  EXPECT_EQ(j["scores"][0]["nick"], "J\xC3\xB6rg <b>&'\"");
  const std::string html = get_html("/");
  EXPECT_NE(html.find("J\xC3\xB6rg &lt;b&gt;&amp;&#39;&quot;"), std::string::npos);
  EXPECT_EQ(html.find("<b>&"), std::string::npos);
}

TEST_P(ServiceTest, LeaderboardPagesShowTopTenAndTheWholeTablePaged) {
  ServiceOptions o = quiet_options();
  o.page_size = 4;
  start(o);
  for (int i = 1; i <= 12; ++i) insert(record("P" + std::to_string(i), i * 61000));
  const std::string index = get_html("/");
  EXPECT_NE(index.find("name=\"viewport\""), std::string::npos);
  EXPECT_NE(index.find("href=\"/map/Green%20Hills\">Green Hills<"), std::string::npos);
  EXPECT_NE(index.find("href=\"/map/alpha\">Alpha Ridge<"), std::string::npos) << "the map's proper name";
  EXPECT_NE(index.find(">P10<"), std::string::npos);
  EXPECT_EQ(index.find(">P11<"), std::string::npos);  // top ten only
  EXPECT_NE(index.find("00:01:01"), std::string::npos);
  EXPECT_NE(index.find("12 records"), std::string::npos);
  const std::string second = get_html("/map/alpha?page=2");
  EXPECT_NE(second.find(">5.<"), std::string::npos);
  EXPECT_NE(second.find(">P8<"), std::string::npos);
  EXPECT_EQ(second.find(">P9<"), std::string::npos);
  EXPECT_NE(second.find("page 2 of 3"), std::string::npos);
  EXPECT_NE(second.find("<h2>Alpha Ridge <"), std::string::npos);
  EXPECT_NE(get_html("/map/Green%20Hills").find("No records yet"), std::string::npos);
  get_html("/map/nowhere", 404);
  // A page past the end shows the last page.
  const std::string beyond = get_html("/map/alpha?page=1000000");
  EXPECT_NE(beyond.find("page 3 of 3"), std::string::npos);
  EXPECT_NE(beyond.find(">P12<"), std::string::npos);
  get_html("/map/alpha?page=x", 400);

  const auto maps = get_json("/api/maps");
  ASSERT_EQ(maps["maps"].size(), 2u);
  EXPECT_EQ(maps["maps"][1]["map"], "alpha");
  EXPECT_EQ(maps["maps"][1]["records"], 12);
  EXPECT_EQ(maps["maps"][1]["checksum"], checksum_of("alpha"));
  const auto scores = get_json("/api/scores?map=alpha&start=11&count=10");
  EXPECT_EQ(scores["total"], 12);
  ASSERT_EQ(scores["scores"].size(), 2u);
  EXPECT_EQ(scores["scores"][0]["position"], 11);
  EXPECT_EQ(scores["scores"][0]["nick"], "P11");
  EXPECT_EQ(scores["scores"][0]["time_text"], "00:11:11");
  httplib::Client cli("127.0.0.1", port_);
  auto bad = cli.Get("/api/scores?map=alpha&count=500");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

// Only records that would be stored count: a client's broken or refused requests leave the player's
// inserts alone. The refusal has its own code for the game and says when to come back in HTTP.
TEST_P(ServiceTest, InsertsBeyondTheLimitPerAddressAreRefusedWithTheirOwnCode) {
  ServiceOptions o;
  o.insert_limit = 3;
  start(o);
  Record wrong = record("N", 1000);
  wrong.checksum += 1;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(position_text(send("?action=insert_highscore&0102")), std::to_string(MISSING_DATA));
    EXPECT_EQ(insert(wrong), CHECKSUM_WRONG);
  }
  for (int i = 0; i < 3; ++i) EXPECT_GE(insert(record("N", 1000 + i)), 1);
  const std::string refused = game_exchange(port_, insert_query(record("N", 999), {1, 2, 3, 4}));
  EXPECT_EQ(refused.rfind("HTTP/1.1 429 ", 0), 0u) << refused;
  const auto retry = refused.find("Retry-After: ");
  ASSERT_NE(retry, std::string::npos) << refused;
  const int seconds = std::atoi(refused.c_str() + retry + 13);
  EXPECT_GE(seconds, 1);
  EXPECT_LE(seconds, 60);
  EXPECT_EQ(last_line(refused), position_answer(TOO_MANY_INSERTS));
  EXPECT_EQ(page("alpha", 1, 10).size(), 3u);  // reading is not limited
}

namespace {

// Holds the lock an insert into "alpha" needs, from a connection of its own: the SQLite file's write
// lock, or the PostgreSQL advisory lock that ranks inserts into that map.
class AlphaLock {
 public:
  explicit AlphaLock(const std::string& db) {
    if (db.rfind("sqlite:", 0) == 0) {
      EXPECT_EQ(sqlite3_open(db.substr(7).c_str(), &lite_), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(lite_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lite_);
    } else {
      pg_ = PQconnectdb(db.c_str());
      PGresult* r = PQexec(pg_, "SELECT pg_advisory_lock(hashtext('alpha'))");
      EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(pg_);
      PQclear(r);
    }
  }
  ~AlphaLock() {
    sqlite3_close(lite_);  // ends the open transaction
    PQfinish(pg_);         // ends the session and its advisory lock
  }
  void release() {
    sqlite3_close(lite_);
    lite_ = nullptr;
    PQfinish(pg_);
    pg_ = nullptr;
  }

 private:
  sqlite3* lite_ = nullptr;
  PGconn* pg_ = nullptr;
};

}  // namespace

TEST_P(ServiceTest, ARequestWaitingForTheDatabaseIsAnsweredAfterABoundedWait) {
  StoreLimits limits;
  limits.connections = 1;
  limits.wait = std::chrono::milliseconds(200);
  start(quiet_options(), limits);
  ASSERT_TRUE(page("alpha", 1, 10).empty());  // the store is open and its table made
  AlphaLock lock(db());
  // Two inserts at once: the first to come commits and its transaction waits for the lock; the other
  // waits for the next commit, and gives up after the bounded wait instead of waiting for the first.
  std::atomic<int> refusals{0}, finished{0};
  int ranks[2] = {0, 0};
  std::vector<std::thread> inserts;
  for (int i = 0; i < 2; ++i) {
    inserts.emplace_back([&, i] {
      ranks[i] = insert(record("Held" + std::to_string(i), 5000));
      if (ranks[i] == DATABASE_CONNECT_ERROR) ++refusals;
      ++finished;
    });
  }
  while (refusals == 0 && finished < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A read waits as well in PostgreSQL, where the held insert has the one connection; SQLite's readers
  // never wait for the writer.
  const std::string read = send(get_query("alpha", 1, 10));
  lock.release();
  for (auto& t : inserts) t.join();
  EXPECT_EQ(read, GetParam() == "sqlite" ? "[records=0]" : position_answer(DATABASE_CONNECT_ERROR));
  const int held = ranks[0] == DATABASE_CONNECT_ERROR ? 1 : 0;
  EXPECT_EQ(ranks[held], 1);  // the held insert itself went through once the lock was free
  EXPECT_EQ(ranks[1 - held], DATABASE_CONNECT_ERROR);
  EXPECT_FALSE(log_.matching("error: 04:DATABASE CONNECT ERROR: " + GetParam() + ": ").empty());
  const auto table = page("alpha", 1, 10);
  ASSERT_EQ(table.size(), 1u);  // the refused insert is not stored
  EXPECT_EQ(table[0].nick, "Held" + std::to_string(held));
}

INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

namespace {

// A store whose every operation fails, as a database that broke while the service runs: with the
// store's error (connect or not), or with an error of no kind the service knows.
class FailingStore : public ScoreStore {
 public:
  enum Kind { Statement, Connect, Unexpected };
  explicit FailingStore(Kind kind) : kind_(kind) {}
  int insert(const Record&) override { fail(); }
  std::vector<Record> page(const std::string&, int, int) override { fail(); }
  int count(const std::string&) override { fail(); }
  std::vector<MapCount> maps() override { fail(); }

 private:
  [[noreturn]] void fail() const {
    if (kind_ == Unexpected) throw std::logic_error("odd");
    throw StoreError(kind_ == Connect, "broken");
  }
  Kind kind_;
};

ScoreService::StoreFactory failing(FailingStore::Kind kind) {
  return [kind]() -> std::unique_ptr<ScoreStore> { return std::make_unique<FailingStore>(kind); };
}

// A service on a free loopback port for the test game tree, which it makes in the working folder.
std::unique_ptr<ScoreService> start_service(ScoreService::StoreFactory factory, int& port) {
  make_game_tree("game");
  std::ostringstream scan;
  ServiceOptions o;
  o.port = 0;
  auto service = std::make_unique<ScoreService>(std::move(factory), scan_game_maps("game", scan), o);
  port = service->start();
  return service;
}

ScoreService::StoreFactory sqlite_in(const TempDir& dir) {
  const std::string db = "sqlite:" + dir.path() + "/scores.db";
  return [db] { return open_store(db); };
}

}  // namespace

// Each route answers a broken database in its own format: the game its code on the last line, the JSON
// routes a JSON error, the pages a page; and the reason is in the log, with the request that met it.
TEST(ServiceErrors, EveryRouteAnswersAFailingDatabaseInItsOwnFormatAndLogsWhy) {
  TempDir dir;
  LogCapture log;
  make_game_tree("game");
  const std::string insert = insert_query(alpha_record("N"), {1, 2, 3, 4});
  const std::string get = get_query("alpha", 1, 10);
  const struct {
    ScoreService::StoreFactory factory;
    int code, status;
    std::string reason;
  } cases[] = {
      {failing(FailingStore::Statement), DATABASE_GET_ERROR, 503, "broken"},
      {failing(FailingStore::Connect), DATABASE_CONNECT_ERROR, 503, "broken"},
      {failing(FailingStore::Unexpected), DATABASE_GET_ERROR, 500, "odd"},
      {[]() -> std::unique_ptr<ScoreStore> { return open_store("sqlite:no/such/folder/x.db"); }, DATABASE_CONNECT_ERROR,
       503, "cannot open the database: sqlite: cannot open no/such/folder/x.db"},
  };
  for (const auto& c : cases) {
    const auto before = log.lines().size();
    int port = 0;
    const auto service = start_service(c.factory, port);
    EXPECT_EQ(position_text(last_line(game_exchange(port, insert))), std::to_string(c.code));
    EXPECT_EQ(position_text(last_line(game_exchange(port, get))), std::to_string(c.code));
    httplib::Client cli("127.0.0.1", port);
    for (const char* path : {"/api/maps", "/api/scores?map=alpha"}) {
      auto res = cli.Get(path);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, c.status) << path;
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << path;
      EXPECT_TRUE(nlohmann::json::parse(res->body).contains("error")) << res->body;
    }
    for (const char* path : {"/", "/map/alpha"}) {
      auto res = cli.Get(path);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, c.status) << path;
      EXPECT_EQ(res->body.rfind("<!DOCTYPE html>", 0), 0u) << res->body;
    }
    service->stop();  // every line of its requests is written
    const auto lines = log.lines();
    std::vector<std::string> errors;
    for (auto i = before; i < lines.size(); ++i)
      if (lines[i].find(" error: ") != std::string::npos && lines[i].find(c.reason) != std::string::npos)
        errors.push_back(lines[i]);
    ASSERT_EQ(errors.size(), 6u) << c.reason;  // one per request
    EXPECT_NE(errors[0].find(" 127.0.0.1 POST /highscore.php?action=insert_highscore error: "), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[2].find(" 127.0.0.1 GET /api/maps error: "), std::string::npos) << errors[2];
  }
}

TEST(ServiceText, TimesDatesAndEscapes) {
  EXPECT_EQ(format_time(3723000), "01:02:03");
  EXPECT_EQ(format_time(0), "--:--:--");
  EXPECT_EQ(format_time(360000000), "100:00:00");
  EXPECT_EQ(format_date(0), "1970-01-01");
  EXPECT_EQ(format_date(1700000000), "2023-11-14");
  EXPECT_EQ(url_encode("Green Hills/ä"), "Green%20Hills%2F%C3%A4");
  EXPECT_FALSE(nick_to_utf8("a\x7f").has_value());
  EXPECT_FALSE(nick_to_utf8("a=b").has_value());
  EXPECT_EQ(utf8_to_latin1("J\xC3\xB6rg \xE2\x82\xAC"), "J\xF6rg ?");
}

namespace {

// Sends raw bytes and reads whatever comes back until the service closes the connection. Ending the
// sending side tells the service no more is coming, but it also answers nothing then to a client it
// takes for gone, so a request that must be answered is sent as the game sends it, without that end.
std::string raw_exchange(int port, const std::string& bytes, bool end_sending = true) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string response;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (end_sending) ::shutdown(fd, SHUT_WR);
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) response.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return response;
}

}  // namespace

TEST(ServiceRobustness, GarbageAndOversizedRequestsLeaveItServing) {
  TempDir dir;
  LogCapture quiet;
  int port = 0;
  const auto service = start_service(sqlite_in(dir), port);
  std::mt19937 rng(5);
  std::string binary(3000, '\0');
  for (char& c : binary) c = static_cast<char>(rng());
  const std::string big_body(200000, 'A');
  const std::string garbage[] = {
      binary,
      "POST /" + binary + " HTTP/1.0\r\n\r\n",
      "POST /highscore.php HTTP/1.0\r\nContent-length: 200000\r\n\r\n" + big_body,
      "POST /highscore.php?" + std::string(20000, 'x') + " HTTP/1.0\r\n\r\n",
      "POST /highscore.php HTTP/1.0\r\nContent-length: -5\r\n\r\n",
      "POST /highscore.php?action=insert_highscore&FFFFFFFF HTTP/1.0\r\n\r\n",
      "POST /highscore.php?action=get_highscores&mapname=%00%ff&start=1&count=10 HTTP/1.0\r\n\r\n",
      "GET /map/%ZZ HTTP/1.0\r\n\r\n",
      "GET /api/scores?map=&start=-1 HTTP/1.0\r\n\r\n",
  };
  for (const auto& g : garbage) raw_exchange(port, g);
  EXPECT_EQ(last_line(game_exchange(port, insert_query(alpha_record("Survivor"), {1, 2, 3, 4}))), "[pos=1]");
}

// Errors the library finds itself, and those a route finds in the request, come in the route's format;
// every request is one line of the log: time, address, route, status and duration.
TEST(ServiceErrors, RefusedRequestsAnswerInTheRoutesFormatAndEachIsOneLogLine) {
  TempDir dir;
  LogCapture log;
  int port = 0;
  const auto service = start_service(sqlite_in(dir), port);
  httplib::Client cli("127.0.0.1", port);
  const struct {
    const char* path;
    int status;
    const char* type;
  } gets[] = {
      {"/api/nothing", 404, "application/json"},
      {"/api/scores?map=alpha&count=500", 400, "application/json"},
      {"/nothing", 404, "text/html; charset=utf-8"},
      {"/map/alpha?page=x", 400, "text/html; charset=utf-8"},
      {"/api/maps", 200, "application/json"},
  };
  for (const auto& g : gets) {
    auto res = cli.Get(g.path);
    ASSERT_TRUE(res) << g.path;
    EXPECT_EQ(res->status, g.status) << g.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), g.type) << g.path;
    if (g.status != 200 && std::string(g.type) == "application/json") {
      EXPECT_TRUE(nlohmann::json::parse(res->body).contains("error")) << res->body;
    }
  }
  // A body beyond the service's limit: the game would read "07:DATATYPE WRONG".
  const std::string big = raw_exchange(
      port, "POST /highscore.php HTTP/1.0\r\nContent-length: 100000\r\n\r\n" + std::string(100000, 'A'), false);
  EXPECT_EQ(big.rfind("HTTP/1.1 413", 0), 0u) << big.substr(0, 40);
  EXPECT_EQ(last_line(big), position_answer(DATATYPE_WRONG));
  service->stop();
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), std::size(gets) + 1);
  for (const auto& l : lines) {
    // "2026-12-13T10:52:34.899Z 127.0.0.1 GET /api/maps 200 0.7ms"
    std::istringstream words(l);
    std::string time, address, method, path, status, duration, more;
    words >> time >> address >> method >> path >> status >> duration;
    EXPECT_EQ(time.size(), 24u) << l;
    EXPECT_EQ(time.find_first_not_of("0123456789-:.TZ"), std::string::npos) << l;
    EXPECT_EQ(address, "127.0.0.1") << l;
    EXPECT_TRUE(method == "GET" || method == "POST") << l;
    EXPECT_EQ(status.size(), 3u) << l;
    EXPECT_GE(duration.size(), 5u) << l;
    EXPECT_EQ(duration.substr(duration.size() - 2), "ms") << l;
    EXPECT_FALSE(words >> more) << l;
  }
  // The lines of requests served by different threads may come in any order.
  EXPECT_EQ(log.matching(" GET /api/nothing 404 ").size(), 1u);
  EXPECT_EQ(log.matching(" GET /api/maps 200 ").size(), 1u);
  EXPECT_EQ(log.matching(" POST /highscore.php 413 ").size(), 1u);
}
