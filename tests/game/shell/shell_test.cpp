// Tests of start-up and the main loop: settings and profile files, the splash, Escape by state, TIME and music.
#include <gtest/gtest.h>

#include "headless.h"
#include "campaign/levels.h"
#include "entities/airplane.h"
#include "entities/bomb.h"
#include "player/player.h"
#include "player/shop.h"
#include "platform.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "game/shell/program_fixture.h"
#include "test_support.h"
#include "ui/menu_pages.h"
#include "world/world.h"

namespace {

class ShellTest : public ProgramTest {
 protected:
  int plays_of(const std::string& sound) const {
    int n = 0;
    for (const auto& r : headless_sound_log())
      if (r.op == SoundRecord::Play && r.sound == sound) ++n;
    return n;
  }
};

// Every lifetime's reset reaches each field: a fresh program knows no campaign, nick, prices, presets, boss
// or stored rank, and a new game has stored no rank yet.
TEST(Lifetimes, ResetsGiveEveryFieldItsFirstValue) {
  GROUND_Y = 5;
  World::highscore_rank = 4;
  World::campaign_folder = "x";
  World::level_file = "x/levels.txt";
  World::nickname = "Ace";
  SHOOT_TIMEFACTOR = 0.3f;
  sprice_human = 9;
  BuyScript::autobuy_used = 1;
  Airplane::presets.push_back(std::make_shared<Airplane>());
  Bomb::presets.push_back(std::make_shared<Bomb>());
  reset_all_lifetimes();
  EXPECT_EQ(GROUND_Y, 718);
  EXPECT_EQ(World::highscore_rank, -1);
  EXPECT_EQ(World::campaign_folder, "");
  EXPECT_EQ(World::level_file, "");
  EXPECT_EQ(World::nickname, "");
  EXPECT_EQ(SHOOT_TIMEFACTOR, 1.0f);
  EXPECT_EQ(sprice_human, 0);
  EXPECT_EQ(BuyScript::autobuy_used, 0);
  EXPECT_TRUE(Airplane::presets.empty());
  EXPECT_TRUE(Bomb::presets.empty());

  World::highscore_rank = 2;
  World::kill_chain = 3;
  World::reset_game();
  EXPECT_EQ(World::highscore_rank, -1);
  EXPECT_EQ(World::kill_chain, 0);
}

TEST_F(ShellTest, MissingSettingsAndProfileAreCreated) {
  ASSERT_TRUE(Shell::startup());
  // The shipped defaults are written and read like any settings file: a window, no restart.
  auto s = Parser::create("data/settings.txt", 0, ":", "//");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get("FULLSCREEN", ""), "OFF");
  EXPECT_EQ(PARSER_SETTINGS->get("FULLSCREEN", ""), "OFF");
  EXPECT_EQ(s->get("MUSIC", ""), "ON");
  EXPECT_EQ(s->get("SOUND", ""), "ON");
  // A new profile starts with the tutorial, and is saved as seen.
  EXPECT_EQ(GAMESTATE, 8);
  EXPECT_EQ(read_file("data/profile.txt"), "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n");
  // The defaults have the music on.
  EXPECT_EQ(plays_of("sfx/menu.ogg"), 1);
}

TEST_F(ShellTest, SettingsDecideMusicWelcomeAndFirstState) {
  settings("FULLSCREEN: OFF\nMusic: ON\nSound: ON\n");
  profile();
  ASSERT_TRUE(Shell::startup());
  EXPECT_EQ(GAMESTATE, 5);
  EXPECT_EQ(MUSIC_ON, 1);
  EXPECT_EQ(plays_of("sfx/menu.ogg"), 1);
  EXPECT_EQ(SND_MUSIC_ACTIVE, SND_MUSIC_MENU);
  bool welcome = false;
  for (const auto& r : headless_sound_log())
    if (r.op == SoundRecord::Resume && r.sound == "sfx/welcome.ogg") welcome = true;
  EXPECT_TRUE(welcome);
  EXPECT_EQ(GROUND_Y, 718);
}

TEST_F(ShellTest, SplashWaitsTwoSecondsUnlessAKeyIsHeld) {
  settings("FULLSCREEN: OFF\n");
  ASSERT_TRUE(Shell::startup());
  EXPECT_GE(millisecs(), 2000);
  EXPECT_EQ(plays_of("sfx/menu.ogg"), 0) << "without Music: ON the menu music stays silent at start";

  platform_init(PlatformMode::Headless);
  headless_key_down(KEY_SPACE);
  ASSERT_TRUE(Shell::startup());
  EXPECT_LT(millisecs(), 100);
  EXPECT_EQ(key_hit(KEY_SPACE), 0) << "the keys are flushed after the splash";
}

