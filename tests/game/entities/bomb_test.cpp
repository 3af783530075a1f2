// Bombs and rockets: preset defaults, homing, ground and screen tests, clusters with their immunity, trails.
#include "game/world_fixture.h"

// Fixture for the bomb tests. load() parses preset text and then fixes every preset's image size,
// and explosions() counts how many blasts are in the particle list.
class BombTest : public WorldTest {
 protected:
  // Bomb types with a 40x10 picture, so ground and screen margins are known.
  void load(const std::string& text) {
    bombs(text);
    // One solid 40x10 picture becomes the whole image list.
    Bomb::images.assign(1, solid(40, 10));
    for (auto& pr : Bomb::presets) {
      // Sizes follow each preset's scale, truncated: SCALE_X 1 gives 40 and SCALE_Y 1 gives 10.
      // They are written after parsing, so they overwrite what the parse left.
      pr->image_width = trunc_int(40 * pr->scale_x);
      pr->image_height = trunc_int(10 * pr->scale_y);
    }
  }
  static int explosions() {
    int n = 0;
    // Only Explosion particles count. The cast yields nullptr for any other particle, and the
    // comparison adds 1 or 0.
    for (const auto& q : PARTICLELIST) n += dynamic_cast<Explosion*>(q.get()) != nullptr;
    return n;
  }
};

TEST_F(BombTest, PresetDefaultsAndUnknownNames) {
  // [PLAIN] leaves rotation speed and the screen and ground checks unset, to expose their
  // defaults. [KEEP] turns the screen check off and gives a fractional rotation speed.
  load("[PLAIN]\nSCALE_X: 1\nSCALE_Y: 1\nSPEED: 2\nHP: 5\nTP: 7\n[KEEP]\nCHECK_FOR_OUTOFSCREEN: 0\nROTATION_SPEED: 45.9\n");
  const auto& plain = *Bomb::presets[0];
  EXPECT_FLOAT_EQ(plain.rotation_speed, 360);
  EXPECT_EQ(plain.check_for_OutOfScreen, 1);
  EXPECT_EQ(plain.check_for_Ground, 1);
  EXPECT_FLOAT_EQ(plain.is_feeder, -1);
  EXPECT_EQ(Bomb::presets[1]->check_for_OutOfScreen, 0);
  // 45.9 is stored as 45, so this value is taken as a whole number.
  EXPECT_FLOAT_EQ(Bomb::presets[1]->rotation_speed, 45);

  auto b = World::createEnemyBomb("PLAIN", 10, 20, 90, nullptr);
  EXPECT_EQ(b->tp, 7);
  EXPECT_EQ(b->start_hp, 5);
  // The preset's SPEED ends up as the bomb's max_speed.
  EXPECT_FLOAT_EQ(b->max_speed, 2);
  // An unknown name logs one message and still returns a bomb, here placed near the bottom edge.
  auto ghost = World::createEnemyBomb("NOPE", 500, 718, 90, nullptr);
  EXPECT_EQ(count_messages("Bomb not found: NOPE"), 1);
  EXPECT_EQ(ghost->explosion_lifetime, 20);
  for (int i = 0; i < 3; ++i) ghost->update();
  EXPECT_TRUE(ENEMYBOMBLIST.contains(ghost));  // stays where it was made, not even on the ground
  auto rocket = World::createPlayerBomb("PLAIN", 0, 0, 0, nullptr);
  // Player bombs and enemy bombs from the same preset get different schwabbel_T values: 500
  // against 2000.
  EXPECT_FLOAT_EQ(rocket->schwabbel_T, 500);
  EXPECT_FLOAT_EQ(b->schwabbel_T, 2000);
}

TEST_F(BombTest, HardcoreDoublesSpeedOnlyInTheCampaign) {
  // HC_MODE stays on for both passes; only STORY changes.
  HC_MODE = 1;
  for (int story : {1, 0}) {
    STORY = story;
    // Presets are reparsed after STORY is set, and the preset's own speed shows the doubling. So 3
    // becomes 6 with STORY 1 and stays 3 with STORY 0.
    bombs("[B]\nSPEED: 3\n");
    EXPECT_FLOAT_EQ(Bomb::presets[0]->speed, story ? 6 : 3);
  }
}

