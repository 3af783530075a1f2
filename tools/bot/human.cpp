// A player with a person's limits for the headless bot: reaction, pointing, following and clicking.
#include "bot/human.h"

#include <algorithm>
#include <cmath>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/human.h"
#include "headless.h"
#include "platform.h"
#include "player/player.h"
#include "shell/shell.h"
#include "world/world_lists.h"

namespace {

constexpr int FRAME_MS = 20;
constexpr double AIM_RADIUS = 22;  // the aim zone under the mouse is a disc of this radius
// A person who has not once got a lock on a target in this long turns to another one for a while.
constexpr int GIVE_UP_MS = 5000;

// Where the numbers come from:
// - Reaction: simple visual reaction times of adults centre on 200-250 ms with a right-skewed, roughly
//   log-normal spread (Welford 1980; Jain et al. 2015); picking one of several targets is a choice
//   reaction, slower by Hick's law, and slower still for a player who does not know the screen yet.
// - Pointing: Fitts's law with the mouse, throughput 3.7-4.9 bit/s (Soukoreff & MacKenzie 2004;
//   MacKenzie, Sellen & Buxton 1991 fit b = 223 ms/bit); a newcomer at 3 bit/s with a longer start.
// - End points scatter in proportion to the distance moved (Schmidt et al. 1979, impulse variability;
//   Meyer et al. 1988), and a miss is mended by a corrective movement after a visual feedback delay.
// - Following a moving target: a visuomotor delay of 150-250 ms and a hand that closes the gap with a
//   time constant of the same order (manual tracking, McRuer's crossover model).
// - Clicking: finger tapping tops out near 6-7 per second; aimed clicks come at a few per second.
const HumanProfile PROFILES[] = {
    // name, reaction median and spread, Fitts a and b, end point error, correction delay, following
    // delay and lag, top speed, click interval, leads moving targets, watches bombs
    {"practised", 260, 0.25, 100, 222, 0.04, 160, 150, 120, 2500, 250, true, true},
    {"newcomer", 450, 0.35, 230, 333, 0.07, 300, 250, 250, 1200, 600, false, false},
};

bool is_bomb(const Entity& e) {
  for (const auto& b : ENEMYBOMBLIST)
    if (b.get() == &e) return true;
  return false;
}

// Damage of the locked rockets that chase `e`: a person sees them go and turns to the next target.
int chasing(const Entity& e) {
  int sum = 0;
  for (const auto& r : PLAYERBOMBLIST)
    if (r->isPlayerBomb != 0 && r->is_super != 0 && !r->waypoints.empty() &&
        r->waypoints.front().father_entity().get() == &e)
      sum += r->tp;
  return sum;
}

// Frames until a falling bomb reaches the humans' heads, or a negative number when it does not fall.
double frames_to_ground(const Bomb& b) {
  const double vy = deg_sin(b.rotation) * b.speed;
  if (vy <= 0.05 || b.y >= GROUND_Y - 60) return -1;
  return (GROUND_Y - 60 - b.y) / vy;
}

// A falling bomb is worth a rocket only to a human it may kill: one already down to half its hit
// points. A sound human takes a hit, and the rockets are better spent on the airplanes dropping the bombs.
bool endangers_a_human(const Bomb& b) {
  const double t = frames_to_ground(b);
  if (!p || t < 0) return false;
  const double x = b.x + deg_cos(b.rotation) * b.speed * t;
  for (const auto& h : HUMANLIST)
    if (std::fabs(h->x - x) < 90 && h->hp <= p->human_hp / 2) return true;
  return false;
}

bool flickers(const Entity& e) {
  for (const auto& a : AIRPLANELIST)
    if (a.get() == &e) return a->stealth_time != 0;
  return false;
}

double target_width(const Entity& e) {
  for (const auto& a : AIRPLANELIST)
    if (a.get() == &e) return std::max(8, std::min(a->image_width, a->image_height));
  for (const auto& b : ENEMYBOMBLIST)
    if (b.get() == &e) return std::max(8, std::min(b->image_width, b->image_height));
  return 20;
}

}  // namespace

int bot_clock() { return static_cast<int>(static_cast<uint32_t>(display_clock_ms())); }

const HumanProfile* human_profile(const std::string& name) {
  for (const auto& p : PROFILES)
    if (name == p.name) return &p;
  return nullptr;
}

std::vector<std::string> human_profile_names() {
  std::vector<std::string> out;
  for (const auto& p : PROFILES) out.push_back(p.name);
  return out;
}

