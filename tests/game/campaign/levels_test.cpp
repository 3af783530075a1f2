// Tests of the level catalogue: the campaign list, the Time Attack folders, progress per mode, the hardcore
// unlock, the selected level in the campaign page's boxes, and the data a game cannot run without.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "campaign/levels.h"
#include "headless.h"
#include "shell/shell.h"
#include "test_support.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"

namespace {

// Each test gets headless graphics and linked media, then writes only the data files it needs
// through the helpers below. HC_MODE, the menu pages and m are reset both before and after, so a
// test's mode or waiting boxes never leak into the next one.
class LevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    open_graphics(1024, 768, 0, 60);
    auto_mid_handle(true);
    link_media();
    // HC_MODE is global and chooses which profile counter a build reads, so every test starts in
    // normal mode unless it switches.
    HC_MODE = 0;
    reset_menu_pages();
    // Dropping m empties the message queue, so messages() starts at an empty list.
    m.reset();
  }
  void TearDown() override {
    reset_menu_pages();
    m.reset();
    HC_MODE = 0;
  }
  // The message boxes waiting to be shown, oldest first.
  static std::vector<std::string> messages() {
    // No m means nothing was ever queued, so this returns an empty list rather than reading
    // through a null pointer.
    if (!m) return {};
    return {m->waiting_messages.begin(), m->waiting_messages.end()};
  }
  static void folder(const std::string& name, const std::string& config) {
    write_file("data/" + name + "/config.txt", config);
  }
  static void campaign(const std::string& text) { write_file("data/campaign.txt", text); }
  static void profile(int act_level, int act_level_hc, int hc_enabled) {
    write_file("data/profile.txt", "first_start:0\r\nact_level:" + std::to_string(act_level) + "\r\nact_level_hc:" +
                                       std::to_string(act_level_hc) + "\r\nhc_enabled:" +
                                       std::to_string(hc_enabled) + "\r\n");
  }
  // Campaign levels l0 .. l(n-1), each with an empty config.
  static void campaign_of(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      folder("l" + std::to_string(i), "");
      // For i = 1 this writes the line "LEVEL_1: l1,10,10,0," and its folder l1 with an empty
      // config.txt.
      text += "LEVEL_" + std::to_string(i) + ": l" + std::to_string(i) + ",10,10,0,\n";
    }
    campaign(text);
  }
  static std::shared_ptr<Levels> build() {
    CatalogueFailure failure;
    auto lv = Levels::build("data/campaign.txt", failure);
    // A failed build is reported but the pointer is still returned, so the calling test goes on
    // and fails on its own checks as well.
    EXPECT_EQ(failure.kind, CatalogueFailure::None) << failure.text;
    return lv;
  }
  static std::vector<std::string> names(const std::vector<LevelPtr>& levels) {
    std::vector<std::string> out;
    for (const auto& lv : levels) out.push_back(lv->name);
    return out;
  }
  static std::string profile_value(const std::string& key) {
    // The tests look up upper-case keys such as ACT_LEVEL in a file written in lower case, so they
    // rely on the parser matching keys without regard to case. "missing" tells an absent key apart
    // from an unreadable profile.
    auto p = Parser::create("data/profile.txt", 0, ":", "//");
    return p ? p->get(key, "missing") : "no profile";
  }
  TempDir dir;
};

