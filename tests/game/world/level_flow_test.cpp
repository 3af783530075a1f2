// Tests of a game's flow: loading waves and what carries over, the weather line, story limits, the wave's end,
// income, win and loss, the arcade score, the hits of a frame and the HUD clock.
#include "campaign/levels.h"
#include "effects/weather.h"
#include "game/world_fixture.h"
#include "player/shop.h"
#include "shell/sound_text.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "world/world.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "presetload/big_presets.h"

namespace {

const char* const AIRPLANES =
    "[PLANE]\nIMAGE: fighter.png\nKI: FIGHTERSIMPLE\nKI_PARAM_A: 80\nKI_PARAM_B: 380\nKI_PARAM_C: 70\n"
    "SCALE_X: 0.5\nSCALE_Y: 0.5\nHP: 100\nSPEED: 0\nIS_BLOODY: 0\n";
const char* const BOMBS =
    "[BOMB_PLAYER]\nIMAGE: rocket.png\nSCALE_X: 1\nSCALE_Y: 1\nHP: 1\nTP: 50\nSPEED: 0\n"
    "[DROP]\nIMAGE: bomb.png\nSCALE_X: 1\nSCALE_Y: 1\nHP: 30\nTP: 10\nSPEED: 0\n";

class LevelFlowTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    w = Weather::create(0, 0, 0, 0, 0);
    l = std::make_shared<Levels>();
  }
  void TearDown() override {
    b.reset();
    l.reset();
    WorldTest::TearDown();
  }
  // A level folder data/t with the given waves, loaded as for a new game.
  void start(const std::string& levels, const std::string& config = "START_HUMANS: 3\nSTART_MONEY: 100\n") {
    write_file("data/t/config.txt", config);
    write_file("data/t/levels.txt", levels);
    write_file("data/t/airplanes.txt", AIRPLANES);
    write_file("data/t/bombs.txt", BOMBS);
    ASSERT_EQ(World::load_campaign("t"), 1);
    World::load_level(START_LEVEL);
  }
  // Frames of the intro until the wave runs.
  static void play_intro() {
    for (int i = 0; i < 10000 && GAMESTATE == 3; ++i) {
      headless_advance(20);
      TIME = 1;
      World::update_intro();
    }
  }
  static void clear_sky() {
    for (auto a : AIRPLANELIST.to_array()) World::deleteAirplane(a.get());
  }
};

TEST_F(LevelFlowTest, WaveSettingsCarryOverOrTakeTheirDefaults) {
  start(
      "[one]\nMAX_AIRPLANES: 2\nENDMASTER: 1\nRUMBLE: 1\nINTRO_TIME: 40\nSTORY_MAX_HUMAN: 5\n"
      "BUTTON_ROCKET_DISABLED: 1\nMUSIC_VOLUME: 0.6\nWEATHER: 1,0,0,0,0,0\n"
      "AIRPLANE_0: PLANE,100,100,0\nAIRPLANE_1: PLANE,200,100,0\nAIRPLANE_2: PLANE,300,100,0\n"
      "[two]\nAIRPLANE_1: PLANE,100,100,0\n"
      "[three]\nENDMASTER: 2\nAIRPLANE_0: PLANE,100,100,0\nAIRPLANE_1: PLANE,200,100,0\n");
  EXPECT_EQ(World::level_count, 3);
  EXPECT_EQ(GAMESTATE, 3);
  EXPECT_EQ(World::max_airplanes, 2);
  EXPECT_EQ(AIRPLANELIST.count(), 2u);
  EXPECT_EQ(AIRPLANEWAITLIST.count(), 1u);
  auto boss = AIRPLANELIST.to_array()[1];
  EXPECT_EQ(ENDMASTER, boss);
  EXPECT_EQ(RUMBLE, 1);
  EXPECT_EQ(World::intro_time, 40);
  EXPECT_EQ(World::wave_airplanes, 3);
  EXPECT_EQ(b->button[3]->is_disabled, 1);

  World::next_level();
  EXPECT_EQ(p->level, 1);
  // A wave without AIRPLANE_0 has no enemies, whatever follows.
  EXPECT_TRUE(AIRPLANELIST.is_empty());
  EXPECT_EQ(World::wave_airplanes, 0);
  EXPECT_EQ(World::max_airplanes, 0);
  EXPECT_EQ(ENDMASTER, nullptr);
  EXPECT_EQ(RUMBLE, 2);
  EXPECT_EQ(World::intro_time, 0);
  EXPECT_EQ(MAX_WAITTIME_FORPARTICLE, -1);
  // What a wave sets stays for the waves after it.
  EXPECT_EQ(STORY_MAX_HUMAN, 5);
  EXPECT_EQ(BUTTON_ROCKET_DISABLED, 1);
  EXPECT_EQ(b->button[3]->is_disabled, 1);
  EXPECT_FLOAT_EQ(MUSIC_VOLUME, 0.6f);
  EXPECT_FLOAT_EQ(w->rainy, 1.0f);

  // A boss index beyond the wave's airplanes keeps the boss there was.
  ENDMASTER = boss;
  World::next_level();
  EXPECT_EQ(AIRPLANELIST.count(), 2u);
  EXPECT_EQ(ENDMASTER, boss);
}

