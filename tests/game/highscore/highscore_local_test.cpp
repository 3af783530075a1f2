// Local highscore tables: the shared sort and its column rules, the table file, insert positions and pages;
// the table screen: times, the player's own row, the delayed prompt and where each state leads.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "game/world_fixture.h"
#include "headless.h"
#include "highscore/highscore.h"
#include "shell/shared_media.h"
#include "shell/sound_text.h"
#include "ui/menu_pages.h"
#include "ui/menuback.h"
#include "ui/mgui.h"

namespace {

// Only time, nick, score and map vary between records; date, version and checksum are fixed, so a
// record's file text differs from another's only in those four fields.
HighscoreEntryPtr rec(int time, const std::string& nick, int score = 0, const std::string& map = "m") {
  return HighscoreEntry::create(time, score, map, nick, 1700000000, "1.36", 12345);
}

std::vector<std::string> nicks(const HighscorePage& page) {
  std::vector<std::string> out;
  for (const auto& e : page) out.push_back(e->nick);
  return out;
}

std::vector<int> positions(const HighscorePage& page) {
  std::vector<int> out;
  for (const auto& e : page) out.push_back(e->position);
  return out;
}

// Sorting runs on the integer value of the chosen column's text, so a column that isn't numeric
// still sorts, and equal values keep their arrival order.
TEST(HighscoreSort, StableAscendingByTheIntegerValueOfTheColumn) {
  struct Case {
    int column;
    std::vector<std::string> expected;
  };
  // time, score, map, nick, date, version, checksum of four records
  const Case cases[] = {
      {0, {"b", "a", "d", "c"}},  // time: 100, 200 (twice, in arrival order), 300
      {1, {"c", "a", "d", "b"}},  // score: -7, 5, 5, 40
      {3, {"a", "b", "d", "c"}},  // nick read as a number: a, b and d are 0 and keep their order, "c" is not
      {5, {"b", "d", "a", "c"}},  // version "1.36" reads as 1, "0.9" as 0, "12x" as 12
  };
  for (const Case& c : cases) {
    // The page is rebuilt for each case because the sort rearranges it in place.
    HighscorePage page = {HighscoreEntry::create(200, 5, "m", "a", 3, "1.36", 0),
                          HighscoreEntry::create(100, 40, "m", "b", 2, "0.9", 0),
                          HighscoreEntry::create(300, -7, "m", "c", 1, "12x", 0),
                          HighscoreEntry::create(200, 5, "m", "d", 4, "0.9", 0)};
    // Setting the nick after creation gives it the value 7 when column 3 is read as a number, so
    // it lands last while a, b and d all read as 0.
    page[2]->nick = "7c";
    Highscore::sort(page, c.column, 0);
    std::vector<std::string> got = nicks(page);
    // Mapping "7c" back to "c" keeps the expected lists short and alike across the cases.
    for (auto& n : got)
      if (n == "7c") n = "c";
    EXPECT_EQ(got, c.expected) << "column " << c.column;
  }
}

// The sort swaps field contents between the entries the page already holds, so an entry's pointer
// and its position field never move; only typ 0 sorts at all.
TEST(HighscoreSort, ObjectsStayInPlaceWithTheirPositionsAndOnlyTyp0Sorts) {
  HighscorePage page = {rec(300, "slow"), rec(100, "fast")};
  // Holding the first slot's pointer lets the test check, after sorting, that the same object
  // still sits there with new contents.
  const auto first = page[0];
  page[0]->position = 1;
  page[1]->position = 2;
  Highscore::sort(page, 0, 1);
  EXPECT_EQ(nicks(page), (std::vector<std::string>{"slow", "fast"})) << "a typ other than 0 keeps the order";

  Highscore::sort(page, 0, 0);
  EXPECT_EQ(page[0], first) << "the array keeps its objects";
  EXPECT_EQ(page[0]->nick, "fast") << "the contents move";
  EXPECT_EQ(page[0]->time, 100);
  EXPECT_EQ(positions(page), (std::vector<int>{1, 2})) << "a position stays with its object";
}

TEST(HighscoreEntryTest, ArrayColumnsRoundTrip) {
  const auto e = HighscoreEntry::create(61000, 500, "Green Hills", "Ann", 1700000000, "1.36", -5);
  e->position = 4;
  const auto row = e->toArray();
  EXPECT_EQ(row, (HighscoreEntry::Row{"61000", "500", "Green Hills", "Ann", "1700000000", "1.36", "-5"}));
  HighscoreEntry other;
  other.position = 9;
  // Integer columns are read as leading digits: "  12abc" gives 12 after the spaces, "x" gives 0,
  // and 2147483648, one past the int range, is clamped to 2147483647.
  other.fromArray({"  12abc", "x", "a", "b", "-3", "v", "2147483648"});
  EXPECT_EQ(other.time, 12);
  EXPECT_EQ(other.score, 0);
  EXPECT_EQ(other.date, -3);
  EXPECT_EQ(other.checksum, 2147483647) << "too large saturates";
  EXPECT_EQ(other.position, 9) << "fromArray leaves the position alone";
}

class HighscoreLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    h.clear();
  }
  void TearDown() override { h.clear(); }
  // A table of n records with times 1000, 2000, ... and nicks p1, p2, ...
  static void fill(int n, const std::string& map = "m") {
    HighscorePage table;
    for (int i = 1; i <= n; ++i) table.push_back(rec(i * 1000, "p" + std::to_string(i), 0, map));
    HighscoreLocal::saveFile(map, table);
  }
  TempDir dir;
};

