// The whole shell walked headless as a player would: title, every menu page, options with a restart, the
// tutorial, the credits, a game paused, continued, retried and left, and quitting; the settings file checked.
// With PELLARON_SCENE_DIR set, every page is written there as walk_*.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "campaign/levels.h"
#include "headless.h"
#include "platform.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "game/shell/program_fixture.h"
#include "test_support.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "ui/options.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

namespace fs = std::filesystem;

class MenuWalk : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    settings(read_file(std::string(PELLARON_SOURCE_DIR) + "/data/settings.txt"));
    profile();
    write_file("data/campaign.txt", "LEVEL_0: training,512,600,0,\n");
    training_level();
  }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      headless_advance(17);
      Shell::frame();
    }
  }
  std::string page() const { return m && m->activeMenu ? m->activeMenu->label : std::string("(none)"); }
  Button* button(const std::string& label) const {
    if (!m || !m->activeMenu) return nullptr;
    for (const auto& bt : m->activeMenu->buttonList)
      if (bt->label == label) return bt.get();
    return nullptr;
  }
  // Points at a button of the page on show and clicks it with the left (or right) button.
  void click(const std::string& label, int mouse_button = 1) {
    Button* bt = button(label);
    ASSERT_NE(bt, nullptr) << "no button " << label << " on " << page();
    headless_mouse_move(bt->x, bt->y);
    headless_mouse_click(mouse_button);
    step();
  }
  void key(int code) {
    headless_key_press(code);
    step();
  }
  void snapshot(const std::string& name) {
    if (const char* d = std::getenv("PELLARON_SCENE_DIR")) {
      EXPECT_TRUE(save_frame_png(std::string(d) + "/walk_" + name + ".png")) << name;
    }
  }
  std::string setting(const std::string& key) const {
    auto s = Parser::create("data/settings.txt", 0, ":", "//");
    return s ? s->get(key, "(missing)") : "(no file)";
  }
  // Start-up straight to the main page.
  void to_menus() {
    ASSERT_TRUE(Shell::startup());
    GAMESTATE = -1;
    step();
  }
  // The Time Attack page with the local tables, from the main page.
  void open_local_time_attack() {
    click("START");
    click("TIME ATTACK");
    click("LOCAL");
  }
  // What a restarted program finds: nothing but its files.
  void restart_program() {
    restart_true = 0;
    reset_all_lifetimes();
    platform_init(PlatformMode::Headless);
    ASSERT_TRUE(Shell::startup());
  }
};

