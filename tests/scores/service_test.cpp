// The highscore service over loopback, in SQLite and (when PELLARON_TEST_PG is set) in PostgreSQL:
// the game's two actions byte for byte, ranks and ties, every error code, the pages and their JSON.
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <thread>

#include "protocol/protocol.h"
#include "scores/text.h"
#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;

namespace {

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      const char* pg = postgres_under_test();
      if (!pg) GTEST_SKIP() << "PostgreSQL tests skipped: set PELLARON_TEST_PG to a connection string to run them";
      schema_ = std::make_unique<PgSchema>(pg);
    }
    make_game_tree("game");
    std::ostringstream log;
    maps_ = scan_game_maps("game", log);
  }
  void TearDown() override {
    service_.reset();  // the service and its store go before the schema
    schema_.reset();
  }

  // Starts the service on a free loopback port with the given options (insert limit off by default).
  void start(ServiceOptions o = quiet_options()) {
    o.port = 0;
    const std::string db = schema_ ? schema_->conninfo() : "sqlite:" + dir_.path() + "/scores.db";
    service_ = std::make_unique<ScoreService>([db] { return open_store(db); }, maps_, o);
    port_ = service_->start();
  }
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
  // (whatever the case of the key or the blanks and comment around it); "ARCADE: 1" is served.
  const std::pair<std::string, std::string> folders[] = {
      {"PATTERN", "ARCADE: 1\n"}, {"story", "START_MONEY: 1\r\n arcade :  0 // campaign only\r\n"},
      {"timed", "ARCADE: 1 // yes\nARCADE: 0\n"}};
  for (const auto& [name, config] : folders) {
    for (const char* f : {"levels.txt", "airplanes.txt", "bombs.txt"}) write_file("game/data/" + name + "/" + f, "");
    write_file("game/data/" + name + "/config.txt", config);
  }
  std::ostringstream log;
  std::vector<std::string> names;
  for (const auto& m : scan_game_maps("game", log)) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Green Hills", "alpha", "timed"}));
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
      {good.substr(0, good.size() - 4), MISSING_DATA},
      {"?action=insert_highscore", MISSING_DATA},
      {with([](Record& r) { r.version = "1.35"; }), INVALID_OPTIONS},
      {get_query("alpha", 1, 10, "score"), COL_DOES_NOT_EXIST},
      {with([](Record& r) { r.time = 0; }), DATATYPE_WRONG},
      {with([](Record& r) { r.score = -1; }), DATATYPE_WRONG},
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
  EXPECT_NE(index.find("href=\"/map/Green%20Hills\""), std::string::npos);
  EXPECT_NE(index.find(">P10<"), std::string::npos);
  EXPECT_EQ(index.find(">P11<"), std::string::npos);  // top ten only
  EXPECT_NE(index.find("00:01:01"), std::string::npos);
  EXPECT_NE(index.find("12 records"), std::string::npos);
  const std::string second = get_html("/map/alpha?page=2");
  EXPECT_NE(second.find(">5.<"), std::string::npos);
  EXPECT_NE(second.find(">P8<"), std::string::npos);
  EXPECT_EQ(second.find(">P9<"), std::string::npos);
  EXPECT_NE(second.find("page 2 of 3"), std::string::npos);
  EXPECT_NE(get_html("/map/Green%20Hills").find("No records yet"), std::string::npos);
  get_html("/map/nowhere", 404);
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

TEST_P(ServiceTest, InsertsBeyondTheLimitPerAddressAreRefused) {
  ServiceOptions o;
  o.insert_limit = 3;
  start(o);
  for (int i = 0; i < 3; ++i) EXPECT_GE(insert(record("N", 1000 + i)), 1);
  EXPECT_EQ(insert(record("N", 999)), DATABASE_GET_ERROR);
  EXPECT_EQ(page("alpha", 1, 10).size(), 3u);  // reading is not limited
}

INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

namespace {

// A store whose every operation fails, as a database that broke while the service runs.
class FailingStore : public ScoreStore {
 public:
  explicit FailingStore(bool connect) : connect_(connect) {}
  int insert(const Record&) override { throw StoreError(connect_, "broken"); }
  std::vector<Record> page(const std::string&, int, int) override { throw StoreError(connect_, "broken"); }
  int count(const std::string&) override { throw StoreError(connect_, "broken"); }
  std::vector<MapCount> maps() override { throw StoreError(connect_, "broken"); }

 private:
  bool connect_;
};

}  // namespace

TEST(ServiceDatabaseErrors, FailingOrUnreachableDatabaseGetsItsCode) {
  TempDir dir;
  make_game_tree("game");
  std::ostringstream log;
  const auto maps = scan_game_maps("game", log);
  Record r;
  r.map = "alpha";
  r.nick = "N";
  r.time = 1000;
  r.version = "1.36";
  r.checksum = *map_data_checksum("game", "alpha");
  const std::string insert = insert_query(r, {1, 2, 3, 4});
  const std::string get = get_query("alpha", 1, 10);
  const struct {
    ScoreService::StoreFactory factory;
    int code;
  } cases[] = {
      {[]() -> std::unique_ptr<ScoreStore> { return std::make_unique<FailingStore>(false); }, DATABASE_GET_ERROR},
      {[]() -> std::unique_ptr<ScoreStore> { return std::make_unique<FailingStore>(true); }, DATABASE_CONNECT_ERROR},
      {[]() -> std::unique_ptr<ScoreStore> { return open_store("sqlite:no/such/folder/x.db"); }, DATABASE_CONNECT_ERROR},
  };
  for (const auto& c : cases) {
    ServiceOptions o;
    o.port = 0;
    ScoreService service(c.factory, maps, o);
    const int port = service.start();
    EXPECT_EQ(position_text(last_line(game_exchange(port, insert))), std::to_string(c.code));
    EXPECT_EQ(position_text(last_line(game_exchange(port, get))), std::to_string(c.code));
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

// Sends raw bytes and reads whatever comes back until the service closes the connection.
std::string raw_exchange(int port, const std::string& bytes) {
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
    ::shutdown(fd, SHUT_WR);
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
  make_game_tree("game");
  std::ostringstream log;
  ServiceOptions o;
  o.port = 0;
  const std::string db = "sqlite:" + dir.path() + "/scores.db";
  ScoreService service([db] { return open_store(db); }, scan_game_maps("game", log), o);
  const int port = service.start();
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
  Record r;
  r.map = "alpha";
  r.nick = "Survivor";
  r.time = 1000;
  r.version = "1.36";
  r.checksum = *map_data_checksum("game", "alpha");
  EXPECT_EQ(last_line(game_exchange(port, insert_query(r, {1, 2, 3, 4}))), "[pos=1]");
}
