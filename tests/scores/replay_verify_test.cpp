// Records proven by replay, service side: uploads and their refusals, the queue, the child's limits, the states
// on the pages and in the JSON, and old databases; a stand-in game prints what its recording tells it to.
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>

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

// The stand-in for the game: prints the recording's "say: " lines, sleeps on "sleep: N", names its network
// switch on "env", and ends with the status of "exit: N".
const char* const FAKE_GAME = R"(#!/bin/sh
file="$2"
[ "$1" = "--replay" ] && [ "$3" = "--fast" ] && [ "$4" = "--headless" ] || { echo "pellaron: bad arguments $*"; exit 2; }
grep -q '^env' "$file" && echo "pellaron: offline=$PELLARON_OFFLINE home=$HOME"
sed -n 's/^say: //p' "$file"
s=$(sed -n 's/^sleep: //p' "$file"); [ -n "$s" ] && sleep "$s"
e=$(sed -n 's/^exit: //p' "$file"); exit "${e:-0}"
)";

// Runs each test on SQLite and on PostgreSQL, skipping when open_test_database declines. No
// service runs until a test calls start(), so each test can pass its own VerifyOptions first.
class ReplayVerify : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!open_test_database(GetParam(), schema_)) GTEST_SKIP() << PG_SKIPPED;
    maps_ = game_tree_maps();
    write_file("fake-game", FAKE_GAME);
    ::chmod("fake-game", 0755);
    // Silences the service's log; TearDown restores the previous sink only after the service is
    // gone.
    previous_sink_ = scores_log::set_sink([](const std::string&) {});
  }
  void TearDown() override {
    // The service is destroyed before schema_, so it stops using the store before the schema
    // object is released.
    service_.reset();
    schema_.reset();
    scores_log::set_sink(std::move(previous_sink_));
  }

  // Whatever the caller passes, game_binary is overwritten with the fake game. Insert limit 0
  // keeps the many inserts from one loopback address from being refused.
  void start(VerifyOptions v = {}) {
    ServiceOptions o;
    o.insert_limit = 0;
    o.port = 0;
    v.game_binary = fs::absolute("fake-game").string();
    o.verify = v;
    const std::string db = test_database(schema_, dir_.path());
    service_ = std::make_unique<ScoreService>([db] { return open_store(db); }, maps_, o);
    port_ = service_->start();
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // A 20 s read timeout leaves room for answers that wait on a replay.
    http_->set_read_timeout(20, 0);
  }

  Record record(const std::string& nick, int32_t time) const {
    Record r = alpha_record(nick);
    r.time = time;
    // Score follows time, so 61000 gives 6100, and two records from here with different times
    // differ in both.
    r.score = time / 10;
    return r;
  }
  // Inserts as the game does with `key`; the rank.
  int insert(const Record& r, const MaskKey& key) {
    return std::stoi(position_text(last_line(game_exchange(port_, insert_query(r, key)))));
  }
  // The HTTP status of the upload; when `answer` is given it receives the response body.
  int upload(const std::string& map, const MaskKey& key, const std::string& body, std::string* answer = nullptr) {
    return upload_replay(port_, map, key, body, answer);
  }
  nlohmann::json table(bool verified_only = false) { return alpha_table(port_, verified_only); }
  std::string state_of(const std::string& nick) { return state_shown(port_, nick); }
  bool drained() { return replays_drained(*service_); }

  TempDir dir_;
  std::unique_ptr<PgSchema> schema_;
  std::vector<GameMap> maps_;
  std::unique_ptr<ScoreService> service_;
  std::unique_ptr<httplib::Client> http_;
  int port_ = 0;
  scores_log::Sink previous_sink_;
};

}  // namespace