TEST_F(LevelsTest, CampaignListEndsAtTheFirstGapAndReadsEachLevelsConfig) {
  folder("a",
         "STORY_DESCRIPTION: Hold the line\nSTORY_NOTE_0: first\nSTORY_NOTE_1: second\nSTORY_NOTE_3: never\n"
         "IMAGE: gfx/thumbs/snow.png\nAUTHOR: Someone\nSTORY_NAME: Alpha Ridge\n");
  folder("b", "START_MONEY: 10\n");
  // LEVEL_3 names a folder without config.txt: reading it would fail the whole catalogue.
  campaign("TITLE: not a level\nLEVEL_0: a,120,340,1,\nLEVEL_1: b,5,6,2\nLEVEL_3: ghost,1,1,1,\n");
  profile(0, 0, 0);
  auto lv = build();
  ASSERT_EQ(names(lv->story_levels), (std::vector<std::string>{"a", "b"}));
  const Level& a = *lv->story_levels[0];
  EXPECT_EQ(a.min_level, 0);
  EXPECT_EQ(a.folder, "");
  EXPECT_EQ(a.description, "Hold the line");
  // Notes are read from 0 upward until the first absent number, so STORY_NOTE_3 is never reached
  // after the gap at 2. Each note is followed by a " " entry.
  EXPECT_EQ(a.notes, (std::vector<std::string>{"first", " ", "second", " "}));
  EXPECT_EQ(a.image, "gfx/thumbs/snow.png");
  EXPECT_EQ(a.author, "Someone");
  EXPECT_EQ(a.title, "Alpha Ridge");
  const Level& b = *lv->story_levels[1];
  // min_level equals the level's index in the campaign: b is second, so it needs one finished
  // level.
  EXPECT_EQ(b.min_level, 1);
  // A config without these keys gets the defaults checked here.
  EXPECT_EQ(b.description, "No description available");
  EXPECT_TRUE(b.notes.empty());
  EXPECT_EQ(b.image, "gfx/thumbs/desert.png");
  EXPECT_EQ(b.author, "unknown");
  EXPECT_EQ(b.title, "Level");
  EXPECT_EQ(lv->campaign_size(), 2);
  EXPECT_EQ(lv->cfile, "data/campaign.txt");
}

TEST_F(LevelsTest, CampaignValueForms) {
  folder("desert", "");
  profile(0, 0, 0);
  struct Case {
    const char* value;
    int x, y, imgindex;
  } cases[] = {
      {"desert,120,340,1,", 120, 340, 1},  {"desert,120,340,1", 120, 340, 1},
      {"desert,$10,-5,%11,junk", 16, -5, 3}, {"desert, 7 ,8x,2,", 7, 8, 2},
      {"desert,,7", 0, 7, 0},              {"desert", 0, 0, 0},
  };
  for (const auto& c : cases) {
    campaign(std::string("LEVEL_0: ") + c.value + "\n");
    auto lv = build();
    ASSERT_EQ(lv->story_levels.size(), 1u) << c.value;
    const Level& d = *lv->story_levels[0];
    EXPECT_EQ(d.name, "desert") << c.value;
    EXPECT_EQ(d.x, c.x) << c.value;
    EXPECT_EQ(d.y, c.y) << c.value;
    EXPECT_EQ(d.imgindex, c.imgindex) << c.value;
  }
}

TEST_F(LevelsTest, ArcadeListHoldsPlayableFoldersSortedByName) {
  folder("zeta", "ARCADE: 1\nSTORY_NAME: The Last Letter\n");
  folder("alpha", "");
  folder("PATTERN", "");
  folder("off", "ARCADE: 0\n");
  // ARCADE: no stays listed, which shows that only the exact value 0 removes a folder.
  folder("no", "ARCADE: no\n");  // only "0" itself removes a folder
  folder("camp", "");
  std::filesystem::create_directories("data/bare");
  write_file("data/plain", "a file, not a level\n");
  campaign("LEVEL_0: camp,1,1,0,\n");
  profile(0, 0, 0);
  auto lv = build();
  // Excluded are PATTERN, off (ARCADE: 0), bare (no config.txt) and the plain file. Campaign
  // levels such as camp still appear here, and the list is sorted by name.
  EXPECT_EQ(names(lv->arcade_levels), (std::vector<std::string>{"alpha", "camp", "no", "zeta"}));
  for (const auto& a : lv->arcade_levels) {
    EXPECT_EQ(a->folder, a->name);
    EXPECT_EQ(a->min_level, 0);
  }
  EXPECT_EQ(names(lv->story_levels), (std::vector<std::string>{"camp"}));
  // The menus and tables show the proper name; a folder the catalogue does not hold shows itself.
  EXPECT_EQ(lv->title_of("zeta"), "The Last Letter");
  EXPECT_EQ(lv->title_of("off"), "off");
}

