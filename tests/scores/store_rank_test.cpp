// Ranks, counts and pages of both stores against the answer of sorting every record: ties, times on
// the edges of the stores' counting spans, tables re-read at start-up, two stores on one database, and
// the verified records' own pages.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;

namespace {

struct RankCase {
  const char* name;
  std::vector<int> times;
};

// Records 0..n-1 arrive in order; equal times keep that order.
std::vector<int> sorted_order(const std::vector<int>& times) {
  std::vector<int> order(times.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[a] < times[b]; });
  return order;
}

// What a record is told when it arrives: one more than the records before it that are not slower.
int scanned_rank(const std::vector<int>& times, std::size_t i) {
  return static_cast<int>(std::count_if(times.begin(), times.begin() + static_cast<long>(i),
                                        [&](int t) { return t <= times[i]; })) +
         1;
}

std::vector<RankCase> rank_cases() {
  std::vector<RankCase> cases;
  cases.push_back({"one time for all", std::vector<int>(40, 5000)});
  // Either side of 8 ms, 128 ms, 16.384 s and 34.95 min spans, and the longest time a record may have.
  std::vector<int> edges;
  for (const int t : {7, 8, 9, 127, 128, 129, 16383, 16384, 16385, 2097151, 2097152, 2097153, MAX_RECORD_TIME_MS, 1})
    for (int k = 0; k < 3; ++k) edges.push_back(t);
  std::shuffle(edges.begin(), edges.end(), std::mt19937(7));
  cases.push_back({"span edges", edges});
  // More records than a page skips through rows, with many ties.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> spread(1000, 900000), tie(0, 3);
  std::vector<int> mixed;
  for (int i = 0; i < 1300; ++i) mixed.push_back(tie(rng) == 0 ? 60000 + tie(rng) * 128 : spread(rng));
  cases.push_back({"mixed with ties", mixed});
  return cases;
}

Record record_of(int i, int time) {
  Record r;
  r.map = "alpha";
  r.nick = "n" + std::to_string(i);
  r.time = time;
  r.score = i;
  r.version = "1.36";
  return r;
}

// The whole table and pages around every place where a store changes how it finds them.
void expect_table(ScoreStore& store, const std::vector<int>& times, const std::string& what) {
  const auto order = sorted_order(times);
  const int n = static_cast<int>(times.size());
  EXPECT_EQ(store.count("alpha"), n) << what;
  const auto maps = store.maps();
  ASSERT_EQ(maps.size(), 1u) << what;
  EXPECT_EQ(maps[0].map, "alpha");
  EXPECT_EQ(maps[0].records, n) << what;
  for (const int start : {1, 2, 999, 1000, 1001, 1002, 1250, n - 1, n, n + 1, n + 50}) {
    if (start < 1) continue;
    const auto page = store.page("alpha", start, 10);
    const int expected = std::max(0, std::min(10, n - start + 1));
    ASSERT_EQ(static_cast<int>(page.size()), expected) << what << " start " << start;
    for (int k = 0; k < expected; ++k) {
      const int i = order[static_cast<std::size_t>(start - 1 + k)];
      EXPECT_EQ(page[static_cast<std::size_t>(k)].nick, "n" + std::to_string(i)) << what << " rank " << start + k;
      EXPECT_EQ(page[static_cast<std::size_t>(k)].position, start + k);
    }
  }
}

// Every record's row id by nick, read past the store.
std::map<std::string, long long> ids_by_nick(const std::string& db) {
  std::map<std::string, long long> out;
  if (db.rfind("sqlite:", 0) == 0) {
    sqlite3* lite = nullptr;
    EXPECT_EQ(sqlite3_open(db.substr(7).c_str(), &lite), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, "SELECT nick, id FROM scores", -1, &s, nullptr), SQLITE_OK);
    while (s && sqlite3_step(s) == SQLITE_ROW)
      out[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = sqlite3_column_int64(s, 1);
    sqlite3_finalize(s);
    sqlite3_close(lite);
  } else {
    PGconn* c = PQconnectdb(db.c_str());
    PGresult* r = PQexec(c, "SELECT nick, id FROM scores");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
    for (int i = 0; i < PQntuples(r); ++i) out[PQgetvalue(r, i, 0)] = std::atoll(PQgetvalue(r, i, 1));
    PQclear(r);
    PQfinish(c);
  }
  return out;
}

class StoreRankTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!open_test_database(GetParam(), schema_)) GTEST_SKIP() << PG_SKIPPED;
  }
  std::string db() const { return test_database(schema_, dir_.path()); }

  TempDir dir_;
  std::unique_ptr<PgSchema> schema_;
};

}  // namespace

TEST_P(StoreRankTest, RanksCountsAndPagesEqualTheSortedTableAndSurviveReopening) {
  for (const auto& c : rank_cases()) {
    if (schema_) {
      const std::string& in = schema_->name();
      ASSERT_TRUE(schema_->exec("DROP TABLE IF EXISTS " + in + ".scores, " + in + ".score_buckets"));
    } else {
      std::filesystem::remove_all(dir_.path() + "/scores.db");
      std::filesystem::remove_all(dir_.path() + "/scores.db-wal");
      std::filesystem::remove_all(dir_.path() + "/scores.db-shm");
    }
    {
      // Two stores on one database take turns, as two services would.
      auto first = open_store(db());
      auto second = schema_ ? open_store(db()) : nullptr;
      for (std::size_t i = 0; i < c.times.size(); ++i) {
        ScoreStore& s = second && i % 2 ? *second : *first;
        ASSERT_EQ(s.insert(record_of(static_cast<int>(i), c.times[i])), scanned_rank(c.times, i))
            << c.name << " record " << i;
      }
      expect_table(*first, c.times, std::string(c.name) + ", as inserted");
      if (second) expect_table(*second, c.times, std::string(c.name) + ", through the second store");
    }
    auto reopened = open_store(db());
    expect_table(*reopened, c.times, std::string(c.name) + ", reopened");
  }
}

// Inserts from many threads at once are committed together, yet each is told the rank it has among the
// records stored before it, as if it had come alone.
TEST_P(StoreRankTest, InsertsArrivingTogetherAreRankedAsIfTheyCameOneByOne) {
  constexpr int kThreads = 24, kEach = 12;
  auto store = open_store(db());
  std::mutex mutex;
  std::map<std::string, std::pair<int, int>> answered;  // nick: time, rank
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        Record r = record_of(t * 100 + i, 1000 + ((t * 31 + i * 17) % 9) * 100);
        const int rank = store->insert(r);
        std::lock_guard<std::mutex> lock(mutex);
        answered[r.nick] = {r.time, rank};
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto ids = ids_by_nick(db());
  ASSERT_EQ(ids.size(), answered.size());
  for (const auto& [nick, tr] : answered) {
    int ahead = 0;
    for (const auto& [other, otr] : answered)
      ahead += ids.at(other) <= ids.at(nick) && otr.first <= tr.first;
    EXPECT_EQ(tr.second, ahead) << nick;
  }
  EXPECT_EQ(store->count("alpha"), kThreads * kEach);
}

// A table from before the counts were kept (or written by another program) is counted once when opened.
TEST_P(StoreRankTest, ATableWithoutItsCountsGetsThemWhenOpened) {
  std::vector<int> times;
  {
    auto store = open_store(db());
    for (int i = 0; i < 30; ++i) {
      times.push_back(1000 + (i * 7919) % 5000);
      store->insert(record_of(i, times.back()));
    }
  }
  if (schema_) {
    ASSERT_TRUE(schema_->exec("DROP TABLE " + schema_->name() + ".score_buckets"));
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() + "/scores.db").c_str(), &db), SQLITE_OK);
    // and the index of the key alone that files of that time have
    EXPECT_EQ(sqlite3_exec(db,
                           "DROP TABLE map_counts; DROP INDEX scores_in_order;"
                           " CREATE INDEX scores_by_rank ON scores (map, time, id)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  auto store = open_store(db());
  expect_table(*store, times, "counted at opening");
  times.push_back(1500);
  EXPECT_EQ(store->insert(record_of(30, 1500)), scanned_rank(times, 30));
  expect_table(*store, times, "and kept after");
  if (!schema_) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() + "/scores.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT records FROM map_counts WHERE map = 'alpha'", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 31);
    sqlite3_finalize(s);
    // A page reads one run of the index that holds the rows; the old index is gone, as it would only
    // cost every insert a second page to write.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'scores'"
                                     " ORDER BY name", -1, &s, nullptr),
              SQLITE_OK);
    std::vector<std::string> indexes;
    while (sqlite3_step(s) == SQLITE_ROW) indexes.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    EXPECT_EQ(indexes, (std::vector<std::string>{"scores_by_key", "scores_in_order"}));
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
}

