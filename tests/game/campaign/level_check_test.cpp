// Tests of the level checker: faults at their file and line, clean folders, and every level shipped in data/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "campaign/level_check.h"
#include "entities/ki.h"
#include "platform.h"
#include "presetload/big_presets.h"
#include "test_support.h"

namespace {

// The clean config.txt of level "t". A config.txt Fault replaces this text whole, so the line
// numbers it expects count from the fault's own text, not from these lines.
const char* const CONFIG = "// a level to break\nSTORY_NAME: Test\nSTART_MONEY: 100\n";
// The clean levels.txt: one wave with one airplane, one helper and the weather. Both placements
// name PLANE, the only type plane() writes, so any other name is an unknown airplane.
const char* const LEVELS =
    "// one wave\n"
    "[0]\n"
    "AIRPLANE_0: PLANE,-100,150,0\n"
    "HELPER_0: PLANE,1124,200,180\n"
    "WEATHER: 0.5,1,0,-1,0.2,0\n"
    "INTRO_TEXT: Wave 1\n";
const char* const BOMBS =
    "[BOMB_PLAYER]\nIMAGE: rocket.png\nSCALE_X: 0.5\nSCALE_Y: 0.5\n"
    "[BOMB]\nIMAGE: bomb.png\nSCALE_X: 0.5\nSCALE_Y: 0.5\nSPEED: 3\n";

// The clean airplane type with some keys changed ("-" drops one); the keys keep their lines:
// [PLANE] 1, IMAGE 2, KI 3, KI_PARAM_A 4, KI_PARAM_B 5, KI_PARAM_C 6, BOMB_TYPS 7, BOMB_TYP_0 8, SCALE_X 9,
// SCALE_Y 10, HP 11, SPEED 12, ROTATION_SPEED 13; new keys follow from line 14 on.
std::string plane(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  // A vector, not a map, so the keys come out in this order, which fixes the line numbers listed
  // above.
  std::vector<std::pair<std::string, std::string>> keys = {
      {"IMAGE", "fighter.png"}, {"KI", "BOMBERSIMPLE"}, {"KI_PARAM_A", "60"},   {"KI_PARAM_B", "200"},
      {"KI_PARAM_C", "80"},     {"BOMB_TYPS", "1"},     {"BOMB_TYP_0", "BOMB"}, {"SCALE_X", "0.5"},
      {"SCALE_Y", "0.5"},       {"HP", "100"},          {"SPEED", "2"},         {"ROTATION_SPEED", "5"}};
  for (const auto& [key, value] : changes) {
    // The name must match exactly, letter case included, although the game itself ignores the case
    // of keys.
    auto it = std::find_if(keys.begin(), keys.end(), [&k0 = key](const auto& k) { return k.first == k0; });
    // An unknown key is appended even when its value is "-", and then it too becomes only a
    // comment line.
    if (it == keys.end()) keys.emplace_back(key, value);
    else it->second = value;
  }
  std::string out = "[PLANE]\n";
  for (const auto& [key, value] : keys) out += value == "-" ? "// dropped\n" : key + ": " + value + "\n";
  return out;
}

// The TempDir member is built with the fixture, before SetUp runs. Every test here writes its
// level under "data/" with relative paths.
class LevelCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    link_media();
  }
  // The level data/t: the clean files, with `changed` (file name to text) in their place.
  static void level(const std::map<std::string, std::string>& changed = {}) {
    // All four files are written again on each call, so a fault from an earlier case never carries
    // into the next one.
    std::map<std::string, std::string> files = {
        {"config.txt", CONFIG}, {"levels.txt", LEVELS}, {"airplanes.txt", plane()}, {"bombs.txt", BOMBS}};
    // operator[] replaces the clean text of a named file, and a name outside the four adds a
    // further file.
    for (const auto& [file, text] : changed) files[file] = text;
    // write_file goes through any symlink at the path, which is why the device test removes its
    // link before calling level() again.
    for (const auto& [file, text] : files) write_file("data/t/" + file, text);
  }
  // Puts each problem on its own indented line for a failure message. No problems give an empty
  // string.
  static std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    // The separator goes before each line, so the message starts on a fresh line after the text
    // streamed ahead of it.
    for (const auto& l : lines) out += "\n  " + l;
    return out;
  }
  // Built with each test and destroyed after it, so nothing written under data/ outlives the test.
  TempDir dir;
};