TEST_P(ReplayVerify, AnUploadIsReplayedAndItsRecordVerifiedOrRejectedWithTheFirstDifference) {
  start();
  const Record honest = record("Honest", 61000), forged = record("Forger", 30000), bare = record("Bare", 70000);
  // Faster is better: Honest at 61000 ms takes 1, Forger at 30000 ms then takes 1, and Bare at
  // 70000 ms comes third.
  ASSERT_EQ(insert(honest, {1, 1, 1, 1}), 1);
  ASSERT_EQ(insert(forged, {2, 2, 2, 2}), 1);
  ASSERT_EQ(insert(bare, {3, 3, 3, 3}), 3);
  const std::string proof = recording(said(honest));
  Record played = forged;
  // The forger's replay says 45000 ms against the 30000 ms stored, so time is the first difference
  // and the record is rejected.
  played.time = 45000;
  std::string answer;
  EXPECT_EQ(upload("alpha", {1, 1, 1, 1}, proof, &answer), 202) << answer;
  EXPECT_EQ(upload("alpha", {2, 2, 2, 2}, recording(said(played))), 202);
  // drained() waits until the queued replays have been judged; the states below depend on it.
  ASSERT_TRUE(drained());

  EXPECT_EQ(state_of("Honest"), "verified");
  EXPECT_EQ(state_of("Bare"), "unverified") << "never uploaded";
  EXPECT_EQ(state_of("Forger"), "(not shown)") << "a rejected record leaves the public table";
  const auto all = table();
  // With Forger rejected, the total drops from 3 to 2 and Honest, second before, is first.
  EXPECT_EQ(all["total"], 2);
  EXPECT_EQ(all["scores"][0]["position"], 1) << "ranks close up over the rejected record";
  EXPECT_EQ(all["scores"][0]["nick"], "Honest");
  const auto verified = table(true)["scores"];
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_EQ(verified[0]["nick"], "Honest");
  // The game's own page request no longer sees the rejected record either.
  const auto game_page = parse_records(last_line(game_exchange(port_, get_query("alpha", 1, 10))), 1);
  ASSERT_EQ(game_page.size(), 2u);
  EXPECT_EQ(game_page[0].nick, "Honest");

  // The verified record's recording is for everyone; the rejected one's for the operator only.
  const std::string link = verified[0]["replay"];
  // The link the table gives for a verified record must serve the uploaded bytes unchanged and
  // must also appear on the front page.
  const auto download = http_->Get(link.c_str());
  ASSERT_TRUE(download && download->status == 200);
  EXPECT_EQ(download->body, proof);
  const auto front = http_->Get("/");
  ASSERT_TRUE(front && front->status == 200);
  EXPECT_NE(front->body.find("href=\"" + link + "\""), std::string::npos);
  EXPECT_EQ(front->body.find("Forger"), std::string::npos);
  const auto operator_page = http_->Get("/operator");
  ASSERT_TRUE(operator_page && operator_page->status == 200);
  EXPECT_NE(operator_page->body.find("Forger"), std::string::npos);
  EXPECT_NE(operator_page->body.find("time 30000 ms stored, 45000 ms replayed"), std::string::npos) << operator_page->body;
  const auto rejected_id = operator_page->body.find("/operator/replays/");
  ASSERT_NE(rejected_id, std::string::npos);
  // Cuts the link out of the operator page, from /operator/replays/ up to the quote that closes
  // its href.
  const std::string rejected_link = operator_page->body.substr(rejected_id, operator_page->body.find('"', rejected_id) - rejected_id);
  const auto rejected_download = http_->Get(rejected_link.c_str());
  ASSERT_TRUE(rejected_download && rejected_download->status == 200);
  EXPECT_EQ(rejected_download->body, recording(said(played)));
  // substr(18) drops the 18 characters of "/operator/replays/", leaving the id, which must not be
  // served under the public /replays/ path.
  EXPECT_EQ(http_->Get(("/replays/" + rejected_link.substr(18)).c_str())->status, 404)
      << "a rejected recording is not public";
}

// Every refusal comes before the one accepted upload, so none of them uses up the record's single
// upload: 404 for an unknown key or map, 400 for a body that is no recording, a bad map name or no
// key, 413 for size.
TEST_P(ReplayVerify, UploadsThatCannotBeTakenAreRefusedWithTheirOwnStatus) {
  start();
  ASSERT_EQ(insert(record("Once", 50000), {5, 6, 7, 8}), 1);
  const std::string proof = recording(said(record("Once", 50000)));
  EXPECT_EQ(upload("alpha", {9, 9, 9, 9}, proof), 404) << "no record has this key";
  EXPECT_EQ(upload("nosuchmap", {5, 6, 7, 8}, proof), 404);
  EXPECT_EQ(upload("alpha", {5, 6, 7, 8}, "GIF89a"), 400) << "not a recording";
  EXPECT_EQ(upload("al]pha", {5, 6, 7, 8}, proof), 400) << "a name no map has";
  const auto no_key = http_->Post("/api/replays?map=alpha", proof, "application/octet-stream");
  ASSERT_TRUE(no_key);
  EXPECT_EQ(no_key->status, 400);
  EXPECT_EQ(upload("alpha", {5, 6, 7, 8}, recording(std::string(MAX_REPLAY_BYTES, 'x'))), 413);
  EXPECT_EQ(upload("alpha", {5, 6, 7, 8}, proof), 202);
  // Refused with 409 while the first upload is queued and again after its replay.
  EXPECT_EQ(upload("alpha", {5, 6, 7, 8}, proof), 409) << "one upload per record";
  ASSERT_TRUE(drained());
  EXPECT_EQ(upload("alpha", {5, 6, 7, 8}, proof), 409) << "nor after its replay";
  EXPECT_EQ(state_of("Once"), "verified");
  // The game's own requests are answered as before.
  EXPECT_EQ(insert(record("Later", 40000), {1, 2, 3, 4}), 1);
}

