// The headless bot: it wins the first campaign level where an idle player loses, shoots bombs down before
// they reach the humans, keeps to its caps, and lists the levels in campaign order; its human profiles keep
// a person's limits, give one game per seed, and a newcomer wins the first level.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "bot/human.h"
#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/human.h"
#include "platform.h"
#include "player/player.h"
#include "shell/shell.h"
#include "test_support.h"
#include "world/world.h"
#include "world/world_lists.h"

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
  // The first level's bombers seldom drop anything: an idle player loses its first wave on the wave's
  // clock, long before this cap, and never sees a second wave.
  idle_options.max_game_ms = 6 * 60 * 1000;
  const BotResult idle = play_level(level, idle_options);
  std::printf("idle on %s: %s (%.1f s)\n", level.c_str(), describe(idle).c_str(), seconds_since(start));
  EXPECT_EQ(idle.outcome, BotOutcome::Lost) << describe(idle);
  EXPECT_EQ(idle.waves_reached, 1) << describe(idle);
  EXPECT_EQ(idle.rockets_fired, 0);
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

// What a human profile did with the mouse, frame by frame, on the bomber fixture.
struct Hands {
  std::vector<std::pair<int, int>> mouse;
  std::vector<int> rocket_times;  // game clock of each frame in which a rocket left
  int first_seen = -1;            // first frame in which an airplane was on the screen
  BotResult result;
};

Hands watch(const std::string& data, const std::string& profile, uint32_t seed) {
  Hands h;
  BotOptions o = options_for(data);
  o.human = profile;
  o.seed = seed;
  o.max_frames = 2500;
  int rockets = 0;
  o.after_frame = [&] {
    h.mouse.emplace_back(mouse_x(), mouse_y());
    if (World::rockets_fired > rockets) h.rocket_times.push_back(millisecs());
    rockets = World::rockets_fired;
    if (h.first_seen < 0)
      for (const auto& a : AIRPLANELIST)
        if (a->x > 0 && a->x < 1024) h.first_seen = static_cast<int>(h.mouse.size()) - 1;
  };
  h.result = play_level("bombs", o);
  return h;
}

TEST(Bot, HumanProfilesKeepAPersonsLimitsAndGiveOneGamePerSeed) {
  TempDir dir;
  write_bomb_level("bombs", 2500);
  const std::string data = dir.path() + "/data";
  for (const std::string& name : human_profile_names()) {
    SCOPED_TRACE(name);
    const HumanProfile* profile = human_profile(name);
    ASSERT_NE(profile, nullptr);
    const Hands h = watch(data, name, 7);
    ASSERT_GE(h.first_seen, 0) << describe(h.result);
    ASSERT_FALSE(h.rocket_times.empty()) << describe(h.result);
    // No response before the fastest reaction: the mouse rests for 100 ms after the airplane came in.
    for (int f = h.first_seen; f < h.first_seen + 5 && f + 1 < static_cast<int>(h.mouse.size()); ++f)
      EXPECT_EQ(h.mouse[f + 1], h.mouse[h.first_seen]) << "frame " << f;
    // The hand's top speed holds (an aimed movement peaks at 1.875 times its mean speed) ...
    double fastest = 0;
    for (std::size_t f = 1; f < h.mouse.size(); ++f)
      fastest = std::max(fastest, std::hypot(h.mouse[f].first - h.mouse[f - 1].first,
                                             h.mouse[f].second - h.mouse[f - 1].second));
    EXPECT_LE(fastest, 1.875 * profile->max_speed * 0.02 + 2);
    EXPECT_GT(fastest, 0);
    // ... and so does the click rate.
    for (std::size_t k = 1; k < h.rocket_times.size(); ++k)
      EXPECT_GE(h.rocket_times[k] - h.rocket_times[k - 1], profile->click_interval) << "rocket " << k;

    // One seed, one game; another seed, another hand.
    const Hands again = watch(data, name, 7);
    EXPECT_EQ(again.mouse, h.mouse);
    EXPECT_EQ(again.rocket_times, h.rocket_times);
    EXPECT_NE(watch(data, name, 8).mouse, h.mouse);
  }
  BotOptions o = options_for(data);
  o.human = "expert";
  const BotResult unknown = play_level("bombs", o);
  EXPECT_EQ(unknown.outcome, BotOutcome::Failed);
  EXPECT_NE(unknown.error.find("expert"), std::string::npos) << unknown.error;
}