// One faulty file each; every case names all the problems it must give, as "file:line" and a part of the text.
struct Fault {
  // The case name, shown by SCOPED_TRACE when an expectation fails.
  const char* what;
  // Which of the four level files the case replaces. The other three stay clean.
  const char* file;
  // The whole new content of that file, not a patch.
  std::string text;
  // In the order the checker reports them: a "file:line" (or only "file" for a whole-file problem)
  // that must start the problem, and a piece of text it must contain.
  std::vector<std::pair<const char*, const char*>> expected;
};

// A function-local static, built once on first use and shared by every later call.
const std::vector<Fault>& faults() {
  static const std::vector<Fault> all = {
      {"typo in a key", "config.txt", "START_MONEYY: 100\n",
       {{"config.txt:1", "unknown key \"START_MONEYY\": nothing reads it (did you mean START_MONEY?)"}}},
      {"a key read twice", "config.txt", "START_MONEY: 1\n// again\nSTART_MONEY: 2\n",
       {{"config.txt:3", "START_MONEY repeats line 1: only the first is read"}}},
      {"a line without colon", "config.txt", "# note\n", {{"config.txt:1", "has no \":\""}}},
      {"text for a number", "config.txt", "START_MONEY: lots\n",
       {{"config.txt:1", "START_MONEY: \"lots\" is not a number (the game reads 0)"}}},
      {"a fraction for a whole number", "config.txt", "START_HUMANS: 2.5\n",
       {{"config.txt:1", "START_HUMANS: \"2.5\" is read as 2 (whole numbers only)"}}},
      {"text after a number", "config.txt", "MONEY_FACTOR: 1,5\n",
       {{"config.txt:1", "MONEY_FACTOR: \"1,5\" is read as 1 (the rest is ignored)"}}},
      {"out of range", "config.txt", "START_HUMANS: 0\nCOLOR_HPBAR_RED: 300\n",
       {{"config.txt:1", "START_HUMANS 0 is outside 1 to 1000"},
        {"config.txt:2", "COLOR_HPBAR_RED 300 is outside 0 to 255"}}},
      {"negative limits are off, hexadecimal is a number", "config.txt",
       "STORY_MAX_TIME: -1\nCOLOR_HPBAR_RED: $FF\n", {}},
      {"a note after a gap", "config.txt", "STORY_NOTE_0: a\nSTORY_NOTE_2: c\n",
       {{"config.txt:2", "STORY_NOTE_2 is never read: STORY_NOTE_1 is missing"}}},
      {"media that do not exist", "config.txt", "IMG_TOWER: gfx/none.png\nMUSIC: sfx/none.ogg\nIMG_CANNON:\n",
       {{"config.txt:1", "image \"gfx/none.png\" does not exist"},
        {"config.txt:2", "sound \"sfx/none.ogg\" does not exist"},
        {"config.txt:3", "IMG_CANNON names no image"}}},
      {"a button folder", "config.txt", "FOLDER_BUTTONS: gfx/buttons\n", {{"config.txt:1", "does not end in \"/\""}}},
      {"start past the last wave", "config.txt", "START_LEVEL: 1\n", {{"config.txt:1", "past the last wave"}}},
      {"arcade switch", "config.txt", "ARCADE: no\n", {{"config.txt:1", "only \"0\" leaves it out"}}},

      {"unknown airplane", "levels.txt", "[0]\nAIRPLANE_0: plane,-100,150,0\n",
       {{"levels.txt:2", "unknown airplane \"plane\" (did you mean \"PLANE\"? names must match exactly)"}}},
      {"an airplane after a gap", "levels.txt", "[0]\nAIRPLANE_0: PLANE,0,100,0\nAIRPLANE_2: PLANE,0,100,0\n",
       {{"levels.txt:3", "AIRPLANE_2 is never read: AIRPLANE_1 is missing"}}},
      {"a wave without airplanes", "levels.txt", "[0]\nAIRPLANE_0: PLANE,0,100,0\n\n[1]\nAIRPLANE_1: PLANE,0,100,0\n",
       {{"levels.txt:4", "wave 1 has no AIRPLANE_0"}, {"levels.txt:5", "AIRPLANE_1 is never read"}}},
      {"a placement short of fields, CR LF", "levels.txt", "[0]\r\n// x and y\r\nAIRPLANE_0: PLANE,-100\r\n",
       {{"levels.txt:3", "has 2 of its four fields"}}},
      {"an airplane under the ground", "levels.txt", "[0]\nAIRPLANE_0: PLANE,100,900,0\n",
       {{"levels.txt:2", "AIRPLANE_0 y 900 is outside -1000 to 717"}}},
      {"a helper of an unknown type", "levels.txt", "[0]\nAIRPLANE_0: PLANE,0,100,0\nHELPER_0: PLANES,0,100,0\n",
       {{"levels.txt:3", "unknown airplane \"PLANES\" (did you mean \"PLANE\"?)"}}},
      {"a boss that is not there", "levels.txt", "[0]\nENDMASTER: 1\nAIRPLANE_0: PLANE,0,100,0\n",
       {{"levels.txt:2", "ENDMASTER 1 names no airplane"}}},
      {"weather", "levels.txt",
       "[0]\nAIRPLANE_0: PLANE,0,100,0\nWEATHER: 0,1,0\n[1]\nAIRPLANE_0: PLANE,0,100,0\nWEATHER: 0,9,0,0,x,0\n",
       {{"levels.txt:3", "WEATHER has 3 of its six numbers"},
        {"levels.txt:6", "WEATHER clouds 9 is outside 0 to 5"},
        {"levels.txt:6", "WEATHER darkness: \"x\" is not a number"}}},
      {"seconds where a wave wants milliseconds", "levels.txt",
       "[0]\nAIRPLANE_0: PLANE,0,100,0\nSTORY_MAX_ROUNDTIME: 60\n", {{"levels.txt:3", "milliseconds (not seconds)"}}},
      {"a bracket in a value", "levels.txt", "[0]\nAIRPLANE_0: PLANE,0,100,0\nINTRO_TEXT: press [SPACE]\n",
       {{"levels.txt:3", "holds \"[\" and so starts a new section [SPACE]"},
        {"levels.txt:3", "wave 1 has no AIRPLANE_0"}}},
      {"a key before the first wave", "levels.txt", "RUMBLE: 1\n[0]\nAIRPLANE_0: PLANE,0,100,0\n",
       {{"levels.txt:1", "before the first wave's [section]"}}},
      {"a header without its bracket", "levels.txt", "[0]\nAIRPLANE_0: PLANE,0,100,0\n[1\nAIRPLANE_0: PLANE,0,100,0\n",
       {{"levels.txt:3", "wave 1: the game finds no section for it"}}},
      {"a missing background", "levels.txt", "[0]\nAIRPLANE_0: PLANE,0,100,0\nCHANGE_BACKGROUND: none.jpg\n",
       {{"levels.txt:3", "image \"gfx/backgrounds/none.jpg\" does not exist"}}},
      {"no waves", "levels.txt", "// nothing yet\n", {{"levels.txt", "no [section] for a wave"}}},

      {"unknown controller", "airplanes.txt", plane({{"KI", "BOMBERSIMPL"}}),
       {{"airplanes.txt:3",
         "unknown KI \"BOMBERSIMPL\": the game flies it as BOMBERSIMPLE (did you mean \"BOMBERSIMPLE\"?)"}}},
      {"no controller", "airplanes.txt", plane({{"KI", "-"}}), {{"airplanes.txt:1", "[PLANE] has no KI"}}},
      {"unknown bomb", "airplanes.txt", plane({{"BOMB_TYP_0", "BOMBB"}}),
       {{"airplanes.txt:8", "unknown bomb \"BOMBB\" (did you mean \"BOMB\"?)"}}},
      {"a missing sprite", "airplanes.txt", plane({{"IMAGE", "none.png"}}),
       {{"airplanes.txt:2", "image \"gfx/AIRPLANES/none.png\" does not exist"}}},
      {"bad numbers", "airplanes.txt", plane({{"HP", "-5"}, {"ROTATION_SPEED", "7.5"}, {"DRAWSTYLE", "3"}}),
       {{"airplanes.txt:11", "HP -5 is outside 1 to"},
        {"airplanes.txt:13", "ROTATION_SPEED: \"7.5\" is read as 7 (whole numbers only)"},
        {"airplanes.txt:14", "DRAWSTYLE 3 is outside 0 to 2"}}},
      {"no speed", "airplanes.txt", plane({{"SPEED", "-"}}),
       {{"airplanes.txt:1", "[PLANE] has no SPEED: it reads 0 and never moves"}}},
      {"a fire interval of 0", "airplanes.txt", plane({{"KI_PARAM_C", "-"}}),
       {{"airplanes.txt:1", "[PLANE] has no KI_PARAM_C: BOMBERSIMPLE reads 0"}}},
      {"a height under the ground", "airplanes.txt", plane({{"KI_PARAM_B", "800"}}),
       {{"airplanes.txt:5", "KI_PARAM_B of BOMBERSIMPLE 800 is outside -500 to 717"}}},
      {"a boss short of weapons", "airplanes.txt", plane({{"KI", "BARON"}}),
       {{"airplanes.txt:7", "KI BARON fires weapon entry 1, but BOMB_TYPS is 1"}}},
      {"weapons past the count", "airplanes.txt", plane({{"BOMB_TYP_1", "BOMB"}}),
       {{"airplanes.txt:14", "BOMB_TYP_1 is never read: BOMB_TYPS is 1"}}},
      {"an entry the count promises", "airplanes.txt", plane({{"BOMB_TYPS", "2"}}),
       {{"airplanes.txt:7", "BOMB_TYP_1 names nothing"}}},
      {"a carrier launching a bomb", "airplanes.txt", plane({{"KI", "CARRIER"}, {"CARRIER", "1"}}),
       {{"airplanes.txt:8", "unknown airplane \"BOMB\" (a carrier launches airplanes)"}}},
      {"a type given twice", "airplanes.txt", plane() + "[plane]\nHP: 1\n",
       {{"airplanes.txt:14", "[plane] is never read: the game gives it the keys of [PLANE] at line 1"}}},

      {"no rocket for the towers", "bombs.txt", "[BOMB]\nIMAGE: bomb.png\nSCALE_X: 1\nSCALE_Y: 1\nSPEED: 3\n",
       {{"bombs.txt", "no [BOMB_PLAYER] section"}}},
      {"unknown cluster bomb", "bombs.txt", std::string(BOMBS) + "EXPLOSION_BOMBCOUNT: 2\nEXPLOSION_BOMB: BOMBLET\n",
       {{"bombs.txt:11", "unknown bomb \"BOMBLET\""}}},
      {"cluster bombs in a circle", "bombs.txt",
       std::string(BOMBS) + "EXPLOSION_BOMBCOUNT: 2\nEXPLOSION_BOMB: SPLIT\n" +
           "[SPLIT]\nIMAGE: bomblet.png\nSCALE_X: 1\nSCALE_Y: 1\nSPEED: 3\nEXPLOSION_BOMBCOUNT: 2\nEXPLOSION_BOMB: BOMB\n",
       {{"bombs.txt:11", "cluster bombs release each other without end: BOMB -> SPLIT -> BOMB"},
        {"bombs.txt:18", "cluster bombs release each other without end: SPLIT -> BOMB -> SPLIT"}}},
      {"a type given twice", "bombs.txt", std::string(BOMBS) + "[BOMB_PLAYER]\nHP: 1\n",
       {{"bombs.txt:10", "[BOMB_PLAYER] is never read: the game gives it the keys of [BOMB_PLAYER] at line 1"}}},
      {"debris kind", "bombs.txt", std::string(BOMBS) + "IS_BLOODY: 5\n",
       {{"bombs.txt:10", "IS_BLOODY 5 is outside -1 to 2"}}},
  };
  // The cases for each file keep the other files clean, so every problem a case expects comes from
  // its own text.
  return all;
}

}  // namespace