TEST_F(MenuWalk, EveryPageAndScreenWithMouseAndKeys) {
  ASSERT_TRUE(Shell::startup());
  ASSERT_EQ(GAMESTATE, 5);
  step(3);
  snapshot("title");
  headless_type("x");
  step();
  ASSERT_EQ(GAMESTATE, -1);
  step();
  EXPECT_EQ(page(), "Main Menu");
  snapshot("main");

  // Keyboard: down marks the first button, up from it wraps to the last, Return on "START" opens it.
  headless_mouse_move(5, 5);
  key(KEY_DOWN);
  EXPECT_EQ(m->activeMenu->markedButton, button("START"));
  key(KEY_UP);
  EXPECT_EQ(m->activeMenu->markedButton, button("Quit"));
  key(KEY_DOWN);
  key(KEY_RETURN);
  EXPECT_EQ(page(), "MODE");
  step();
  snapshot("mode");

  click("CAMPAIGN");
  EXPECT_EQ(GAMESTATE, 12);
  ASSERT_EQ(l->story_levels.size(), 1u);
  headless_mouse_move(l->story_levels[0]->x, l->story_levels[0]->y);
  step(2);
  snapshot("map");
  ASSERT_TRUE(l->act_level);
  EXPECT_EQ(l->act_level->name, "training");
  key(KEY_ESCAPE);
  EXPECT_EQ(GAMESTATE, -1);
  EXPECT_EQ(page(), "MODE");

  click("TIME ATTACK");
  EXPECT_EQ(page(), "Time Attack");
  step();
  snapshot("connection");
  click("LOCAL");
  EXPECT_EQ(page(), "Local");
  EXPECT_EQ(STORY, 0);
  EXPECT_EQ(INTERNET, 0);
  EXPECT_EQ(button("Level")->content, "training");

  // The nick: a left click starts the entry, Backspace and typing edit it, Return ends it.
  click("Nick");
  for (int i = 0; i < 6; ++i) key(KEY_BACKSPACE);
  // One character a frame, as fingers type; "[", "]" and "=" are cleaned, 25 characters cut to 20.
  for (const char c : std::string("[Pel]=aron0123456789ABCDE")) {
    headless_type(std::string(1, c));
    step();
  }
  snapshot("nick");
  headless_key_down(KEY_RETURN);
  step();
  headless_key_up(KEY_RETURN);
  step();
  EXPECT_EQ(m->activeMenu->activeButton, nullptr);
  EXPECT_EQ(World::nickname, "(Pel)_aron0123456789");
  EXPECT_EQ(setting("NICK"), "(Pel)_aron0123456789");
  EXPECT_EQ(setting("Highscore"), "Local");

  click("Back");
  EXPECT_EQ(page(), "Time Attack");
  click("Back");
  EXPECT_EQ(page(), "MODE");
  click("Back");
  EXPECT_EQ(page(), "Main Menu");

  // Options: every one changed with the mouse (right click goes backwards), each checked in the file.
  click("Options");
  EXPECT_EQ(page(), "Options");
  step();
  snapshot("options");
  struct Change {
    const char* button;
    int mouse;
    const char* key;
    const char* value;
  } changes[] = {
      {"Music", 1, "Music", "OFF"},        {"Sound", 1, "Sound", "OFF"},
      {"AUTOFIRE", 1, "Autofire", "FAST"}, {"AUTOFIRE", 2, "Autofire", "NORMAL"},
      {"Show Hp", 2, "HPDisplay", "OFF"},  {"Details", 1, "Particles", "HIGH"},
      {"Crosshair", 1, "Crosshair", "2"},
  };
  for (const auto& c : changes) {
    click(c.button, c.mouse);
    step();
    EXPECT_EQ(setting(c.key), c.value) << c.button;
  }
  EXPECT_EQ(MUSIC_ON, 0);
  EXPECT_EQ(SOUND_ON, 0);
  EXPECT_EQ(SHOOT_TIMEFACTOR, 0.7f);
  EXPECT_EQ(SHOW_HP, 0);
  EXPECT_EQ(MAX_PARTICLES, 3000000);
  EXPECT_EQ(CROSSHAIR, 2);
  EXPECT_EQ(button("HARDCORE")->invisible, 1) << "hardcore waits for a finished campaign";

  // The screen mode switches in place: nothing ends, nothing restarts.
  ASSERT_FALSE(fullscreen());
  click("Fullscreen(RESTART)");
  EXPECT_TRUE(fullscreen());
  EXPECT_EQ(ENDE, 0);
  EXPECT_EQ(restart_true, 0);
  EXPECT_EQ(setting("FULLSCREEN"), "ON");
  EXPECT_EQ(setting("Host"), "scores.pellaron.example.org") << "Host and Script are carried over as read";
  EXPECT_EQ(setting("Script"), "/highscore.php");

  restart_program();
  EXPECT_EQ(PARSER_SETTINGS->get("FULLSCREEN", ""), "ON");
  EXPECT_EQ(GAMESTATE, 5);
  headless_type("x");
  step(2);
  EXPECT_EQ(MUSIC_ON, 0) << "the options came back from the file";
  EXPECT_EQ(CROSSHAIR, 2);

  click("How to play");
  EXPECT_EQ(GAMESTATE, 8);
  std::vector<int> pages;
  for (int i = 0; i < 3; ++i) {
    step();
    snapshot("tutorial" + std::to_string(i + 1));
    pages.push_back(World::tutorial_page);
    headless_mouse_click(1);
    step();
  }
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(GAMESTATE, -1);
  step();

  click("Credits");
  EXPECT_EQ(GAMESTATE, 11);
  step(2);
  snapshot("credits");
  headless_type(" ");
  step();
  EXPECT_EQ(GAMESTATE, -1);
  step();

  // A Time Attack game: paused, continued, paused, retried, paused and left.
  click("START");
  click("TIME ATTACK");
  click("LOCAL");
  click("START");
  EXPECT_EQ(GAMESTATE, 3);
  EXPECT_EQ(GAME_RUNNING, 1);
  EXPECT_EQ(World::campaign_folder, "training");
  step(5);
  key(KEY_ESCAPE);
  EXPECT_EQ(GAMESTATE, -3);
  EXPECT_EQ(page(), "Pause");
  step();
  snapshot("pause");
  click("Continue");
  EXPECT_EQ(GAMESTATE, 3);
  key(KEY_ESCAPE);
  // The options of a paused game lead back to the pause page.
  click("Options");
  EXPECT_EQ(page(), "Options");
  click("Back");
  EXPECT_EQ(page(), "Pause");
  click("Retry");
  EXPECT_EQ(GAMESTATE, 3);
  EXPECT_EQ(p->level, 0);
  key(KEY_ESCAPE);
  // Leaving a running game asks first; Escape says no and the game stays paused.
  click("Back to Main Menu");
  ASSERT_TRUE(m->question);
  EXPECT_EQ(page(), "Pause");
  step();
  snapshot("leave_question");
  key(KEY_ESCAPE);
  EXPECT_FALSE(m->question);
  EXPECT_EQ(page(), "Pause");
  EXPECT_EQ(GAMESTATE, -3);
  EXPECT_EQ(GAME_RUNNING, 1);
  click("Back to Main Menu");
  key(KEY_RETURN);
  EXPECT_EQ(page(), "Main Menu");
  step();
  EXPECT_EQ(GAME_RUNNING, 0);
  click("Quit");
  EXPECT_EQ(ENDE, 1);
  EXPECT_EQ(restart_true, 0);

  EXPECT_EQ(read_file("data/settings.txt"),
            "NICK: (Pel)_aron0123456789\r\nFULLSCREEN: ON\r\nMusic: OFF\r\nSound: OFF\r\nHPDisplay: OFF\r\n"
            "Autofire: NORMAL\r\nParticles: HIGH\r\nHighscore: Local\r\nCrosshair: 2\r\nHost: scores.pellaron.example.org\r\n"
            "Script: /highscore.php\r\nHCMode: OFF\r\n");
}