TEST_F(HighscoreLocalTest, InsertsKeepTheTableFastestFirstAndTheFolderIsMadeForTheFirstRecord) {
  // No data folder exists before the first insert, so the file found later shows that insert
  // created the whole folder chain.
  ASSERT_EQ(file_type("data"), 0);
  // Positions are 1-based ranks by time: 30000 first is 1, 20000 goes ahead of it as 1, and 25000
  // falls between them as 2.
  EXPECT_EQ(HighscoreLocal::insert(rec(30000, "a")), 1);
  EXPECT_EQ(HighscoreLocal::insert(rec(20000, "b")), 1);
  EXPECT_EQ(HighscoreLocal::insert(rec(25000, "c")), 2);
  const auto table = HighscoreLocal::loadFile("m");
  EXPECT_EQ(nicks(table), (std::vector<std::string>{"b", "c", "a"}));
  // The file holds one CRLF-terminated section per record, headed by its 0-based index, with the
  // keys always in this order.
  EXPECT_EQ(read_file("data/highscore/m.txt"),
            "[0]\r\nNick: b\r\nTime: 20000\r\nScore: 0\r\nMap: m\r\nDate: 1700000000\r\nVersion: 1.36\r\n"
            "Checksum: 12345\r\n"
            "[1]\r\nNick: c\r\nTime: 25000\r\nScore: 0\r\nMap: m\r\nDate: 1700000000\r\nVersion: 1.36\r\n"
            "Checksum: 12345\r\n"
            "[2]\r\nNick: a\r\nTime: 30000\r\nScore: 0\r\nMap: m\r\nDate: 1700000000\r\nVersion: 1.36\r\n"
            "Checksum: 12345\r\n");
}

// The table before the last insert is x 5000, ann 7000 (score 10) and y 9000, so the older equal
// record holds position 2.
TEST_F(HighscoreLocalTest, AnIdenticalOlderRecordIsFoundFirstAndMapsHaveTheirOwnFiles) {
  HighscoreLocal::insert(rec(5000, "x"));
  HighscoreLocal::insert(rec(7000, "ann", 10));
  HighscoreLocal::insert(rec(9000, "y"));
  EXPECT_EQ(HighscoreLocal::insert(rec(7000, "ann", 99)), 2) << "the older equal record's position";
  // Index 2 is position 3, so the new record with score 99 went in after the older one with the
  // same time.
  EXPECT_EQ(HighscoreLocal::loadFile("m")[2]->score, 99) << "equal times keep their arrival order";
  // Another map name writes to its own file, so this record ranks 1 while table m keeps its 4
  // records.
  EXPECT_EQ(HighscoreLocal::insert(rec(7000, "ann", 1, "other")), 1);
  EXPECT_EQ(HighscoreLocal::loadFile("m").size(), 4u);
  EXPECT_EQ(HighscoreLocal::loadFile("other").size(), 1u);
}