TEST_F(ShellTest, EscapeByState) {
  settings("FULLSCREEN: OFF\n");
  ASSERT_TRUE(Shell::startup());
  // A paused shop resumes into the shop, which needs its game.
  p = std::make_shared<Player>();
  b = BuyMenu::create();
  Menu* const none = nullptr;
  Menu* const main = menu_main.get();
  struct Case {
    int state;
    Menu* menu;
    int state_after;
    Menu* menu_after;
    int ende;
  } cases[] = {
      {5, none, 5, none, 1},
      {1, none, -1, none, 0},
      {2, none, -2, none, 0},
      {3, none, -3, none, 0},
      {12, none, -1, menu_start.get(), 0},
      {-1, main, 5, main, 0},
      {-2, menu_pause.get(), 2, menu_pause.get(), 0},
      {-1, menu_options.get(), -1, main, 0},
      {4, none, 4, none, 0},
      {6, none, 6, none, 0},
      {8, none, 8, none, 0},
      {9, none, 9, none, 0},
      {10, none, 10, none, 0},
      {11, none, 11, none, 0},
  };
  for (const auto& c : cases) {
    GAMESTATE = c.state;
    m->activeMenu = c.menu;
    ENDE = 0;
    headless_key_press(KEY_ESCAPE);
    headless_key_press(KEY_A);
    Shell::frame();
    EXPECT_EQ(GAMESTATE, c.state_after) << c.state;
    // The frame's own menu update picks the first page when none is active.
    if (c.menu_after) {
      EXPECT_EQ(m->activeMenu, c.menu_after) << c.state;
    }
    EXPECT_EQ(ENDE, c.ende) << c.state;
    EXPECT_EQ(key_hit(KEY_A), 0) << "Escape flushes the keyboard in state " << c.state;
  }
}

TEST_F(ShellTest, PausingMovesTheGameClockOnly) {
  settings("FULLSCREEN: OFF\n");
  ASSERT_TRUE(Shell::startup());
  GAMESTATE = 1;
  World::game_start_time = World::round_start_time = millisecs();
  const int start = World::game_start_time;
  headless_key_press(KEY_ESCAPE);
  Shell::frame();
  ASSERT_EQ(GAMESTATE, -1);
  headless_advance(700);
  World::end_pause();
  EXPECT_EQ(GAMESTATE, 1);
  EXPECT_EQ(World::game_start_time, start + 700);
  // The wave's clock runs on through the pause, so a wave time limit loses the paused time.
  EXPECT_EQ(World::round_start_time, start);
}

TEST_F(ShellTest, TimeFollowsThePreviousFrame) {
  settings("FULLSCREEN: OFF\n");
  ASSERT_TRUE(Shell::startup());
  GAMESTATE = 11;
  Shell::frame();
  struct Case {
    int ms;
    float time;
  } cases[] = {{20, 1.0f}, {30, 1.5f}, {10, 0.5f}, {199, 9.95f}, {200, 1.0f}, {5000, 1.0f}, {0, 0.0f}};
  for (const auto& c : cases) {
    headless_advance(c.ms);
    Shell::frame();
    EXPECT_FLOAT_EQ(TIME, c.time) << c.ms;
  }
}

TEST_F(ShellTest, FrameCounterAndMusicByState) {
  settings("FULLSCREEN: OFF\nMusic: ON\n");
  ASSERT_TRUE(Shell::startup());
  SND_MUSIC_GAME = load_sound("sfx/game.ogg", 0);
  ASSERT_TRUE(SND_MUSIC_GAME);
  GAMESTATE = 3;
  Shell::frame();
  EXPECT_EQ(SND_MUSIC_ACTIVE, SND_MUSIC_GAME);
  GAMESTATE = 11;
  Shell::frame();
  EXPECT_EQ(SND_MUSIC_ACTIVE, SND_MUSIC_MENU);

  // A lost game keeps the music silent for 4.8 s after the last finished wave only.
  WIN_TIME = millisecs();
  GAMESTATE = 6;
  SND_MUSIC_ACTIVE = SND_MUSIC_GAME;
  Shell::frame();
  EXPECT_EQ(SND_MUSIC_ACTIVE, SND_MUSIC_GAME);
  headless_advance(4801);
  Shell::frame();
  EXPECT_EQ(SND_MUSIC_ACTIVE, SND_MUSIC_MENU);

  // F12 shows the frame counter beside the mouse.
  headless_mouse_move(300, 300);
  headless_key_press(KEY_F12);
  Shell::frame();
  Shell::frame();
  bool drawn = false;
  const uint32_t* px = frame_pixels();
  for (int y = 350; y < 390 && !drawn; ++y)
    for (int x = 300; x < 360; ++x)
      if ((px[y * 1024 + x] & 0xFFFFFF) != 0) drawn = true;
  if (!drawn) save_frame_png(dir.path() + "/fps_frame.png");
  EXPECT_TRUE(drawn) << "the frame is saved as fps_frame.png in the test's folder";
}

TEST_F(ShellTest, DeveloperShopKeysOnlyOffline) {
  settings("FULLSCREEN: OFF\n");
  ASSERT_TRUE(Shell::startup());
  p = std::make_shared<Player>();
  b = BuyMenu::create();
  GAMESTATE = 2;
  for (int internet : {1, 0}) {
    INTERNET = internet;
    const int money = p->money, aim = p->level_aim, speed = p->level_rocket_speed;
    headless_key_press(119);  // F8: money
    Shell::frame();
    headless_key_press(118);  // F7: one of every upgrade
    Shell::frame();
    EXPECT_EQ(World::developer_keys, internet ? 0 : 1) << "a game helped by them is marked";
    if (internet) {
      EXPECT_EQ(p->money, money);
      EXPECT_EQ(p->level_aim, aim);
      flush_keys();
    } else {
      EXPECT_GT(p->money, money);
      EXPECT_LE(p->money, money + 100000);
      EXPECT_EQ(p->level_aim, aim + 1);
      EXPECT_EQ(p->level_rocket_speed, speed + 1);
    }
  }
  INTERNET = 0;
  p = nullptr;
}

}  // namespace