TEST_P(ReplayVerify, AReplayThatRunsTooLongOrFailsIsStoppedAndRejectedAndRunsOffline) {
  VerifyOptions v;
  // A wall limit of 1 s bounds each replay in real time; the sleeper asks for 30 s, so draining in
  // under 20 s shows it was killed.
  v.wall = std::chrono::seconds(1);
  start(v);
  ASSERT_EQ(insert(record("Sleeper", 50000), {1, 0, 0, 1}), 1);
  ASSERT_EQ(insert(record("Crasher", 51000), {1, 0, 0, 2}), 2);
  ASSERT_EQ(insert(record("Offline", 52000), {1, 0, 0, 3}), 3);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(upload("alpha", {1, 0, 0, 1}, recording(said(record("Sleeper", 50000)) + "sleep: 30\n")), 202);
  EXPECT_EQ(upload("alpha", {1, 0, 0, 2}, recording(said(record("Crasher", 51000)) + "exit: 1\n")), 202);
  ASSERT_TRUE(drained());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "the sleeping replay was killed";
  const auto page = http_->Get("/operator")->body;
  EXPECT_NE(page.find("ran longer than 1 s"), std::string::npos) << page;
  EXPECT_NE(page.find("Crasher"), std::string::npos) << "a game that fails its replay proves nothing";

  // What the child's environment holds: the game's own network switch and a home of its own.
  VerifyOptions o;
  o.game_binary = fs::absolute("fake-game").string();
  // run_replay is called directly, without the service. FAKE_GAME prints PELLARON_OFFLINE and HOME
  // for an "env" line; with no "say:" lines there is no record, and the printed line ends up in
  // problem.
  const ReplayRun run = run_replay(o, recording("env\n"));
  EXPECT_TRUE(run.finished);
  EXPECT_FALSE(run.record);
  EXPECT_NE(run.problem.find("offline=1 home=/"), std::string::npos) << run.problem;
  // HOME must not be the test's own working directory.
  EXPECT_EQ(run.problem.find("home=" + fs::current_path().string()), std::string::npos);
  EXPECT_FALSE(run.isolation.empty());
  // Prints which isolation the platform provided, for whoever reads the test output.
  std::printf("replays are kept off the network by %s\n", run.isolation.c_str());
}

TEST_P(ReplayVerify, ABurstBeyondTheQueueIsRefusedAndTheRestIsJudged) {
  VerifyOptions v;
  // One worker and a queue of three: with every replay sleeping 1 s, ten uploads sent back to back
  // leave one running and three waiting, and the rest are refused with 503.
  v.workers = 1;
  v.queue = 3;
  start(v);
  int accepted = 0, refused = 0;
  for (int i = 0; i < 10; ++i) {
    const Record r = record("Burst" + std::to_string(i), 50000 + i);
    // The key's last byte is i, giving ten distinct keys.
    const MaskKey key{7, 7, 7, static_cast<unsigned char>(i)};
    ASSERT_GT(insert(r, key), 0);
    const int status = upload("alpha", key, recording(said(r) + "sleep: 1\n"));
    if (status == 202) ++accepted;
    if (status == 503) ++refused;
  }
  EXPECT_EQ(accepted + refused, 10);
  EXPECT_GE(refused, 5) << "one replay runs and three wait; the rest are refused";
  EXPECT_LE(accepted, 5);
  ASSERT_TRUE(drained());
  EXPECT_EQ(table(true)["scores"].size(), static_cast<std::size_t>(accepted));
  // Refused uploads leave their records in the public table, so all ten are still counted.
  EXPECT_EQ(table()["total"], 10) << "a refused upload leaves its record unverified, not rejected";
}