// A practised player locks rockets on bombs only to save a human already down to half its hit points; while
// the humans are sound, every locked rocket goes to the bomber dropping them.
TEST(Bot, APractisedPlayerShootsBombsOnlyToSaveAWeakenedHuman) {
  TempDir dir;
  write_bomb_level("bombs", 2500);
  BotOptions o = options_for(dir.path() + "/data");
  o.human = "practised";
  o.seed = 3;
  o.max_frames = 4000;
  int rockets = 0, died = 0, locked = 0, at_bombs = 0, at_bombs_while_sound = 0;
  o.after_frame = [&] {
    bool weakened = false;
    for (const auto& h : HUMANLIST) weakened = weakened || h->hp <= p->human_hp / 2;
    // A human who died this frame may have been the one a rocket in the air was meant to save.
    const bool someone_died = World::humans_died > died;
    died = World::humans_died;
    // The rockets of this frame are the newest of the list.
    std::vector<std::shared_ptr<Bomb>> flying;
    for (const auto& r : PLAYERBOMBLIST) flying.push_back(r);
    const int fresh = std::min<int>(World::rockets_fired - rockets, static_cast<int>(flying.size()));
    rockets = World::rockets_fired;
    for (auto it = flying.end() - fresh; it != flying.end(); ++it) {
      const auto& r = *it;
      if (!r->is_super || r->waypoints.empty()) continue;
      ++locked;
      const auto target = r->waypoints.front().father_entity();
      bool at_bomb = false;
      for (const auto& b : ENEMYBOMBLIST) at_bomb = at_bomb || b == target;
      if (!at_bomb) continue;
      ++at_bombs;
      if (!weakened && !someone_died) ++at_bombs_while_sound;
    }
  };
  const BotResult r = play_level("bombs", o);
  EXPECT_GT(locked, 5) << describe(r);
  EXPECT_EQ(at_bombs_while_sound, 0) << at_bombs << " of " << locked << " locked rockets went to bombs; " << describe(r);
}

// A newcomer who cannot lock on a quick fighter turns, after a while, to the slow bomber that came in later
// and shoots it down, instead of chasing the fighter for as long as it flies.
TEST(Bot, ANewcomerLeavesATargetTooQuickToLockOnForOneTheyCanHit) {
  TempDir dir;
  write_bomb_level("quick", 300);
  write_file("data/quick/airplanes.txt",
             read_file("data/quick/airplanes.txt") +
                 "\n[DART]\nIMAGE: fighter.png\nKI: FIGHTERSIMPLE\nKI_PARAM_A: 120\nKI_PARAM_B: 400\nKI_PARAM_C: 1000000\n"
                 "BOMB_TYPS: 1\nBOMB_TYP_0: BOMB\nDRAWSTYLE: 1\nSCALE_X: 0.4\nSCALE_Y: 0.4\nHP: 1000000\nSPEED: 6\n"
                 "ROTATION_SPEED: 20\nEXPLOSION_TYP: 1\nEXPLOSION_POWER: 5\nEXPLOSION_RANGE: 0.5\nEXPLOSION_LIFETIME: 20\n");
  // The fighter is alone on the screen for the first twenty seconds.
  write_file("data/quick/levels.txt",
             "[0]\nAIRPLANE_0: DART,500,200,0\nAIRPLANE_1: TANK,-1300,150,0\nINTRO_TIME: 20\nINTRO_TEXT: Quick\n");
  BotOptions o = options_for(dir.path() + "/data");
  o.human = "newcomer";
  o.max_frames = 5000;
  const BotResult r = play_level("quick", o);
  EXPECT_GE(World::airplanes_destroyed, 1) << describe(r);
}

// The campaign's first level is made for someone new to the game: they win it with most humans alive and can
// buy something in the first shop, and the bombers of its first wave seldom drop anything.
TEST(Bot, ANewcomerWinsTheFirstCampaignLevel) {
  const std::string data = std::string(PELLARON_SOURCE_DIR) + "/data";
  const auto campaign = campaign_levels(data);
  ASSERT_FALSE(campaign.empty());
  BotOptions o = options_for(data);
  o.human = "newcomer";
  std::vector<const Entity*> seen;  // the enemy bombs of the first wave, each counted once
  o.after_frame = [&] {
    if (GAMESTATE != 1 || !p || p->level != 0) return;
    for (const auto& b : ENEMYBOMBLIST)
      if (std::find(seen.begin(), seen.end(), b.get()) == seen.end()) seen.push_back(b.get());
  };
  const BotResult r = play_level(campaign.front(), o);
  EXPECT_EQ(r.outcome, BotOutcome::Won) << describe(r);
  EXPECT_LE(r.humans_lost, 1) << describe(r);
  EXPECT_GE(r.first_shop_money, r.first_shop_cheapest) << "money in the first shop";
  EXPECT_GT(r.first_shop_cheapest, 0);
  ASSERT_FALSE(r.wave_ms.empty());
  EXPECT_LE(r.wave_ms.front(), 90000) << "the first wave lasts at most a minute and a half";
  // Seldom: no more than one bomb in six seconds (a bomber of the old first wave dropped one every four).
  EXPECT_LE(static_cast<double>(seen.size()), r.wave_ms.front() / 6000.0) << seen.size() << " bombs";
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
