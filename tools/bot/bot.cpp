// The headless bot: a throw-away run tree, a game driven by scripted mouse and keys, and the fighting rules.
#include "bot/bot.h"
#include "bot/human.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/human.h"
#include "entities/ki.h"
#include "files/parser.h"
#include "headless.h"
#include "highscore/highscore.h"
#include "platform.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/config.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "ui/options.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace fs = std::filesystem;

const char* outcome_name(BotOutcome o) {
  switch (o) {
    case BotOutcome::Won: return "won";
    case BotOutcome::Lost: return "lost";
    case BotOutcome::Timeout: return "timeout";
    case BotOutcome::Failed: return "failed";
  }
  return "?";
}

namespace {

constexpr int FRAME_MS = 20;  // one time unit of the game per frame

constexpr int KEY_8 = 56;     // the shop's automatic buying

// ---------------------------------------------------------------------------------------------
// The throw-away run tree
// ---------------------------------------------------------------------------------------------

// A temporary folder with the media linked and only the files a game of one level reads (or the run tree
// itself), made the working directory while it lives.
class Sandbox {
 public:
  ~Sandbox() {
    std::error_code ec;
    if (!old_.empty()) fs::current_path(old_, ec);
    if (!path_.empty()) fs::remove_all(path_, ec);
  }

  bool open(const BotOptions& o, const std::string& folder, std::string& error) {
    std::error_code ec;
    const fs::path tree = fs::absolute(o.run_tree, ec);
    const fs::path data = o.data_dir.empty() || o.in_place ? tree / "data" : fs::absolute(o.data_dir, ec);
    if (folder.empty() || folder.find('/') != std::string::npos || folder == "." || folder == "..") {
      error = "not a level folder name: " + folder;
      return false;
    }
    if (!fs::is_directory(data / folder)) {
      error = "no level folder " + (data / folder).string();
      return false;
    }
    for (const char* media : {"gfx", "sfx"})
      if (!fs::is_directory(tree / media)) {
        error = "no " + std::string(media) + "/ in the run tree " + tree.string();
        return false;
      }
    fs::path root = tree;
    if (!o.in_place) {
      std::string tmpl = (fs::temp_directory_path() / "pellaron-bot-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) {
        error = "cannot make a temporary folder";
        return false;
      }
      path_ = root = tmpl;
      fs::create_directory_symlink(tree / "gfx", path_ / "gfx", ec);
      if (!ec) fs::create_directory_symlink(tree / "sfx", path_ / "sfx", ec);
      if (!ec) fs::create_directories(path_ / "data", ec);
      if (!ec) fs::copy(data / folder, path_ / "data" / folder, fs::copy_options::recursive, ec);
      if (ec) {
        error = "cannot prepare the run tree copy: " + ec.message();
        return false;
      }
    }
    std::ofstream settings(root / "data/settings.txt", std::ios::binary);
    settings << "FULLSCREEN: OFF\r\n";
    if (o.time_attack) {
      settings << "NICK: " << o.nick << "\r\nHighscore: " << o.connection << "\r\n";
      if (!o.host.empty()) settings << "Host: " << o.host << "\r\n";
    }
    settings.close();
    std::ofstream(root / "data/profile.txt", std::ios::binary)
        << "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n";
    old_ = fs::current_path(ec);
    fs::current_path(root, ec);
    if (ec) {
      error = "cannot enter " + root.string();
      return false;
    }
    return true;
  }