// Verified-only pages follow the verified records' own order through every change of state: made
// verified, rejected after being verified, cleared of a rejection, and re-read when the store opens.
TEST_P(StoreRankTest, VerifiedPagesHoldTheVerifiedRecordsInTableOrder) {
  constexpr int kRecords = 300;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> time(1000, 1400);  // many ties across the stores' counting spans
  std::vector<int> times;
  std::vector<int64_t> ids;
  std::vector<std::string> proof(kRecords, std::string(PROOF_UNVERIFIED));
  std::vector<Record> records;
  for (int i = 0; i < kRecords; ++i) {
    times.push_back(time(rng));
    records.push_back(record_of(i, times.back()));
  }
  auto store = open_store(db());
  store->load(records);
  const auto by_nick = ids_by_nick(db());
  for (int i = 0; i < kRecords; ++i) ids.push_back(by_nick.at("n" + std::to_string(i)));
  auto set = [&](int i, std::string_view state) {
    store->set_proof(ids[static_cast<std::size_t>(i)], state, "");
    proof[static_cast<std::size_t>(i)] = std::string(state);
  };
  auto expect_verified = [&](ScoreStore& s, const std::string& what) {
    std::vector<int> verified;
    for (const int i : sorted_order(times))
      if (proof[static_cast<std::size_t>(i)] == PROOF_VERIFIED) verified.push_back(i);
    const int n = static_cast<int>(verified.size());
    for (const int start : {1, 2, n / 2, n - 3, n, n + 1}) {
      if (start < 1) continue;
      const auto page = s.proof_page("alpha", start, 10, PROOF_VERIFIED);
      const int expected = std::max(0, std::min(10, n - start + 1));
      ASSERT_EQ(static_cast<int>(page.size()), expected) << what << " start " << start;
      for (int k = 0; k < expected; ++k) {
        const auto& r = page[static_cast<std::size_t>(k)];
        EXPECT_EQ(r.nick, "n" + std::to_string(verified[static_cast<std::size_t>(start - 1 + k)]))
            << what << " verified rank " << start + k;
        EXPECT_EQ(r.position, start + k);
        EXPECT_EQ(r.proof, PROOF_VERIFIED);
      }
    }
  };
  for (int i = 0; i < kRecords; i += 3) set(i, PROOF_VERIFIED);
  expect_verified(*store, "made verified");
  for (int i = 0; i < kRecords; i += 9) set(i, PROOF_REJECTED);
  for (int i = 1; i < kRecords; i += 9) set(i, PROOF_REJECTED);
  expect_verified(*store, "some rejected");
  for (int i = 0; i < kRecords; i += 18) set(i, PROOF_VERIFIED);
  for (int i = 1; i < kRecords; i += 18) set(i, PROOF_VERIFIED);
  expect_verified(*store, "rejections cleared");
  store.reset();
  expect_verified(*open_store(db()), "reopened");
}

// For a load balancer's health check the store asks its database, not its memory: an SQLite file
// deleted or replaced under the running service is reported, an intact one is not.
TEST_P(StoreRankTest, AHealthCheckNoticesTheFileGoneOrReplaced) {
  auto store = open_store(db());
  store->insert(record_of(0, 1000));
  EXPECT_NO_THROW(store->check_reachable());
  if (schema_) return;  // the server's own health is its connection's, which the service tests cover
  const std::string file = dir_.path() + "/scores.db";
  std::filesystem::copy_file(file, file + ".copy");
  std::filesystem::rename(file + ".copy", file);
  EXPECT_THROW(store->check_reachable(), StoreError) << "a replaced file";
  std::filesystem::remove(file);
  EXPECT_THROW(store->check_reachable(), StoreError) << "a deleted file";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreRankTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });
