// Flight controllers: each one's waypoints and fire pattern with a fixed seed, bosses' phases, and the
// frame that ends when the weapon list has no such entry.
#include <cmath>

#include "game/world_fixture.h"

namespace {

// Two one-hit bomb presets, so weapon entries 0 and 1 drop B0 and B1.
const char* const BOMBS = "[B0]\nSPEED: 1\nHP: 1\n[B1]\nSPEED: 1\nHP: 1\n";

// Waypoint coordinates in order, for comparing whole paths.
std::vector<std::pair<int, int>> path_of(const Airplane& a) {
  std::vector<std::pair<int, int>> out;
  for (const auto& w : a.waypoints) out.emplace_back(w.x, w.y);
  return out;
}

}  // namespace

class KITest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The bomb presets are in place before any airplane names them.
    bombs(BOMBS);
  }
  // An airplane of a one-off type with the given controller, two weapons and a 60x20 image.
  std::shared_ptr<Airplane> plane(const std::string& ki, int a, int b, int c, float x, float y, float rotation = 0,
                                  int weapons = 2) {
    // Each call reparses the presets with a single type T, replacing the previous plane's
    // settings. The controller's three parameters and the weapon count come from the arguments,
    // and a count below 2 leaves the later BOMB_TYP entries out of the list.
    airplanes("[T]\nKI: " + ki + "\nKI_PARAM_A: " + std::to_string(a) + "\nKI_PARAM_B: " + std::to_string(b) +
              "\nKI_PARAM_C: " + std::to_string(c) + "\nHP: 100\nSPEED: 2\nROTATION_SPEED: 10\nSCALE_X: 1\nSCALE_Y: 1\n" +
              "BOMB_TYPS: " + std::to_string(weapons) + "\nBOMB_TYP_0: B0\nBOMB_TYP_1: B1\n");
    Airplane::images.assign(1, solid(60, 20));
    // Created at the origin and then placed, so the controller sees the chosen position and
    // heading.
    auto e = World::createAirplane("T", 0, 0, 0, 0);
    e->x = x;
    e->y = y;
    e->rotation = rotation;
    return e;
  }
  static std::vector<std::string> dropped() {
    std::vector<std::string> out;
    // Names of the enemy bombs in list order.
    for (const auto& b : ENEMYBOMBLIST) out.push_back(b->name);
    return out;
  }
};

TEST_F(KITest, SweepsAndPatrolsGoToTheFarSideAndBack) {
  struct Case {
    const char* ki;
    float x;
    std::vector<int> xs;  // waypoint columns; rows are checked against the controller's range
  } cases[] = {
      {"BOMBERSIMPLE", 100, {-200, 1224}},         {"BOMBERSIMPLE", 900, {1224, -200}},
      {"BOMBERHARD", 300, {-200, 1224}},           {"HELISIMPLE", 100, {200, 712, 1224}},
      {"HELISIMPLE", 900, {824, 312, -200}},       {"ALADIN", 100, {0, 256, 512, 768, 1024}},
      {"ALADIN", 600, {1024, 768, 512, 256, 0}},   {"VESK", 100, {0, 1024}},
  };
  // The bombers, ALADIN and VESK first reach the edge nearer the start and then cross. HELISIMPLE
  // crosses towards the far side in steps of 512, and ALADIN visits every 256 columns.
  for (const auto& c : cases) {
    // Parameters 100 and 300 bound the rows, and the third is kept large, as in the other tests
    // that check only paths.
    auto e = plane(c.ki, 100, 300, 1000000, c.x, 400);
    // One controller update lays out the whole path.
    e->ki->update(*e);
    const auto path = path_of(*e);
    ASSERT_EQ(path.size(), c.xs.size()) << c.ki << " " << c.x;
    for (std::size_t i = 0; i < path.size(); ++i) {
      EXPECT_EQ(path[i].first, c.xs[i]) << c.ki << " " << c.x;
      EXPECT_GE(path[i].second, 100);
      EXPECT_LE(path[i].second, 300);
    }
    // Legs of a sweep share one height.
    if (c.xs.size() == 2) {
      EXPECT_EQ(path[0].second, path[1].second);
    }
  }
}

TEST_F(KITest, DivesCarrierPatrolParachuteAndShuttle) {
  auto apache = plane("HELIAPACHE", 150, 350, 1000000, 100, 200);
  apache->ki->update(*apache);
  auto path = path_of(*apache);
  ASSERT_EQ(path.size(), 2u);
  // It dives first to the middle column 512 at the second parameter's row. It then leaves beyond
  // the far side at a row from 100 up to 150.
  EXPECT_EQ(path[0], std::make_pair(512, 350));
  EXPECT_EQ(path[1].first, 1424);
  EXPECT_GE(path[1].second, 100);
  EXPECT_LT(path[1].second, 150);

  auto lizzard = plane("FIGHTERLIZZARD", 150, 350, 1000000, 900, 200);
  lizzard->ki->update(*lizzard);
  path = path_of(*lizzard);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0], std::make_pair(512, 350));
  // Lizzard starts on the right and ends at column 0.
  EXPECT_EQ(path[1].first, 0);

  auto carrier = plane("CARRIER", 100, 200, 1000000, 100, 150);
  carrier->ki->update(*carrier);
  path = path_of(*carrier);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_GE(path[0].first, 1);
  EXPECT_LE(path[0].first, 200);
  EXPECT_GE(path[1].first, 824);
  // The carrier crosses at one height, from the first 200 columns to beyond 824.
  EXPECT_EQ(path[0].second, path[1].second);

  auto para = plane("PARACHUTE", 0, 0, 0, 300, 250);
  para->ki->update(*para);
  path = path_of(*para);
  ASSERT_EQ(path.size(), 1u);
  // A parachute aims for row 450 at some column from 50 to 974.
  EXPECT_EQ(path[0].second, 450);
  EXPECT_GE(path[0].first, 50);
  EXPECT_LE(path[0].first, 974);

  auto sindbad = plane("SINDBAD", 100, 900, 0, 150, 300);
  sindbad->scale_y = 0.5f;
  sindbad->ki->update(*sindbad);
  // SINDBAD heads for whichever of the first two parameters' columns it is far from: 900 from
  // column 150, and 100 from 880.
  EXPECT_EQ(path_of(*sindbad), (std::vector<std::pair<int, int>>{{900, 5}}));
  sindbad->waypoints.clear();
  sindbad->x = 880;
  sindbad->ki->update(*sindbad);
  EXPECT_EQ(path_of(*sindbad), (std::vector<std::pair<int, int>>{{100, 5}}));

  auto fighter = plane("FIGHTERSIMPLE", 100, 300, 1000000, 500, 300);
  fighter->ki->update(*fighter);
  path = path_of(*fighter);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_GE(path[0].second, 100);
  EXPECT_LE(path[0].second, 300);
}

TEST_F(KITest, FireTimerDropsWhenItRunsOutAndOnlyInTheWindow) {
  auto e = plane("BOMBERSIMPLE", 100, 300, 100, 500, 200);
  // rf is the fire timer. Setting it to the third parameter, 100, makes this update drop a bomb.
  auto* ki = static_cast<KIBomberSimple*>(e->ki.get());
  ki->rf = 100;
  ki->update(*e);
  ASSERT_EQ(dropped(), std::vector<std::string>{"B0"});
  // Bombers drop straight down, with heading 90.
  EXPECT_FLOAT_EQ(ENEMYBOMBLIST.first()->rotation, 90);
  // The timer restarts at a random value between -25 and 25.
  EXPECT_GE(ki->rf, -25);
  EXPECT_LE(ki->rf, 25);
  int frames = 0;
  while (ENEMYBOMBLIST.count() == 1u && frames < 200) {
    ki->update(*e);
    ++frames;
  }
  EXPECT_EQ(ENEMYBOMBLIST.count(), 2u);
  // The spread of about 50 between these bounds equals the spread of the restart value.
  EXPECT_GE(frames, 75);
  EXPECT_LE(frames, 126);

  // At x -150 the plane is outside the dropping window. Nothing falls, but the timer still
  // restarts.
  auto off = plane("BOMBERSIMPLE", 100, 300, 100, -150, 200);
  ENEMYBOMBLIST.clear();
  static_cast<KIBomberSimple*>(off->ki.get())->rf = 100;
  off->ki->update(*off);
  EXPECT_TRUE(ENEMYBOMBLIST.is_empty());
  EXPECT_LE(static_cast<KIBomberSimple*>(off->ki.get())->rf, 25);
}

TEST_F(KITest, CarpetSpreadsSixBombsAcrossTheImage) {
  struct Case {
    float x;
    std::vector<int> columns;
  } cases[] = {{500, {470, 482, 494, 506, 518, 530}}, {20, {26, 38, 50}}};
  // Six columns 12 apart span the 60-wide image from x - 30 to x + 30. At x 20 the first three,
  // -10, 2 and 14, are not dropped.
  for (const auto& c : cases) {
    auto e = plane("BOMBERHARD", 100, 300, 100, c.x, 200);
    ENEMYBOMBLIST.clear();
    static_cast<KIBomberHard*>(e->ki.get())->rf = 100;
    e->ki->update(*e);
    std::vector<int> columns;
    for (const auto& b : ENEMYBOMBLIST) columns.push_back(trunc_int(b->x));
    EXPECT_EQ(columns, c.columns) << c.x;
  }
}

TEST_F(KITest, FighterFiresOnlyWhileHeadingForTheGround) {
  auto up = plane("FIGHTERSIMPLE", 100, 300, 5, 512, 384, 270);
  for (int i = 0; i < 50; ++i) {
    // The heading is forced back each time, so every update sees the same heading.
    up->rotation = 270;
    up->ki->update(*up);
  }
  EXPECT_TRUE(ENEMYBOMBLIST.is_empty());

  auto down = plane("FIGHTERSIMPLE", 100, 300, 5, 512, 384, 90);
  for (int i = 0; i < 50; ++i) {
    down->rotation = 90;
    down->ki->update(*down);
  }
  // Heading down, fifty updates give at least four shots, each straight down at 90.
  EXPECT_GE(ENEMYBOMBLIST.count(), 4u);
  for (const auto& b : ENEMYBOMBLIST) EXPECT_FLOAT_EQ(b->rotation, 90);

  struct Case {
    float heading;
    float fired;
  } apache[] = {{0, 30}, {100, 140}, {269, 140}, {300, 30}};
  // The Apache fires one shot per update: at 140 for headings 100 and 269, and at 30 for 0 and
  // 300.
  for (const auto& c : apache) {
    auto e = plane("HELIAPACHE", 100, 300, 100, 500, 200, c.heading);
    ENEMYBOMBLIST.clear();
    static_cast<KIHeliApache*>(e->ki.get())->rf = 100;
    e->ki->update(*e);
    ASSERT_EQ(ENEMYBOMBLIST.count(), 1u);
    EXPECT_FLOAT_EQ(ENEMYBOMBLIST.first()->rotation, c.fired) << c.heading;
  }
}

TEST_F(KITest, MissingWeaponEndsTheControllersFrame) {
  auto e = plane("BOMBERSIMPLE", 100, 300, 100, 500, 200, 0, 0);
  static_cast<KIBomberSimple*>(e->ki.get())->rf = 100;
  // The full airplane update runs the controller. With no weapon entries the drop fails, and the
  // rest of that controller frame is skipped.
  e->update();
  EXPECT_TRUE(ENEMYBOMBLIST.is_empty());
  EXPECT_TRUE(e->waypoints.empty());  // the sweep after the failed drop did not run
  e->update();
  // The next frame lays the two sweep waypoints as usual.
  EXPECT_EQ(e->waypoints.size(), 2u);  // the next frame goes on normally

  // Grolm's shield and Vogel's second phase name entry 1 of a one-weapon list: nothing is fired.
  auto bird = plane("VOGEL", 0, 0, 0, 500, 200, 0, 1);
  // 40 hit points put VOGEL in the phase that fires entry 1.
  bird->hp = 40;
  for (int i = 0; i < 20; ++i) bird->ki->update(*bird);
  EXPECT_TRUE(ENEMYBOMBLIST.is_empty());
}

TEST_F(KITest, BossesEmptyTheHelperList) {
  for (const char* boss : {"VOGEL", "BARON", "VESK", "GROLM"}) {
    // A helper is created from a parachute preset before each boss type is loaded.
    airplanes("[H]\nKI: PARACHUTE\n");
    World::createHelper("H", 0, 0, 0);
    ASSERT_FALSE(HELPERLIST.is_empty());
    airplanes(std::string("[BOSS]\nKI: ") + boss + "\n");  // loading the preset is enough
    EXPECT_TRUE(HELPERLIST.is_empty()) << boss;
  }
}