TEST_F(LevelCheck, CleanLevelHasNoProblems) {
  level();
  // check_level runs a second time only if the expectation fails, because gtest evaluates the
  // streamed message only then.
  EXPECT_TRUE(check_level("t").empty()) << joined(check_level("t"));
  // Line ends, comments, blank lines and the letter case of keys do not matter to the game.
  level({{"config.txt", "story_name: Test   // name\r\n\r\n  Start_Money :100\r\n"}});
  EXPECT_TRUE(check_level("t").empty()) << joined(check_level("t"));
}

TEST_F(LevelCheck, MissingFolderOrFilesAreOneProblemEach) {
  // A missing folder yields this one problem and nothing about the files it would hold.
  EXPECT_EQ(check_level("none"), std::vector<std::string>{"data/none: no such level folder"});
  // Only two of the four files are written, so the other two must each give exactly one problem.
  write_file("data/t/config.txt", CONFIG);
  write_file("data/t/airplanes.txt", plane());
  const auto problems = check_level("t");
  // The order is fixed: levels.txt is reported before bombs.txt.
  ASSERT_EQ(problems.size(), 2u) << joined(problems);
  EXPECT_EQ(problems[0], "data/t/levels.txt: missing: the game refuses to start the level");
  EXPECT_EQ(problems[1], "data/t/bombs.txt: missing: the game refuses to start the level");
}

