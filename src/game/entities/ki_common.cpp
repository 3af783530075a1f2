// The registry of controllers by name, and the fire timer, chances, window and sweeps the controllers share.
#include "entities/ki.h"

#include <cstdint>

#include "entities/airplane.h"
#include "platform.h"
#include "shell/shell.h"

namespace {

// Each controller's factory as a plain function, whatever its class's create returns.
template <class T>
std::unique_ptr<KI> factory(int a, int b, int c) {
  return T::create(a, b, c);
}

constexpr KIParam H = KIParam::Height, C = KIParam::Column, R = KIParam::Rate, U = KIParam::Unused;

// VOGEL, VESK and GROLM lay rounded-down waypoints too, but turn at once (360): VOGEL always, VESK from its
// first laser phase on and GROLM from its first carrier phase on, so none of them circles for ever.
const KIController CONTROLLERS[] = {
    {"BOMBERSIMPLE", factory<KIBomberSimple>, H, H, R, 1, 0, false, true, {}},
    {"FIGHTERSIMPLE", factory<KIFighterSimple>, H, H, R, 1, 0, false, true, {}},
    {"BOMBERHARD", factory<KIBomberHard>, H, H, R, 0, 1, false, true, {}},
    {"FIGHTERLIZZARD", factory<KIFighterLizzard>, H, H, R, 1, 0, false, false, {}},
    {"HELIAPACHE", factory<KIHeliApache>, H, H, R, 1, 0, false, false, {}},
    {"HELISIMPLE", factory<KIHeliSimple>, H, H, R, 1, 0, false, true, {}},
    {"ALADIN", factory<KIAladin>, H, H, U, 0, 0, false, true, {}},
    {"SINDBAD", factory<KISindbad>, C, C, U, 0, 0, false, true, {}},
    {"VOGEL", factory<KIVogel>, U, U, R, 3, 0, false, false, {}},
    {"BARON", factory<KIBARON>, H, H, R, 3, 0, false, true, {}},
    {"CARRIER", factory<KICarrier>, H, H, R, 1, 0, false, true, {}},
    {"VESK", factory<KIVesk>, H, H, R, 2, 2, false, false, KIVesk::LASER},
    {"GROLM", factory<KIGrolm>, R, U, R, 1, 2, true, false, KIGrolm::LASER},
    {"PARACHUTE", factory<KIParachute>, U, U, U, 0, 0, false, true, {}},
};

}  // namespace

std::span<const KIController> ki_controllers() { return CONTROLLERS; }

const KIController* find_ki(const std::string& upper_name) {
  for (const KIController& k : CONTROLLERS)
    if (upper_name == k.name) return &k;
  return nullptr;
}

std::unique_ptr<KI> make_ki(const std::string& n, int a, int b, int c) {
  const KIController* k = find_ki(n);
  return k ? k->make(a, b, c) : nullptr;
}

void KITimed::init(int a, int b, int c) {
  start_y = a;
  ende_y = b;
  randfactor = c;
  rf = static_cast<float>(rand_int(-randfactor, randfactor));
}

bool KITimed::timer() {
  rf += TIME;
  if (rf > randfactor) {
    rf = static_cast<float>(rand_int(-(randfactor >> 2), randfactor >> 2));
    return true;
  }
  return false;
}

namespace ki_detail {

// One in n + 1; a parameter at the top of the int range cannot step past it.
bool chance(int n) { return n >= INT32_MAX ? false : rand_int(1, n + 1) > n; }

bool in_window(const Airplane& e) { return e.x >= 24 && e.x <= 1000; }

bool left_half(const Airplane& e) { return e.x < (graphics_width() >> 1); }

float leg_speed(const Airplane& e) { return static_cast<float>(trunc_int(e.max_speed)); }

void sweep(Airplane& e, int start_y, int ende_y, int margin) {
  if (!e.waypoints.empty()) return;
  const int W = graphics_width();
  const int ty = rand_int(start_y, ende_y);
  const float s = leg_speed(e);
  if (left_half(e)) {
    e.add_waypoint(-margin, ty, s, nullptr);
    e.add_waypoint(W + margin, ty, s, nullptr);
  } else {
    e.add_waypoint(W + margin, ty, s, nullptr);
    e.add_waypoint(-margin, ty, s, nullptr);
  }
}

}  // namespace ki_detail