TEST_F(LevelsTest, WithoutCampaignFileNoCampaignAndNoProgress) {
  folder("x", "");
  const std::string text = "first_start:0\nact_level:2\nact_level_hc:0\nhc_enabled:0\n";
  write_file("data/profile.txt", text);
  auto lv = build();
  // With no campaign file the parser stays null and act_level:2 is never read, so finished_levels
  // remains 0.
  EXPECT_FALSE(lv->cParser);
  EXPECT_TRUE(lv->story_levels.empty());
  EXPECT_EQ(lv->finished_levels, 0);
  EXPECT_EQ(names(lv->arcade_levels), (std::vector<std::string>{"x"}));
  EXPECT_EQ(read_file("data/profile.txt"), text) << "the profile is not rewritten";
}

TEST_F(LevelsTest, ProgressIsReadForTheCurrentMode) {
  campaign_of(4);
  profile(2, 1, 0);
  for (int hc : {0, 1}) {
    HC_MODE = hc;
    // profile(2, 1, 0) stores 2 normal and 1 hardcore levels, so the build reports 1 in hardcore
    // mode and 2 otherwise.
    EXPECT_EQ(build()->finished_levels, hc == 1 ? 1 : 2) << "HC_MODE " << hc;
  }
}

TEST_F(LevelsTest, StoringProgressWritesTheCounterOfTheCurrentMode) {
  campaign_of(4);
  profile(2, 1, 0);
  auto lv = build();
  // Only the counter of the current mode (normal here) is written. ACT_LEVEL_HC keeps its 1.
  lv->set_playerlevel(3, 1);
  EXPECT_EQ(lv->finished_levels, 3);
  EXPECT_EQ(profile_value("ACT_LEVEL"), "3");
  EXPECT_EQ(profile_value("ACT_LEVEL_HC"), "1");
  EXPECT_TRUE(messages().empty()) << "the campaign is not complete";

  const std::string before = read_file("data/profile.txt");
  // Numbers below the current progress (0 and -1 against 3) change neither the count nor the file.
  for (int nr : {0, -1}) {
    lv->set_playerlevel(nr, 1);
    EXPECT_EQ(lv->finished_levels, 3) << nr;
  }
  EXPECT_EQ(read_file("data/profile.txt"), before);

  HC_MODE = 1;
  lv = build();
  lv->set_playerlevel(2, 1);
  EXPECT_EQ(profile_value("ACT_LEVEL_HC"), "2");
  EXPECT_EQ(profile_value("ACT_LEVEL"), "3");
  // The next build in normal mode finds the normal counter again.
  HC_MODE = 0;
  EXPECT_EQ(build()->finished_levels, 3);
}

TEST_F(LevelsTest, FinishingTheCampaignUnlocksHardcoreOnce) {
  campaign_of(2);
  profile(0, 0, 0);
  auto button = std::make_shared<ButtonValue>();
  button->invisible = 1;
  BUTTON_HCMODE = button;

  // Finishing it in hardcore mode congratulates but unlocks nothing.
  HC_MODE = 1;
  // With two campaign levels, reaching 2 completes the campaign. In hardcore mode this only queues
  // the congratulation.
  build()->set_playerlevel(2, 1);
  EXPECT_EQ(messages(), (std::vector<std::string>{"Congratulations; Well done, you are really Pellaron. 40872"}));
  EXPECT_EQ(profile_value("HC_ENABLED"), "0");
  EXPECT_EQ(button->invisible, 1);
  m.reset();

  HC_MODE = 0;
  auto lv = build();
  EXPECT_EQ(lv->finished_levels, 0);
  lv->set_playerlevel(2, 1);
  // In normal mode the same completion queues the unlock box, stores HC_ENABLED 1 and shows the
  // hardcore button.
  EXPECT_EQ(messages(), (std::vector<std::string>{"Congratulations; HARDCORE MODE unlocked > OPTIONS"}));
  EXPECT_EQ(profile_value("HC_ENABLED"), "1");
  EXPECT_EQ(button->invisible, 0);
  m.reset();

  // A rebuilt catalogue stores the unlock again, silently.
  button->invisible = 1;
  lv = build();
  // The rebuilt catalogue reads 2 finished levels, a complete campaign, so it shows the button and
  // stores HC_ENABLED again without queuing a box.
  EXPECT_EQ(lv->finished_levels, 2);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(profile_value("HC_ENABLED"), "1");
  EXPECT_EQ(button->invisible, 0);
}