 private:
  fs::path path_, old_;
};

// Everything a game leaves in the program's globals back to the start of the program.
void reset_game_state() { reset_all_lifetimes(); }

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

struct Vec {
  double x = 0, y = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

bool on_screen(Vec v, double margin) {
  return v.x > margin && v.x < SCREEN_W - margin && v.y > margin && v.y < SCREEN_H - margin;
}

// Where an entity will be after 1, 2, ... frames, as it steers along the waypoints it has now (a
// controller may add others later; the forecast then flies straight on).
std::vector<Vec> forecast(const Entity& e, int frames) {
  Entity ghost;
  ghost.x = e.x;
  ghost.y = e.y;
  ghost.rotation = e.rotation;
  ghost.rotation_speed = e.rotation_speed;
  ghost.speed = e.speed;
  ghost.max_speed = e.max_speed;
  ghost.waypoints = e.waypoints;
  std::vector<Vec> path;
  path.reserve(frames);
  for (int n = 0; n < frames; ++n) {
    ghost.update();
    path.push_back({ghost.x, ghost.y});
  }
  return path;
}

// The heading in whole degrees that a cannon at (tx, ty) takes when the mouse is at (mx, my), as the game computes it.
int cannon_heading(int tx, int ty, int mx, int my) { return trunc_int(deg_atan2(my - ty, mx - tx)); }

// A mouse position on the screen that turns the cannon at (tx, ty) to `heading`: the one nearest to
// `near` when that is within `slack` pixels of the ray, else the farthest from the tower (the
// farther, the finer the choice of angle); none if the screen has no such point.
std::optional<Vec> mouse_for_heading(int tx, int ty, int heading, std::optional<Vec> near = std::nullopt,
                                     double slack = 0) {
  // A little past the whole degree, away from zero, so that truncation toward zero lands on it.
  const double a = heading + (heading < 0 ? -0.5 : heading > 0 ? 0.5 : 0.0);
  const Vec dir{deg_cos(a), deg_sin(a)};
  const Vec origin{double(tx), double(ty)};
  auto exact_near = [&](double r) -> std::optional<Vec> {
    const int mx = static_cast<int>(std::lround(tx + dir.x * r)), my = static_cast<int>(std::lround(ty + dir.y * r));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = mx + dx, y = my + dy;
        if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H && cannon_heading(tx, ty, x, y) == heading)
          return Vec{double(x), double(y)};
      }
    return std::nullopt;
  };
  if (near) {
    const double r = dot(*near - origin, dir);
    if (r > 40) {
      auto m = exact_near(r);
      if (m && length(*m - *near) <= slack) return m;
    }
    return std::nullopt;
  }
  double reach = 2000;
  if (dir.x > 1e-9) reach = std::min(reach, (SCREEN_W - 1 - tx) / dir.x);
  if (dir.x < -1e-9) reach = std::min(reach, (0 - tx) / dir.x);
  if (dir.y > 1e-9) reach = std::min(reach, (SCREEN_H - 1 - ty) / dir.y);
  if (dir.y < -1e-9) reach = std::min(reach, (0 - ty) / dir.y);
  for (double r = reach; r > 40; r -= 7)
    if (auto m = exact_near(r)) return m;
  return std::nullopt;
}

