// Rockets' hits through the grid against the walk over every pair: the same targets, in the same order.
#include "game/world_fixture.h"

#include <cmath>
#include <sstream>

namespace {

// A picture whose solid pixels form a ring with a bar across: near misses and hits of its clear corners happen.
Image ring(int size, uint32_t argb) {
  std::vector<uint32_t> px(static_cast<std::size_t>(size * size), 0);
  const double c = (size - 1) / 2.0, r = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - c, y - c);
      if ((d <= r && d >= r * 0.6) || std::abs(y - size / 2) <= 1) px[static_cast<std::size_t>(y * size + x)] = argb;
    }
  return create_image(size, size, px);
}

}  // namespace

class RocketHitsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Cluster bombs join the list during the rockets' pass; weak airplanes die and let waiting ones in.
    bombs("[E]\nHP: 1\nTP: 1\nSPEED: 0.5\nEXPLOSION_TYP: 1\nEXPLOSION_RANGE: 0.5\n"
          "[TOUGH]\nHP: 3\nTP: 1\nSPEED: 0.3\nEXPLOSION_TYP: 2\n"
          "[CLUSTER]\nHP: 1\nTP: 1\nSPEED: 0.5\nEXPLOSION_TYP: 1\nEXPLOSION_BOMB: E\nEXPLOSION_BOMBCOUNT: 3\n"
          "[R]\nHP: 1\nTP: 1\nSPEED: 6\nEXPLOSION_TYP: 1\nEXPLOSION_RANGE: 0.3\n");
    airplanes("[P]\nHP: 2\nIS_BLOODY: 0\n[Q]\nHP: 1\nIS_BLOODY: 1\n");
    Bomb::images = {ring(12, 0xFFC04040u), ring(24, 0xFF40C040u), ring(40, 0xFF4040C0u)};
    Airplane::images = {ring(30, 0xFF808080u), ring(64, 0xFFA0A0A0u)};
    PARTICLES_AIRPLANEHIT = 2;
    PARTICLES_AIRPLANEDIE = 2;
    MAX_PARTICLES = 100000;
    GROUND_Y = 718;
  }

  // A crowded sky: targets piled on each other so most rockets touch several, rockets flying into them.
  static void scene(uint32_t seed) {
    World::resetLists();
    World::blood_count = 0;
    // The statistics, the kill chain and the explosion-sound slots start afresh, whatever the last run left.
    World::reset_game();
    SOUND_EXPLOSION_TIME.assign(SOUND_EXPLOSION_MAX, 0);
    SOUND_EXPLOSION_COUNTER = 0;
    seed_random(seed);
    headless_set_time(100000);
    World::max_airplanes = 40;
    const char* const types[] = {"E", "TOUGH", "CLUSTER"};
    for (int i = 0; i < 60; ++i) {
      auto a = World::createAirplane(i % 3 ? "P" : "Q", rand_int(300, 700), rand_int(200, 500), 0, 0);
      a->imageIndex = rand_int(0, 1);
      a->draw_rotation = rand_int(0, 359);
      a->draw_scale_x = rand_float(0.5f, 2.0f);
      a->draw_scale_y = rand_int(0, 1) ? a->draw_scale_x : -a->draw_scale_x;
    }
    for (int i = 0; i < 150; ++i) {
      auto b = World::createEnemyBomb(types[i % 3], rand_int(300, 700), rand_int(200, 500), rand_int(0, 359), nullptr);
      b->imageIndex = rand_int(0, 2);
      b->scale_x = rand_float(0.5f, 2.5f);
      b->scale_y = rand_float(0.5f, 2.5f);
    }
    // One huge target that reaches over the whole grid.
    World::createEnemyBomb("TOUGH", 500, 350, 0, nullptr)->scale_x = 60;
  }

  static void fire(int n) {
    for (int i = 0; i < n; ++i) {
      auto r = World::createPlayerBomb("R", rand_int(280, 720), rand_int(200, 560), rand_int(240, 300), nullptr);
      r->imageIndex = rand_int(0, 2);
      r->scale_x = r->scale_y = rand_float(0.5f, 3.0f);
      r->rotation = static_cast<float>(rand_int(0, 359));
    }
  }

  // Everything the hits decide: who is left in which list in which order and with what hit points, the
  // counts, the particles made, and where the random numbers stand.
  static std::string outcome() {
    std::ostringstream s;
    for (const auto& b : ENEMYBOMBLIST) s << "e" << b->name << trunc_int(b->x) << "," << trunc_int(b->y) << ":" << b->hp << " ";
    for (const auto& b : PLAYERBOMBLIST) s << "r" << trunc_int(b->x) << "," << trunc_int(b->y) << " ";
    for (const auto& a : AIRPLANELIST) s << "a" << trunc_int(a->x) << "," << trunc_int(a->y) << ":" << a->hp << " ";
    s << "| wait " << AIRPLANEWAITLIST.count() << " particles " << PARTICLELIST.count() << " downed "
      << World::airplanes_destroyed << " bombs " << World::bombs_destroyed << " next " << rand_int(0, 1 << 30);
    return s.str();
  }

  static std::string play(uint32_t seed, World::HitSearch search) {
    scene(seed);
    for (int frame = 0; frame < 6; ++frame) {
      fire(30);
      headless_advance(20);
      TIME = 1;
      World::update_bombs(search);
    }
    return outcome();
  }
};

TEST_F(RocketHitsTest, GridHitsWhatEveryPairHitsInTheSameOrder) {
  int downed = 0, burst = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const std::string pairs = play(seed, World::HitSearch::EveryPair);
    const std::string grid = play(seed, World::HitSearch::Grid);
    EXPECT_EQ(grid, pairs) << "seed " << seed;
    downed += World::airplanes_destroyed;
    burst += World::bombs_destroyed;
  }
  // The scenes must be busy enough to prove anything: airplanes go (and waiting ones come), bombs burst.
  EXPECT_GT(downed, 50);
  EXPECT_GT(burst, 100);
}

// Objects that leave the list and come back get a new place at its end: the grid must not test them at their
// old place, nor twice.
TEST_F(RocketHitsTest, ATargetPutBackAtTheEndIsFoundThereOnly) {
  World::resetLists();
  auto first = World::createEnemyBomb("TOUGH", 500, 300, 0, nullptr);
  auto second = World::createEnemyBomb("TOUGH", 500, 300, 0, nullptr);
  first->scale_x = first->scale_y = second->scale_x = second->scale_y = 1;
  ENEMYBOMBLIST.remove(first);
  ENEMYBOMBLIST.add_last(first);
  auto r = World::createPlayerBomb("R", 500, 300, 270, nullptr);
  r->speed = r->max_speed = 0;
  r->imageIndex = 2;
  r->scale_x = r->scale_y = 1;
  World::update_bombs(World::HitSearch::Grid);
  EXPECT_EQ(second->hp, 2);  // the earlier one in the list now
  EXPECT_EQ(first->hp, 3);
}