TEST_F(LevelsTest, ProgressTheDiskRefusesIsToldAndLastsForTheRun) {
  campaign_of(4);
  profile(1, 0, 0);
  auto lv = build();
  const std::string before = read_file("data/profile.txt");
  // The failure happens at the sync step with ENOSPC. The box text carries the path and the
  // system's error string.
  headless_fail_saves(SaveStep::Sync, ENOSPC);
  lv->set_playerlevel(2, 1);
  // The in-memory count rises even though the file keeps its earlier content.
  EXPECT_EQ(lv->finished_levels, 2) << "the level won stays won until the game ends";
  EXPECT_EQ(read_file("data/profile.txt"), before);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "NOT SAVED;Your progress could not be saved: data/profile.txt: No space left on device"}));
}

TEST_F(LevelsTest, AProfileThatCannotBeMadeStoresTheProgressOnceTheDiskTakesIt) {
  campaign_of(4);
  headless_fail_saves(SaveStep::Open, ENOSPC);
  auto lv = build();
  // The profile could not be created at open, so no file exists after the build and one NOT SAVED
  // box is queued.
  EXPECT_EQ(file_type("data/profile.txt"), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "NOT SAVED;Your progress could not be saved: data/profile.txt: No space left on device"}));
  lv->set_playerlevel(1, 0);
  // The later save succeeds and writes the whole profile, first_start:1 included.
  EXPECT_EQ(read_file("data/profile.txt"), "first_start:1\r\nact_level:1\r\nact_level_hc:0\r\nhc_enabled:0\r\n");
}

TEST_F(LevelsTest, ProfileWithoutHardcoreCounterNeverStoresIt) {
  campaign_of(3);
  write_file("data/profile.txt", "first_start:0\nact_level:1\nhc_enabled:0\n");
  HC_MODE = 1;
  auto lv = build();
  lv->set_playerlevel(1, 0);
  EXPECT_EQ(lv->finished_levels, 1);
  // The file is rewritten with \r\n endings but gains no act_level_hc line. The next hardcore
  // build therefore reads 0 again.
  EXPECT_EQ(read_file("data/profile.txt"), "first_start:0\r\nact_level:1\r\nhc_enabled:0\r\n");
  EXPECT_EQ(build()->finished_levels, 0);
}

TEST_F(LevelsTest, SetLevelShowsTheSelectedLevelInTheCampaignBoxes) {
  folder("Alpha", "STORY_DESCRIPTION: The first\nSTORY_NOTE_0: one\nSTORY_NOTE_1: two\nIMAGE: gfx/thumbs/snow.png\n");
  folder("beta", "");
  folder("gamma", "IMAGE: gfx/thumbs/nothing.png\n");
  campaign("LEVEL_0: Alpha,1,1,0,\nLEVEL_1: beta,2,2,0,\nLEVEL_2: gamma,3,3,0,\n");
  profile(1, 0, 0);
  auto lv = build();

  // Without the menus (a level started from the command line) only the selection changes; a folder played
  // from the command line becomes the campaign level of that name once the campaign page selects it.
  lv->select_outside_campaign("beta");
  // No menu boxes exist yet, so only the selection changes, and "beta" resolves to the campaign
  // level of that name.
  lv->set_level("beta");
  EXPECT_EQ(lv->act_level, lv->story_levels[1]);

  menu_image = MInfo::CreateImage(nullptr, 120, 120, 200, 200);
  menu_text_description = MInfo::CreateText("Description", "Empty", 120, 498, 784, 150);
  menu_text_infos = MInfo::CreateText("", "Empty", 704, 120, 200, 200);

  // The name is matched without regard to case.
  lv->set_level("aLPHA");
  EXPECT_EQ(lv->act_level, lv->story_levels[0]);
  EXPECT_EQ(menu_image->locked, 0);
  ASSERT_TRUE(lv->act_image);
  EXPECT_EQ(menu_image->image, lv->act_image);
  EXPECT_EQ(menu_text_description->title, "");
  EXPECT_EQ(menu_text_description->content, "The first");
  EXPECT_EQ(menu_text_infos->title, "");
  // Each note and each " " separator is followed by <br> when joined into the info box.
  EXPECT_EQ(menu_text_infos->content, "one<br> <br>two<br> <br>");

  // An unknown name leaves the selection and the boxes as they were.
  lv->set_level("no such level");
  EXPECT_EQ(lv->act_level, lv->story_levels[0]);
  EXPECT_EQ(menu_text_description->content, "The first");

  // Level 2 needs two finished levels; its thumbnail is missing, so the box shows none.
  lv->set_level("GAMMA");
  EXPECT_EQ(lv->act_level, lv->story_levels[2]);
  // gamma needs two finished levels while the profile holds one, so the image box is locked. Its
  // IMAGE file does not exist, so no image is set.
  EXPECT_EQ(menu_image->locked, 1);
  EXPECT_FALSE(lv->act_image);
  EXPECT_FALSE(menu_image->image);
  EXPECT_EQ(menu_text_description->content, "No description available");
  EXPECT_EQ(menu_text_infos->content, "");

  lv->set_level("beta");
  EXPECT_EQ(menu_image->locked, 0);
  // beta has no IMAGE key, so it gets the default thumbnail, which loads.
  EXPECT_TRUE(lv->act_image) << "the default thumbnail";
}