HumanPilot::HumanPilot(const HumanProfile& profile, uint32_t seed) : profile_(profile), rng_(seed) {}

double HumanPilot::reaction() {
  std::lognormal_distribution<double> d(std::log(profile_.reaction_median), profile_.reaction_spread);
  // The fastest people need 100 ms; a slow outlier is cut at four times the median.
  return std::clamp(d(rng_), 100.0, 4 * profile_.reaction_median);
}

double HumanPilot::normal(double sd) {
  if (sd <= 0) return 0;
  std::normal_distribution<double> d(0, sd);
  return d(rng_);
}

// An airplane that flickers out of sight stays followed: the eye keeps to where it went and the lock
// comes when it shows again (it is only picked while it shows).
bool HumanPilot::still_worth(const Entity& e) const {
  if (chasing(e) >= e.hp) return false;
  for (const auto& a : AIRPLANELIST)
    if (a.get() == &e) return a->x > 0 && a->x < SCREEN_W && a->y > 0 && a->y < GROUND_Y - 20;
  for (const auto& b : ENEMYBOMBLIST)
    if (b.get() == &e) return frames_to_ground(*b) * FRAME_MS > profile_.reaction_median && endangers_a_human(*b);
  return false;
}

// The one target attention turns to: a bomb about to fall on a weakened human when the player watches for them
// and there is time to lock on it, else the boss, else the airplane nearest the cursor.
std::shared_ptr<Entity> HumanPilot::pick() const {
  std::shared_ptr<Entity> best;
  double best_score = 1e18;
  if (profile_.watches_bombs && p) {
    const double needed = 2 * profile_.reaction_median + profile_.fitts_a + 3 * profile_.fitts_b + p->time_to_aim;
    for (const auto& b : ENEMYBOMBLIST) {
      const double t = frames_to_ground(*b);
      if (t * FRAME_MS < needed || chasing(*b) >= b->hp) continue;
      if (!endangers_a_human(*b)) continue;
      if (t < best_score) best_score = t, best = b;
    }
    if (best) return best;
  }
  for (const auto& a : AIRPLANELIST) {
    if (!still_worth(*a) || a->is_stealthed != 0 || a->x < 20 || a->x > SCREEN_W - 20) continue;
    if (now_ < given_up_until_ && given_up_.lock() == a) continue;
    double score = std::hypot(a->x - cursor_.x, a->y - cursor_.y);
    if (profile_.leads_moving_targets && ENDMASTER.get() == a.get()) score -= 2000;
    if (score < best_score) best_score = score, best = a;
  }
  return best;
}

// Where the eye put the target `delay_ms` ago, carried forward to now by a player who leads.
HumanPilot::Point HumanPilot::seen(const Entity& e, double delay_ms) const {
  if (trail_.empty()) return {e.x, e.y};
  const int n = static_cast<int>(trail_.size());
  const int back = std::min(n - 1, static_cast<int>(delay_ms / FRAME_MS));
  Point at = trail_[n - 1 - back];
  if (profile_.leads_moving_targets) {
    const int k = std::min(n - 1, 5);
    if (k > 0) {
      const Point& a = trail_[n - 1 - k];
      const Point& b = trail_[n - 1];
      at.x += (b.x - a.x) / k * back;
      at.y += (b.y - a.y) / k * back;
    }
  }
  return at;
}

void HumanPilot::start_movement(int now) {
  auto e = target_.lock();
  if (!e) {
    phase_ = Phase::Idle;
    return;
  }
  Point goal = seen(*e, 0);
  const double width = 2 * AIM_RADIUS + target_width(*e);
  double distance = std::hypot(goal.x - cursor_.x, goal.y - cursor_.y);
  double time = profile_.fitts_a + profile_.fitts_b * std::log2(distance / width + 1);
  time = std::max(time, distance / profile_.max_speed * 1000);
  if (profile_.leads_moving_targets && trail_.size() > 5) {
    const Point& a = trail_[trail_.size() - 6];
    const Point& b = trail_.back();
    goal.x += (b.x - a.x) / 5 * time / FRAME_MS;
    goal.y += (b.y - a.y) / 5 * time / FRAME_MS;
    distance = std::hypot(goal.x - cursor_.x, goal.y - cursor_.y);
  }
  const double sd = profile_.endpoint_error * distance;
  goal.x = std::clamp(goal.x + normal(sd), 0.0, SCREEN_W - 1.0);
  goal.y = std::clamp(goal.y + normal(sd), 0.0, SCREEN_H - 1.0);
  move_from_ = cursor_;
  move_to_ = goal;
  move_start_ = now;
  move_time_ = std::max(FRAME_MS, static_cast<int>(time));
  phase_ = Phase::Moving;
}

