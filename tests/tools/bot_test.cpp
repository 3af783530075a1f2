// The headless bot: it wins the first campaign level where an idle player loses, shoots bombs down before
// they reach the humans, keeps to its caps, and lists the levels in campaign order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "test_support.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

BotOptions options_for(const std::string& data_dir) {
  BotOptions o;
  o.run_tree = PELLARON_RUN_TREE;
  o.data_dir = data_dir;
  return o;
}

std::string describe(const BotResult& r) {
  return std::string(outcome_name(r.outcome)) + " in " + std::to_string(r.game_ms / 1000) + " s at wave " +
         std::to_string(r.waves_reached) + "/" + std::to_string(r.waves_total) + ", humans lost " +
         std::to_string(r.humans_lost) + ", rockets " + std::to_string(r.rockets_fired) + ", frames " +
         std::to_string(r.frames) + (r.error.empty() ? "" : ", error: " + r.error);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The level the campaign opens with: whatever the shipped campaign file names first.
TEST(Bot, WinsTheFirstCampaignLevelWhereTheIdlePlayerLoses) {
  const std::string data = std::string(PELLARON_SOURCE_DIR) + "/data";
  const auto campaign = campaign_levels(data);
  ASSERT_FALSE(campaign.empty()) << "no campaign in " << data;
  const std::string level = campaign.front();
  const fs::path cwd = fs::current_path();

  auto start = std::chrono::steady_clock::now();
  const BotResult bot = play_level(level, options_for(data));
  std::printf("bot on %s: %s (%.1f s)\n", level.c_str(), describe(bot).c_str(), seconds_since(start));
  EXPECT_EQ(bot.outcome, BotOutcome::Won) << describe(bot);
  EXPECT_EQ(bot.waves_reached, bot.waves_total);
  EXPECT_GT(bot.rockets_fired, 0);
  EXPECT_EQ(bot.rockets_fired, World::rockets_fired);
  EXPECT_GT(bot.game_ms, 0);
  EXPECT_GE(bot.money_earned, 0);
  EXPECT_EQ(fs::current_path(), cwd) << "the working directory is given back";

  start = std::chrono::steady_clock::now();
  BotOptions idle_options = options_for(data);
  idle_options.idle = true;
  // The first level is forgiving: an idle player loses it only after many minutes, longer than a
  // sanitised test should run. Six minutes show the way it goes: no win, humans dying.
  idle_options.max_game_ms = 6 * 60 * 1000;
  const BotResult idle = play_level(level, idle_options);
  std::printf("idle on %s: %s (%.1f s)\n", level.c_str(), describe(idle).c_str(), seconds_since(start));
  EXPECT_NE(idle.outcome, BotOutcome::Won) << describe(idle);
  EXPECT_EQ(idle.rockets_fired, 0);
  EXPECT_GE(idle.humans_lost, 1);
  EXPECT_EQ(fs::current_path(), cwd);
}

// A fixture level: the training configuration and projectiles, one tough, slow bomber dropping
// bombs over the humans for a long time.
void write_bomb_level(const std::string& folder, int bomber_hp) {
  const fs::path src = fs::path(PELLARON_SOURCE_DIR) / "data/training";
  fs::create_directories("data/" + folder);
  fs::copy_file(src / "config.txt", "data/" + folder + "/config.txt");
  fs::copy_file(src / "bombs.txt", "data/" + folder + "/bombs.txt");
  write_file("data/" + folder + "/airplanes.txt",
             "[TANK]\nIMAGE: bomber.png\nKI: BOMBERSIMPLE\nKI_PARAM_A: 60\nKI_PARAM_B: 180\nKI_PARAM_C: 60\n"
             "BOMB_TYPS: 1\nBOMB_TYP_0: BOMB\nDRAWSTYLE: 0\nSCALE_X: 0.45\nSCALE_Y: 0.45\nHP: " +
                 std::to_string(bomber_hp) +
                 "\nSPEED: 1.2\nROTATION_SPEED: 5\nEXPLOSION_TYP: 1\nEXPLOSION_POWER: 5\nEXPLOSION_RANGE: 0.5\n"
                 "EXPLOSION_LIFETIME: 20\nIS_BLOODY: 0\n");
  write_file("data/" + folder + "/levels.txt",
             "[0]\nAIRPLANE_0: TANK,-300,150,0\nINTRO_TIME: 20\nINTRO_TEXT: Bombs\n");
}

TEST(Bot, ShootsTheBombsDownBeforeTheyReachTheHumans) {
  TempDir dir;
  write_bomb_level("bombs", 2500);
  const BotResult bot = play_level("bombs", options_for(dir.path() + "/data"));
  EXPECT_EQ(bot.outcome, BotOutcome::Won) << describe(bot);
  EXPECT_GE(World::bombs_destroyed, 5) << "bombs shot down";
  EXPECT_EQ(bot.humans_lost, 0) << describe(bot);

  // Without the bot's rockets the same bombs kill.
  BotOptions idle = options_for(dir.path() + "/data");
  idle.idle = true;
  idle.max_game_ms = 120000;
  const BotResult lazy = play_level("bombs", idle);
  EXPECT_GT(lazy.humans_lost, 0) << describe(lazy);
}

TEST(Bot, CapsAndFailures) {
  TempDir dir;
  write_bomb_level("endless", 1000000);
  const fs::path cwd = fs::current_path();
  const std::string data = dir.path() + "/data";

  struct Case {
    const char* name;
    std::string folder;
    long max_frames;
    int max_game_ms;
    BotOutcome expected;
  };
  const Case cases[] = {
      {"frame cap", "endless", 300, 30 * 60 * 1000, BotOutcome::Timeout},
      {"game time cap", "endless", 0, 10000, BotOutcome::Timeout},
      {"missing folder", "nowhere", 0, 30 * 60 * 1000, BotOutcome::Failed},
      {"path instead of a folder", "../data", 0, 30 * 60 * 1000, BotOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BotOptions o = options_for(data);
    o.max_frames = c.max_frames;
    o.max_game_ms = c.max_game_ms;
    const BotResult r = play_level(c.folder, o);
    EXPECT_EQ(r.outcome, c.expected) << describe(r);
    EXPECT_EQ(fs::current_path(), cwd);
    if (c.max_frames > 0) {
      EXPECT_EQ(r.frames, c.max_frames);
    }
    if (c.expected == BotOutcome::Timeout) {
      EXPECT_NE(r.note.find("wave 1"), std::string::npos) << r.note;
      EXPECT_NE(r.note.find("TANK hp"), std::string::npos) << "the airplane that kept the wave going: " << r.note;
    }
    if (c.expected == BotOutcome::Timeout && c.max_frames == 0) {
      EXPECT_GT(r.game_ms, c.max_game_ms);
      EXPECT_LT(r.game_ms, c.max_game_ms + 1000);
    }
    if (c.expected == BotOutcome::Failed) {
      EXPECT_NE(r.error.find(c.folder), std::string::npos) << r.error;
    }
  }
  // The game saves its settings and profile: into the throw-away copy, never beside the levels.
  EXPECT_FALSE(fs::exists("data/settings.txt"));
  EXPECT_FALSE(fs::exists("data/profile.txt"));
}

TEST(Bot, ListsTheCampaignInOrderThenTheOtherLevelsByName) {
  TempDir dir;
  write_file("data/campaign.txt", "// map\nLEVEL_0: second,1,2,0,\nLEVEL_1:  first ,3,4,1,\nLEVEL_3: unreached,5,6,0,\n");
  for (const char* level : {"second", "first", "zeta", "alpha", "PATTERN"}) {
    write_file(std::string("data/") + level + "/config.txt", "");
    write_file(std::string("data/") + level + "/levels.txt", "");
  }
  write_file("data/highscore/x.txt", "");     // not a level: no level files
  write_file("data/loose/config.txt", "");   // not a level: no waves
  EXPECT_EQ(campaign_levels("data"), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(all_levels("data"), (std::vector<std::string>{"second", "first", "alpha", "zeta"}));
  EXPECT_TRUE(campaign_levels("nowhere").empty());
}

}  // namespace