TEST_F(LevelsTest, MissingDataStopsTheCatalogue) {
  CatalogueFailure failure;
  // No data folder exists at all yet, since nothing has been written.
  Levels::build("data/campaign.txt", failure);
  EXPECT_EQ(failure.kind, CatalogueFailure::NoDataFolder);
  EXPECT_EQ(failure.text, "Data Folder does not exist");

  folder("a", "");
  campaign("LEVEL_0: a,1,1,0,\nLEVEL_1: ghost,2,2,0,\n");
  profile(0, 0, 0);
  Levels::build("data/campaign.txt", failure);
  EXPECT_EQ(failure.kind, CatalogueFailure::MissingConfig);
  // LEVEL_0 reads fine. The missing config of LEVEL_1 fails the whole catalogue and names the
  // path.
  EXPECT_EQ(failure.text, "data/ghost/config.txt Not found");
}

using LevelsDeathTest = LevelsTest;

// Data the game cannot run without ends it as a failure: exit status 1, and on standard error the campaign
// file's line that names the folder, after the box the player sees.
TEST_F(LevelsDeathTest, CreateEndsTheProgramAsAFailureNamingTheFileAndLine) {
  // Unlike build, create ends the process with status 1 instead of returning a failure.
  EXPECT_EXIT(Levels::create("data/campaign.txt"), ::testing::ExitedWithCode(1), "Data Folder does not exist");
  folder("city_lights", "");
  campaign("// the campaign\nLEVEL_0: city_lights,1,1,0,\n\nlevel_1: city_light,2,2,0,\nLEVEL_2: city_lights,3,3,0,\n");
  EXPECT_EXIT(Levels::create("data/campaign.txt"), ::testing::ExitedWithCode(1),
              "pellaron: data/campaign\\.txt:4: LEVEL_1 city_light: data/city_light/config\\.txt Not found\n");
  std::filesystem::create_directory("data/city_light");
  // A config that is a device is refused by its file type rather than read.
  std::filesystem::create_symlink("/dev/zero", "data/city_light/config.txt");
  EXPECT_EXIT(Levels::create("data/campaign.txt"), ::testing::ExitedWithCode(1),
              "data/campaign\\.txt:4: LEVEL_1 city_light: data/city_light/config\\.txt: a device, not a regular file");
  std::filesystem::remove("data/city_light/config.txt");
  folder("city_light", "");
  // With a real config in place all three entries load, the repeated city_lights included.
  EXPECT_EQ(Levels::create("data/campaign.txt")->story_levels.size(), 3u);

  // A campaign file that never ends is refused at once.
  std::filesystem::remove("data/campaign.txt");
  // The campaign file itself is checked the same way and refused as a device.
  std::filesystem::create_symlink("/dev/zero", "data/campaign.txt");
  EXPECT_EXIT(Levels::create("data/campaign.txt"), ::testing::ExitedWithCode(1),
              "pellaron: data/campaign\\.txt: a device, not a regular file");
}

}  // namespace
