// The headless bot: a throw-away run tree, a game driven by scripted mouse and keys, and the fighting rules.
#include "bot/bot.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include <unistd.h>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/human.h"
#include "files/parser.h"
#include "headless.h"
#include "platform.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/config.h"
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

// A temporary folder with the media linked and only the files a game of one level reads, made the
// working directory while it lives.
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
    const fs::path data = o.data_dir.empty() ? tree / "data" : fs::absolute(o.data_dir, ec);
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
    std::string tmpl = (fs::temp_directory_path() / "pellaron-bot-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      error = "cannot make a temporary folder";
      return false;
    }
    path_ = tmpl;
    fs::create_directory_symlink(tree / "gfx", path_ / "gfx", ec);
    if (!ec) fs::create_directory_symlink(tree / "sfx", path_ / "sfx", ec);
    if (!ec) fs::create_directories(path_ / "data", ec);
    if (!ec) fs::copy(data / folder, path_ / "data" / folder, fs::copy_options::recursive, ec);
    if (ec) {
      error = "cannot prepare the run tree copy: " + ec.message();
      return false;
    }
    std::ofstream(path_ / "data/settings.txt", std::ios::binary) << "FULLSCREEN: OFF\r\n";
    std::ofstream(path_ / "data/profile.txt", std::ios::binary)
        << "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n";
    old_ = fs::current_path(ec);
    fs::current_path(path_, ec);
    if (ec) {
      error = "cannot enter " + path_.string();
      return false;
    }
    return true;
  }

 private:
  fs::path path_, old_;
};