void HumanPilot::follow(int now) {
  auto e = target_.lock();
  if (!e) return;
  const Point goal = seen(*e, profile_.pursuit_delay);
  const double dx = goal.x - cursor_.x, dy = goal.y - cursor_.y;
  const double gap = std::hypot(dx, dy);
  // Too far off to follow: the eye sees the miss and the hand starts a new aimed movement.
  if (gap > 3 * (AIM_RADIUS + target_width(*e) / 2)) {
    phase_ = Phase::Reacting;
    phase_until_ = now + static_cast<int>(profile_.correction_delay);
    return;
  }
  double k = std::min(1.0, FRAME_MS / profile_.pursuit_lag);
  const double top = profile_.max_speed * FRAME_MS / 1000;
  if (gap * k > top) k = top / gap;
  cursor_.x += dx * k;
  cursor_.y += dy * k;
}

void HumanPilot::maybe_click(int now) {
  if (!p) return;
  // The crosshair the player sees is that of the frame just drawn.
  const bool red = p->aimed_target && bot_clock() - p->time_aimed >= p->time_to_aim;
  if (!red) {
    lock_seen_ = -1;
    return;
  }
  last_red_ = now;
  if (lock_seen_ < 0) {
    lock_seen_ = now;
    click_after_ = now + static_cast<int>(reaction());
  }
  if (now < click_after_ || now - last_click_ < profile_.click_interval) return;
  if (p->getPlayerBombs() >= p->max_rockets) return;  // no rocket ready: the player waits for one
  headless_mouse_click(cursor_.x < SCREEN_W / 2 ? 1 : 2);
  last_click_ = now;
}

void HumanPilot::post_mouse() {
  cursor_.x = std::clamp(cursor_.x, 0.0, SCREEN_W - 1.0);
  cursor_.y = std::clamp(cursor_.y, 0.0, SCREEN_H - 1.0);
  headless_mouse_move(static_cast<int>(std::lround(cursor_.x)), static_cast<int>(std::lround(cursor_.y)));
}

void HumanPilot::act(int now) {
  if (!hand_on_mouse_) {
    cursor_ = {double(mouse_x()), double(mouse_y())};
    hand_on_mouse_ = true;
  }
  now_ = now;
  auto e = target_.lock();
  if (e && !still_worth(*e)) {
    e.reset();
    target_.reset();
    phase_ = Phase::Idle;
  }
  // A target that never let itself be locked on (too quick for this hand) is left for another one; not one
  // that flickers out of sight, which the player knows will show again.
  if (e && now - std::max(target_since_, last_red_) > GIVE_UP_MS && !flickers(*e)) {
    given_up_ = e;
    given_up_until_ = now + GIVE_UP_MS;
    e.reset();
    target_.reset();
    phase_ = Phase::Idle;
  }
  // The practised eye glances around now and then and turns to a bomb that is falling on the humans,
  // though not away from an airplane the crosshair is already locking on.
  const bool locking = e && p && p->aimed_target.get() == e.get();
  if (e && profile_.watches_bombs && now >= next_look_ && !is_bomb(*e) && !locking) {
    next_look_ = now + 500;
    auto other = pick();
    if (other && other != e && is_bomb(*other)) e.reset();
  }
  if (!e) {
    e = pick();
    if (e) {
      target_ = e;
      target_since_ = now;
      trail_.clear();
      phase_ = Phase::Reacting;
      phase_until_ = now + static_cast<int>(reaction());
    }
  }
  if (e) {
    trail_.push_back({e->x, e->y});
    if (trail_.size() > 64) trail_.erase(trail_.begin());
  }
  switch (phase_) {
    case Phase::Idle: break;
    case Phase::Reacting:
      if (now >= phase_until_) start_movement(now);
      break;
    case Phase::Moving: {
      const double t = std::min(1.0, double(now - move_start_) / move_time_);
      // The minimum-jerk profile of an aimed hand movement: slow start, fast middle, slow end.
      const double s = t * t * t * (10 - 15 * t + 6 * t * t);
      cursor_.x = move_from_.x + (move_to_.x - move_from_.x) * s;
      cursor_.y = move_from_.y + (move_to_.y - move_from_.y) * s;
      if (t >= 1) phase_ = Phase::Following;
      break;
    }
    case Phase::Following: follow(now); break;
  }
  post_mouse();
  maybe_click(now);
}