TEST_F(KITest, VogelPhasesByHitPoints) {
  struct Case {
    int hp;
    const char* weapon;
  } cases[] = {{60, "B0"}, {40, "B1"}};
  for (const auto& c : cases) {
    auto e = plane("VOGEL", 0, 0, 0, 500, 200);
    ENEMYBOMBLIST.clear();
    // 60 hit points fire entry 0 and 40 fire entry 1; either way the rotation speed becomes 360.
    e->hp = c.hp;
    e->ki->update(*e);
    EXPECT_EQ(dropped(), std::vector<std::string>{c.weapon}) << c.hp;
    EXPECT_FLOAT_EQ(e->rotation_speed, 360);
  }
  // The third parameter is 3, and 20 hit points select the last phase.
  auto e = plane("VOGEL", 0, 0, 3, 500, 200);
  ENEMYBOMBLIST.clear();
  e->hp = 20;
  for (int i = 0; i < 100; ++i) e->ki->update(*e);
  // In this phase speed and max_speed are raised to 6, ende_y is set to 400, and only entry 0 is
  // fired.
  EXPECT_FLOAT_EQ(e->max_speed, 6);
  EXPECT_FLOAT_EQ(e->speed, 6);
  EXPECT_EQ(static_cast<KIVogel*>(e->ki.get())->ende_y, 400);
  EXPECT_GT(ENEMYBOMBLIST.count(), 10u);  // about one frame in four with a chance of 3
  for (const auto& b : ENEMYBOMBLIST) EXPECT_EQ(b->name, "B0");
}

TEST_F(KITest, BaronClimbsDivesAndFiresAFan) {
  auto e = plane("BARON", 100, 250, 1000000, 500, 200);
  e->hp = 50;
  // At 50 hit points, one update lays a climb to row -100 and a dive to row 300 within columns 200
  // to 824, and fires ten B1 bombs.
  e->ki->update(*e);
  const auto path = path_of(*e);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].second, -100);
  EXPECT_EQ(path[1].second, 300);
  for (const auto& w : path) {
    EXPECT_GE(w.first, 200);
    EXPECT_LE(w.first, 824);
  }
  std::vector<int> headings;
  for (const auto& b : ENEMYBOMBLIST) {
    EXPECT_EQ(b->name, "B1");
    headings.push_back(trunc_int(b->rotation));
  }
  // A fan from 0 to 180 degrees, every 20 degrees.
  EXPECT_EQ(headings, (std::vector<int>{0, 20, 40, 60, 80, 100, 120, 140, 160, 180}));
  e->ki->update(*e);
  EXPECT_EQ(ENEMYBOMBLIST.count(), 10u);  // the next fan waits for the next climb
}

TEST_F(KITest, VeskLaserDefenceAndBombingRun) {
  auto e = plane("VESK", 100, 250, 1000000, 500, 200);
  e->scale_x = 2;  // reach 0.8 * 60 * 2 = 96
  bombs(std::string(BOMBS) + "[R]\nHP: 1\nSPEED: 1\n");
  // Rockets 95 and 97 pixels below the plane, just inside and just outside the 96-pixel reach.
  auto near = World::createPlayerBomb("R", 500, 295, 0, nullptr);
  auto far = World::createPlayerBomb("R", 500, 297, 0, nullptr);
  headless_set_time(30000 * 10 + 5000);  // mode 0
  e->ki->update(*e);
  EXPECT_FALSE(PLAYERBOMBLIST.contains(near));
  EXPECT_TRUE(PLAYERBOMBLIST.contains(far));
  // In this mode the speed drops to 1.
  EXPECT_FLOAT_EQ(e->speed, 1);

  struct Case {
    int hp;
    std::size_t bombs;
  } cases[] = {{100, 1}, {60, 2}, {30, 4}, {10, 5}};
  headless_set_time(30000 * 10 + 20000);  // mode 1
  // Bombs per update grow as hit points fall: 1 at 100, 2 at 60, 4 at 30 and 5 at 10. The first
  // one always starts at column 350.
  for (const auto& c : cases) {
    auto v = plane("VESK", 100, 250, 0, 500, 200);
    ENEMYBOMBLIST.clear();
    v->hp = c.hp;
    v->ki->update(*v);
    EXPECT_EQ(ENEMYBOMBLIST.count(), c.bombs) << c.hp;
    EXPECT_FLOAT_EQ(ENEMYBOMBLIST.first()->x, 350);
  }
}