// Only the first colon splits key from value, so the nick keeps later colons and a value may be an
// empty string; a section's absent keys leave 0 or empty text.
TEST_F(HighscoreLocalTest, FileReadingKeepsColonsAndFillsMissingLines) {
  write_file("data/highscore/m.txt",
             "[0]\r\nNick: a:b: c\r\nTime: 4000\r\nScore: 12\r\nMap: m\r\nDate: 77\r\nVersion: 1.36\r\nChecksum: -9\r\n"
             "[1]\r\nTime: 6000\r\n");
  const auto table = HighscoreLocal::loadFile("m");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0]->nick, "a:b: c");
  EXPECT_EQ(table[0]->score, 12);
  EXPECT_EQ(table[0]->date, 77);
  EXPECT_EQ(table[0]->checksum, -9);
  EXPECT_EQ(table[1]->time, 6000);
  EXPECT_EQ(table[1]->nick, "");
  EXPECT_EQ(table[1]->score, 0);
  EXPECT_EQ(table[1]->version, "");

  // 5000 falls between the file's 4000 and 6000, giving position 2, and the nick with a colon
  // survives the round trip.
  EXPECT_EQ(HighscoreLocal::insert(rec(5000, "x:y")), 2);
  EXPECT_EQ(HighscoreLocal::loadFile("m")[1]->nick, "x:y");
  EXPECT_TRUE(HighscoreLocal::loadFile("missing").empty());
}

TEST_F(HighscoreLocalTest, ARecordThatCannotBeWrittenHasNoPositionAndSaysWhy) {
  fill(3);
  const std::string before = read_file("data/highscore/m.txt");
  // The forced write failure with ENOSPC makes the insert return -1 instead of the position the
  // record would have had.
  headless_fail_saves(SaveStep::Write, ENOSPC);
  std::string why;
  EXPECT_EQ(HighscoreLocal::insert(rec(500, "x"), &why), -1) << "position 1 would mark p1's record";
  EXPECT_EQ(why, "data/highscore/m.txt: No space left on device");
  // A failed write leaves the earlier table file byte for byte as it was.
  EXPECT_EQ(read_file("data/highscore/m.txt"), before);

  std::filesystem::remove_all("data");
  // A plain file where the folder belongs makes the path fail with the system's "Not a directory"
  // text.
  write_file("data/highscore", "a file where the folder should be");
  EXPECT_EQ(HighscoreLocal::insert(rec(5000, "x"), &why), -1);
  EXPECT_EQ(why, "data/highscore/m.txt: Not a directory");
  EXPECT_TRUE(HighscoreLocal::loadFile("m").empty());
}

// A section is a record read from its own lines, whatever its header says; the first line of a key counts.
TEST_F(HighscoreLocalTest, EachSectionIsOneRecordInFileOrder) {
  write_file("data/highscore/m.txt",
             "Nick: before any section\r\n"
             "[7]\r\nNick: a\r\nNICK: shadowed\r\nTime: 3000\r\n"
             "[7]\r\n"
             "[open\r\nnick : b\r\ntime:1000 // a comment\r\n"
             "x[2]y\r\nTime: 2000\r\n");
  const auto table = HighscoreLocal::loadFile("m");
  // Expected trace: the line before any section is dropped; the first [7] keeps Nick a, since the
  // later NICK line is the same key; the empty [7] gives an empty record; "nick : b" and
  // "time:1000" count despite spacing and case; "x[2]y" opens the fourth section with time 2000.
  EXPECT_EQ(nicks(table), (std::vector<std::string>{"a", "", "b", ""}));
  std::vector<int> times;
  for (const auto& e : table) times.push_back(e->time);
  // Times stay in file order (3000, 0, 1000, 2000), so loading does not sort.
  EXPECT_EQ(times, (std::vector<int>{3000, 0, 1000, 2000}));
}

