// Tests of the options: the settings file, the option buttons turned into switches, crosshairs and hardcore.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "campaign/levels.h"
#include "headless.h"
#include "platform.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "test_support.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "ui/options.h"
#include "world/world.h"

namespace {

// Every key the options page reads, with CRLF endings. Host and Script have no button on this
// page, yet the round trip below expects them back byte for byte. Crosshair 3, Particles LOW and
// Autofire FAST are the values the checks after the first frame turn into numbers.
const char* const FULL_SETTINGS =
    "NICK: Ace\r\nFULLSCREEN: OFF\r\nMusic: OFF\r\nSound: ON\r\nHPDisplay: ALWAYS\r\nAutofire: FAST\r\n"
    "Particles: LOW\r\nHighscore: Local\r\nCrosshair: 3\r\nHost: scores.example.net:8080\r\nScript: /hs\r\n"
    "HCMode: OFF\r\n";

// Members are initialised in declaration order, so dir exists before link_media runs through the
// media initialiser. All of this happens before SetUp.
class OptionsTest : public ::testing::Test {
 protected:
  // A headless 1024x768 window, so no test needs a display.
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    open_graphics(1024, 768, 0, 60);
    auto_mid_handle(true);
    set_mask_color(255, 0, 255);
  }
  // The menus as start-up builds them from these settings and this profile.
  void start(const std::string& settings, const std::string& profile = "first_start:0\r\nact_level:0\r\n"
                                                                         "act_level_hc:0\r\nhc_enabled:0\r\n") {
    // Both files must exist before the parser and the levels are created. Start-up reads them only
    // here, in this order.
    write_file("data/settings.txt", settings);
    write_file("data/profile.txt", profile);
    PARSER_SETTINGS = Parser::create("data/settings.txt", 0, ":", "//");
    // Passes in the bytes read back from disk, before any frame runs. A frame that produces the
    // same bytes then leaves the file alone, as FileIsWrittenOnlyWhenItsBytesChange checks.
    remember_settings_file(read_file("data/settings.txt"));
    l = Levels::create("data/campaign.txt");
    World::load_menu();
    show_page(menu_options);
  }
  // Most checks below read values from this per-frame main-menu update, not from start(). Changes
  // made to buttons reach the globals and the file only here.
  void menu_frame() {
    headless_advance(17);
    World::update_mainmenu();
  }
  TempDir dir;
  bool media = (link_media(), true);
};

// The buttons show the file's text straight after start(). The numeric globals are only compared
// after one frame, for example ALWAYS as 2, FAST as 0.3 and LOW as 600.
TEST_F(OptionsTest, SettingsComeBackAsTheyWereWithHostAndScriptCarriedOver) {
  start(FULL_SETTINGS);
  EXPECT_EQ(BUTTON_NICK->content, "Ace");
  EXPECT_EQ(BUTTON_CROSSHAIR->content, "3");
  EXPECT_EQ(BUTTON_INTERNET->content, "Local");
  EXPECT_EQ(settings_text(), FULL_SETTINGS);
  menu_frame();
  EXPECT_EQ(SHOW_HP, 2);
  EXPECT_EQ(SHOOT_TIMEFACTOR, 0.3f);
  EXPECT_EQ(MUSIC_ON, 0);
  EXPECT_EQ(CROSSHAIR, 3);
  EXPECT_EQ(INTERNET, 0);
  EXPECT_EQ(MAX_PARTICLES, 600);
  EXPECT_EQ(read_file("data/settings.txt"), FULL_SETTINGS);
}

TEST_F(OptionsTest, FileIsWrittenOnlyWhenItsBytesChange) {
  start(FULL_SETTINGS);
  menu_frame();
  // A file the game has written stays untouched while nothing changes, nick or not.
  std::filesystem::remove("data/settings.txt");
  // Five frames with no change must not recreate the deleted file.
  for (int i = 0; i < 5; ++i) menu_frame();
  EXPECT_FALSE(std::filesystem::exists("data/settings.txt"));
  // Details has no save of its own, yet reaches the file at the next frame.
  BUTTON_PARTICLES->content = "HIGH";
  menu_frame();
  EXPECT_NE(read_file("data/settings.txt").find("Particles: HIGH\r\n"), std::string::npos);
  EXPECT_EQ(MAX_PARTICLES, 3000000);
}