// What the game refuses to load the checker names too, and quickly: no regular file, more presets than a level may
// have, a megabyte of random bytes; a key of a megabyte gets no suggestion.
TEST_F(LevelCheck, FilesTheGameRefusesAreOneProblemAndJunkIsCheckedQuickly) {
  namespace fs = std::filesystem;
  level();
  // level() wrote a regular bombs.txt, which has to go before a symlink can take its name.
  fs::remove("data/t/bombs.txt");
  // Reading /dev/zero never reaches an end, so the checker has to reject the file by its kind
  // before reading it.
  fs::create_symlink("/dev/zero", "data/t/bombs.txt");
  EXPECT_EQ(check_level("t"),
            std::vector<std::string>{"data/t/bombs.txt: a device, not a regular file: the game refuses to start the level"});
  // Removed so that the next level() writes a regular file instead of writing through the link
  // into the device.
  fs::remove("data/t/bombs.txt");

  // One preset past the limit of 1000.
  level({{"bombs.txt", big_presets::many_bombs(1001)}});
  EXPECT_EQ(check_level("t"), std::vector<std::string>{
                                  "data/t/bombs.txt: 1001 presets, more than the 1000 a level may have: the game "
                                  "refuses to start the level"});

  // A mebibyte of junk may give many problems. The case only needs one of them to be the
  // preset-count refusal for bombs.txt, and the count is printed if it is missing.
  level({{"bombs.txt", big_presets::junk(1 << 20)}});
  const auto junk = check_level("t");
  EXPECT_NE(std::find_if(junk.begin(), junk.end(),
                         [](const std::string& p) {
                           // rfind with position 0 matches only at the start, so this is a prefix
                           // test.
                           return p.rfind("data/t/bombs.txt: ", 0) == 0 &&
                                  p.find(" presets, more than the 1000") != std::string::npos;
                         }),
            junk.end())
      << junk.size() << " problems";

  level({{"bombs.txt", big_presets::one_long_key(1 << 20)}});
  const auto long_key = check_level("t");
  // A single key of a mebibyte must give exactly one problem, not one per stretch of its text.
  ASSERT_EQ(long_key.size(), 1u);
  // Only the first 80 characters are printed, so a failure does not dump the whole key.
  EXPECT_EQ(long_key[0].rfind("data/t/bombs.txt:26: unknown key \"xxx", 0), 0u) << long_key[0].substr(0, 80);
  // No suggestion is offered for the key, as the comment above the test requires.
  EXPECT_EQ(long_key[0].find("did you mean"), std::string::npos);
}