TEST_F(HighscoreLocalTest, PagesHoldCountPlusOneRecordsWhenTheTableReachesThatFar) {
  struct Case {
    int records, start;
    int first, last;  // positions on the page; first > last for an empty page
  };
  // A count of 10 yields up to 11 records: 20 records from 1 give 1 to 11, from 15 give the 6
  // left, and a start of 0 or -4 acts as 1; a start past the end gives an empty page.
  const Case cases[] = {
      {20, 1, 1, 11}, {10, 1, 1, 10}, {20, 15, 15, 20}, {20, 10, 10, 20}, {20, 0, 1, 11},
      {20, -4, 1, 11}, {20, 21, 21, 20}, {0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    // Removing the folder stops one case's table file from carrying into the next, including the
    // empty-table case.
    std::filesystem::remove_all("data");
    fill(c.records);
    h = HighscoreLocal::get("m", c.start, 10, "0", 0);
    std::vector<int> want;
    std::vector<std::string> want_nicks;
    for (int p = c.first; p <= c.last; ++p) {
      want.push_back(p);
      want_nicks.push_back("p" + std::to_string(p));
    }
    EXPECT_EQ(positions(h), want) << c.records << " records from " << c.start;
    EXPECT_EQ(nicks(h), want_nicks) << c.records << " records from " << c.start;
  }
}

TEST_F(HighscoreLocalTest, PageOrderFollowsSortbyAndTyp) {
  HighscoreLocal::saveFile("m", {rec(1000, "a", 30), rec(2000, "b", 10), rec(3000, "c", 20)});
  EXPECT_EQ(nicks(HighscoreLocal::get("m", 1, 10, "0", 0)), (std::vector<std::string>{"a", "b", "c"}))
      << "the game's call keeps the table order";
  // With typ 1 the page comes back in ascending score (10, 20, 30) and is numbered 1 to 3 afresh
  // rather than keeping table ranks.
  const auto by_score = HighscoreLocal::get("m", 1, 10, "0", 1);
  EXPECT_EQ(nicks(by_score), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(positions(by_score), (std::vector<int>{1, 2, 3})) << "numbered in page order after sorting";
}

TEST(HighscoreTimeText, HoursMinutesSecondsOrDashes) {
  const std::pair<int, const char*> cases[] = {
      {3723000, "01:02:03"}, {0, "--:--:--"},      {-1000, "--:--:--"},
      {59999, "00:00:59"},   {360000000, "100:00:00"}, {1, "00:00:00"},
  };
  // 3723000 ms is 1 h 2 min 3 s; seconds are truncated, so 59999 shows 59 and 1 shows all zeros;
  // hours grow past two digits; zero and negative times show dashes.
  for (const auto& [ms, text] : cases) EXPECT_EQ(highscore_time_text(ms), text) << ms;
}

class HighscoreScreenTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // These images are globals that the loaders below replace; TearDown puts the saved ones back
    // so later tests see them unchanged.
    saved_ = {kewlfont, cursor_menu, logo, endmasterHP_img, teamlogo};
    Shell::load_startup_images();
    load_shared_media();
    load_menu_images();
    m = MGUI::create();
    // The prompt delay counts from the game's end, so setting it to now starts that clock here.
    World::game_end_time = millisecs();
    // Rank 2 selects the second row as the player's own for the marking test.
    World::highscore_rank = 2;
    h = {rec(61000, "first", 500), rec(0, "second", 70), rec(3723000, "third", 9)};
    for (int i = 0; i < 3; ++i) h[i]->position = i + 1;
    flush_keys();
  }
  void TearDown() override {
    h.clear();
    m.reset();
    kewlfont = saved_[0];
    cursor_menu = saved_[1];
    logo = saved_[2];
    endmasterHP_img = saved_[3];
    teamlogo = saved_[4];
    WorldTest::TearDown();
  }
  // The mean brightness of a strip left of the position column, at the height of row `row` (0-based).
  static double row_brightness(int row) {
    const uint32_t* px = frame_pixels();
    // Rows start 32 pixels apart: row 1 starts at 192 + 96 - 16 + 32 = 304, and the strip then
    // samples y 306 to 333 over x 104 to 139.
    const int y0 = 768 / 4 + 3 * 32 - 16 + row * 32;
    double sum = 0;
    int n = 0;
    for (int y = y0 + 2; y < y0 + 30; ++y)
      for (int x = 104; x < 140; ++x, ++n) {
        // Pixels are read as rows 1024 wide, taking the red, green and blue bytes of each value.
        const uint32_t c = px[y * 1024 + x];
        sum += ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255);
      }
    return sum / n;
  }
  static void frame() {
    clear_screen();
    // Clearing first keeps pixels of the earlier frame out of the brightness samples.
    World::update_highscore();
  }
  std::vector<Image> saved_;
};