TEST_F(LevelFlowTest, WeatherLineWithAndWithoutItsSixthNumber) {
  struct Case {
    const char* value;
    float rainy, cloudy, snowy, windy, darky, psycho;
  } cases[] = {
      {"0,0.5,0,1,0.3,0", 0, 0.5f, 0, 1, 0.3f, 0},
      {"2,0.5,0,1,0.3,1", 2, 0.5f, 0, 1, 0.3f, 1},
      // Without a fifth comma the psycho number is read from the start of the value: the rain.
      {"2,0,0,0,0.4", 2, 0, 0, 0, 0.4f, 2},
      {"0.5,1", 0.5f, 1, 0, 0, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    start(std::string("[w]\nWEATHER: ") + c.value + "\n");
    EXPECT_FLOAT_EQ(w->rainy, c.rainy) << c.value;
    EXPECT_FLOAT_EQ(w->cloudy, c.cloudy) << c.value;
    EXPECT_FLOAT_EQ(w->snowy, c.snowy) << c.value;
    EXPECT_FLOAT_EQ(w->windy, c.windy) << c.value;
    EXPECT_FLOAT_EQ(w->darky, c.darky) << c.value;
    EXPECT_FLOAT_EQ(w->psycho, static_cast<float>(static_cast<int>(c.psycho))) << c.value;
  }
}

TEST_F(LevelFlowTest, StoryLimitsInOrderWithOneSharedRocketWait) {
  start("[w]\nAIRPLANE_0: PLANE,100,100,0\n");
  const int now = millisecs();
  World::game_start_time = now - 5000;
  World::round_start_time = now - 1000;
  STORY_MAX_TIME = 4000;  // broken
  STORY_MIN_MONEY = 0;    // reached, but the time limit is judged first
  EXPECT_EQ(World::check_story(), 0);
  EXPECT_EQ(World::game.end, World::GameEnd::TimeLimit);
  STORY_MAX_TIME = -1;
  STORY_MAX_ROUNDTIME = 999;
  EXPECT_EQ(World::check_story(), 0);
  EXPECT_EQ(World::game.end, World::GameEnd::WaveTimeLimit);
  STORY_MAX_ROUNDTIME = 60000;
  EXPECT_EQ(World::check_story(), 2);
  EXPECT_EQ(World::game.end, World::GameEnd::MoneyGoalReached);
  STORY_MIN_MONEY = -1;
  EXPECT_EQ(World::check_story(), 1);

  // Both rocket limits feed one counter: 60 frames of each pass the wave limit of 100.
  STORY_MAX_ROCKETS = 0;
  STORY_MAX_ROUNDROCKETS = 0;
  World::no_rockets_wait = 0;
  TIME = 1;
  int frames = 0;
  while (World::check_story() == 1 && frames < 1000) ++frames;
  EXPECT_EQ(frames, 50);
  EXPECT_EQ(World::game.end, World::GameEnd::WaveRocketLimit);
  // A rocket in flight pauses the count without resetting it.
  World::no_rockets_wait = 90;
  World::createPlayerBomb("BOMB_PLAYER", 500, 300, 270, nullptr);
  EXPECT_EQ(World::check_story(), 1);
  EXPECT_FLOAT_EQ(World::no_rockets_wait, 90);

  STORY_MAX_ROCKETS = STORY_MAX_ROUNDROCKETS = -1;
  STORY_MAX_HUMAN = 2;
  World::humans_died = 2;
  EXPECT_EQ(World::check_story(), 1);
  World::humans_died = 3;
  EXPECT_EQ(World::check_story(), 0);
  EXPECT_EQ(World::game.end, World::GameEnd::HumanLimit);
  EXPECT_EQ(World::game_end_text(), "Too many humans lost: 3, the limit is 2");
}

TEST_F(LevelFlowTest, TheHudCountsLostHumansAgainstTheCampaignLimit) {
  kewlfont = create_image(64 * 128, 64, std::vector<uint32_t>(64 * 128 * 64, 0xFFFFFFFFu), 64, 64);
  Human::image = solid(48, 64);
  start("[w]\nAIRPLANE_0: PLANE,100,100,0\n", "START_HUMANS: 3\nSTORY_MAX_HUMAN: 2\n");
  STORY = 1;
  play_intro();
  headless_mouse_move(512, 500);
  // Right of the clock, left of the money.
  const auto counter = [] {
    set_clear_color(0, 0, 0);
    clear_screen();
    World::update_gamegui();
    std::vector<uint32_t> px;
    for (int y = 5; y < 50; ++y)
      for (int x = 680; x < 900; ++x) px.push_back(frame_pixels()[y * 1024 + x] & 0xFFFFFF);
    return px;
  };
  const auto one_lost = (World::humans_died = 1, counter());
  const auto at_limit = (World::humans_died = 2, counter());
  STORY_MAX_HUMAN = -1;
  const auto no_limit = counter();
  const auto count = [](const std::vector<uint32_t>& px, auto is) { return std::count_if(px.begin(), px.end(), is); };
  const auto white = [](uint32_t c) { return c == 0xFFFFFF; };
  const auto red = [](uint32_t c) { return (c >> 16) == 255 && (c & 0xFF) < 100; };
  EXPECT_EQ(count(no_limit, [](uint32_t c) { return c != 0; }), 0) << "no limit, no count";
  EXPECT_GT(count(one_lost, white), 0);
  EXPECT_EQ(count(one_lost, red), 0);
  // At the limit one more loss loses the game: the count turns red (the human beside it stays white).
  EXPECT_GT(count(at_limit, red), 0);
  EXPECT_LT(count(at_limit, white), count(one_lost, white));
  kewlfont.reset();
}

TEST_F(LevelFlowTest, ArcadeScore) {
  struct Case {
    int money, unstoppables, chances, died, score;
  } cases[] = {
      {5000, 2, 4, 3, 625},   // 500 x 2.5 / 2
      {5000, 4, 4, 0, 4000},  // every chance taken doubles: 500 x 4 x 2
      {5000, 0, 0, 0, 500},
      {1000, 0, 3, 6, 33},
  };
  for (const auto& c : cases) {
    World::money_earned = c.money;
    World::unstoppable_count = c.unstoppables;
    World::unstoppable_chances = c.chances;
    World::humans_died = c.died;
    EXPECT_EQ(World::arcade_score(), c.score) << c.money << " " << c.unstoppables << "/" << c.chances;
  }
}

TEST_F(LevelFlowTest, MoneyGoalExactlyAtTheEndLosesButReachedDuringAWaveWins) {
  start("[w]\nAIRPLANE_0: PLANE,100,100,0\n", "START_HUMANS: 2\nSTART_HUMAN_MONEY: 50\nSTORY_MIN_MONEY: 500\n");
  p->money = 400;  // + 2 humans x 50 = 500, exactly the goal
  World::finish_level();
  EXPECT_EQ(GAMESTATE, 6);
  EXPECT_EQ(GAME_RUNNING, 0);
  EXPECT_EQ(World::game_end_text(), "Money goal of 500$ missed");

  start("[w]\nAIRPLANE_0: PLANE,100,100,0\n[v]\nAIRPLANE_0: PLANE,100,100,0\n",
        "START_HUMANS: 2\nSTORY_MIN_MONEY: 500\n");
  play_intro();
  ASSERT_EQ(GAMESTATE, 1);
  p->money = 500;
  World::update_game();
  EXPECT_EQ(GAMESTATE, 4);
}

TEST_F(LevelFlowTest, WaveEndWaitsFiftyTimeUnitsWithItsEffectsOnce) {
  start("[w]\nAIRPLANE_0: PLANE,100,100,0\n[v]\nAIRPLANE_0: PLANE,100,100,0\n");
  play_intro();
  ASSERT_EQ(GAMESTATE, 1);
  auto bomb = World::createEnemyBomb("DROP", 500, 100, 90, nullptr);
  for (auto h : HUMANLIST) h->is_anthraxed = 5;
  const int money = p->money;
  clear_sky();
  headless_clear_sound_log();
  int frames = 0;
  while (GAMESTATE == 1 && frames < 200) {
    headless_advance(20);
    TIME = 1;
    World::update_game();
    ++frames;
    if (frames == 1) {
      EXPECT_FALSE(ENEMYBOMBLIST.contains(bomb)) << "falling bombs go off at once";
      for (auto h : HUMANLIST) EXPECT_EQ(h->is_anthraxed, 0);
    }
  }
  EXPECT_GE(frames, 50);
  EXPECT_LE(frames, 53);
  EXPECT_EQ(GAMESTATE, 2);
  EXPECT_EQ(p->money, money + 3 * trunc_int(p->human_money)) << "every living human pays";
  int wins = 0;
  for (const auto& r : headless_sound_log())
    if (r.op == SoundRecord::Cue && r.sound == "sfx/win.ogg") ++wins;
  EXPECT_EQ(wins, 1);
}

TEST_F(LevelFlowTest, WaveWithoutAirplanesEndsInItsFirstFrameAndTheLastWaveWins) {
  start("[w]\nINTRO_TIME: 5\nINTRO_TEXT: hello\n");
  EXPECT_EQ(INFOLIST.count(), 1u);
  headless_key_press(KEY_RETURN);
  World::update_intro();
  EXPECT_EQ(GAMESTATE, 1) << "Return skips the intro";
  ASSERT_EQ(INFOLIST.count(), 1u);
  EXPECT_EQ(INFOLIST.first()->content, "GO");
  World::update_game();
  EXPECT_EQ(GAMESTATE, 4);
  EXPECT_EQ(GAME_RUNNING, 0);
}

TEST_F(LevelFlowTest, NoHumanLeftLosesTheGame) {
  start("[w]\nAIRPLANE_0: PLANE,100,100,0\n[v]\n");
  play_intro();
  for (auto h : HUMANLIST.to_array()) h->die();
  World::update_game();
  EXPECT_EQ(GAMESTATE, 6);
  EXPECT_EQ(World::game.end, World::GameEnd::AllHumansDead);
  EXPECT_EQ(World::highscore_rank, -1);
  EXPECT_EQ(GAME_RUNNING, 0);
}

TEST_F(LevelFlowTest, MissingFileRefusesTheGameNamingIt) {
  write_file("data/t/config.txt", "");
  write_file("data/t/levels.txt", "[w]\n");
  write_file("data/t/airplanes.txt", AIRPLANES);
  l->select_outside_campaign("t");
  GAMESTATE = -1;
  World::new_game();
  EXPECT_EQ(GAMESTATE, -1);
  EXPECT_EQ(GAME_RUNNING, 0);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->waiting_messages.size(), 1u);
  EXPECT_EQ(m->waiting_messages.front(), "ERROR;data/t/bombs.txt does not exist!!!");
}