// Everything a game leaves in the program's globals back to the start of the program.
void reset_game_state() {
  reset_program_state();
  World::reset_game();
  World::reset_wave();
  World::resetLists();
  World::count_blood();
  m.reset();
  reset_menu_pages();
  remember_settings_file("");
  p.reset();
  b.reset();
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

struct Vec {
  double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

// The first time t > 0 at which a rocket of speed s leaving the origin meets a target at d + v t; -1 if never.
double meet_time(Vec d, Vec v, double s) {
  const double a = dot(v, v) - s * s, bq = 2 * dot(d, v), c = dot(d, d);
  if (std::fabs(a) < 1e-9) return bq < 0 ? -c / bq : -1;
  const double disc = bq * bq - 4 * a * c;
  if (disc < 0) return -1;
  const double r = std::sqrt(disc);
  double t1 = (-bq - r) / (2 * a), t2 = (-bq + r) / (2 * a);
  if (t1 > t2) std::swap(t1, t2);
  if (t1 > 0) return t1;
  return t2 > 0 ? t2 : -1;
}

// The heading in whole degrees that a cannon at `tower` takes when the mouse is at (mx, my), as the game computes it.
int cannon_heading(int tx, int ty, int mx, int my) { return trunc_int(deg_atan2(my - ty, mx - tx)); }

// A mouse position on the screen that turns the cannon to `heading`, as far from the tower as the
// screen allows (the farther, the finer the choice of angle); none if the screen has no such point.
std::optional<Vec> mouse_for_heading(int tx, int ty, int heading) {
  // A little past the whole degree, away from zero, so that truncation toward zero lands on it.
  const double a = heading + (heading < 0 ? -0.5 : heading > 0 ? 0.5 : 0.0);
  const Vec dir{deg_cos(a), deg_sin(a)};
  double reach = 2000;
  if (dir.x > 1e-9) reach = std::min(reach, (SCREEN_W - 1 - tx) / dir.x);
  if (dir.x < -1e-9) reach = std::min(reach, (0 - tx) / dir.x);
  if (dir.y > 1e-9) reach = std::min(reach, (SCREEN_H - 1 - ty) / dir.y);
  if (dir.y < -1e-9) reach = std::min(reach, (0 - ty) / dir.y);
  for (double r = reach; r > 40; r -= 7) {
    const int mx = static_cast<int>(std::lround(tx + dir.x * r)), my = static_cast<int>(std::lround(ty + dir.y * r));
    if (mx < 0 || mx >= SCREEN_W || my < 0 || my >= SCREEN_H) continue;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (cannon_heading(tx, ty, mx + dx, my + dy) == heading) return Vec{double(mx + dx), double(my + dy)};
  }
  return std::nullopt;
}

Vec clamp_to_screen(Vec v) {
  return {std::clamp(v.x, 0.0, double(SCREEN_W - 1)), std::clamp(v.y, 0.0, double(SCREEN_H - 1))};
}

// ---------------------------------------------------------------------------------------------
// The fighting rules
// ---------------------------------------------------------------------------------------------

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
  Vec pos, vel;
  float rotation = 0;
  int steady = 0;  // frames flown without turning
  bool bomber = false;  // seen dropping bombs
};

// A planned unguided shot: where the mouse goes, from which tower, and when it should meet.
struct Aim {
  Vec mouse;
  int tower = 0;
  double t = 0;
};

class Pilot {
 public:
  // Looks at the world after a frame: movements, new bombs and the rockets the last clicks made.
  void observe(long frame) {
    frame_ = frame;
    std::map<const Airplane*, Track> seen;
    for (const auto& a : AIRPLANELIST) {
      Track t;
      auto old = tracks_.find(a.get());
      if (old != tracks_.end() && old->second.plane.lock() == a) {
        t = old->second;
        t.vel = Vec{a->x, a->y} - t.pos;
        t.steady = std::fabs(a->rotation - t.rotation) < 0.01f ? t.steady + 1 : 0;
      }
      t.plane = a;
      t.pos = {a->x, a->y};
      t.rotation = a->rotation;
      seen[a.get()] = t;
    }
    tracks_ = std::move(seen);

    std::set<const Bomb*> bombs;
    for (const auto& bomb : ENEMYBOMBLIST) {
      bombs.insert(bomb.get());
      if (known_bombs_.count(bomb.get())) continue;
      // A new bomb: the airplane it left counts as a bomber from now on.
      Track* from = nullptr;
      double best = 80;
      for (auto& [ptr, t] : tracks_) {
        const double d = length(t.pos - Vec{bomb->x, bomb->y});
        if (d < best) best = d, from = &t;
      }
      if (from) from->bomber = true;
    }
    known_bombs_ = std::move(bombs);

    // The rockets that appeared belong to the shots of the last clicks, in the order of the clicks.
    std::set<const Bomb*> rockets;
    std::vector<std::shared_ptr<Bomb>> fresh;
    for (const auto& r : PLAYERBOMBLIST) {
      if (r->isPlayerBomb == 0) continue;
      rockets.insert(r.get());
      if (!known_rockets_.count(r.get())) fresh.push_back(r);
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
    now_ = millisecs() + FRAME_MS;
    free_ = p->max_rockets - p->getPlayerBombs();
    if (ammo_left() <= 0) free_ = 0;

    if (free_ > 0) {
      if (auto aim = bomb_shot()) {
        fire(*aim, bomb_target_);
        target_.reset();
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
    if (frame_ - s.fired > 600) return false;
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

  int plain_damage() const { return trunc_int(p->rocket_power); }
  int homing_damage() const {
    int d = trunc_int(plain_damage() * double(AIM_POWER));
    if (p->level_aim > 0 && p->time_to_aim > 0) d = trunc_int(d * double(START_AIMTIME) / p->time_to_aim);
    return d;
  }

  // The ground line where bombs meet the humans' heads.
  static double hit_line() { return GROUND_Y - 60; }

  // Whether a human may stand within `reach` of x after t frames (humans walk one pixel a frame to their goal).
  static bool human_near(double x, double t, double reach) {
    for (const auto& h : HUMANLIST) {
      const double dist = std::fabs(h->target - h->x);
      double lo, hi;
      if (dist >= t) {
        const double at = h->x + (h->target > h->x ? t : -t);
        lo = hi = at;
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

  // ---- Bombs ----

  // The unguided shot at the most urgent bomb that will fall on a human and that no rocket meets yet.
  std::optional<Aim> bomb_shot() {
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
      if (coming(bomb.get()) >= bomb->hp) continue;
      // The bomb moves once more in the frame of the click before the rocket leaves.
      const Vec start = Vec{bomb->x, bomb->y} + v;
      auto aim = intercept(start, v, t_ground - 2, 0);
      if (!aim) continue;
      best = aim;
      best_ground = t_ground;
      bomb_target_ = bomb;
    }
    return best;
  }

  // An unguided shot from the better tower at a target now at `start` moving by `v` a frame, meeting it
  // on the screen within `limit` frames and above `floor_margin` over the hit line.
  std::optional<Aim> intercept(Vec start, Vec v, double limit, double floor_margin) const {
    std::optional<Aim> best;
    const double s = p->rocket_maxspeed;
    if (s <= 0) return best;
    for (int i = 0; i < 2; ++i) {
      const Vec t0 = tower(i);
      const double t = meet_time(start - t0, v, s);
      if (t <= 0 || t > limit) continue;
      const Vec meet = start + v * t;
      if (meet.x < 10 || meet.x > SCREEN_W - 10 || meet.y < 10 || meet.y > hit_line() - 20 - floor_margin) continue;
      const Vec d = meet - t0;
      const int heading = static_cast<int>(std::lround(deg_atan2(d.y, d.x)));
      auto mouse = mouse_for_heading(p->tower[i][0], p->tower[i][1], heading);
      if (!mouse) continue;
      if (!best || t < best->t) best = Aim{*mouse, i, t};
    }
    return best;
  }

  // ---- Airplanes ----

  static bool on_screen(const Airplane& a, double margin) {
    return a.x > -margin && a.x < SCREEN_W + margin && a.y > -margin && a.y < GROUND_Y - 30;
  }

  // How much the bot wants this airplane gone, per rocket it needs.
  double worth(const Airplane& a, const Track& t) const {
    double danger = 1;
    if (t.bomber) danger += 2;
    if (human_near(a.x, 0, 150)) danger += 1;
    const int need = std::max(1, (a.hp - coming(&a) + homing_damage() - 1) / std::max(1, homing_damage()));
    return danger / need;
  }

  void choose_target() {
    auto current = target_.lock();
    if (current && AIRPLANELIST.contains(current.get()) && on_screen(*current, 0) &&
        coming(current.get()) < current->hp)
      return;
    target_.reset();
    double best = -1;
    for (const auto& a : AIRPLANELIST) {
      if (!on_screen(*a, 0) || coming(a.get()) >= a->hp) continue;
      auto t = tracks_.find(a.get());
      if (t == tracks_.end()) continue;
      const double w = worth(*a, t->second);
      if (w > best) best = w, target_ = a;
    }
  }

  void fight_airplanes() {
    choose_target();
    auto a = target_.lock();
    if (!a) return;
    const Track& t = tracks_[a.get()];
    const Vec next = Vec{a->x, a->y} + t.vel;
    const bool lockable = a->stealth_time == 0;
    if (lockable) {
      const Vec aim = clamp_to_screen(next);
      headless_mouse_move(int(aim.x), int(aim.y));
      const bool locked = p->aimed_target.get() == a.get() && now_ - p->time_aimed >= p->time_to_aim;
      if (!locked || free_ <= 0) return;
      // Both towers when one rocket is not enough.
      const int first = length(next - tower(0)) <= length(next - tower(1)) ? 0 : 1;
      int missing = a->hp - coming(a.get());
      for (int i : {first, 1 - first}) {
        if (missing <= 0 || free_ <= 0 || ammo_left() <= 0) break;
        click(i, a, true, 0);
        missing -= homing_damage();
      }
      return;
    }
    // A flickering airplane cannot be held long enough to lock: shots with a lead while it flies straight.
    if (free_ <= 0 || t.steady < 5) return;
    if (auto aim = intercept(next, t.vel, 400, 0)) fire(*aim, a);
  }

  // ---- Input ----

  void fire(const Aim& aim, const std::shared_ptr<Entity>& target) {
    headless_mouse_move(int(aim.mouse.x), int(aim.mouse.y));
    click(aim.tower, target, false, aim.t);
  }

  void click(int tower_index, const std::shared_ptr<Entity>& target, bool homing, double t) {
    headless_mouse_click(tower_index + 1);
    Shot s;
    s.target = target;
    s.homing = homing;
    s.damage = homing ? homing_damage() : plain_damage();
    s.fired = frame_ + 1;
    s.meets = frame_ + 1 + static_cast<long>(std::ceil(t));
    shots_.push_back(s);
    --free_;
  }

  long frame_ = 0;
  int now_ = 0;
  int free_ = 0;
  std::map<const Airplane*, Track> tracks_;
  std::set<const Bomb*> known_bombs_, known_rockets_;
  std::vector<Shot> shots_;
  std::weak_ptr<Airplane> target_;
  std::shared_ptr<Entity> bomb_target_;
};

// ---------------------------------------------------------------------------------------------
// The game
// ---------------------------------------------------------------------------------------------

// One line on the wave that starts or ends now.
void trace_wave(const BotOptions& o, bool starts) {
  static int wave_start = 0;
  const int now = millisecs();
  if (starts) wave_start = now;
  char line[256];
  std::snprintf(line, sizeof line, "%s wave %d/%d at %s: %d airplanes, %d humans, %d$, %d rockets fired%s%s",
                starts ? "start" : "end  ", p ? p->level + 1 : 0, World::level_count,
                World::clock_text(now - World::game_start_time).c_str(), static_cast<int>(AIRPLANELIST.count()),
                static_cast<int>(HUMANLIST.count()), p ? p->money : 0, World::rockets_fired,
                starts ? "" : ", took ", starts ? "" : World::clock_text(now - wave_start).c_str());
  o.trace(line);
}

BotResult play(const std::string& folder, const BotOptions& o) {
  BotResult r;
  platform_init(PlatformMode::Headless);
  reset_game_state();
  seed_random(o.seed);
  if (!Shell::startup()) {
    r.error = "the game did not start";
    return r;
  }
  Shell::start_level(folder);
  if (GAMESTATE != 3 || !p || !b) {
    r.error = "the level did not load (state " + std::to_string(GAMESTATE) + ")";
    for (const auto& msg : headless_messages()) r.error += "; " + msg;
    return r;
  }

  Pilot pilot;
  bool bought = false;
  int shop_frames = 0;
  for (;;) {
    if (GAMESTATE == 4 || GAMESTATE == 6) {
      r.outcome = GAMESTATE == 4 ? BotOutcome::Won : BotOutcome::Lost;
      r.game_ms = World::game_end_time - World::game_start_time;
      break;
    }
    if ((o.max_frames > 0 && r.frames >= o.max_frames) || millisecs() - World::game_start_time > o.max_game_ms) {
      r.outcome = BotOutcome::Timeout;
      r.game_ms = millisecs() - World::game_start_time;
      break;
    }
    switch (GAMESTATE) {
      case 1:
        bought = false;
        shop_frames = 0;
        if (!o.idle) pilot.act();
        break;
      case 2:
        // Automatic buying first; one key per frame, as the shop acts on the first key it finds.
        if (!o.idle && !bought) {
          headless_key_press(KEY_8);
          bought = true;
        } else {
          headless_key_press(KEY_SPACE);
        }
        if (++shop_frames > 100) {
          r.error = "the shop does not let go";
          r.game_ms = millisecs() - World::game_start_time;
          return r;
        }
        break;
      case 3:
        headless_key_press(KEY_RETURN);
        break;
      default:
        r.error = "unexpected game state " + std::to_string(GAMESTATE);
        r.game_ms = millisecs() - World::game_start_time;
        return r;
    }
    const int state_before = GAMESTATE;
    headless_advance(FRAME_MS);
    Shell::frame();
    ++r.frames;
    if (o.trace && GAMESTATE != state_before && (state_before == 1 || GAMESTATE == 1)) trace_wave(o, GAMESTATE == 1);
    if (!o.idle) pilot.observe(r.frames);
    // The sound records are of no use here and would only grow.
    if (r.frames % 500 == 0) headless_clear_sound_log();
  }
  for (const auto& msg : headless_messages()) r.error += (r.error.empty() ? "" : "; ") + msg;
  return r;
}

}  // namespace

BotResult play_level(const std::string& folder, const BotOptions& options) {
  Sandbox sandbox;
  BotResult r;
  if (!sandbox.open(options, folder, r.error)) return r;
  r = play(folder, options);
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
