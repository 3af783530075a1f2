// A won Time Attack game stores its record in the chosen store and shows the table around it; "View
// Highscore" shows the first page.
#include <cerrno>

#include "campaign/levels.h"
#include "effects/weather.h"
#include "game/highscore/loopback_server.h"
#include "game/world_fixture.h"
#include "player/shop.h"
#include "highscore/highscore.h"
#include "highscore/highscore_internet.h"
#include "protocol/protocol.h"
#include "ui/mgui.h"

namespace {

// A single plane and a single player bomb, just enough tables for campaign t to load.
const char* const AIRPLANES = "[PLANE]\nIMAGE: fighter.png\nKI: FIGHTERSIMPLE\nHP: 100\nSPEED: 0\n";
const char* const BOMBS = "[BOMB_PLAYER]\nIMAGE: rocket.png\nHP: 1\nTP: 50\nSPEED: 0\n";

class HighscoreFlowTest : public WorldTest {
 protected:
  // Writes campaign t with 3 humans, 100 money and one wave named "only wave", and resets the
  // nickname the records are stored under.
  void SetUp() override {
    WorldTest::SetUp();
    w = Weather::create(0, 0, 0, 0, 0);
    l = std::make_shared<Levels>();
    m = MGUI::create();
    h.clear();
    STORY = 0;
    World::nickname = "Zed";
    write_file("data/t/config.txt", "START_HUMANS: 3\nSTART_MONEY: 100\n");
    write_file("data/t/levels.txt", "[only wave]\n");
    write_file("data/t/airplanes.txt", AIRPLANES);
    write_file("data/t/bombs.txt", BOMBS);
  }
  // The shared objects are released before WorldTest::TearDown so none outlives the world fixture.
  void TearDown() override {
    h.clear();
    m.reset();
    b.reset();
    l.reset();
    WorldTest::TearDown();
  }
  // A Time Attack game of data/t won after `ms` milliseconds: its one wave has no airplanes.
  static void win_after(int ms) {
    ASSERT_EQ(World::load_campaign("t"), 1);
    World::load_level(START_LEVEL);
    // Steps the intro with TIME 1 until GAMESTATE leaves 3, capped at 1000 steps so a stuck intro
    // ends the loop instead of hanging the test.
    for (int i = 0; i < 1000 && GAMESTATE == 3; ++i) {
      TIME = 1;
      World::update_intro();
    }
    // Moves the headless clock forward by ms so the recorded game time is at least ms.
    headless_advance(ms);
    World::update_game();
    ASSERT_EQ(GAMESTATE, 4);
  }
  static void table_of(int n) {
    HighscorePage table;
    // Record i has time i*1000 ms for map t and nick "p"+i, so the table is sorted fastest first.
    for (int i = 1; i <= n; ++i) table.push_back(HighscoreEntry::create(i * 1000, 1, "t", "p" + std::to_string(i), 0, "1.36", 0));
    HighscoreLocal::saveFile("t", table);
  }
  static std::vector<std::string> boxes() { return {m->waiting_messages.begin(), m->waiting_messages.end()}; }
};

TEST_F(HighscoreFlowTest, ALocalRecordIsStoredAndTheTableAroundItShown) {
  table_of(14);
  // A game of 1,200,000 ms is slower than all 14 records, whose slowest is 14,000 ms, so it ranks
  // 15th.
  win_after(1200000);
  EXPECT_EQ(World::highscore_rank, 15);
  const auto table = HighscoreLocal::loadFile("t");
  ASSERT_EQ(table.size(), 15u);
  const auto& mine = *table.back();
  EXPECT_EQ(mine.nick, "Zed");
  EXPECT_EQ(mine.map, "t");
  EXPECT_EQ(mine.time, World::game_end_time - World::game_start_time);
  EXPECT_GE(mine.time, 1200000);
  EXPECT_EQ(mine.score, World::arcade_score());
  EXPECT_EQ(mine.version, "1.36");
  EXPECT_EQ(mine.checksum, CRC_CHECKSUM);
  EXPECT_NE(mine.checksum, 0);
  EXPECT_NEAR(mine.date, CurrentTime(), 60);
  // From rank 10 on the page starts five places above the player.
  ASSERT_EQ(h.size(), 6u);
  // The page runs from position 10 to the player at 15: five above the player and none below,
  // since the table ends there.
  EXPECT_EQ(h.front()->position, 10);
  EXPECT_EQ(h.back()->position, 15);
  EXPECT_EQ(h.back()->nick, "Zed");
  EXPECT_TRUE(World::highscore_has_records());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(HighscoreFlowTest, ARecordTheDiskRefusesIsToldAndNoOtherRecordIsShownAsThePlayers) {
  table_of(14);
  const std::string before = read_file("data/highscore/t.txt");
  // The write step of the save fails with ENOSPC. Its text from the system appears in the box
  // after the file's path.
  headless_fail_saves(SaveStep::Write, ENOSPC);
  win_after(5000);
  EXPECT_EQ(World::highscore_rank, -1);
  EXPECT_EQ(read_file("data/highscore/t.txt"), before);
  // With rank -1 the page falls back to the top of the stored table, and no entry may carry
  // position -1 and so be marked as the player's.
  ASSERT_EQ(h.size(), 11u) << "the table as it stands, from the top";
  EXPECT_EQ(h.front()->nick, "p1");
  for (const auto& e : h) EXPECT_NE(e->position, World::highscore_rank) << e->nick << " would be marked";
  EXPECT_EQ(boxes(), std::vector<std::string>{
                         "NOT SAVED;Your record could not be saved: data/highscore/t.txt: No space left on device"});
}

TEST_F(HighscoreFlowTest, TheFirstLocalRecordMakesItsFolder) {
  // The highscore folder does not exist before the first record is stored.
  ASSERT_EQ(file_type("data/highscore"), 0);
  win_after(5000);
  EXPECT_EQ(World::highscore_rank, 1);
  EXPECT_EQ(HighscoreLocal::loadFile("t").size(), 1u);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]->position, 1);
}