// One row per detail level. Each call overwrites all six globals, so the rows can run in any
// order.
TEST_F(OptionsTest, DetailsTable) {
  struct Row {
    const char* value;
    int max, rauch, die, hit, schweif, blood;
  } rows[] = {{"OFF", 100, 50, 5, 0, 1000000, 0},
              {"LOW", 600, 9, 30, 5, 15, 5},
              {"NORMAL", 3000, 0, 80, 20, 1, 20},
              {"HIGH", 3000000, 0, 160, 40, 0, 60}};
  for (const Row& r : rows) {
    ASSERT_TRUE(apply_details(r.value));
    EXPECT_EQ(MAX_PARTICLES, r.max) << r.value;
    EXPECT_EQ(PARTICLERAND_RAUCH, r.rauch) << r.value;
    EXPECT_EQ(PARTICLES_AIRPLANEDIE, r.die) << r.value;
    EXPECT_EQ(PARTICLES_AIRPLANEHIT, r.hit) << r.value;
    EXPECT_EQ(PARTICLETIME_ROCKETSCHWEIF, r.schweif) << r.value;
    EXPECT_EQ(PARTICLE_HUMAN_BLOODFACTOR, r.blood) << r.value;
  }
  // HIGH is still in force from the last row, so 3000000 shows the rejected call left everything
  // unchanged.
  EXPECT_FALSE(apply_details("ULTRA"));
  EXPECT_EQ(MAX_PARTICLES, 3000000) << "an unknown value changes nothing";
}