Vec clamp_to_screen(Vec v) {
  return {std::clamp(v.x, 0.0, double(SCREEN_W - 1)), std::clamp(v.y, 0.0, double(SCREEN_H - 1))};
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Bosses whose defence destroys every rocket that comes near them during part of their clock-driven
// cycle (the gunship's laser, the mothership's shield while it stands and fires), as their controllers say.
bool shielded(const Airplane& a, int ms) {
  const KIController* k = find_ki(upper(a.ki_name));
  return k && k->shield.covers(ms);
}

// No shield window between now and the arrival of a rocket (windows last longer than any flight).
bool open_for(const Airplane& a, int now, int arrival) { return !shielded(a, now) && !shielded(a, arrival + 300); }

// ---------------------------------------------------------------------------------------------
// The fighting rules
// ---------------------------------------------------------------------------------------------

constexpr int LOOKAHEAD = 400;  // frames a forecast covers: longer than any rocket flight across the screen

// A rocket the bot fired and what it was meant for.
struct Shot {
  std::weak_ptr<Entity> target;
  std::weak_ptr<Bomb> rocket;  // known from the frame after the click
  bool homing = false;
  int damage = 0;
  long fired = 0;
  long meets = 0;  // frame in which an unguided rocket should meet its target
};

// What the bot remembers of an airplane between frames.
struct Track {
  std::weak_ptr<Airplane> plane;
  bool bomber = false;  // seen dropping bombs
};

// A planned unguided shot: where the mouse goes, from which tower, and in how many frames it meets.
struct Aim {
  Vec mouse;
  int tower = 0;
  int frames = 0;
};

class Pilot {
 public:
  // Looks at the world after a frame: new bombs and the rockets the last clicks made.
  void observe(long frame) {
    frame_ = frame;
    std::map<const Airplane*, Track> seen;
    for (const auto& a : AIRPLANELIST) {
      Track t;
      auto old = tracks_.find(a.get());
      if (old != tracks_.end() && old->second.plane.lock() == a) t = old->second;
      t.plane = a;
      seen[a.get()] = t;
    }
    tracks_ = std::move(seen);

    std::map<const Bomb*, std::weak_ptr<Bomb>> bombs;
    for (const auto& bomb : ENEMYBOMBLIST) {
      bombs[bomb.get()] = bomb;
      auto old = known_bombs_.find(bomb.get());
      if (old != known_bombs_.end() && old->second.lock() == bomb) continue;
      // A new bomb: the airplane it left counts as a bomber from now on.
      std::shared_ptr<Airplane> from;
      double best = 80;
      for (const auto& a : AIRPLANELIST) {
        const double d = length(Vec{a->x, a->y} - Vec{bomb->x, bomb->y});
        if (d < best) best = d, from = a;
      }
      if (from) tracks_[from.get()].bomber = true;
    }
    known_bombs_ = std::move(bombs);

    // The rockets that appeared belong to the shots of the last clicks, in the order of the clicks.
    std::vector<std::shared_ptr<Bomb>> fresh;
    std::map<const Bomb*, std::weak_ptr<Bomb>> rockets;
    for (const auto& r : PLAYERBOMBLIST) {
      if (r->isPlayerBomb == 0) continue;
      rockets[r.get()] = r;
      auto old = known_rockets_.find(r.get());
      if (old == known_rockets_.end() || old->second.lock() != r) fresh.push_back(r);
    }
    known_rockets_ = std::move(rockets);
    std::size_t k = 0;
    for (auto& s : shots_)
      if (s.fired == frame && k < fresh.size()) {
        s.rocket = fresh[k];
        s.damage = fresh[k]->tp;
        s.homing = fresh[k]->is_super != 0;
        ++k;
      }
    std::erase_if(shots_, [&](const Shot& s) { return !alive(s); });
  }

  // Decides the input of the coming frame and posts it.
  void act() {
    if (!p) return;
    now_ = bot_clock() + FRAME_MS;
    free_ = p->max_rockets - p->getPlayerBombs();
    if (ammo_left() <= 0) free_ = 0;
    paths_.clear();

    // With a rocket limit the airplanes come first: bombs get only the rockets the airplanes leave over.
    const int ammo = ammo_left();
    spare_ammo_ = ammo == INT_MAX ? INT_MAX : ammo - airplane_rockets();
    if (free_ > 0 && spare_ammo_ > 0) {
      std::shared_ptr<Entity> bomb;
      if (auto aim = bomb_shot(bomb)) {
        fire(*aim, bomb);
        return;
      }
    }
    fight_airplanes();
  }

 private:
  // ---- What the world offers ----

  static int ammo_left() {
    int left = INT_MAX;
    if (STORY_MAX_ROUNDROCKETS >= 0) left = std::min(left, STORY_MAX_ROUNDROCKETS - World::round_rockets);
    if (STORY_MAX_ROCKETS >= 0) left = std::min(left, STORY_MAX_ROCKETS - World::rockets_fired);
    return left;
  }

  static Vec tower(int i) { return {double(p->tower[i][0]), double(p->tower[i][1])}; }

  // Still on its way: an unguided rocket until shortly after it should have met, a homing one while it chases.
  bool alive(const Shot& s) const {
    if (frame_ - s.fired > LOOKAHEAD) return false;
    auto r = s.rocket.lock();
    if (!r) return s.fired >= frame_ - 1;  // its rocket is only found after its frame
    if (!PLAYERBOMBLIST.contains(r.get())) return false;
    auto t = s.target.lock();
    if (!t) return false;
    if (s.homing) return !r->waypoints.empty() && r->waypoints.front().father_entity() == t;
    return frame_ <= s.meets + 6;
  }

  // Damage on its way to `e`.
  int coming(const Entity* e) const {
    int sum = 0;
    for (const auto& s : shots_)
      if (s.target.lock().get() == e) sum += s.damage;
    return sum;
  }

  int plain_damage() const { return std::max(1, trunc_int(p->rocket_power)); }
  int homing_damage() const {
    int d = trunc_int(trunc_int(p->rocket_power) * double(AIM_POWER));
    if (p->level_aim > 0 && p->time_to_aim > 0) d = trunc_int(d * double(START_AIMTIME) / p->time_to_aim);
    return std::max(1, d);
  }
  // Locked rockets the airplanes of the wave still need, those waiting to come in included.
  int airplane_rockets() const {
    int sum = 0;
    for (const auto& a : AIRPLANELIST) sum += rockets_needed(*a, homing_damage());
    for (const auto& a : AIRPLANEWAITLIST) sum += rockets_needed(*a, homing_damage());
    return sum;
  }
  // Rockets still needed to bring `e` down with the damage of `per_rocket`.
  int rockets_needed(const Entity& e, int per_rocket) const {
    const int missing = e.hp - coming(&e);
    return missing <= 0 ? 0 : (missing + per_rocket - 1) / per_rocket;
  }

  const std::vector<Vec>& path(const Entity& e) {
    auto it = paths_.find(&e);
    if (it == paths_.end()) it = paths_.emplace(&e, forecast(e, LOOKAHEAD)).first;
    return it->second;
  }

  // The line where bombs meet the humans' heads.
  static double hit_line() { return GROUND_Y - 60; }

  // Whether a human may stand within `reach` of x after t frames (humans walk one pixel a frame to their goal).
  static bool human_near(double x, double t, double reach) {
    for (const auto& h : HUMANLIST) {
      const double dist = std::fabs(h->target - h->x);
      double lo, hi;
      if (dist >= t) {
        lo = hi = h->x + (h->target > h->x ? t : -t);
      } else {
        // At its goal before then, and off to a new one anywhere.
        const double rest = t - dist;
        lo = h->target - rest;
        hi = h->target + rest;
      }
      if (x > lo - reach && x < hi + reach) return true;
    }
    return false;
  }

  // The unguided shot from the tower that meets the target first, on the screen and above `floor`:
  // the target follows `route` (its position after 1, 2, ... frames of the game); the rocket leaves in
  // the coming frame and moves first in the frame after, so after n frames it has flown n steps while
  // the target has moved `lag` + n times. With `keep` the mouse must also stay within `slack` of it.
  std::optional<Aim> intercept(const std::vector<Vec>& route, int lag, int limit, double floor,
                               std::optional<Vec> keep = std::nullopt, double slack = 0) const {
    std::optional<Aim> best;
    const double s = p->rocket_maxspeed;
    if (s <= 0) return best;
    for (int i = 0; i < 2; ++i) {
      const Vec t0 = tower(i);
      for (int n = 1; n + lag <= static_cast<int>(route.size()) && n <= limit; ++n) {
        const Vec meet = route[n + lag - 1];
        if (s * n < length(meet - t0)) continue;
        if (!on_screen(meet, 10) || meet.y > floor) break;
        if (best && n >= best->frames) break;
        const Vec d = meet - t0;
        const int heading = static_cast<int>(std::lround(deg_atan2(d.y, d.x)));
        auto mouse = mouse_for_heading(p->tower[i][0], p->tower[i][1], heading, keep, slack);
        if (mouse) best = Aim{*mouse, i, n};
        break;
      }
    }
    return best;
  }

  // ---- Bombs ----

  // The unguided shot at the most urgent bomb that will fall on a human and that no rocket meets yet.
  std::optional<Aim> bomb_shot(std::shared_ptr<Entity>& target) {
    std::optional<Aim> best;
    double best_ground = 1e18;
    for (const auto& bomb : ENEMYBOMBLIST) {
      const Vec v{deg_cos(bomb->rotation) * bomb->speed, deg_sin(bomb->rotation) * bomb->speed};
      if (v.y <= 0.05 || bomb->y >= hit_line()) continue;
      const double t_ground = (hit_line() - bomb->y) / v.y;
      if (t_ground >= best_ground) continue;
      const double land_x = bomb->x + v.x * t_ground;
      if (land_x < -50 || land_x > SCREEN_W + 50) continue;
      double reach = 30 + bomb->image_width / 2.0 + 40 * bomb->explosion_range;
      if (bomb->explosion_typ == 2 || bomb->explosion_typ == 4) reach += 60;
      if (bomb->explosion_bombcount > 0) reach += 100;
      if (!human_near(land_x, t_ground, reach)) continue;
      if (rockets_needed(*bomb, plain_damage()) == 0) continue;
      // The bomb moves once more in the frame of the click, before the rocket leaves.
      auto aim = intercept(path(*bomb), 1, static_cast<int>(t_ground) - 2, hit_line() - 20);
      if (!aim) continue;
      best = aim;
      best_ground = t_ground;
      target = bomb;
    }
    return best;
  }

  // ---- Airplanes ----

  // How much the bot wants this airplane gone, per rocket it needs.
  double worth(const Airplane& a, int per_rocket) {
    double danger = 1;
    auto t = tracks_.find(&a);
    if (t != tracks_.end() && t->second.bomber) danger += 2;
    if (human_near(a.x, 0, 150)) danger += 1;
    // The boss first: it is what ends the wave, and its escorts keep coming while it lives.
    if (ENDMASTER.get() == &a) return (danger + 3) / std::min(2, std::max(1, rockets_needed(a, per_rocket)));
    return danger / std::max(1, rockets_needed(a, per_rocket));
  }

  // Frames a homing rocket needs to reach `a` from the nearer tower, roughly.
  int flight_frames(const Airplane& a) const {
    const double d = std::min(length(Vec{a.x, a.y} - tower(0)), length(Vec{a.x, a.y} - tower(1)));
    return static_cast<int>(d / std::max(0.5f, p->rocket_maxspeed)) + 10;
  }

  // An airplane worth holding the aim on: it can be locked (no flicker), it stays on the screen for the
  // rest of the lock, and no shield will eat the rockets fired when the lock is complete.
  bool lockable(const Airplane& a) {
    if (a.stealth_time != 0 || a.is_stealthed != 0 || rockets_needed(a, homing_damage()) == 0) return false;
    if (!on_screen(Vec{a.x, a.y}, 0) || a.y > GROUND_Y - 30) return false;
    const bool aimed = p->aimed_target.get() == &a;
    const int rest = std::max(0, static_cast<int>(p->time_to_aim) - (aimed ? now_ - p->time_aimed : 0));
    const auto& route = path(a);
    const int lock_frames = std::min<int>(rest / FRAME_MS + 2, static_cast<int>(route.size()));
    if (lock_frames > 0 && !on_screen(route[lock_frames - 1], 5)) return false;
    return open_for(a, now_ + rest, now_ + rest + flight_frames(a) * FRAME_MS);
  }

  void choose_target() {
    auto current = target_.lock();
    if (current && !(AIRPLANELIST.contains(current.get()) && lockable(*current))) current.reset();
    const int per_rocket = homing_damage();
    double best = -1;
    std::shared_ptr<Airplane> pick;
    for (const auto& a : AIRPLANELIST) {
      if (!lockable(*a)) continue;
      const double w = worth(*a, per_rocket);
      if (w > best) best = w, pick = a;
    }
    // The lock already held is worth keeping unless another airplane is clearly more urgent.
    if (current && pick != current && worth(*current, per_rocket) * 1.5 >= best) pick = current;
    target_ = pick;
  }

  void fight_airplanes() {
    choose_target();
    auto a = target_.lock();
    std::optional<Vec> keep;
    bool locking = false;
    if (a) {
      const auto& route = path(*a);
      keep = clamp_to_screen(route.empty() ? Vec{a->x, a->y} : route[0]);
      const bool aimed = p->aimed_target.get() == a.get();
      const bool locked = aimed && now_ - p->time_aimed >= p->time_to_aim;
      locking = aimed && !locked;
      if (locked && free_ > 0 &&
          open_for(*a, now_, now_ + flight_frames(*a) * FRAME_MS)) {
        headless_mouse_move(int(keep->x), int(keep->y));
        // From both towers when one rocket is not enough.
        const int first = length(*keep - tower(0)) <= length(*keep - tower(1)) ? 0 : 1;
        int needed = rockets_needed(*a, homing_damage());
        for (int i : {first, 1 - first}) {
          if (needed <= 0 || free_ <= 0 || ammo_left() <= 0) break;
          click(i, a, true, 0);
          --needed;
        }
        return;
      }
    }
    // Rockets to spare: a lead shot at an airplane flying a known course, from a mouse position that
    // keeps the lock going when the lock has begun.
    if (free_ > 0 && spare_ammo_ == INT_MAX) {
      const int per_rocket = plain_damage();
      std::optional<Aim> best_aim;
      std::shared_ptr<Airplane> best_plane;
      double best = 0;
      for (const auto& b : AIRPLANELIST) {
        if (rockets_needed(*b, per_rocket) == 0) continue;
        // Only a course the controller has laid out holds: a plane without waypoints may turn any moment.
        if (b->waypoints.empty()) continue;
        auto aim = locking ? intercept(path(*b), 0, 150, hit_line() - 40, keep, 14)
                           : intercept(path(*b), 0, 150, hit_line() - 40);
        if (!aim || !open_for(*b, now_, now_ + aim->frames * FRAME_MS)) continue;
        const double w = worth(*b, per_rocket) / (1 + aim->frames / 50.0);
        if (w > best) best = w, best_aim = aim, best_plane = b;
      }
      if (best_aim) {
        fire(*best_aim, best_plane);
        return;
      }
    }
    if (keep) headless_mouse_move(int(keep->x), int(keep->y));
  }

  // ---- Input ----

  void fire(const Aim& aim, const std::shared_ptr<Entity>& target) {
    headless_mouse_move(int(aim.mouse.x), int(aim.mouse.y));
    click(aim.tower, target, false, aim.frames);
  }

  void click(int tower_index, const std::shared_ptr<Entity>& target, bool homing, int frames) {
    headless_mouse_click(tower_index + 1);
    Shot s;
    s.target = target;
    s.homing = homing;
    s.damage = homing ? homing_damage() : plain_damage();
    s.fired = frame_ + 1;
    s.meets = frame_ + 1 + frames;
    shots_.push_back(s);
    --free_;
  }

  long frame_ = 0;
  int now_ = 0;
  int free_ = 0;
  int spare_ammo_ = INT_MAX;  // rockets the limits allow beyond what the airplanes need
  std::map<const Airplane*, Track> tracks_;
  std::map<const Bomb*, std::weak_ptr<Bomb>> known_bombs_, known_rockets_;
  std::map<const Entity*, std::vector<Vec>> paths_;
  std::vector<Shot> shots_;
  std::weak_ptr<Airplane> target_;
};

// ---------------------------------------------------------------------------------------------
// The game
// ---------------------------------------------------------------------------------------------

// The airplanes a wave that would not end still holds, and where: one circling off the screen shows a
// level that cannot be won.
std::string what_is_left() {
  std::string text = "wave " + std::to_string(p ? p->level + 1 : 0) + " state " + std::to_string(GAMESTATE);
  auto list = [&](const char* label, List<Airplane>& planes) {
    for (const auto& a : planes) {
      const bool seen = a->x > 0 && a->x < SCREEN_W && a->y > 0 && a->y < GROUND_Y;
      text += std::string(label) + a->name + " hp " + std::to_string(a->hp) + " at " + std::to_string(trunc_int(a->x)) +
              "," + std::to_string(trunc_int(a->y)) + (seen ? "" : " (off the screen)");
      label = ", ";
    }
  };
  list(": ", AIRPLANELIST);
  list("; waiting: ", AIRPLANEWAITLIST);
  return text;
}

// Automatic buying spends all the money and 10 seconds: not when the level asks for an amount of money,
// nor when its time limit leaves less than half a minute per wave to come.
bool autobuy_pays() {
  if (STORY_MIN_MONEY >= 0) return false;
  if (STORY_MAX_TIME < 0) return true;
  const int left = STORY_MAX_TIME - (bot_clock() - World::game_start_time) - 10000;
  const int waves = World::level_count - (p ? p->level + 1 : 0);
  return left > 30000 * waves;
}

// One line on the wave that starts or ends now.
void trace_wave(const BotOptions& o, bool starts) {
  static int wave_start = 0;
  const int now = bot_clock();
  if (starts) wave_start = now;
  char line[256];
  std::snprintf(line, sizeof line, "%s wave %d/%d at %s: %d airplanes, %d humans, %d$, %d rockets fired%s%s",
                starts ? "start" : "end  ", p ? p->level + 1 : 0, World::level_count,
                World::clock_text(now - World::game_start_time).c_str(), static_cast<int>(AIRPLANELIST.count()),
                static_cast<int>(HUMANLIST.count()), p ? p->money : 0, World::rockets_fired,
                starts ? "" : ", took ", starts ? "" : World::clock_text(now - wave_start).c_str());
  o.trace(line);
}

// The smallest share left of whatever can lose the game, sampled every frame of a wave.
struct Margin {
  float health_peak = 0;
  double share = 1;
  std::string by = "health";

  void take(double left, const char* what) {
    if (left < share) {
      share = std::max(0.0, left);
      by = what;
    }
  }
  void sample() {
    const int now = bot_clock();
    float health = 0;
    for (const auto& h : HUMANLIST) health += std::max(0.0f, h->hp);
    // Bought humans and hit points raise the peak, so the share is of the best the village has had.
    health_peak = std::max(health_peak, health);
    if (health_peak > 0) take(health / health_peak, "health");
    if (STORY_MAX_TIME > 0) take(1.0 - double(now - World::game_start_time) / STORY_MAX_TIME, "time");
    if (STORY_MAX_ROUNDTIME > 0)
      take(1.0 - double(now - World::round_start_time) / STORY_MAX_ROUNDTIME, "wave time");
    if (STORY_MAX_ROCKETS > 0) take(1.0 - double(World::rockets_fired) / STORY_MAX_ROCKETS, "rockets");
    if (STORY_MAX_ROUNDROCKETS > 0)
      take(1.0 - double(World::round_rockets) / STORY_MAX_ROUNDROCKETS, "wave rockets");
    if (STORY_MAX_HUMAN >= 0)
      take(1.0 - double(World::humans_died) / (STORY_MAX_HUMAN + 1), "humans lost");
  }
  // A money goal is reached in some wave: the waves it left unplayed are its margin.
  void money_goal_reached() {
    if (STORY_MIN_MONEY >= 0 && World::level_count > 0 && p)
      take(1.0 - double(p->level + 1) / World::level_count, "money goal");
  }
};

// The message boxes the game has queued for the player, "title: body" each.
std::string waiting_boxes() {
  std::string text;
  if (!m) return text;
  for (const auto& msg : m->waiting_messages) {
    std::string title, body;
    MGUI::split_message(msg, title, body);
    text += (text.empty() ? "" : "; ") + title + ": " + body;
  }
  return text;
}

// Starts a Time Attack game as a player does from the main menu: the connection's button on the Time
// Attack page (for "Internet" the game asks the service first and stays on the page when it is silent),
// the level on the next page, one frame of that page (which makes the game an arcade one and takes the
// connection and the nick from the settings), then its START button.
bool start_time_attack(const std::string& folder, const BotOptions& o, std::string& error) {
  GAMESTATE = -1;
  show_page(menu_arcade_pre);
  if (o.connection == "Internet") {
    World::switch_toInternet();
  } else {
    World::switch_toLocal();
  }
  if (!page_active(menu_arcade)) {
    error = "the Time Attack page did not open for the connection " + o.connection;
    return false;
  }
  const auto levels = std::dynamic_pointer_cast<ButtonValue>(BUTTON_CAMPAIGN);
  if (!levels || std::find(levels->array.begin(), levels->array.end(), folder) == levels->array.end()) {
    error = "the Time Attack page does not offer the level " + folder;
    return false;
  }
  BUTTON_CAMPAIGN->content = folder;
  headless_advance(FRAME_MS);
  Shell::frame();
  if (STORY != 0 || INTERNET != (o.connection == "Internet" ? 1 : 0)) {
    error = "the Time Attack page did not make an arcade game with the connection " + o.connection;
    return false;
  }
  World::new_game();
  // An Internet game starts at the top of the next frame, where its recording begins; the bot starts it now.
  World::start_pending_game();
  return true;
}

// After a won Time Attack game: any key, once the result screen takes one, opens the highscore table,
// which is drawn once; the bot stops there.
void reach_highscore_table(BotResult& r) {
  for (int n = 0; GAMESTATE == 4 && n < 1000; ++n) {
    headless_type(" ");
    headless_advance(FRAME_MS);
    Shell::frame();
    ++r.frames;
  }
  if (GAMESTATE != 9) {
    r.error = "the result screen led to state " + std::to_string(GAMESTATE) + ", not to the highscore table";
    return;
  }
  headless_advance(FRAME_MS);
  Shell::frame();
  ++r.frames;
  r.score = World::arcade_score();
  r.highscore_rank = World::highscore_rank;
  r.table = h;
}

// The bot's input in one frame, by game state: the intro skipped, the wave fought by the perfect pilot or a
// human profile (or not at all when idle), the shop's automatic buying and then the next wave.
class Hands {
 public:
  explicit Hands(const BotOptions& o) : o_(o) {}

  bool ready(std::string& error) {
    if (o_.idle || o_.human.empty()) return true;
    const HumanProfile* profile = human_profile(o_.human);
    if (!profile) {
      error = "no human profile " + o_.human;
      return false;
    }
    human_.emplace(*profile, o_.seed);
    return true;
  }

  // Posts the input of the coming frame; false when the game is to stop here, with the reason in r.
  bool input(BotResult& r) {
    switch (GAMESTATE) {
      case 1:
        bought_ = false;
        shop_frames_ = 0;
        if (human_) {
          human_->act(bot_clock() + FRAME_MS);
        } else if (!o_.idle) {
          pilot_.act();
        }
        return true;
      case 2:
        if (o_.hold_first_shop_ms > 0) {
          if (first_shop_since_ < 0) {
            first_shop_since_ = bot_clock();
            if (o_.trace) o_.trace("in the first shop");
          }
          if (bot_clock() - first_shop_since_ < o_.hold_first_shop_ms) return true;
          r.outcome = BotOutcome::Timeout;
          r.note = "held in the first shop";
          return false;
        }
        // Automatic buying first; one key per frame, as the shop acts on the first key it finds.
        if (!o_.idle && !bought_ && autobuy_pays()) {
          headless_key_press(KEY_8);
          bought_ = true;
        } else {
          headless_key_press(KEY_SPACE);
        }
        if (++shop_frames_ > 100) {
          r.error = "the shop does not let go";
          return false;
        }
        return true;
      case 3:
        headless_key_press(KEY_RETURN);
        return true;
      default:
        r.error = "unexpected game state " + std::to_string(GAMESTATE);
        return false;
    }
  }

  // After a frame: what the perfect pilot learns from it.
  void observe(long frame) {
    if (!o_.idle && !human_) pilot_.observe(frame);
  }

 private:
  const BotOptions& o_;
  Pilot pilot_;
  std::optional<HumanPilot> human_;
  bool bought_ = false;
  int shop_frames_ = 0;
  int first_shop_since_ = -1;
};

BotResult play(const std::string& folder, const BotOptions& o) {
  BotResult r;
  platform_init(o.window ? PlatformMode::Real : PlatformMode::Headless);
  reset_game_state();
  seed_random(o.seed);
  if (!Shell::startup()) {
    r.error = "the game did not start";
    return r;
  }
  if (o.time_attack) {
    if (!start_time_attack(folder, o, r.error)) {
      const std::string boxes = waiting_boxes();
      if (!boxes.empty()) r.error += "; " + boxes;
      return r;
    }
  } else {
    Shell::start_level(folder);
  }
  if (GAMESTATE != 3 || !p || !b) {
    r.error = "the level did not load (state " + std::to_string(GAMESTATE) + ")";
    for (const auto& msg : headless_messages()) r.error += "; " + msg;
    if (o.time_attack && !waiting_boxes().empty()) r.error += "; " + waiting_boxes();
    return r;
  }

  Hands hands(o);
  if (!hands.ready(r.error)) return r;
  int wave_start = 0;
  Margin margin;
  for (;;) {
    if (GAMESTATE == 4 || GAMESTATE == 6) {
      r.outcome = GAMESTATE == 4 ? BotOutcome::Won : BotOutcome::Lost;
      r.game_ms = World::game_end_time - World::game_start_time;
      if (r.outcome == BotOutcome::Won) margin.money_goal_reached();
      else margin.take(0, "lost");
      r.margin = static_cast<int>(margin.share * 100 + 0.5);
      r.margin_by = margin.by;
      break;
    }
    if ((o.max_frames > 0 && r.frames >= o.max_frames) || bot_clock() - World::game_start_time > o.max_game_ms) {
      r.outcome = BotOutcome::Timeout;
      r.game_ms = bot_clock() - World::game_start_time;
      r.note = what_is_left();
      break;
    }
    if (!hands.input(r)) {
      r.game_ms = bot_clock() - World::game_start_time;
      return r;
    }
    const int state_before = GAMESTATE;
    headless_advance(FRAME_MS);
    Shell::frame();
    ++r.frames;
    if (o.trace && GAMESTATE != state_before && (state_before == 1 || GAMESTATE == 1)) trace_wave(o, GAMESTATE == 1);
    if (GAMESTATE != state_before && GAMESTATE == 1) wave_start = bot_clock();
    if (GAMESTATE != state_before && state_before == 1) r.wave_ms.push_back(bot_clock() - wave_start);
    if (GAMESTATE == 2 && r.first_shop_money < 0 && p) {
      r.first_shop_money = p->money;
      r.first_shop_cheapest = std::min({sprice_rocket, sprice_rocket_speed, sprice_rocket_power, sprice_human,
                                        sprice_human_money, sprice_human_hp, sprice_aim});
    }
    if (GAMESTATE == 1) margin.sample();
    hands.observe(r.frames);
    if (o.after_frame) o.after_frame();
    // The sound records are of no use here and would only grow.
    if (r.frames % 500 == 0) headless_clear_sound_log();
  }
  if (o.time_attack && r.outcome == BotOutcome::Won) reach_highscore_table(r);
  for (const auto& msg : headless_messages()) r.error += (r.error.empty() ? "" : "; ") + msg;
  // A Time Attack game tells the player of a refused or lost record in message boxes.
  if (o.time_attack && !waiting_boxes().empty()) r.error += (r.error.empty() ? "" : "; ") + waiting_boxes();
  return r;
}

}  // namespace