// A level file that is no regular file, or a presets file beyond what a level may have, refuses the game at
// once with the file and the reason, where it used to hang the load or load for minutes.
TEST_F(LevelFlowTest, UnreadableOrOversizedFilesRefuseTheGameNamingThem) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string message;  // the box's start
  };
  const Case cases[] = {
      {"levels linked to /dev/zero", [] { fs::create_symlink("/dev/zero", "data/t/levels.txt"); },
       "ERROR;data/t/levels.txt: a device, not a regular file"},
      {"config a folder", [] {
         fs::remove("data/t/config.txt");
         fs::create_directory("data/t/config.txt");
       },
       "ERROR;data/t/config.txt: a folder, not a regular file"},
      {"4,000 bombs", [] { write_file("data/t/bombs.txt", big_presets::many_bombs(4000)); },
       "ERROR;data/t/bombs.txt: 4000 presets, more than the 1000 a level may have"},
      {"one airplane too many",
       [] {
         std::string planes;
         for (int k = 0; k <= 1000; ++k) planes += "[P" + std::to_string(k) + "]\nHP: 1\n";
         write_file("data/t/airplanes.txt", planes);
       },
       "ERROR;data/t/airplanes.txt: 1001 presets, more than the 1000 a level may have"},
      {"a megabyte of random bytes", [] { write_file("data/t/bombs.txt", big_presets::junk(1 << 20)); },
       "ERROR;data/t/bombs.txt: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("data/t");
    write_file("data/t/config.txt", "START_HUMANS: 3\n");
    write_file("data/t/airplanes.txt", AIRPLANES);
    write_file("data/t/bombs.txt", BOMBS);
    fs::remove("data/t/levels.txt");
    c.spoil();
    if (!fs::exists(fs::symlink_status("data/t/levels.txt"))) write_file("data/t/levels.txt", "[w]\n");
    if (m) m->waiting_messages.clear();
    EXPECT_EQ(World::load_campaign("t"), 0);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->waiting_messages.size(), 1u);
    EXPECT_EQ(m->waiting_messages.front().rfind(c.message, 0), 0u) << m->waiting_messages.front();
    EXPECT_TRUE(Bomb::presets.empty() || Bomb::presets.size() <= MAX_PRESETS);
  }
  // The junk's sections are presets too: more than a level may have.
  EXPECT_NE(m->waiting_messages.front().find(" presets, more than the 1000"), std::string::npos);
}