TEST_F(OptionsTest, NickIsCleanedForTheLineBasedFiles) {
  // Brackets become parentheses and '=' becomes '_'. The 25-letter name is cut to its first 20
  // letters, and control characters such as CR, LF, tab and 0x01 are dropped.
  EXPECT_EQ(clean_nick("[A]=b"), "(A)_b");
  EXPECT_EQ(clean_nick("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrst");
  EXPECT_EQ(clean_nick("a\r\nb\tc\x01" "d"), "abcd");
  start(FULL_SETTINGS);
  // The embedded newline is dropped as well. The cleaned name is written back into the button, the
  // world and the file.
  BUTTON_NICK->content = "[x]=\ny";
  menu_frame();
  EXPECT_EQ(BUTTON_NICK->content, "(x)_y");
  EXPECT_EQ(World::nickname, "(x)_y");
  EXPECT_NE(read_file("data/settings.txt").find("NICK: (x)_y\r\n"), std::string::npos);
}

TEST_F(OptionsTest, HardcoreIsRefusedWhileAGameRunsAndSwapsProgressOtherwise) {
  // Three levels, each with its own folder holding a config.txt, so Levels::create finds them all.
  write_file("data/campaign.txt", "LEVEL_0: a,1,1,0\nLEVEL_1: b,2,2,0\nLEVEL_2: c,3,3,0\n");
  for (const char* f : {"a", "b", "c"}) write_file(std::string("data/") + f + "/config.txt", "");
  start(FULL_SETTINGS, "first_start:0\r\nact_level:2\r\nact_level_hc:1\r\nhc_enabled:1\r\n");
  ASSERT_EQ(BUTTON_HCMODE->invisible, 0) << "the profile has unlocked hardcore";
  // finished_levels follows act_level (2) while hardcore is off.
  EXPECT_EQ(l->finished_levels, 2);

  // With a game running, switching hardcore on is undone and the button reverts to OFF.
  GAME_RUNNING = 1;
  BUTTON_HCMODE->content = "ON";
  menu_frame();
  EXPECT_EQ(HC_MODE, 0);
  EXPECT_EQ(BUTTON_HCMODE->content, "OFF");

  GAME_RUNNING = 0;
  // Shows the page again, so the change below is made on a freshly shown page and not carried over
  // from the refused attempt.
  show_page(menu_options);
  BUTTON_HCMODE->content = "ON";
  menu_frame();
  EXPECT_EQ(HC_MODE, 1);
  // Progress switches to act_level_hc, which is 1.
  EXPECT_EQ(l->finished_levels, 1) << "hardcore keeps its own progress";
  EXPECT_NE(read_file("data/settings.txt").find("HCMode: ON\r\n"), std::string::npos);
}

TEST_F(OptionsTest, HiddenHardcoreIsAlwaysSavedOff) {
  // The default profile has hc_enabled 0. The button stays hidden, and the saved text says OFF
  // even though the file says ON.
  start(std::string(FULL_SETTINGS) + "HCMode: ON\r\n");
  EXPECT_EQ(BUTTON_HCMODE->invisible, 1);
  EXPECT_NE(settings_text().find("HCMode: OFF\r\n"), std::string::npos);
}

// The back button's target follows GAME_RUNNING: the pause page while a game runs, the main page
// otherwise.
TEST_F(OptionsTest, BackLeadsToThePausedGameWhileOneRuns) {
  start(FULL_SETTINGS);
  GAME_RUNNING = 1;
  menu_frame();
  EXPECT_EQ(BUTTON_OPTIONSBACK->content, menu_pause.get());
  show_page(menu_main);
  menu_frame();
  EXPECT_EQ(GAME_RUNNING, 0) << "the main page ends the game";
  EXPECT_EQ(BUTTON_OPTIONSBACK->content, menu_main.get());
}

TEST_F(OptionsTest, ChangedScreenModeSwitchesInPlaceAndSaves) {
  start(FULL_SETTINGS);
  menu_frame();
  EXPECT_FALSE(fullscreen());
  // ON, OFF, ON switches the mode in both directions and back again. Each switch happens in place,
  // without ENDE or restart_true, and is saved.
  for (const char* mode : {"ON", "OFF", "ON"}) {
    BUTTON_FULLSCREEN->content = mode;
    menu_frame();
    EXPECT_EQ(fullscreen(), std::string(mode) == "ON");
    EXPECT_EQ(ENDE, 0) << "nothing restarts";
    EXPECT_EQ(restart_true, 0);
    EXPECT_NE(read_file("data/settings.txt").find(std::string("FULLSCREEN: ") + mode + "\r\n"), std::string::npos);
  }
}

TEST_F(OptionsTest, MusicOptionPausesAndResumesTheMusicChannel) {
  // The channel exists before start(), so the options code has a channel to resume.
  CHANNEL_MUSIC = alloc_channel();
  start(FULL_SETTINGS);
  menu_frame();
  ASSERT_EQ(MUSIC_ON, 0);
  // The log is cleared, so back() is the operation caused by the button alone.
  headless_clear_sound_log();
  BUTTON_MUSIC->content = "ON";
  menu_frame();
  EXPECT_EQ(MUSIC_ON, 1);
  ASSERT_FALSE(headless_sound_log().empty());
  EXPECT_EQ(headless_sound_log().back().op, SoundRecord::Resume);
  EXPECT_NE(read_file("data/settings.txt").find("Music: ON\r\n"), std::string::npos);
}

// A full disk: what the options page shows is what the file holds, and the player learns why a change did not stay.
TEST_F(OptionsTest, AChangeTheDiskRefusesGoesBackWithItsSwitchAndThePlayerIsToldWhy) {
  // The exact single message queued for a save refused with ENOSPC.
  const std::string refused = "NOT SAVED;The setting could not be saved: data/settings.txt: No space left on device";
  struct Case {
    ButtonPtr* button;
    const char* changed;  // the file holds another value
    const char* saved;
  };
  // Music and Autofire save themselves; Details and the nick reach the file through the per-frame save.
  const Case cases[] = {{&BUTTON_MUSIC, "ON", "OFF"},
                        {&BUTTON_AUTOFIRE, "SLOW", "FAST"},
                        {&BUTTON_PARTICLES, "HIGH", "LOW"},
                        {&BUTTON_NICK, "Zed", "Ace"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed);
    start(FULL_SETTINGS);
    menu_frame();
    // Saves are made to fail at the write step from here on.
    headless_fail_saves(SaveStep::Write, ENOSPC, 100);
    (*c.button)->content = c.changed;
    menu_frame();
    // The button, the globals, the nickname and the file all return to the saved values. Nothing
    // on screen disagrees with the disk.
    EXPECT_EQ((*c.button)->content, c.saved);
    EXPECT_EQ(MUSIC_ON, 0);
    EXPECT_EQ(SHOOT_TIMEFACTOR, 0.3f);
    EXPECT_EQ(MAX_PARTICLES, 600);
    EXPECT_EQ(World::nickname, "Ace");
    EXPECT_EQ(read_file("data/settings.txt"), FULL_SETTINGS);
    ASSERT_TRUE(m);
    EXPECT_EQ(std::vector<std::string>(m->waiting_messages.begin(), m->waiting_messages.end()),
              std::vector<std::string>{refused});
    m->waiting_messages.clear();
    // A refused change is not retried, so five more frames queue no new message.
    for (int i = 0; i < 5; ++i) menu_frame();
    EXPECT_TRUE(m->waiting_messages.empty()) << "the refused change is not tried again every frame";

    // Once the disk takes it, the same change is saved.
    headless_fail_saves(SaveStep::Write, 0, 0);
    (*c.button)->content = c.changed;
    menu_frame();
    EXPECT_EQ((*c.button)->content, c.changed);
    EXPECT_NE(read_file("data/settings.txt").find(std::string(": ") + c.changed + "\r\n"), std::string::npos);
    EXPECT_TRUE(m->waiting_messages.empty());
    // The message holder is dropped, so the next case starts with none.
    m.reset();
  }
}

TEST_F(OptionsTest, AScreenModeTheDiskRefusesDoesNotRestart) {
  start(FULL_SETTINGS);
  menu_frame();
  // This time the failure comes at the rename step, after the write.
  headless_fail_saves(SaveStep::Rename, ENOSPC, 100);
  BUTTON_FULLSCREEN->content = "ON";
  // Two frames: one for the change and the refused save, one to see that no restart follows.
  menu_frame();
  menu_frame();
  EXPECT_EQ(ENDE, 0) << "a restart would open the mode the file still holds";
  EXPECT_EQ(restart_true, 0);
  EXPECT_EQ(BUTTON_FULLSCREEN->content, "OFF");
  EXPECT_FALSE(fullscreen()) << "the window went back to the mode the file holds";
  EXPECT_EQ(read_file("data/settings.txt"), FULL_SETTINGS);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->waiting_messages.size(), 1u);
}