TEST_F(LevelCheck, EachFaultIsReportedAtItsFileAndLine) {
  // Each case rewrites one file on top of the clean level, so the problems found belong to that
  // case alone.
  for (const Fault& f : faults()) {
    SCOPED_TRACE(f.what);
    level({{f.file, f.text}});
    const auto problems = check_level("t");
    // The count must match exactly, so any extra or missing report fails the case before the texts
    // are compared.
    ASSERT_EQ(problems.size(), f.expected.size()) << joined(problems);
    for (std::size_t i = 0; i < problems.size(); ++i) {
      // Builds the expected prefix, for example "data/t/config.txt:1: ". For the whole-file cases
      // it is "data/t/levels.txt: ", with no line number.
      const std::string at = std::string("data/t/") + f.expected[i].first + ": ";
      EXPECT_EQ(problems[i].rfind(at, 0), 0u) << problems[i] << " is not at " << at;
      EXPECT_NE(problems[i].find(f.expected[i].second), std::string::npos) << problems[i];
    }
  }
}

TEST_F(LevelCheck, OnlyACampaignLevelNeedsItsThumbnail) {
  // The thumbnail is missing, yet nothing is reported while no campaign lists level "t".
  level({{"config.txt", "IMAGE: gfx/thumbs/none.png\n"}});
  EXPECT_TRUE(check_level("t").empty()) << joined(check_level("t"));
  // LEVEL_1 names "t", which makes it a campaign level, so the same missing thumbnail now becomes
  // the only problem.
  write_file("data/campaign.txt", "LEVEL_0: other,1,1,0,\nLEVEL_1: t,10,10,0,\n");
  EXPECT_EQ(check_level("t"),
            std::vector<std::string>{"data/t/config.txt:1: thumbnail \"gfx/thumbs/none.png\" does not exist"});
  // The same campaign file with a thumbnail that the expectation requires the checker to find.
  level({{"config.txt", "IMAGE: gfx/thumbs/snow.png\n"}});
  EXPECT_TRUE(check_level("t").empty()) << joined(check_level("t"));
}

