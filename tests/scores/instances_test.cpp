// Two pellaron-scores programs on one PostgreSQL database, as a service grows past one machine: every
// insert kept once, ranks as one program gives them, and one insert limit for both.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "scores_test_support.h"

using namespace protocol;
using namespace scores_test;

namespace {

// pellaron-scores programs sharing the database `db`, each on a free loopback port; stopped at the end.
class Instances {
 public:
  Instances(const std::string& db, int count, int insert_limit) {
    make_game_tree("game");
    for (int i = 0; i < count; ++i) {
      SpawnedScores s = spawn_scores({"--port", "0", "--db", db, "--game", "game", "--insert-limit",
                                      std::to_string(insert_limit)},
                                     "instance" + std::to_string(i) + ".log");
      if (s.out >= 0) close(s.out);
      spawned_.push_back(s);
    }
  }
  ~Instances() {
    for (const auto& s : spawned_) {
      if (s.pid <= 0) continue;
      kill(s.pid, SIGTERM);
      waitpid(s.pid, nullptr, 0);
    }
  }
  bool up() const {
    return std::all_of(spawned_.begin(), spawned_.end(), [](const SpawnedScores& s) { return s.port > 0; });
  }
  int port(std::size_t i) const { return spawned_[i % spawned_.size()].port; }

 private:
  std::vector<SpawnedScores> spawned_;
};

int insert_at(int port, const Record& r) {
  return std::stoi(position_text(last_line(game_exchange(port, insert_query(r, {9, 8, 7, 6})))));
}

class InstancesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* pg = postgres_under_test();
    if (!pg) GTEST_SKIP() << "PostgreSQL tests skipped: set PELLARON_TEST_PG to a connection string to run them";
    schema_ = std::make_unique<PgSchema>(pg);
  }
  TempDir dir_;
  std::unique_ptr<PgSchema> schema_;
};

}  // namespace

// Every record has the same time, so one program ranks them in order of arrival: 1, 2, 3, ... without a
// gap or a repeat, and the table afterwards lists each one at the rank its sender was told.
TEST_F(InstancesTest, TwoProgramsTakingInsertsForOneMapAtOnceRankThemAsOneWould) {
  Instances both(schema_->conninfo(), 2, 0);
  ASSERT_TRUE(both.up());
  constexpr int kClients = 6, kEach = 15, kTotal = kClients * kEach;
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> answered;  // rank, nick
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kEach; ++i) {
        Record r = alpha_record("C" + std::to_string(c) + "_" + std::to_string(i));
        r.time = 5000;
        const int rank = insert_at(both.port(static_cast<std::size_t>(c + i)), r);
        std::lock_guard<std::mutex> lock(mutex);
        answered.emplace_back(rank, r.nick);
      }
    });
  }
  for (auto& t : clients) t.join();
  std::sort(answered.begin(), answered.end());
  ASSERT_EQ(answered.size(), static_cast<std::size_t>(kTotal));
  for (int i = 0; i < kTotal; ++i) EXPECT_EQ(answered[static_cast<std::size_t>(i)].first, i + 1);

  // Read back through either program: the same table, every record once at its rank.
  for (std::size_t p = 0; p < 2; ++p) {
    std::vector<Record> table;
    for (int start = 1; start <= kTotal; start += 100) {
      const auto page = parse_records(last_line(game_exchange(both.port(p), get_query("alpha", start, 100))), start);
      table.insert(table.end(), page.begin(), page.end());
    }
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kTotal));
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].nick, answered[i].second) << "rank " << i + 1;
  }
}

// The inserts of one address count together, whichever program takes them.
TEST_F(InstancesTest, TheInsertLimitHoldsAcrossPrograms) {
  Instances both(schema_->conninfo(), 2, 3);
  ASSERT_TRUE(both.up());
  std::vector<int> ranks;
  for (int i = 0; i < 5; ++i) ranks.push_back(insert_at(both.port(static_cast<std::size_t>(i)), alpha_record("L")));
  EXPECT_EQ(ranks[0], 1);
  EXPECT_EQ(ranks[1], 2);
  EXPECT_EQ(ranks[2], 3);
  EXPECT_EQ(ranks[3], TOO_MANY_INSERTS);
  EXPECT_EQ(ranks[4], TOO_MANY_INSERTS);
  EXPECT_EQ(parse_records(last_line(game_exchange(both.port(0), get_query("alpha", 1, 10))), 1).size(), 3u);
}
