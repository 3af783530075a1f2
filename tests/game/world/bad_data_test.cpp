// Players edit the level files: mangled configuration, presets and waves must never crash or hang the game.
#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "campaign/levels.h"
#include "effects/weather.h"
#include "game/world_fixture.h"
#include "player/shop.h"
#include "shell/shared_media.h"
#include "shell/sound_text.h"

namespace {

// Deterministic mangling of a data file: values replaced by nonsense, lines dropped or doubled.
std::string mangle(const std::string& text, unsigned seed) {
  static const char* const junk[] = {"-99999999", "abc", "", "1e39", "-1e39", "nan", "-1", "0", "2147483647",
                                     "$FFFFFFFF", "%1111", "[", "0.0000001", "-0", "999999999999", "gfx/", "x:y"};
  std::istringstream in(text);
  std::string line, out;
  unsigned r = seed * 2654435761u + 1;
  auto next = [&r] { return r = r * 1103515245u + 12345u, (r >> 16) & 0x7FFF; };
  while (std::getline(in, line)) {
    const unsigned roll = next() % 10;
    const auto colon = line.find(':');
    if (roll == 0) continue;  // dropped
    if (roll < 4 && colon != std::string::npos) line = line.substr(0, colon + 1) + junk[next() % std::size(junk)];
    out += line + "\n";
    if (roll == 9) out += line + "\n";  // doubled
  }
  return out;
}

class BadData : public WorldTest {};

TEST_F(BadData, MangledLevelFilesNeitherCrashNorBreakTheBloodBudget) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(PELLARON_SOURCE_DIR) / "data/training";
  // 34 asks for billions of starting humans, 41 deals absurd damage.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 34u, 41u}) {
    World::resetLists();
    World::blood_count = 0;
    if (std::getenv("BAD_DATA_TRACE")) std::fprintf(stderr, "seed %u\n", seed);
    fs::create_directories("data/training");
    for (const char* f : {"config.txt", "airplanes.txt", "bombs.txt", "levels.txt"})
      write_file(std::string("data/training/") + f, mangle(read_file((src / f).string()), seed * 7 + f[0]));
    load_config("training/config.txt");
    Airplane::load_presets("training/airplanes.txt");
    Bomb::load_presets("training/bombs.txt");
    p = Player::create();
    for (int i = 0; i < 4; ++i) Human::create(50);
    int k = 0;
    for (const auto& pr : Airplane::presets) {
      World::createAirplane(pr->name, 100 + (k * 97) % 800, 80 + (k * 41) % 300, k % 2 ? 180 : 0, 0);
      World::createHelper(pr->name, 500, 200, 0);
      ++k;
    }
    for (const auto& pr : Bomb::presets) {
      World::createEnemyBomb(pr->name, 300 + (k * 31) % 400, 100, 90, nullptr);
      if (!AIRPLANELIST.is_empty()) World::createPlayerBomb(pr->name, 60, 690, 270, AIRPLANELIST.first());
      ++k;
    }
    for (int f = 0; f < 120; ++f) {
      headless_advance(20);
      TIME = f % 7 == 0 ? 3.0f : 1.0f;
      if (f % 30 == 0)
        for (auto a : AIRPLANELIST) a->hit(5);
      for (auto b : ENEMYBOMBLIST) b->update();
      for (auto b : PLAYERBOMBLIST) b->update();
      for (auto a : AIRPLANELIST) a->update();
      for (auto a : HELPERLIST) a->update();
      for (auto h : HUMANLIST) h->update();
      for (auto q : PARTICLELIST)
        if (q->update() == 0) PARTICLELIST.remove(q);
      World::update_infos();
      p->draw();
    }
    int blood = 0;
    for (auto q : PARTICLELIST)
      if (dynamic_cast<Blood*>(q.get())) ++blood;
    EXPECT_EQ(World::blood_count, blood) << "seed " << seed;
    EXPECT_LE(blood, MAX_PARTICLES + 1) << "seed " << seed;
  }
}