// The checker's controller names are the game's: each makes a controller, and a level using it is clean.
TEST_F(LevelCheck, EveryControllerOfTheGameIsAccepted) {
  // The list the checker accepts is driven through make_ki, so a name the checker knows but the
  // game cannot build fails here.
  for (const KIController& k : ki_controllers()) {
    const char* ki = k.name;
    SCOPED_TRACE(ki);
    EXPECT_NE(make_ki(ki, 60, 200, 80), nullptr);
    // A controller that turns itself into a carrier launches its first weapon as an airplane.
    const std::string first = k.launches_first ? "PLANE" : "BOMB";
    // BOMB_TYPS 2 gives a second weapon entry, so a controller that fires entry 1, as BARON does,
    // is not reported short of weapons.
    level({{"airplanes.txt",
            plane({{"KI", ki}, {"BOMB_TYPS", "2"}, {"BOMB_TYP_0", first}, {"BOMB_TYP_1", "BOMB"}})}});
    EXPECT_TRUE(check_level("t").empty()) << joined(check_level("t"));
  }
  // The misspelled name from the "unknown controller" fault builds no controller.
  EXPECT_EQ(make_ki("BOMBERSIMPL", 60, 200, 80), nullptr);
}

// A controller that lays its turning points at the speed rounded down can leave an airplane whose
// fractional speed flies a circle wider than the capture distance going round one for ever.
TEST_F(LevelCheck, SpeedThatCirclesATurningPointIsReportedOnItsLine) {
  // The advice text shared by every expected message. Each message ends with the speed rounded
  // down and rounded up, or only 1 when rounding down gives 0.
  const std::string advice =
      ", so this airplane can circle one for ever (its wave never ends); use a whole number such as ";
  struct Case {
    const char *ki, *speed, *turn;
    // An empty expected string means the airplane must be clean.
    std::string expected;  // "" for none
  } cases[] = {
      {"BOMBERSIMPLE", "1.6", "5",
       "SPEED 1.6 with ROTATION_SPEED 5: BOMBERSIMPLE lays its turning points at speed 1" + advice + "1 or 2"},
      {"BARON", "2.5", "8",
       "SPEED 2.5 with ROTATION_SPEED 8: BARON lays its turning points at speed 2" + advice + "2 or 3"},
      // Rounded down to 0 the capture distance is 6 pixels; 0 would never move.
      {"PARACHUTE", "0.5", "5",
       "SPEED 0.5 with ROTATION_SPEED 5: PARACHUTE lays its turning points at speed 0" + advice + "1"},
      {"BOMBERSIMPLE", "2", "5", ""},
      {"BOMBERSIMPLE", "1.6", "360", ""},   // turns at once: its circle is a pixel wide
      {"BOMBERSIMPLE", "1.1", "5", ""},     // its circle lies inside the 5 pixels added to the capture radius
      {"SINDBAD", "1.5", "15", ""},         // 1.6 pixels outside, but positions cut to whole pixels reach it
      {"FIGHTERLIZZARD", "3.5", "10", ""},  // lays its turning points at its real speed
      {"VOGEL", "1.6", "5", ""},            // turns at once whatever its data says
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ki) + " " + c.speed + " " + c.turn);
    level({{"airplanes.txt", plane({{"KI", c.ki},
                                    {"SPEED", c.speed},
                                    {"ROTATION_SPEED", c.turn},
                                    {"BOMB_TYPS", "2"},
                                    {"BOMB_TYP_1", "BOMB"}})}});
    const auto problems = check_level("t");
    // A clean case must give no problem at all, not merely no circling problem.
    if (c.expected.empty()) {
      EXPECT_TRUE(problems.empty()) << joined(problems);
    } else {
      ASSERT_EQ(problems.size(), 1u) << joined(problems);
      // The whole message is compared, so the rounded speed and both suggestions must match. For
      // example, 1.6 is laid at speed 1 and the advice is "1 or 2".
      EXPECT_EQ(problems[0], "data/t/airplanes.txt:12: " + c.expected);
    }
  }
}

TEST_F(LevelCheck, EveryShippedLevelIsClean) {
  namespace fs = std::filesystem;
  const fs::path shipped = fs::path(PELLARON_SOURCE_DIR) / "data";
  // Links the source tree's data folder as "data", so check_level reads the shipped levels and
  // data/campaign.txt. Campaign levels then get their thumbnails checked.
  fs::create_directory_symlink(shipped, "data");
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(shipped)) {
    // Only folders holding a config.txt count as levels. Other entries in data/ are skipped.
    if (!entry.is_directory() || !fs::exists(entry.path() / "config.txt")) continue;
    const std::string name = entry.path().filename().string();
    const auto problems = check_level(name);
    EXPECT_TRUE(problems.empty()) << "data/" << name << joined(problems);
    ++checked;
  }
  // Fails if no level was found, so an empty or moved data folder cannot pass as clean.
  EXPECT_GT(checked, 0);
}