BotResult play_level(const std::string& folder, const BotOptions& options) {
  Sandbox sandbox;
  BotResult r;
  if (!sandbox.open(options, folder, r.error)) return r;
  r = play(folder, options);
  r.time_limit_ms = STORY_MAX_TIME;
  if (p) {
    r.humans_lost = World::humans_died;
    r.money = p->money;
    r.money_earned = World::money_earned;
    r.waves_reached = p->level + 1;
    r.waves_total = World::level_count;
    r.rockets_fired = World::rockets_fired;
  }
  return r;
}

std::string record_level(const std::string& folder, const BotOptions& options, const std::string& path) {
  Sandbox sandbox;
  std::string error;
  if (!sandbox.open(options, folder, error)) return error;
  platform_init(PlatformMode::Headless);
  reset_game_state();
  Hands hands(options);
  if (!hands.ready(error)) return error;
  BotResult r;
  SessionOptions session;
  session.level = folder;
  session.seed = options.seed;
  session.max_frames = options.max_frames;
  session.before_frame = [&](long frame) {
    if (frame > 0) hands.observe(frame);
    if (GAMESTATE == 4 || GAMESTATE == 6) return false;
    headless_advance(FRAME_MS);
    // The frames before the level's first intro belong to the program's start-up: nothing to press yet.
    if (GAMESTATE < 1 || GAMESTATE > 3) return true;
    return hands.input(r);
  };
  const RecordResult recorded = record_session(path, session);
  if (!recorded.ok) return recorded.error;
  return r.error;
}

std::vector<std::string> campaign_levels(const std::string& data_dir) {
  std::vector<std::string> out;
  auto parser = Parser::create((fs::path(data_dir) / "campaign.txt").string(), 0, ":", "//");
  if (!parser) return out;
  for (int i = 0;; ++i) {
    const std::string value = parser->get("LEVEL_" + std::to_string(i), "");
    if (value.empty()) break;
    std::string name = value.substr(0, value.find(','));
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (!name.empty()) out.push_back(name);
  }
  return out;
}

std::vector<std::string> all_levels(const std::string& data_dir) {
  std::vector<std::string> out = campaign_levels(data_dir);
  std::vector<std::string> others;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data_dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name == "PATTERN" || !e.is_directory() || !fs::is_regular_file(e.path() / "levels.txt") ||
        !fs::is_regular_file(e.path() / "config.txt"))
      continue;
    if (std::find(out.begin(), out.end(), name) == out.end()) others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  out.insert(out.end(), others.begin(), others.end());
  return out;
}