TEST_F(MenuWalk, MessageBoxesHoldTheMenuUntilConfirmed) {
  ASSERT_TRUE(Shell::startup());
  GAMESTATE = -1;
  step();
  World::createMGUIMSG("First", "one");
  World::createMGUIMSG("Second", "two");
  headless_key_press(KEY_DOWN);
  step();
  EXPECT_EQ(m->activeMenu->markedButton, nullptr) << "no page reacts while a box waits";
  headless_mouse_button(1, true);
  step();
  headless_mouse_button(1, false);
  ASSERT_EQ(m->waiting_messages.size(), 1u);
  EXPECT_EQ(m->waiting_messages.front(), "Second;two");
  headless_type("k");
  step();
  EXPECT_TRUE(m->waiting_messages.empty());
}

TEST_F(MenuWalk, InternetWithoutAServerStaysOnTheConnectionPage) {
  // Nothing listens on this loopback port.
  write_file("data/settings.txt", "FULLSCREEN: OFF\r\nHost: 127.0.0.1:9\r\n");
  ASSERT_TRUE(Shell::startup());
  GAMESTATE = -1;
  step();
  click("START");
  click("TIME ATTACK");
  click("INTERNET");
  EXPECT_EQ(page(), "Time Attack");
  ASSERT_EQ(m->waiting_messages.size(), 1u);
  EXPECT_EQ(m->waiting_messages.front(), "Connection Error;01: Server does not respond");
  step();
  snapshot("connection_error");
}