TEST_F(KITest, GrolmShieldAbsorbsSixRocketsThenJumps) {
  auto e = plane("GROLM", 0, 0, 1000000, 400, 200);
  // Rockets with speed 0 stay where they are put until the shield takes them.
  bombs(std::string(BOMBS) + "[R]\nHP: 1\nSPEED: 0\n");
  headless_set_time(60000 * 3 + 1000);  // the laser phase
  // Five rockets at the shield: the controller removes them and counts them in hitted.
  for (int i = 0; i < 5; ++i) World::createPlayerBomb("R", 400, 250, 0, nullptr);
  e->ki->update(*e);
  EXPECT_TRUE(PLAYERBOMBLIST.is_empty());
  EXPECT_EQ(static_cast<KIGrolm*>(e->ki.get())->hitted, 5);
  // Fewer than six hits add no info entries.
  EXPECT_TRUE(INFOLIST.is_empty());

  const float x = e->x;
  // The sixth rocket resets the count, moves the plane into columns 200 to 500 and rows 100 to
  // 600, adds six info entries and stops it.
  World::createPlayerBomb("R", trunc_int(x), 250, 0, nullptr);
  e->ki->update(*e);
  EXPECT_EQ(static_cast<KIGrolm*>(e->ki.get())->hitted, 0);
  EXPECT_GE(e->x, 200);
  EXPECT_LE(e->x, 500);
  EXPECT_GE(e->y, 100);
  EXPECT_LE(e->y, 600);
  EXPECT_EQ(INFOLIST.count(), 6u);
  EXPECT_FLOAT_EQ(e->speed, 0);

  // The carrier phase launches fighters of entry 0; the stealth phase bombs from above the screen.
  airplanes("[T]\nKI: GROLM\nKI_PARAM_A: 0\nHP: 100\nBOMB_TYPS: 2\nBOMB_TYP_0: T2\nBOMB_TYP_1: B1\n[T2]\nKI: PARACHUTE\n");
  auto g = World::createAirplane("T", 500, 200, 0, 0);
  headless_set_time(60000 * 3 + 40000);
  g->ki->update(*g);
  EXPECT_EQ(g->is_carrier, 1);
  EXPECT_EQ(AIRPLANELIST.to_array().back()->father, g);
  headless_set_time(60000 * 3 + 55000);
  g->ki->update(*g);
  // The stealth phase sets stealth_time to 100, and its bombs start at row -50, above the screen.
  EXPECT_EQ(g->stealth_time, 100);
  ASSERT_FALSE(ENEMYBOMBLIST.is_empty());
  EXPECT_FLOAT_EQ(ENEMYBOMBLIST.to_array().back()->y, -50);
}

// A sweep's turning points are laid at the speed rounded down: a bomber at 1.6 that finds the next one
// abeam settles into a circle round it outside the capture distance, where one at 2 reaches it.
TEST_F(KITest, FractionalSpeedCanCircleASweepsTurningPointForEver) {
  // One time unit per update, so speed is in pixels per update.
  TIME = 1;
  const struct {
    float speed;
    bool circles;
  } cases[] = {{1.6f, true}, {2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    // Heading down at column 1114, 110 pixels left of the first turning point at (1224, 300).
    auto e = plane("BOMBERSIMPLE", 300, 300, 1000000, 1114, 300, 90);
    // The capture radius follows the entity test's formula with the speed rounded down. For 1.6
    // that is 360 / 5 x 1 / π x 2 + 1 ≈ 46.8, and for 2 it is about 92.7.
    e->speed = e->max_speed = c.speed;
    e->rotation_speed = 5;
    e->ki->update(*e);
    ASSERT_EQ(path_of(*e), (std::vector<std::pair<int, int>>{{1224, 300}, {-200, 300}}));
    int frame = 0;
    // Stops when the first waypoint has been reached or after 3000 updates.
    for (; frame < 3000 && e->waypoints.size() == 2; ++frame) e->update();
    // Distance from the first turning point; while the bomber circles, it stays between 52 and
    // 100.
    const double distance = std::hypot(e->x - 1224, e->y - 300);
    if (!c.circles) {
      EXPECT_LT(frame, 3000);
    } else {
      EXPECT_EQ(e->waypoints.size(), 2u);
      EXPECT_GT(distance, 52);  // the capture distance: 46.8 and 5 more
      EXPECT_LT(distance, 100);
    }
  }
}