TEST_F(BombTest, GroundExplodesOnlyInsideTheScreenSpan) {
  load("[B]\nSCALE_X: 1\nSCALE_Y: 1\nSPEED: 5\nEXPLOSION_TYP: 1\nEXPLOSION_LIFETIME: 20\nEXPLOSION_RANGE: 1\n");
  struct Case {
    int x;
    bool explodes;
  } cases[] = {{500, true}, {20, true}, {19, false}, {10, false}, {1004, true}, {1005, false}};
  // With the 40-pixel image, the limits 20 and 1004 lie half the width in from 0 and 1024. A bomb
  // centred at 19 or 1005 overhangs an edge and passes the ground unexploded.
  for (const auto& c : cases) {
    World::resetLists();
    // Each bomb starts at row 700 with heading 90, which moves it down towards the ground.
    auto b = World::createEnemyBomb("B", c.x, 700, 90, nullptr);
    // At speed 5, five updates are enough to reach the ground. The loop stops as soon as the bomb
    // has left the list.
    for (int i = 0; i < 5 && ENEMYBOMBLIST.contains(b); ++i) b->update();
    EXPECT_EQ(!ENEMYBOMBLIST.contains(b), c.explodes) << c.x;
    EXPECT_EQ(explosions(), c.explodes ? 1 : 0) << c.x;
  }
  // The one that missed the ground vanishes without explosion once below the screen.
  World::resetLists();
  auto b = World::createEnemyBomb("B", 10, 700, 90, nullptr);
  // Forty updates carry it past the bottom of the screen.
  for (int i = 0; i < 40; ++i) b->update();
  EXPECT_FALSE(ENEMYBOMBLIST.contains(b));
  EXPECT_EQ(explosions(), 0);
}

TEST_F(BombTest, LeavingTheScreenUnlessToldToStay) {
  load("[GO]\nSCALE_X: 1\nSCALE_Y: 1\nSPEED: 1\n[STAY]\nSCALE_X: 1\nSCALE_Y: 1\nSPEED: 1\nCHECK_FOR_OUTOFSCREEN: 0\n");
  struct Case {
    const char* type;
    int x, y, heading;
    bool gone;
  } cases[] = {{"GO", -40, 300, 180, true},  {"GO", -39, 300, 0, false}, {"GO", 1064, 300, 0, true},
               {"GO", 500, -10, 270, true},  {"GO", 500, -9, 90, false}, {"STAY", -300, 300, 180, false}};
  // Each pair brackets a limit by one pixel, with headings leaving or entering the screen. On the
  // left the limit is a full image width (40) beyond 0, on the right 1064 is 1024 + 40, and at the
  // top it is the 10-pixel height. STAY keeps a bomb far off screen because its screen check is
  // off.
  for (const auto& c : cases) {
    auto b = World::createEnemyBomb(c.type, c.x, c.y, c.heading, nullptr);
    b->update();
    EXPECT_EQ(!ENEMYBOMBLIST.contains(b), c.gone) << c.type << " " << c.x << "," << c.y;
  }
  // Leaving the screen removes a bomb without any explosion.
  EXPECT_EQ(explosions(), 0);
}