// A game starts with the auto-fire option as the options page left it, not as the settings file read at
// start-up held it.
TEST_F(MenuWalk, NewGameFiresAtTheAutofireTheOptionsPageShows) {
  ASSERT_TRUE(Shell::startup());
  GAMESTATE = -1;
  step();
  const struct {
    const char* shown;
    float factor;
  } cases[] = {{"FAST", 0.3f}, {"SLOW", 1.5f}};
  for (const auto& c : cases) {
    click("Options");
    click("AUTOFIRE");
    ASSERT_EQ(button("AUTOFIRE")->content, c.shown);
    click("Back");
    open_local_time_attack();
    click("START");
    ASSERT_EQ(GAMESTATE, 3);
    EXPECT_EQ(SHOOT_TIMEFACTOR, c.factor) << c.shown;
    key(KEY_ESCAPE);
    click("Back to Main Menu");
    headless_mouse_click(1);  // yes
    step();
    ASSERT_EQ(page(), "Main Menu");
  }
}

// A tap (press and release between two frames) reaches every screen that asks whether the button is held:
// the campaign map starts the level, the wave intro is skipped, a message box is confirmed.
TEST_F(MenuWalk, ATapBetweenTwoFramesReachesTheMapTheIntroAndMessageBoxes) {
  to_menus();
  click("START");
  click("CAMPAIGN");
  ASSERT_EQ(GAMESTATE, 12);
  headless_mouse_move(l->story_levels[0]->x, l->story_levels[0]->y);
  step(2);
  const auto tap = [this] {
    headless_mouse_button(1, true);
    headless_mouse_button(1, false);
    step();
  };
  tap();
  ASSERT_EQ(GAMESTATE, 3) << "the map started the level";
  step(2);
  ASSERT_EQ(GAMESTATE, 3) << "the tap was one frame's";
  tap();
  EXPECT_EQ(GAMESTATE, 1) << "the intro was skipped";

  key(KEY_ESCAPE);
  World::createMGUIMSG("Note", "a tap confirms");
  step();
  ASSERT_EQ(m->waiting_messages.size(), 1u);
  tap();
  EXPECT_TRUE(m->waiting_messages.empty());
}

// The table says PRESS ANY KEY: Escape is one of them, and it leads back to the Time Attack page.
TEST_F(MenuWalk, EscapeLeavesTheHighscoreTableForTheTimeAttackPage) {
  to_menus();
  open_local_time_attack();
  click("View Highscore");
  ASSERT_EQ(GAMESTATE, 10);
  headless_advance(2500);  // past the prompt's wait
  step();
  key(KEY_ESCAPE);
  EXPECT_EQ(GAMESTATE, -1);
  EXPECT_EQ(page(), "Local");
}

// Switching the screen mode from the pause page keeps the game where it was.
TEST_F(MenuWalk, FullScreenFromThePausePageKeepsTheRunningGame) {
  to_menus();
  open_local_time_attack();
  click("START");
  step(3);
  key(KEY_ESCAPE);
  const int paused = GAMESTATE;
  ASSERT_LT(paused, 0);
  click("Options");
  const bool before = fullscreen();
  click("Fullscreen(RESTART)");
  EXPECT_NE(fullscreen(), before);
  click("Fullscreen(RESTART)");
  EXPECT_EQ(fullscreen(), before);
  EXPECT_EQ(ENDE, 0);
  EXPECT_EQ(restart_true, 0);
  click("Back");
  EXPECT_EQ(page(), "Pause");
  click("Continue");
  EXPECT_EQ(GAMESTATE, -paused);
  EXPECT_EQ(GAME_RUNNING, 1);
}

}  // namespace