// ---- Level sections: a game of the training folder whose levels.txt holds absurd waves. ----

class BadLevelSections : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    w = Weather::create(0, 0, 0, 0, 0);
    l = std::make_shared<Levels>();
    // The font and the boss bar as start-up loads them, so texts are measured and the bar is drawn.
    saved_ = {kewlfont, endmasterHP_img, cursor_menu};
    auto_mid_handle(false);
    kewlfont = load_anim_image("gfx/kewlfont.png", 64, 64, 0, 128, IMAGE_DEFAULT);
    mid_handle_image(kewlfont);
    endmasterHP_img = load_image("gfx/hp_crossbar.png", IMAGE_DEFAULT);
    mid_handle_image(endmasterHP_img);
    cursor_menu = load_image("gfx/hand.png", IMAGE_DEFAULT);
    auto_mid_handle(true);
  }
  void TearDown() override {
    headless_mouse_button(1, false);
    headless_mouse_button(2, false);
    kewlfont = saved_[0];
    endmasterHP_img = saved_[1];
    cursor_menu = saved_[2];
    ENDMASTER.reset();
    b.reset();
    l.reset();
    WorldTest::TearDown();
  }

  // The training folder with the given waves (and lines added to its configuration), started as a
  // campaign game starts: the folder loaded, then its first wave.
  void start(const std::string& levels, const std::string& config_extra = "") {
    namespace fs = std::filesystem;
    const fs::path src = fs::path(PELLARON_SOURCE_DIR) / "data/training";
    write_file("data/training/config.txt", read_file((src / "config.txt").string()) + "\n" + config_extra);
    write_file("data/training/airplanes.txt", read_file((src / "airplanes.txt").string()));
    write_file("data/training/bombs.txt", read_file((src / "bombs.txt").string()));
    write_file("data/training/levels.txt", levels);
    STORY = 1;
    ASSERT_EQ(World::load_campaign("training"), 1);
    World::load_level(START_LEVEL);
    GAME_RUNNING = 1;
  }

  struct Played {
    int waves = 0;                // waves whose intro ended
    int first_wave_frames = 0;    // frames the first wave was in play
    bool bad_state = false;       // a state no handler of a game leads to
  };

  // Frames as the main loop runs them, each calling the handler of the current state. The player
  // aims both towers at the first airplane and holds the buttons, skips a long intro with Return,
  // now and then hits everything flying hard (so waves end) and takes the shop's go button.
  // Stops when the game is won or lost.
  static Played play(int frames) {
    Played r;
    int intro_frames = 0, shop_frames = 0;
    for (int f = 0; f < frames; ++f) {
      headless_advance(20);
      TIME = f % 11 == 0 ? 3.0f : 1.0f;
      clear_screen();
      const int state = GAMESTATE;
      if (state == 3) {
        if (++intro_frames == 20) headless_key_press(KEY_RETURN);
        World::update_intro();
        if (GAMESTATE == 1) ++r.waves, intro_frames = 0;
      } else if (state == 1) {
        if (r.waves == 1) ++r.first_wave_frames;
        if (!AIRPLANELIST.is_empty()) {
          const auto& a = *AIRPLANELIST.first();
          headless_mouse_move(std::clamp(trunc_int(a.x), 0, 1023), std::clamp(trunc_int(a.y), 0, 767));
        }
        headless_mouse_button(1, f % 9 != 0);
        headless_mouse_button(2, f % 9 != 0);
        if (f % 40 == 39)
          for (auto a : AIRPLANELIST) a->hit(400);
        World::update_game();
      } else if (state == 2) {
        headless_mouse_button(1, false);
        headless_mouse_button(2, false);
        if (++shop_frames == 3) {
          headless_mouse_move(b->button_go->x, b->button_go->y);
          headless_mouse_click(1);
          shop_frames = 0;
        }
        World::update_buymenu();
      } else {
        r.bad_state = state != 4 && state != 6;
        break;
      }
    }
    return r;
  }

  static int blood_particles() {
    int n = 0;
    for (auto q : PARTICLELIST)
      if (dynamic_cast<Blood*>(q.get())) ++n;
    return n;
  }

 private:
  std::array<Image, 3> saved_;
};

const char* const TWO_WAVES = "[0]\nAIRPLANE_0: BOMBER,-100,150,0\n[1]\nAIRPLANE_0: FIGHTER,1124,100,180\n";

std::string numbered(const std::string& key, int count, const std::string& type) {
  std::string out;
  for (int k = 0; k < count; ++k)
    out += key + std::to_string(k) + ": " + type + "," + std::to_string((k * 37) % 1300 - 150) + "," +
           std::to_string(40 + (k * 13) % 360) + "," + std::to_string((k * 90) % 360) + "\n";
  return out;
}

TEST_F(BadLevelSections, AbsurdWavesArePlayedThroughWithoutHarm) {
  const std::string plane = "AIRPLANE_0: BOMBER,-100,150,0\nAIRPLANE_1: FIGHTER,1124,100,180\n";
  struct Case {
    const char* what;
    std::string levels;
    int sections;
    bool first_wave_empty;  // its first wave has no airplanes, so it ends in its first frame of play
  } cases[] = {
      {"100000 airplanes, as many as will fit in play at once",
       "[swarm]\nMAX_AIRPLANES: $FFFFFFFF\n" + numbered("AIRPLANE_", 100000, "FIGHTER") + "[after]\n" + plane, 2,
       false},
      {"a thousand helpers and a swarm let in one by one",
       "[crowd]\nMAX_AIRPLANES: 1\n" + numbered("AIRPLANE_", 3000, "FEEDER") +
           numbered("HELPER_", 3000, "HELPER_FIGHTER"),
       1, false},
      {"limits of airplanes in play at the ends of int",
       "[a]\nMAX_AIRPLANES: -2147483648\n" + plane + "[b]\nMAX_AIRPLANES: 2147483647\n" + plane +
           "[c]\nMAX_AIRPLANES: 99999999999\n" + plane + "[d]\nMAX_AIRPLANES: many\n" + plane,
       4, false},
      {"intro lengths at the ends of int and beyond",
       "[a]\nINTRO_TIME: 2147483647\nINTRO_TEXT: forever\n" + plane +
           "[b]\nINTRO_TIME: -2147483648\nINTRO_TEXT: never\n" + plane + "[c]\nINTRO_TIME: 99999999999\n" + plane +
           "[d]\nINTRO_TIME: -99999999999\n" + plane + "[e]\nINTRO_TIME: soon\n" + plane,
       5, false},
      {"boss indices beyond the list and at the ends of int",
       "[a]\nENDMASTER: 5\n" + plane + "[b]\nENDMASTER: 2147483647\n" + plane + "[c]\nENDMASTER: -2147483648\n" +
           plane + "[d]\nENDMASTER: 0\n" + "[e]\nENDMASTER: 1\n" + plane + "[f]\nENDMASTER: $FFFFFFFF\n" + plane,
       6, false},
      {"airplane and helper fields that are not numbers, too few or too many",
       "[junk]\nAIRPLANE_0: FIGHTER,abc,def,ghi\nAIRPLANE_1: FIGHTER\nAIRPLANE_2: ,,,\n"
       "AIRPLANE_3: NO_SUCH_PLANE,100,100,0\nAIRPLANE_4: FIGHTER,1e39,-1e39,nan\n"
       "AIRPLANE_5: FIGHTER,2147483647,-2147483648,2147483647\nAIRPLANE_6: BOMBER,$FFFFFFFF,%1111,999999999999\n"
       "AIRPLANE_7: BOSS_GROLM,1,2,3,4,5,6,7\nAIRPLANE_8: CARRIER,-2147483648,-2147483648,-2147483648\n"
       "HELPER_0: HELPER_FIGHTER,abc,,\nHELPER_1: NO_SUCH_HELPER,1,2,3\nHELPER_2: CARRIER,500,100,0\n"
       "HELPER_3: BOSS_GROLM,500,100,0\nHELPER_4: BOSS_VESK,2147483647,2147483647,2147483647\n"
       "ENDMASTER: 7\n",
       1, false},
      {"a file without any section", "AIRPLANE_0: FIGHTER,100,100,0\nINTRO_TIME: 5\nENDMASTER: 0\n", 0, true},
      {"an empty file", "", 0, true},
      // The header never closes, so none of its keys is found.
      {"only comments and a section that is never closed",
       "// nothing here\n// AIRPLANE_0: FIGHTER,1,1,1\n[open\nAIRPLANE_0: FIGHTER,100,100,0\n", 1, true},
      {"sections without airplanes and a gap in the numbering",
       "[empty]\n[gap]\nAIRPLANE_1: FIGHTER,100,100,0\nHELPER_1: HELPER_FIGHTER,1,1,1\n[]\n" + plane, 3, true},
      {"weather lines of nonsense, empty fields and too many commas",
       "[a]\nWEATHER: rain,clouds,snow\n" + plane + "[b]\nWEATHER: ,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n" + plane +
           "[c]\nWEATHER: 1,2,3,4,5,6,7,8,9,10,11,12\n" + plane +
           "[d]\nWEATHER: 1e39,1e39,1e39,1e39,1e39,1e39\n" + plane +
           "[e]\nWEATHER: -1e39,-1e39,-1e39,-1e39,-1e39,-1e39\n" + plane +
           "[f]\nWEATHER: nan,inf,-inf,nan,inf,nan\n" + plane +
           "[g]\nWEATHER: 999999999999,0.5,999999999999,-99999999,0.5,2147483648\n" + plane +
           "[h]\nWEATHER: 0,0,0,0,0,0\nCHANGE_BACKGROUND: no_such.jpg\nCHANGE_GROUND: ..\n" + plane +
           "[i]\nCHANGE_BACKGROUND: ../../\nCHANGE_GROUND: no_such.png\n" + plane,
       9, false},
      {"story limits at the top of int",
       "[a]\nSTORY_MAX_TIME: 2147483647\nSTORY_MAX_ROUNDTIME: 2147483647\nSTORY_MAX_ROCKETS: 2147483647\n"
       "STORY_MAX_ROUNDROCKETS: 2147483647\nSTORY_MAX_HUMAN: 2147483647\nSTORY_MIN_MONEY: 2147483647\n" +
           plane + "[b]\n" + plane,
       2, false},
      {"story limits at the bottom of int",
       "[a]\nSTORY_MAX_TIME: -2147483648\nSTORY_MAX_ROUNDTIME: -2147483648\nSTORY_MAX_ROCKETS: -2147483648\n"
       "STORY_MAX_ROUNDROCKETS: -2147483648\nSTORY_MAX_HUMAN: -2147483648\nSTORY_MIN_MONEY: -2147483648\n" +
           plane + "[b]\n" + plane,
       2, false},
      {"story limits beyond int and of no number",
       "[a]\nSTORY_MAX_TIME: 99999999999\nSTORY_MAX_ROUNDTIME: $FFFFFFFF\nSTORY_MAX_ROCKETS: -99999999999\n"
       "STORY_MAX_ROUNDROCKETS: none\nSTORY_MAX_HUMAN: %11111111111111111111111111111111111\n" + plane,
       1, false},
      {"a round time limit of nothing ends the game at once",
       "[a]\nSTORY_MAX_ROUNDTIME: 0\nSTORY_MAX_ROCKETS: 0\n" + plane + "[b]\n" + plane, 2, false},
      {"shop switches at the ends of int",
       "[a]\nBUTTON_HUMAN_DISABLED: 2147483647\nBUTTON_HUMAN_HP_DISABLED: -2147483648\n"
       "BUTTON_HUMAN_MONEY_DISABLED: $FFFFFFFF\nBUTTON_ROCKET_DISABLED: x\nBUTTON_ROCKET_SPEED_DISABLED: -1\n"
       "BUTTON_ROCKET_POWER_DISABLED: 99999999999\nBUTTON_AIMTIME_DISABLED: 2\nRUMBLE: 2147483647\n" +
           plane + "[b]\nRUMBLE: -2147483648\n" + plane,
       2, false},
      {"sounds, music and intro pictures naming folders, missing or foreign files",
       "[a]\nSND_WIN: sfx/\nCHANGE_MUSIC: sfx\nINTRO_IMAGE: backgrounds\nINTRO_SOUND: sfx/\nINTRO_TIME: 30\n" + plane +
           "[b]\nSND_WIN: no_such.ogg\nCHANGE_MUSIC: /\nINTRO_IMAGE: no_such.png\nINTRO_TEXT: x\n" + plane +
           "[c]\nSND_WIN: data/training/levels.txt\nCHANGE_MUSIC: data/training/bombs.txt\n"
           "INTRO_IMAGE: ../data/training/levels.txt\nINTRO_SOUND: gfx/hand.png\nMUSIC_VOLUME: 1e39\n" + plane +
           "[d]\nSND_WIN: .\nCHANGE_MUSIC: ..\nINTRO_IMAGE: ../../../../../../../../\nINTRO_IMAGE: .\n"
           "MUSIC_VOLUME: nan\n" + plane + "[e]\nINTRO_IMAGE: hand.png\nINTRO_TEXT: " + std::string(5000, 'W') +
           "\nMUSIC_VOLUME: -1e39\n" + plane,
       5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World::resetLists();
    World::blood_count = 0;
    start(c.levels);
    EXPECT_EQ(World::level_count, c.sections);
    const Played r = play(900);
    EXPECT_FALSE(r.bad_state) << "state " << GAMESTATE;
    if (c.first_wave_empty) {
      EXPECT_EQ(r.first_wave_frames, 1);
    }
    EXPECT_EQ(World::blood_count, blood_particles());
  }
}

// START_LEVEL picks the first wave: at or beyond the file's waves nothing is loaded, the empty wave
// ends in its first frame and, as the last wave, wins the game.
TEST_F(BadLevelSections, FirstWaveBeyondTheFileWinsAtOnce) {
  for (const char* first : {"2", "50", "2147483646"}) {
    SCOPED_TRACE(first);
    start(TWO_WAVES, std::string("START_LEVEL: ") + first + "\n");
    EXPECT_EQ(World::level_count, 2);
    const Played r = play(200);
    EXPECT_EQ(r.first_wave_frames, 1);
    EXPECT_EQ(GAMESTATE, 4);
  }
}

// The same at the top of int (also what any larger number in the file reads as): asking whether a
// wave follows must not overflow the wave number.
TEST_F(BadLevelSections, FirstWaveAtTheTopOfIntWinsAtOnce) {
  for (const char* first : {"2147483647", "99999999999"}) {
    SCOPED_TRACE(first);
    start(TWO_WAVES, std::string("START_LEVEL: ") + first + "\n");
    const Played r = play(200);
    EXPECT_EQ(r.first_wave_frames, 1);
    EXPECT_EQ(GAMESTATE, 4);
  }
}

// A first wave before the file's first one loads nothing either: each such wave ends at once and
// leads to the shop, whose go button counts on towards the file's waves.
TEST_F(BadLevelSections, FirstWaveBeforeTheFileLeadsOnThroughTheShop) {
  start(TWO_WAVES, "START_LEVEL: -3\n");
  Played r = play(60);
  EXPECT_FALSE(r.bad_state);
  EXPECT_EQ(r.first_wave_frames, 1);
  EXPECT_GE(p->level, 0);
  EXPECT_EQ(World::level_count, 2);

  start(TWO_WAVES, "START_LEVEL: -2147483648\n");
  r = play(60);
  EXPECT_FALSE(r.bad_state);
  EXPECT_EQ(r.first_wave_frames, 1);
  EXPECT_GT(r.waves, 3);
}

}  // namespace
