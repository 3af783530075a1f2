// Leaving the window pauses a game in play; closing it (or a stop signal) ends the program from any screen with the files Quit leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "game/shell/program_fixture.h"
#include "headless.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/shell.h"
#include "test_support.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

class WindowQuitTest : public ProgramTest {};

TEST_F(WindowQuitTest, LosingTheWindowPausesAWaveItsIntroAndTheShopOnly) {
  settings("FULLSCREEN: OFF\n");
  profile();
  ASSERT_TRUE(Shell::startup());
  p = std::make_shared<Player>();
  b = BuyMenu::create();
  struct Case {
    int state;
    InputEvent::Type how;
    int state_after;
  } cases[] = {
      {1, InputEvent::FocusLost, -1}, {2, InputEvent::FocusLost, -2}, {3, InputEvent::FocusLost, -3},
      {1, InputEvent::Minimized, -1}, {5, InputEvent::FocusLost, 5},  {12, InputEvent::FocusLost, 12},
      {8, InputEvent::FocusLost, 8},  {11, InputEvent::Minimized, 11}, {4, InputEvent::FocusLost, 4},
      {6, InputEvent::FocusLost, 6},  {-2, InputEvent::FocusLost, -2},
  };
  for (const auto& c : cases) {
    GAMESTATE = c.state;
    m->activeMenu = menu_pause.get();
    ENDE = 0;
    post_event(InputEvent{c.how});
    post_event(InputEvent{InputEvent::Restored});
    headless_key_press(KEY_A);
    Shell::frame();
    EXPECT_EQ(GAMESTATE, c.state_after) << c.state;
    EXPECT_EQ(ENDE, 0) << c.state;
    if (c.state_after != c.state) {
      EXPECT_EQ(m->activeMenu, menu_pause.get()) << "the pause page shows, as after Escape";
      EXPECT_EQ(key_hit(KEY_A), 0) << "the keys pressed before are forgotten, as after Escape";
    }
  }

  // Escape and a focus loss in one frame of a paused game: it stays paused.
  GAMESTATE = -1;
  m->activeMenu = menu_pause.get();
  headless_key_press(KEY_ESCAPE);
  post_event(InputEvent{InputEvent::FocusLost});
  Shell::frame();
  EXPECT_EQ(GAMESTATE, -1);
  // Once paused, the game goes on only when the player says so.
  for (int i = 0; i < 5; ++i) Shell::frame();
  EXPECT_EQ(GAMESTATE, -1);
}

// Every file under data/ with its bytes.
std::map<std::string, std::string> data_files() {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator("data"))
    if (e.is_regular_file()) out[e.path().string()] = read_file(e.path().string());
  return out;
}

// The window's close button (a stop signal is the same event) ends the program at once from every screen,
// leaving the files the main menu's Quit leaves, whatever the settings file held and whatever was switched last.
TEST_F(WindowQuitTest, ClosingFromAnyScreenLeavesTheFilesQuitLeaves) {
  training_level();
  const fs::path home = fs::current_path();
  struct Screen {
    const char* name;
    std::function<void()> go;
  };
  auto into_wave = [] {
    Shell::start_level("training");
    for (int i = 0; i < 400 && GAMESTATE != 1; ++i) {
      headless_advance(20);
      if (i % 5 == 0) headless_key_press(KEY_RETURN);
      Shell::frame();
    }
    ASSERT_EQ(GAMESTATE, 1);
  };
  const Screen screens[] = {
      {"title", [] { GAMESTATE = 5; }},
      {"options page", [] {
         GAMESTATE = -1;
         show_page(menu_options);
         Shell::frame();
       }},
      {"campaign map", [] { GAMESTATE = 12; }},
      {"wave", into_wave},
      {"shop", [&] {
         into_wave();
         GAMESTATE = 2;
       }},
      {"paused wave", [&] {
         into_wave();
         post_event(InputEvent{InputEvent::FocusLost});
         Shell::frame();
       }},
  };
  struct Files {
    const char* name;
    const char* settings;
    bool music_switched;  // on the options page, in the frame of the close or of the Quit
  } variants[] = {
      {"hand-written", "fullscreen: OFF\nmusic: ON\nsound: OFF\n", false},
      {"hand-written, music switched", "fullscreen: OFF\nmusic: ON\nsound: OFF\n", true},
      {"with a nick", "NICK: ACE\r\nFULLSCREEN: OFF\r\nMusic: ON\r\nSound: OFF\r\n", false},
  };
  int run = 0;
  for (const auto& v : variants) {
    for (const auto& s : screens) {
      std::map<std::string, std::string> after[2];
      for (int by_close = 0; by_close < 2; ++by_close) {
        SCOPED_TRACE(std::string(v.name) + ", " + s.name + (by_close ? ", closed" : ", quit"));
        const fs::path folder = home / ("run" + std::to_string(run++));
        fs::create_directories(folder);
        fs::current_path(folder);
        link_media();
        fs::copy(home / "data", "data", fs::copy_options::recursive);
        settings(v.settings);
        profile();
        platform_init(PlatformMode::Headless);
        reset_all_lifetimes();
        ASSERT_TRUE(Shell::startup());
        s.go();
        if (v.music_switched) BUTTON_MUSIC->content = "OFF";
        if (by_close) {
          post_event(InputEvent{InputEvent::Close});
        } else {
          // The frame of the main menu in which Quit is clicked.
          GAMESTATE = -1;
          show_page(menu_main);
          quit();
        }
        Shell::frame();
        EXPECT_EQ(ENDE, 1);
        after[by_close] = data_files();
        fs::current_path(home);
      }
      EXPECT_EQ(after[1], after[0]) << v.name << ", " << s.name;
      const std::string saved = after[1]["data/settings.txt"];
      if (v.music_switched) {
        EXPECT_NE(saved.find("Music: OFF"), std::string::npos) << saved;
      }
      for (const auto& [path, bytes] : after[1])
        EXPECT_EQ(path.find(".tmp"), std::string::npos) << "a save left half-written: " << path;
    }
  }
}

// A close in the frame in which the screen mode was switched ends the program; it does not start it again in
// the new mode (Quit's frame would), and the new mode is saved for the next start.
TEST_F(WindowQuitTest, ClosingDoesNotStartTheProgramAgain) {
  settings("NICK: ACE\r\nFULLSCREEN: OFF\r\n");
  profile();
  ASSERT_TRUE(Shell::startup());
  GAMESTATE = -1;
  show_page(menu_options);
  Shell::frame();
  BUTTON_FULLSCREEN->content = "ON";
  post_event(InputEvent{InputEvent::Close});
  Shell::frame();
  EXPECT_EQ(ENDE, 1);
  EXPECT_EQ(restart_true, 0);
  EXPECT_NE(read_file("data/settings.txt").find("FULLSCREEN: ON"), std::string::npos);
}

}  // namespace
