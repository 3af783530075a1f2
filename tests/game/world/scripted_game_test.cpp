// Whole games played headless through input alone: intro, a wave shot down, the shop, a lost and a won game.
// With PELLARON_SCENE_DIR set, their frames are written there as scripted_*.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "entities/airplane.h"
#include "entities/human.h"
#include "headless.h"
#include "platform.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/shell.h"
#include "game/shell/program_fixture.h"
#include "test_support.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

namespace fs = std::filesystem;

// From data/training/config.txt.
constexpr int TRAINING_START_HUMANS = 6;
constexpr int TRAINING_START_MONEY = 300;
constexpr int TRAINING_HUMAN_MONEY = 50;

class ScriptedGame : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    settings("FULLSCREEN: OFF\nMusic: ON\nSound: ON\n");
    profile();
    training_level();
  }

  // Starts the program and a game of data/<folder>, as `pellaron --level <folder>` does.
  void start(const std::string& folder) {
    ASSERT_TRUE(Shell::startup());
    ASSERT_EQ(GAMESTATE, 5) << "the title screen follows start-up";
    start_ms = millisecs();
    Shell::start_level(folder);
    states = {GAMESTATE};
  }

  // One turn of the main loop after 17 or 20 ms, as a 50 to 60 Hz display gives them; notes every
  // change of state and when the game ended.
  void step() {
    headless_advance(frames % 3 == 0 ? 17 : 20);
    Shell::frame();
    ++frames;
    if (states.back() == GAMESTATE) return;
    states.push_back(GAMESTATE);
    if (GAMESTATE == 4 || GAMESTATE == 6) end_ms = millisecs();
  }

  void snapshot(const std::string& name) {
    if (const char* d = std::getenv("PELLARON_SCENE_DIR")) {
      EXPECT_TRUE(save_frame_png(std::string(d) + "/scripted_" + name + ".png")) << name;
    }
  }

  // What the player's eyes take as a target: on the screen and not hidden by stealth.
  static bool visible(const Airplane& a) {
    return a.is_stealthed == 0 && a.x > 20 && a.x < 1004 && a.y > 10 && a.y < GROUND_Y - 40;
  }
  static int visible_airplanes() {
    int n = 0;
    for (auto a : AIRPLANELIST) n += visible(*a) ? 1 : 0;
    return n;
  }

  // One frame of shooting: the pointer stays on one airplane, and once it has rested there for the
  // lock time a rocket leaves every 300 ms.
  void aim_and_fire() {
    if (!target || !AIRPLANELIST.contains(target) || !visible(*target)) {
      target.reset();
      for (auto a : AIRPLANELIST)
        if (visible(*a)) {
          target = a;
          break;
        }
      aimed_since = millisecs();
    }
    if (!target) return;
    headless_mouse_move(static_cast<int>(target->x), static_cast<int>(target->y));
    const int now = millisecs() + 20;  // about the time of the coming frame
    if (now - aimed_since > p->time_to_aim + 40 && now - last_fire >= 300) {
      // From the tower the airplane flies toward: a rocket coming head-on meets its whole length,
      // one from below often passes under it.
      const bool flies_left = std::cos(target->rotation * 3.14159265 / 180) < 0;
      headless_mouse_click(flies_left ? 1 : 2);
      last_fire = now;
    }
  }

  // Frames of a wave in which the player shoots, until the wave leaves state 1 (bounded). Saves the
  // HUD once the fight is on and the frame in which the last airplane is gone.
  void shoot_down_wave(int max_frames, const std::string& hud_name) {
    bool hud_saved = false, end_saved = false;
    for (int f = 0; f < max_frames && GAMESTATE == 1; ++f) {
      aim_and_fire();
      const bool had_airplanes = !AIRPLANELIST.is_empty();
      step();
      if (!hud_saved && f >= 100 && GAMESTATE == 1 && !PLAYERBOMBLIST.is_empty() && visible_airplanes() >= 2) {
        snapshot(hud_name);
        hud_saved = true;
      }
      if (!end_saved && had_airplanes && AIRPLANELIST.is_empty() && GAMESTATE == 1) {
        snapshot("wave_end");
        end_saved = true;
      }
    }
  }

  // Frames until the blinking prompt of a result screen is lit, so its picture shows it.
  void step_until_prompt_lit() {
    for (int f = 0; f < 80; ++f) {
      const int phase = (millisecs() + 20) / 3 % 360;
      if (phase > 40 && phase < 140) break;
      step();
    }
    step();
  }

  // A key as a keyboard gives it: the key and its character.
  static void press_key_a() {
    headless_key_press(KEY_A);
    headless_type("a");
  }

  // Upgrade levels the player holds, humans not counted.
  static int upgrade_levels() {
    return p->level_rocket_speed + p->level_rocket_power + p->level_human_hp + p->level_human_money + p->level_aim +
           (p->max_rockets - p->start_rockets);
  }
  static int upgrades_and_humans() { return upgrade_levels() + static_cast<int>(HUMANLIST.count()); }

  // An enabled upgrade button whose shown price the money covers, the rocket upgrades first; -1 if none.
  static int affordable_button() {
    for (int i : {4, 5, 6, 3, 1, 2, 0})
      if (b->button[i]->is_disabled == 0 && *b->button[i]->price <= p->money) return i;
    return -1;
  }

  std::vector<int> states;
  int frames = 0;
  int start_ms = 0, end_ms = 0;
  std::shared_ptr<Airplane> target;
  int aimed_since = 0, last_fire = -100000;
};