// Only crosshair1 and crosshair2 exist here.
class CrosshairTest : public ::testing::Test {
 protected:
  // The settings ask for crosshair 7, but only pictures 1 and 2 are copied in.
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    open_graphics(1024, 768, 0, 60);
    for (const char* f : {"crosshair1.png", "crosshair2.png"})
      std::filesystem::copy_file(std::filesystem::path(PELLARON_RUN_TREE) / "gfx" / f, std::string("gfx/") + f);
    write_file("data/settings.txt", "Crosshair: 7\r\nFULLSCREEN: OFF\r\n");
    write_file("data/profile.txt", "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n");
    PARSER_SETTINGS = Parser::create("data/settings.txt", 0, ":", "//");
    l = Levels::create("data/campaign.txt");
  }
  TempDir dir;
  // Declared after dir, so gfx is created after dir.
  bool gfx = std::filesystem::create_directory("gfx");
};

TEST_F(CrosshairTest, ButtonOffersThePicturesThatLoadAndAMissingOneFallsBackToTheFirst) {
  World::load_menu();
  // The button offers only the pictures that exist, "1" and "2".
  auto values = std::static_pointer_cast<ButtonValue>(BUTTON_CROSSHAIR)->array;
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
  // Until the first update the button still shows the file's 7. The update falls back to 1 and
  // loads that image.
  EXPECT_EQ(BUTTON_CROSSHAIR->content, "7");
  World::update_mainmenu();
  EXPECT_EQ(CROSSHAIR, 1);
  EXPECT_EQ(BUTTON_CROSSHAIR->content, "1");
  EXPECT_TRUE(STDIMG_CROSSHAIR);
  World::change_crosshair(2);
  EXPECT_EQ(CROSSHAIR, 2);
}

}  // namespace