// Presets up to the bound all load, with a loading frame drawn no more than every few tens of milliseconds
// (the clock stands still here, so once) instead of one per preset; the input is polled at every preset as
// before, so recordings keep their polls.
TEST_F(LevelFlowTest, AThousandPresetsLoadWithoutAFramePerPreset) {
  write_file("data/t/bombs.txt", big_presets::many_bombs(static_cast<int>(MAX_PRESETS)));
  long polls = 0;
  set_journal([&polls](const JournalEntry& e) { polls += e.kind == JournalEntry::Poll; });
  const long frames = headless_frames_presented();
  Bomb::load_presets("t/bombs.txt");
  set_journal(nullptr);
  EXPECT_EQ(Bomb::presets.size(), MAX_PRESETS);
  EXPECT_EQ(Bomb::presets.back()->name, "BOMB_999");
  EXPECT_LE(headless_frames_presented() - frames, 2);
  EXPECT_EQ(polls, static_cast<long>(MAX_PRESETS));
}

TEST_F(LevelFlowTest, RocketHitsABombAndAnAirplaneInOneFrame) {
  start("[w]\nAIRPLANE_0: PLANE,500,300,0\n");
  auto plane = AIRPLANELIST.first();
  World::update_airplanes();  // an airplane is hit where it was last drawn
  const int px = trunc_int(plane->x), py = trunc_int(plane->y);
  auto bomb = World::createEnemyBomb("DROP", px, py, 90, nullptr);
  auto rocket = World::createPlayerBomb("BOMB_PLAYER", px, py, 270, nullptr);
  rocket->tp = 20;
  const int plane_hp = plane->hp;
  World::update_bombs();
  EXPECT_EQ(bomb->hp, 10);
  EXPECT_EQ(plane->hp, plane_hp - 20);
  EXPECT_FALSE(PLAYERBOMBLIST.contains(rocket));
}