TEST_F(ScriptedGame, TrainingFromFirstWaveThroughShopToDefeat) {
  start("training");
  ASSERT_EQ(GAMESTATE, 3);
  ASSERT_TRUE(p && b);
  ASSERT_EQ(static_cast<int>(HUMANLIST.count()), TRAINING_START_HUMANS);
  EXPECT_TRUE(headless_messages().empty()) << headless_messages().front();

  // The first intro shows its message for a moment; Return skips the rest.
  for (int f = 0; f < 8; ++f) step();
  ASSERT_EQ(GAMESTATE, 3) << "the intro lasts longer than 8 frames";
  snapshot("intro");
  headless_key_press(KEY_RETURN);
  step();
  ASSERT_EQ(GAMESTATE, 1) << "Return ends the intro at once";

  shoot_down_wave(4000, "hud");
  ASSERT_EQ(GAMESTATE, 2) << "the first wave is shot down within 4000 frames; airplanes left: "
                          << AIRPLANELIST.count() << ", humans: " << HUMANLIST.count();
  EXPECT_GT(World::airplanes_destroyed, 0);
  EXPECT_GE(World::money_earned, TRAINING_HUMAN_MONEY) << "at least one human lived to pay";

  // The shop: one purchase by mouse, one by key, then automatic buying.
  const int humans_before_shop = static_cast<int>(HUMANLIST.count());
  const int by_mouse = affordable_button();
  ASSERT_GE(by_mouse, 0) << "money " << p->money << " buys nothing";
  headless_mouse_move(b->button[by_mouse]->x, b->button[by_mouse]->y);
  step();
  int bought = upgrades_and_humans();
  int money = p->money;
  headless_mouse_click(1);
  step();
  ASSERT_EQ(GAMESTATE, 2);
  EXPECT_EQ(upgrades_and_humans(), bought + 1) << "a click on button " << by_mouse;
  EXPECT_LT(p->money, money);

  // The pointer leaves the row, so the key alone acts.
  headless_mouse_move(512, 700);
  step();
  const int by_key = affordable_button();
  bought = upgrades_and_humans();
  money = p->money;
  if (by_key >= 0) {
    headless_key_press(49 + by_key);
    step();
    EXPECT_EQ(upgrades_and_humans(), bought + 1) << "key " << by_key + 1;
    EXPECT_LT(p->money, money);
  } else {
    headless_key_press(49);  // nothing affordable: the key buys nothing
    step();
    EXPECT_EQ(upgrades_and_humans(), bought);
    EXPECT_EQ(p->money, money);
  }

  const int game_start_before_auto = World::game_start_time;
  headless_key_press(56);
  step();
  EXPECT_EQ(World::game_start_time, game_start_before_auto - 10000) << "automatic buying costs 10 seconds";
  EXPECT_EQ(affordable_button(), -1) << "automatic buying leaves nothing affordable";
  bought = upgrades_and_humans();
  money = p->money;
  headless_key_press(56);
  step();
  EXPECT_EQ(World::game_start_time, game_start_before_auto - 10000) << "once per shop visit";
  EXPECT_EQ(upgrades_and_humans(), bought);
  EXPECT_EQ(p->money, money);

  // A marked button and the locks: on the used "AUTO BUY" and on every upgrade the money no longer covers.
  headless_mouse_move(b->button[3]->x, b->button[3]->y);
  step();
  step();
  snapshot("shop");
  const int humans_bought = static_cast<int>(HUMANLIST.count()) - humans_before_shop;
  const int levels_after_shop = upgrade_levels();
  EXPECT_GE(levels_after_shop + humans_bought, 2) << "the mouse and the key each bought something";

  // NEXT WAVE by a click.
  headless_mouse_move(b->button_go->x, b->button_go->y);
  step();
  ASSERT_EQ(GAMESTATE, 2);
  headless_mouse_click(1);
  step();
  ASSERT_EQ(GAMESTATE, 3) << "a click on NEXT WAVE";
  EXPECT_EQ(p->level, 1);

  // From here on the player stops shooting and lets the humans die; this intro is waited out.
  headless_mouse_move(512, 600);
  for (int f = 0; f < 400 && GAMESTATE == 3; ++f) step();
  ASSERT_EQ(GAMESTATE, 1) << "the second intro ends by itself";
  const int rockets_before_defeat = World::rockets_fired;
  for (int f = 0; f < 12000 && GAMESTATE != 6; ++f) {
    if (GAMESTATE == 2) {
      // A wave over before the humans died: on without buying.
      headless_key_press(KEY_SPACE);
    } else if (GAMESTATE == 3) {
      // A held button skips an intro; it is let go before the wave would take it as fire.
      headless_mouse_button(1, true);
      step();
      headless_mouse_button(1, false);
      continue;
    }
    step();
  }
  ASSERT_EQ(GAMESTATE, 6) << "the humans die within the frames allowed; alive: " << HUMANLIST.count();
  EXPECT_TRUE(HUMANLIST.is_empty());
  EXPECT_EQ(World::rockets_fired, rockets_before_defeat) << "no rocket while the humans are let die";

  // The lost screen takes a key at once; without one it stays.
  step_until_prompt_lit();
  ASSERT_EQ(GAMESTATE, 6);
  snapshot("lost");
  press_key_a();
  step();
  EXPECT_EQ(GAMESTATE, 12) << "a key leads from the lost game to the map";

  // 3 intro, 1 wave, 2 shop, 3, 1, then any further shop, intro and wave, 6 lost and 12 the map.
  ASSERT_GE(states.size(), 7u);
  EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 5), (std::vector<int>{3, 1, 2, 3, 1}));
  EXPECT_EQ(states[states.size() - 2], 6);
  EXPECT_EQ(states.back(), 12);
  for (std::size_t i = 5; i + 2 < states.size(); ++i) {
    const int expected[3] = {2, 3, 1};
    EXPECT_EQ(states[i], expected[(i - 5) % 3]) << "state change " << i;
  }

  EXPECT_GT(World::rockets_fired, 0);
  EXPECT_GT(p->LAST_SHOT[0], start_ms) << "the left tower fired";
  EXPECT_GT(p->LAST_SHOT[1], start_ms) << "the right tower fired";
  EXPECT_GT(World::airplanes_destroyed, 0);
  EXPECT_GT(World::money_earned, 0);
  EXPECT_EQ(World::humans_died, TRAINING_START_HUMANS + humans_bought);
  EXPECT_EQ(World::game_end_time - World::game_start_time, end_ms - start_ms + 10000)
      << "the game time is the time played plus the 10 seconds of automatic buying";
  // Read after the game: what the shop sold stayed with the player, and nothing was bought later.
  EXPECT_EQ(upgrade_levels(), levels_after_shop);
}