TEST_F(HighscoreFlowTest, AnOnlineRecordIsSentAndTheTableAroundItFetched) {
  // Answers the insert with position 12 and any other request with eleven records n7 to n17.
  LoopbackServer server([](int fd, const std::string& request, LoopbackServer&) {
    if (request.find("insert_highscore") != std::string::npos) {
      LoopbackServer::send_text(fd, LoopbackServer::http("[pos=12]"));
    } else {
      std::string page;
      for (int p = 7; p <= 17; ++p) page += "[[[nick=n" + std::to_string(p) + "][time=" + std::to_string(p) + "000]]]";
      LoopbackServer::send_text(fd, LoopbackServer::http(page));
    }
  });
  HighscoreInternet::set_host(server.host());
  INTERNET = 1;
  win_after(90000);
  EXPECT_EQ(World::highscore_rank, 12);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Takes the query out of the request line, from "?" up to the space that precedes HTTP, and
  // decodes it as the server would.
  const auto sent = protocol::parse_insert_query(requests[0].substr(requests[0].find('?'), requests[0].find(' ', 5) - requests[0].find('?')));
  EXPECT_EQ(sent.error, 0);
  EXPECT_EQ(sent.record.nick, "Zed");
  EXPECT_EQ(sent.record.map, "t");
  EXPECT_EQ(sent.record.version, "1.36");
  EXPECT_EQ(sent.record.time, World::game_end_time - World::game_start_time);
  EXPECT_EQ(sent.record.checksum, CRC_CHECKSUM);
  // The page is fetched from 12 - 5 = 7 with a count of 10.
  EXPECT_NE(requests[1].find("?action=get_highscores&mapname=t&start=7&count=10&sortby=time "), std::string::npos)
      << requests[1];
  // All eleven records the server sent are kept, although ten were asked for. Numbering starts at
  // 7, so index 5 is position 12.
  ASSERT_EQ(h.size(), 11u);
  EXPECT_EQ(h[0]->position, 7);
  EXPECT_EQ(h[5]->nick, "n12");
  EXPECT_EQ(h[5]->position, 12);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(HighscoreFlowTest, MapFilesAreCalledIncorrectOnlyWhenTheServiceRefusedTheChecksum) {
  const std::string refused = "SERVER ERROR;01:CHECKSUM WRONG";
  const std::string reinstall = "Error;03:Map-Files incorrect. Install Pellaron again";
  const std::string no_server = "Connection Error;01: Server does not respond";
  const std::string no_answer = "Connection Error;02: Database not reachable";
  // Each case lists the boxes in order: those from the insert, then any from the page fetch.
  struct Case {
    const char* name;
    LoopbackServer::Handler handler;  // nullptr: nothing listens
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"refused", [](int fd, const std::string& r, LoopbackServer&) {
         // Refuses the insert with pos=-1 and answers the page fetch with an empty body.
         LoopbackServer::send_text(fd, LoopbackServer::http(r.find("insert") != std::string::npos ? "[pos=-1]" : ""));
       },
       {refused, reinstall, no_answer}},
      {"no server", nullptr, {no_server, refused, no_server}},
      {"hangs up", [](int, const std::string&, LoopbackServer&) {}, {no_answer, refused, no_answer}},
      {"not a highscore service", [](int fd, const std::string&, LoopbackServer&) {
         LoopbackServer::send_text(fd, LoopbackServer::http("<html>It works!</html>"));
       },
       {refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LoopbackServer> server;
    if (c.handler) {
      server = std::make_unique<LoopbackServer>(c.handler);
      HighscoreInternet::set_host(server->host());
    } else {
      // The temporary server is destroyed within the same statement, so nothing listens on its
      // port afterwards.
      const int port = LoopbackServer([](int, const std::string&, LoopbackServer&) {}).port();
      HighscoreInternet::set_host("127.0.0.1:" + std::to_string(port));
    }
    // The cases share one fixture, so the boxes left by the previous case are cleared.
    m->waiting_messages.clear();
    INTERNET = 1;
    win_after(90000);
    EXPECT_EQ(World::highscore_rank, -1);
    EXPECT_EQ(boxes(), c.expected);
  }
}

TEST_F(HighscoreFlowTest, ViewHighscoreShowsTheFirstPageOfTheChosenLevel) {
  table_of(12);
  l->arcade_choice = "t";
  // With 12 local records the first page holds 11 entries from position 1, and GAMESTATE becomes
  // 10.
  World::switch_to_highscore();
  EXPECT_EQ(GAMESTATE, 10);
  ASSERT_EQ(h.size(), 11u);
  EXPECT_EQ(h.front()->position, 1);

  INTERNET = 1;
  const int port = LoopbackServer([](int, const std::string&, LoopbackServer&) {}).port();
  HighscoreInternet::set_host("127.0.0.1:" + std::to_string(port));
  World::switch_to_highscore();
  // With no listener the online fetch gives nothing, GAMESTATE becomes -1 and a single connection
  // box is shown.
  EXPECT_EQ(GAMESTATE, -1) << "an empty online table leaves the menu in place";
  EXPECT_TRUE(h.empty());
  EXPECT_EQ(boxes(), std::vector<std::string>{"Connection Error;01: Server does not respond"});

  LoopbackServer server([](int fd, const std::string&, LoopbackServer&) {
    LoopbackServer::send_text(fd, LoopbackServer::http("[[[nick=a][time=1000]]]"));
  });
  HighscoreInternet::set_host(server.host());
  World::switch_to_highscore();
  EXPECT_EQ(GAMESTATE, 10);
  ASSERT_EQ(h.size(), 1u);
  // The first online page is asked for from start 1 with count 10, sorted by time.
  EXPECT_NE(server.requests().at(0).find("mapname=t&start=1&count=10&sortby=time"), std::string::npos);
}

}  // namespace