TEST_F(HighscoreScreenTest, AfterAGameThePlayersOwnRowIsMarked) {
  headless_advance(100);
  // State 10 draws the table without the player's mark, giving the plain brightness of each row to
  // compare against state 9.
  GAMESTATE = 10;
  frame();
  const double plain[] = {row_brightness(0), row_brightness(1), row_brightness(2)};
  GAMESTATE = 9;
  frame();
  EXPECT_NEAR(row_brightness(0), plain[0], 1.0);
  // In state 9 the marked row 1 must drop below half its plain brightness, while rows 0 and 2 stay
  // within one level.
  EXPECT_LT(row_brightness(1), plain[1] * 0.5) << "rank 2 is the player's row";
  EXPECT_NEAR(row_brightness(2), plain[2], 1.0);
  save_frame_png("table.png");  // kept with the test's folder when it fails
}

TEST_F(HighscoreScreenTest, APromptAfterTwoSecondsLeadsBackWhereTheTableWasOpenedFrom) {
  struct Case {
    int state;
    int input;  // 0 a typed key, 1 or 2 a mouse button
    int next;
  };
  // Both lead back to the Time Attack page, ready for the next game.
  const Case cases[] = {{10, 0, -1}, {10, 1, -1}, {9, 2, -1}, {9, 0, -1}};
  menu_arcade = m->addMenu("Local");
  for (const Case& c : cases) {
    // Clearing the active menu lets the final check show that leaving the table selected the
    // arcade menu.
    m->activeMenu = nullptr;
    GAMESTATE = c.state;
    World::game_end_time = millisecs();
    flush_keys();
    // At 1000 ms after the game's end the prompt is not yet open, so this press is ignored.
    headless_advance(1000);
    if (c.input == 0) headless_type("x");
    else headless_mouse_click(c.input);
    frame();
    EXPECT_EQ(GAMESTATE, c.state) << "too early: input " << c.input;
    // 1000 + 1001 puts the clock 2001 ms past the end, just beyond the two-second delay.
    headless_advance(1001);
    frame();
    // A frame with no fresh input must not act on the early press.
    EXPECT_EQ(GAMESTATE, c.state) << "what was pressed early is not kept for later: input " << c.input;
    if (c.input == 0) headless_type("x");
    else headless_mouse_click(c.input);
    frame();
    EXPECT_EQ(GAMESTATE, c.next) << "state " << c.state << " input " << c.input;
    EXPECT_EQ(m->activeMenu, menu_arcade.get()) << "state " << c.state << " input " << c.input;
  }
  // Reset so the global no longer points at a menu of this test's MGUI, which TearDown drops.
  menu_arcade = nullptr;
}

TEST_F(HighscoreScreenTest, AWaitingMessageBoxTakesTheKeyBeforeTheTable) {
  GAMESTATE = 9;
  // 3000 ms is past the prompt delay, so without the box this key would have left the table.
  headless_advance(3000);
  World::createMGUIMSG("Connection Error", "01: Server does not respond");
  headless_type("x");
  frame();
  // The first key goes to the waiting message box; only the second reaches the table and moves the
  // state to -1.
  EXPECT_TRUE(m->waiting_messages.empty()) << "the key confirmed the box";
  EXPECT_EQ(GAMESTATE, 9) << "and did not leave the table too";
  headless_type("x");
  frame();
  EXPECT_EQ(GAMESTATE, -1);
}

}  // namespace