INSTANTIATE_TEST_SUITE_P(Stores, ReplayVerify, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(ReplayVerifyStore, ADatabaseMadeBeforeProofsGetsTheirColumnsAndItsRecordsAreUnverified) {
  TempDir dir;
  const std::string file = dir.path() + "/old.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Creates by hand a scores table with none of the proof columns; open_store must add them, and
  // the old row then reads as unverified.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE scores (id INTEGER PRIMARY KEY AUTOINCREMENT, map TEXT NOT NULL, nick TEXT NOT NULL,"
                         " time INTEGER NOT NULL, score INTEGER NOT NULL, version TEXT NOT NULL, checksum INTEGER NOT NULL,"
                         " date INTEGER NOT NULL);"
                         "INSERT INTO scores (map, nick, time, score, version, checksum, date)"
                         " VALUES ('alpha', 'Old', 60000, 10, '1.36', 5, 1700000000);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto store = open_store("sqlite:" + file);
  const auto page = store->proof_page("alpha", 1, 10, "");
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].nick, "Old");
  EXPECT_EQ(page[0].proof, "unverified");
  // has_upload starts true so the test can see that keyed_record sets it; an empty key finds no
  // record.
  bool has_upload = true;
  EXPECT_FALSE(store->keyed_record("alpha", "", has_upload)) << "an old record has no key an upload could name";
  Record r = alpha_record("New");
  r.key = "0A0B0C0D";
  EXPECT_EQ(store->insert(r), 1) << "faster than the old record";
  const auto keyed = store->keyed_record("alpha", "0A0B0C0D", has_upload);
  ASSERT_TRUE(keyed);
  EXPECT_FALSE(has_upload);
  // The explicit length of 17 keeps the embedded zero byte, which a plain C string would cut off;
  // the second add_upload returns false because a record takes one upload.
  EXPECT_TRUE(store->add_upload(keyed->id, std::string("bytes\0with a zero", 17)));
  EXPECT_FALSE(store->add_upload(keyed->id, "again"));
  store->set_proof(keyed->id, PROOF_VERIFIED, "");
  // The bytes come back whole, zero included; upload() takes the proof state required, so asking
  // for rejected on a verified record returns nothing.
  EXPECT_EQ(store->upload(keyed->id, PROOF_VERIFIED), std::string("bytes\0with a zero", 17));
  EXPECT_FALSE(store->upload(keyed->id, PROOF_REJECTED));
}

TEST(ReplayVerifyProtocol, TheRecordLineAndTheUploadRequestRoundTrip) {
  Record r;
  r.map = "ta blitz";
  // A Latin-1 byte and brackets in the nick, plus a space in the map, must survive the round trip.
  r.nick = "J\xf6rg [x]";
  r.time = 61234;
  r.score = 987;
  const auto back = read_replay_record_line(replay_record_line(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->map, r.map);
  EXPECT_EQ(back->nick, r.nick);
  EXPECT_EQ(back->time, r.time);
  EXPECT_EQ(back->score, r.score);
  // Each junk line differs from a good one: no score, a one-digit map, a negative time, a time
  // beyond 32 bits, a line not starting with record, and a trailing word.
  for (const char* junk : {"record map=41 nick=42 time=1", "record map=4 nick=42 time=1 score=2",
                           "record map=41 nick=42 time=-1 score=2", "record map=41 nick=42 time=99999999999 score=2",
                           "frames=10", "record map=41 nick=42 time=1 score=2 extra"})
    EXPECT_FALSE(read_replay_record_line(junk)) << junk;
  // The map's space becomes %20 and the key four bytes of upper-case hex, 0, 1, 0xAB, 0xFF giving
  // 0001ABFF; Content-Length 3 counts the body REC.
  const std::string request = replay_request("ta blitz", {0, 1, 0xAB, 0xFF}, "REC");
  EXPECT_EQ(request,
            "POST /api/replays?map=ta%20blitz&key=0001ABFF HTTP/1.0\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: 3\r\n\r\nREC");
  // Only a full three-digit code after the HTTP version counts; a game answer such as [pos=3] or a
  // status cut short gives 0.
  EXPECT_EQ(response_status("HTTP/1.1 202 Accepted\r\n\r\n{}"), 202);
  EXPECT_EQ(response_status("[pos=3]"), 0);
  EXPECT_EQ(response_status("HTTP/1.0 2"), 0);
}

TEST(ReplayVerifyProtocol, TheFirstDifferenceNamesMapNickTimeThenScore) {
  Record stored;
  stored.map = "alpha";
  // The two spellings of the nick differ in bytes, yet the empty result shows first_difference
  // treats them as the same nick.
  stored.nick = "J\xc3\xb6rg";  // UTF-8, as the store keeps it
  stored.time = 1000;
  stored.score = 10;
  ReplayRun run;
  run.record = true;
  run.map = "alpha";
  run.nick = "J\xf6rg";  // the game's own byte
  run.time = 1000;
  run.score = 10;
  EXPECT_EQ(first_difference(stored, run), "");
  // Differences pile up from score to map, and the earlier field always wins: with score and time
  // both off the time is named, then the map over both.
  run.score = 11;
  EXPECT_EQ(first_difference(stored, run), "score 10 stored, 11 replayed");
  run.time = 999;
  EXPECT_EQ(first_difference(stored, run), "time 1000 ms stored, 999 ms replayed");
  run.map = "beta";
  EXPECT_EQ(first_difference(stored, run), "map alpha stored, beta replayed");
  // Without a record in the run, its problem text is returned as the difference.
  run.record = false;
  run.problem = "cannot replay: other data files";
  EXPECT_EQ(first_difference(stored, run), "cannot replay: other data files");
}