// A level of one slow, weak boss: won by shooting it down; the result screen waits before it takes a key.
TEST_F(ScriptedGame, OneEasyWaveIsWon) {
  fs::create_directories("data/easy");
  fs::copy_file("data/training/config.txt", "data/easy/config.txt");
  fs::copy_file("data/training/bombs.txt", "data/easy/bombs.txt");
  write_file("data/easy/airplanes.txt",
             "[TARGET]\nIMAGE: bomber.png\nKI: BOMBERSIMPLE\nKI_PARAM_A: 60\nKI_PARAM_B: 220\nKI_PARAM_C: 80\n"
             "BOMB_TYPS: 0\nDRAWSTYLE: 0\nSCALE_X: 0.6\nSCALE_Y: 0.6\nHP: 100\nSPEED: 0.8\nROTATION_SPEED: 5\n"
             "EXPLOSION_TYP: 1\nEXPLOSION_POWER: 10\nEXPLOSION_RANGE: 1.0\nEXPLOSION_LIFETIME: 30\nIS_BLOODY: 0\n");
  write_file("data/easy/levels.txt",
             "[0]\nENDMASTER: 0\nAIRPLANE_0: TARGET,300,160,0\nINTRO_TIME: 30\nINTRO_TEXT: One slow bomber\n");
  start("easy");
  ASSERT_EQ(GAMESTATE, 3);
  EXPECT_TRUE(headless_messages().empty()) << headless_messages().front();

  for (int f = 0; f < 100 && GAMESTATE == 3; ++f) step();
  ASSERT_EQ(GAMESTATE, 1) << "the intro ends by itself";
  ASSERT_EQ(AIRPLANELIST.count(), 1u);
  const auto boss = AIRPLANELIST.to_array()[0];

  // The boss bar, once the first rocket has struck.
  bool boss_saved = false;
  for (int f = 0; f < 2000 && GAMESTATE == 1; ++f) {
    aim_and_fire();
    const bool had_airplanes = !AIRPLANELIST.is_empty();
    step();
    if (!boss_saved && GAMESTATE == 1 && boss->hp > 0 && boss->hp < boss->tp) {
      snapshot("boss_hud");
      boss_saved = true;
    }
    if (had_airplanes && AIRPLANELIST.is_empty()) {
      EXPECT_EQ(GAMESTATE, 1) << "the wave-end wait follows the last kill";
    }
  }
  ASSERT_EQ(GAMESTATE, 4) << "the only wave is won";
  EXPECT_TRUE(boss_saved) << "a rocket struck the boss before it fell";

  // Nothing leaves the result during its first 2.8 s; then a key leads to the map.
  while (millisecs() + 20 - World::game_end_time <= WINNER_TIME - 2000) {
    step();
    ASSERT_EQ(GAMESTATE, 4);
  }
  step_until_prompt_lit();
  ASSERT_EQ(GAMESTATE, 4) << "the won screen stays without input";
  snapshot("won");
  press_key_a();
  step();
  EXPECT_EQ(GAMESTATE, 12);

  EXPECT_EQ(states, (std::vector<int>{3, 1, 4, 12}));
  EXPECT_EQ(World::airplanes_destroyed, 1);
  EXPECT_EQ(World::humans_died, 0);
  EXPECT_EQ(World::money_earned, TRAINING_START_HUMANS * TRAINING_HUMAN_MONEY) << "the income of every human";
  EXPECT_EQ(p->money, TRAINING_START_MONEY + World::money_earned);
  EXPECT_GT(World::rockets_fired, 0);
  EXPECT_EQ(World::game_end_time - World::game_start_time, end_ms - start_ms);
}

}  // namespace