TEST_F(BombTest, ClusterBombletsSurviveTheirParentsBlastOnly) {
  load("[CLUSTER]\nSCALE_X: 1\nSCALE_Y: 1\nHP: 10\nSPEED: 1\nEXPLOSION_TYP: 1\nEXPLOSION_POWER: 50\n"
       "EXPLOSION_RANGE: 10\nEXPLOSION_LIFETIME: 50\nEXPLOSION_BOMB: LET\nEXPLOSION_BOMBCOUNT: 3\n"
       "[GAS]\nSCALE_X: 1\nSCALE_Y: 1\nHP: 10\nEXPLOSION_TYP: 2\nEXPLOSION_RANGE: 1\nEXPLOSION_LIFETIME: 50\n"
       "EXPLOSION_BOMB: LET\nEXPLOSION_BOMBCOUNT: 2\n"
       "[LET]\nSCALE_X: 1\nSCALE_Y: 1\nHP: 5\nSPEED: 1\n");
  // Hit points equal to HP make the cluster die at once.
  auto c = World::createEnemyBomb("CLUSTER", 500, 300, 45, nullptr);
  c->hit(10);  // shot down
  // Only the three bomblets remain; the cluster itself is gone.
  ASSERT_EQ(ENEMYBOMBLIST.count(), 3u);
  // The cluster's blast is the only particle, so it is the first one.
  auto blast = std::dynamic_pointer_cast<Explosion>(PARTICLELIST.first());
  ASSERT_TRUE(blast);
  for (const auto& let : ENEMYBOMBLIST) {
    // immun is a weak reference, and each bomblet holds the blast that released it.
    EXPECT_EQ(let->immun.lock(), blast);
    EXPECT_FLOAT_EQ(let->rotation, 45);
    // Bomblets keep the parent's heading and appear within 100 pixels sideways and up to 20 pixels
    // above it.
    EXPECT_LE(std::fabs(let->x - 500), 100);
    EXPECT_GE(let->y, 280);
    EXPECT_LT(let->y, 300);
  }
  headless_advance(150);
  // After time has moved on, the parent's own blast updates over the bomblets and none is lost.
  blast->update();
  EXPECT_EQ(ENEMYBOMBLIST.count(), 3u);
  // A second, unrelated explosion at the same place gives no immunity and destroys all three.
  auto other = World::createExplosion(0, 500, 290, 50, 10, 50, 1, 0);
  headless_advance(150);
  other->update();
  EXPECT_TRUE(ENEMYBOMBLIST.is_empty());

  // A gas cloud gives no immunity; leaving the screen still releases the cluster.
  World::resetLists();
  // EXPLOSION_TYP 2 is the gas case: its bomblets come out with an empty immunity reference.
  auto g = World::createEnemyBomb("GAS", 500, 300, 0, nullptr);
  g->hit(10);
  ASSERT_EQ(ENEMYBOMBLIST.count(), 2u);
  for (const auto& let : ENEMYBOMBLIST) EXPECT_FALSE(let->immun.lock());
  World::resetLists();
  // Starting left of the screen with heading 180, one update removes the cluster. It still
  // releases its three bomblets, and nothing explodes.
  auto off = World::createEnemyBomb("CLUSTER", -100, 300, 180, nullptr);
  off->update();
  EXPECT_FALSE(ENEMYBOMBLIST.contains(off));
  EXPECT_EQ(ENEMYBOMBLIST.count(), 3u);
  EXPECT_EQ(explosions(), 0);
}

TEST_F(BombTest, HomingRocketFlyOnWhenItsTargetIsGone) {
  airplanes("[T]\nHP: 10\n");
  load("[R]\nSCALE_X: 1\nSCALE_Y: 1\nSPEED: 3\nHP: 1\n");
  auto target = World::createAirplane("T", 500, 100, 0, 0);
  // Giving a target makes the rocket start with a waypoint on it.
  auto r = World::createPlayerBomb("R", 500, 600, 0, target);
  ASSERT_FALSE(r->waypoints.empty());
  r->update();
  // The target is straight above. With the preset's default rotation speed of 360, the heading
  // snaps to 270 in one update.
  EXPECT_NEAR(r->rotation, 270, 1e-3);  // turns at once
  target->die(1);
  r->update();
  // The target has died, so the next update drops its waypoint.
  EXPECT_TRUE(r->waypoints.empty());
  const float y = r->y;
  r->update();
  // Without a waypoint it keeps heading 270 and climbs by its speed of 3.
  EXPECT_NEAR(r->y, y - 3, 1e-3);

  // A target that is not an enemy in play leaves the fixed point (300, 300).
  auto helper = World::createHelper("T", 900, 100, 0);
  auto odd = World::createPlayerBomb("R", 500, 600, 0, helper);
  // A helper is not an enemy in play, so one fixed waypoint is made and no father is attached.
  ASSERT_EQ(odd->waypoints.size(), 1u);
  EXPECT_EQ(odd->waypoints.front().x, 300);
  EXPECT_FALSE(odd->waypoints.front().has_father);
}

TEST_F(BombTest, TrailParticlesAreRateLimited) {
  // DRAW_SCHWEIF turns the trail on, and the screen check is off so the bomb stays for all ten
  // updates.
  load("[R]\nSCALE_X: 1\nSCALE_Y: 1\nSPEED: 1\nDRAW_SCHWEIF: 2\nCHECK_FOR_OUTOFSCREEN: 0\n");
  struct Case {
    int interval;
    std::size_t particles;
  } cases[] = {{1000000, 0}, {0, 10}, {25, 4}};
  // An interval larger than the whole run allows no trail particle, and 0 gives one per update.
  // With 25 and steps of 10, four of the ten updates emit one.
  for (const auto& c : cases) {
    World::resetLists();
    // blood_count is reset along with the lists, so each case starts from the same counters.
    World::blood_count = 0;
    PARTICLETIME_ROCKETSCHWEIF = c.interval;
    auto b = World::createEnemyBomb("R", 500, 300, 0, nullptr);
    for (int i = 0; i < 10; ++i) {
      headless_advance(10);
      b->update();
    }
    EXPECT_EQ(PARTICLELIST.count(), c.particles) << c.interval;
  }
}