TEST_F(LevelFlowTest, ClockText) {
  EXPECT_EQ(World::clock_text(3723000), "01:02:03");
  EXPECT_EQ(World::clock_text(75000), "00:01:15");
  EXPECT_EQ(World::clock_text(999), "00:00:00");
  // Count-downs that ran out keep the signs of their fields.
  EXPECT_EQ(World::clock_text(-5000), "00:00:-5");
  EXPECT_EQ(World::clock_text(-65000), "00:-1:-5");
}

TEST_F(LevelFlowTest, ShopVisitAllowsAutoBuyAgainAndRetryStartsOver) {
  start("[w]\nAIRPLANE_0: PLANE,100,100,0\n[v]\nAIRPLANE_0: PLANE,100,100,0\n");
  BuyScript::use(0);
  EXPECT_EQ(b->button_auto->is_disabled, 1);
  World::finish_level();
  EXPECT_EQ(GAMESTATE, 2);
  EXPECT_EQ(BuyScript::autobuy_used, 0);
  EXPECT_EQ(b->button_auto->is_disabled, 0);

  World::load_menu();
  show_page(menu_main);
  World::rockets_fired = 7;
  World::retry();
  EXPECT_EQ(p->level, 0);
  EXPECT_EQ(World::rockets_fired, 0);
  EXPECT_EQ(GAMESTATE, 3);
  EXPECT_EQ(GAME_RUNNING, 1);
  EXPECT_TRUE(page_active(menu_pause)) << "Escape in the new game shows the pause page";
}

}  // namespace
