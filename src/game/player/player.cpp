// The player's towers, aiming and lock-on, firing, money and upgrades.
#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "shell/config.h"
#include "entities/entity.h"
#include "entities/human.h"
#include "effects/info.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "world/world.h"
#include "world/world_lists.h"

// Shared by every module that reads the running game's player; it stays null between reset_player
// and the next Player::create.
std::shared_ptr<Player> p;

ShopPrices shop_prices;
// Each alias is bound once to its field of shop_prices, so whole-struct assignment to shop_prices
// (as in reset_player) changes what these names read without ever rebinding them.
int& sprice_rocket = shop_prices.sprice_rocket;
int& sprice_rocket_speed = shop_prices.sprice_rocket_speed;
int& sprice_rocket_power = shop_prices.sprice_rocket_power;
int& sprice_human = shop_prices.sprice_human;
int& sprice_human_money = shop_prices.sprice_human_money;
int& sprice_human_hp = shop_prices.sprice_human_hp;
int& sprice_aim = shop_prices.sprice_aim;

void reset_player() {
  p.reset();
  // Assigning {} rewrites the fields in place: the sprice_ references still point at them and now
  // read 0.
  shop_prices = {};
}

namespace {

// Money sums saturate instead of wrapping, so absurd prices or bonuses cannot flip the balance's sign.
int clamp_int(int64_t v) {
  // The sum arrives as a 64-bit value, so for example a balance of INT_MAX plus a bonus of 100
  // comes here as INT_MAX + 100 and is held at INT_MAX rather than wrapping negative.
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int price(int base, float factor, int level) {
  // Base times factor to the power of the purchase level, computed in double and then cut by
  // trunc_int: base 100, factor 1.5, level 2 gives 225.0 before the cut; a negative level divides
  // instead.
  return trunc_int(static_cast<double>(base) * std::pow(static_cast<double>(factor), level));
}

// Angle of the line from the tower point (tx, ty) to the mouse, with the vertical difference
// passed first as atan2 takes it.
int cannon_angle(int tx, int ty) { return trunc_int(deg_atan2(mouse_y() - ty, mouse_x() - tx)); }

// The kill-chain window is open: the crosshair glows green.
bool chain_running(int now) {
  // The subtraction is widened to 64 bits so that a kill time far in the past cannot overflow the
  // difference.
  return static_cast<int64_t>(now) - World::last_kill_time < World::kill_chain_time;
}

}  // namespace

std::shared_ptr<Player> Player::create() {
  // The lists are emptied before any human is created, so HUMANLIST afterwards counts only this
  // player's humans.
  World::resetLists();
  auto pl = std::make_shared<Player>();
  pl->money = START_MONEY;
  pl->set_maxrockets(START_ROCKETS);
  // start_humans and start_rockets are still 0 here, so these prices are provisional; they are
  // recomputed at the end once the start values are set.
  pl->set_prices();
  pl->level = 0;

  // The mask colour and mid-handle setting are made before the crosshair and aim-zone images below
  // are loaded.
  set_mask_color(255, 0, 255);
  auto_mid_handle(true);
  pl->img_cannon = STDIMG_CANNON;
  pl->img_tower = STDIMG_TOWER;
  pl->img_crosshair = STDIMG_CROSSHAIR;
  if (!pl->img_crosshair)
    pl->img_crosshair = load_image("gfx/crosshair" + std::to_string(CROSSHAIR) + ".png", IMAGE_DEFAULT);

  const int tw = image_width(pl->img_tower), th = image_height(pl->img_tower);
  pl->tower[0][0] = tw / 2 + 5;
  // Tower x is a centre 5 pixels in from each screen edge: with a 40-pixel tower on an 800-wide
  // screen, 25 and 775.
  pl->tower[1][0] = graphics_width() - tw / 2 - 5;
  // Half the tower's height above GROUND_Y puts its bottom on the ground line.
  pl->tower[0][1] = pl->tower[1][1] = GROUND_Y - th / 2;

  pl->img_aimzone = load_image("gfx/aimzone.png", IMAGE_DEFAULT);

  pl->time_to_aim = static_cast<float>(START_AIMTIME);
  pl->human_hp = static_cast<float>(START_HUMAN_HP);
  pl->human_money = static_cast<float>(START_HUMAN_MONEY);
  pl->start_humans = START_HUMANS;
  pl->rocket_maxspeed = static_cast<float>(START_ROCKET_SPEED);
  pl->rocket_power = static_cast<float>(START_ROCKET_POWER);
  pl->start_rockets = START_ROCKETS;

  // A thousand humans fill the ground line many times over; a larger number in a level file would
  // only exhaust memory.
  const int humans = std::min(pl->start_humans, 1000);
  for (int i = 0; i < humans; ++i) Human::create(trunc_int(pl->human_hp));
  // Now that the start counts are known, level_human and level_rocket come out 0 for a normal
  // start, so the first prices are the base prices.
  pl->set_prices();
  return pl;
}

void Player::set_maxrockets(int count) {
  // Counts of 0 or below are refused, so a zero or negative value cannot become the shooting
  // limit.
  if (count > 0) max_rockets = count;
}

void Player::set_prices() {
  // A level file may start with any number, down to the most negative int: the differences saturate.
  level_human = clamp_int(static_cast<int64_t>(HUMANLIST.count()) - start_humans);
  level_rocket = clamp_int(static_cast<int64_t>(max_rockets) - start_rockets);
  sprice_rocket = price(PRICE_ROCKET, FACTOR_PRICE_ROCKET, level_rocket);
  sprice_rocket_speed = price(PRICE_ROCKET_SPEED, FACTOR_PRICE_ROCKET_SPEED, level_rocket_speed);
  sprice_rocket_power = price(PRICE_ROCKET_POWER, FACTOR_PRICE_ROCKET_POWER, level_rocket_power);
  sprice_human = price(PRICE_HUMAN, FACTOR_PRICE_HUMAN, level_human);
  sprice_human_money = price(PRICE_HUMAN_MONEY, FACTOR_PRICE_HUMAN_MONEY, level_human_money);
  sprice_human_hp = price(PRICE_HUMAN_HP, FACTOR_PRICE_HUMAN_HP, level_human_hp);
  sprice_aim = price(PRICE_AIM, FACTOR_PRICE_AIM, level_aim);
}

void Player::update() {
  set_scale(1, 1);
  set_color(255, 255, 255);
  get_input();
}

void Player::draw() {
  draw_tower();
  draw_cannon();
  draw_crosshair();
}

void Player::get_input() {
  // Kept so that a change of target below can restart the lock timer.
  const std::shared_ptr<Entity> before = aimed_target;
  bool found = false;
  const float mx = static_cast<float>(mouse_x()), my = static_cast<float>(mouse_y());
  for (const auto& b : ENEMYBOMBLIST) {
    // Positions are cut to whole pixels before the pixel test; the aim-zone mask sits at the mouse
    // unrotated at scale 1. The last colliding bomb in the list wins.
    if (images_collide_transformed(b->image(), static_cast<float>(trunc_int(b->x)),
                                   static_cast<float>(trunc_int(b->y)), 0, b->rotation, b->scale_x, b->scale_y,
                                   img_aimzone, mx, my, 0, 0, 1, 1)) {
      aimed_target = b;
      found = true;
    }
  }
  // Airplanes come second so that one under the aim always wins over a bomb.
  for (const auto& a : AIRPLANELIST) {
    // A stealthed airplane cannot become the target.
    if (a->is_stealthed != 0) continue;
    if (images_collide_transformed(a->image(), static_cast<float>(trunc_int(a->x)),
                                   static_cast<float>(trunc_int(a->y)), 0, static_cast<float>(a->draw_rotation),
                                   a->draw_scale_x, a->draw_scale_y, img_aimzone, mx, my, 0, 0, 1, 1)) {
      aimed_target = a;
      found = true;
    }
  }
  const int now = millisecs();
  // A new target restarts the lock, so the aim must rest on the same entity for time_to_aim.
  if (aimed_target != before) time_aimed = now;
  // With nothing under the aim, the timer keeps following the clock so aimed_for stays 0.
  if (!found) {
    aimed_target.reset();
    time_aimed = now;
  }

  // A fresh press forces a shot past the repeat interval; holding fires at that interval. The left
  // button or arrow uses tower 0, the right uses tower 1.
  if (mouse_hit(1) || key_hit(KEY_LEFT)) shoot(0, 1);
  else if (mouse_down(1) || key_down(KEY_LEFT)) shoot(0, 0);
  if (mouse_hit(2) || key_hit(KEY_RIGHT)) shoot(1, 1);
  else if (mouse_down(2) || key_down(KEY_RIGHT)) shoot(1, 0);
}

float Player::aimed_for(int now) const { return static_cast<float>(static_cast<int64_t>(now) - time_aimed); }

void Player::pay(int amount, int nosound) {
  // The difference is taken in 64 bits and saturated, so a negative amount adds money without
  // overflowing.
  money = clamp_int(static_cast<int64_t>(money) - amount);
  if (nosound == 0) PlaySound2(SND_PAY, 1, 0, 0);
}

void Player::earn(int amount) { money = clamp_int(static_cast<int64_t>(money) + amount); }

template <class F>
void Player::buy(int cost, bool ok, int nosound, F effect) {
  // Prices are recomputed after the effect so the shop shows the next level's cost at once.
  if (ok && money >= cost) {
    pay(cost, nosound);
    effect();
    set_prices();
  } else if (nosound == 0) {
    PlaySound2(SND_NOMONEY, 1, 0, 0);
  }
}

void Player::buy_rocketpower(int nosound) {
  // Prices are refreshed first because humans may have died since the last refresh, which changes
  // level_human and the cost.
  set_prices();
  buy(sprice_rocket_power, true, nosound, [this] {
    rocket_power *= FACTOR_ROCKET_POWER;
    level_rocket_power += 1;
  });
}

void Player::buy_rocketspeed(int nosound) {
  set_prices();
  buy(sprice_rocket_speed, true, nosound, [this] {
    rocket_maxspeed *= FACTOR_ROCKET_SPEED;
    level_rocket_speed += 1;
  });
}

void Player::buy_rocket(int nosound) {
  set_prices();
  // No level counter is raised here: level_rocket follows from max_rockets in set_prices.
  buy(sprice_rocket, max_rockets < MAXIMUM_ROCKETS, nosound, [this] { set_maxrockets(max_rockets + 1); });
}

void Player::buy_human(int nosound) {
  set_prices();
  // level_human is likewise derived from the human count, so creating the human is the whole
  // upgrade.
  buy(sprice_human, static_cast<int>(HUMANLIST.count()) < MAXIMUM_HUMANS, nosound,
      [this] { Human::create(trunc_int(human_hp)); });
}

void Player::buy_human_hp(int nosound) {
  set_prices();
  buy(sprice_human_hp, true, nosound, [this] {
    human_hp *= FACTOR_HUMAN_HP;
    level_human_hp += 1;
  });
}

void Player::buy_human_money(int nosound) {
  set_prices();
  buy(sprice_human_money, true, nosound, [this] {
    human_money *= FACTOR_HUMAN_MONEY;
    level_human_money += 1;
  });
}

void Player::buy_aim(int nosound) {
  set_prices();
  buy(sprice_aim, true, nosound, [this] {
    time_to_aim *= FACTOR_AIM;
    level_aim += 1;
  });
}

int Player::getPlayerBombs() const {
  int n = 0;
  for (const auto& b : PLAYERBOMBLIST)
    if (b->isPlayerBomb != 0) ++n;
  return n;
}

void Player::shoot(int i, int force) {
  // Only towers 0 and 1 exist; other values would index past tower and LAST_SHOT.
  if (i < 0 || i > 1) return;
  // Without rockets or without speed the interval is endless: only fresh clicks get through then.
  const int interval =
      max_rockets > 0 && rocket_maxspeed > 0
          ? trunc_int(1000.0 * (5.0 / max_rockets) * (5.0 / rocket_maxspeed) * static_cast<double>(SHOOT_TIMEFACTOR))
          : std::numeric_limits<int>::max();
  const int now = millisecs();
  if (!(static_cast<int64_t>(now) - LAST_SHOT[i] > interval || force != 0)) return;
  // The time is stored before the checks below, so a request refused for rocket count or ammo
  // still starts a new interval.
  LAST_SHOT[i] = now;

  // The number of the player's rockets in flight may not pass max_rockets.
  if (getPlayerBombs() >= max_rockets) return;
  // A negative story limit means no limit for that count.
  if ((STORY_MAX_ROUNDROCKETS >= 0 && World::round_rockets >= STORY_MAX_ROUNDROCKETS) ||
      (STORY_MAX_ROCKETS >= 0 && World::rockets_fired >= STORY_MAX_ROCKETS)) {
    Info::createText("OUT OF AMMO", graphics_width() / 2, 200, 50, 1, "", 0, 2, 2, 255, 0, 0);
    return;
  }
  // The round's count rises before the rocket is created.
  World::round_rockets += 1;

  // The angle is taken again at firing time from the current mouse, not from the last drawn frame.
  tower[i][2] = cannon_angle(tower[i][0], tower[i][1]);
  std::shared_ptr<Entity> target;
  // Only a full lock passes the target on; otherwise the rocket flies without one.
  if (aimed_for(now) >= time_to_aim) target = aimed_target;

  auto r = World::createPlayerBomb("BOMB_PLAYER", tower[i][0], tower[i][1], tower[i][2], target);
  if (r) {
    r->tp = trunc_int(rocket_power);
    r->max_speed = rocket_maxspeed;
    r->speed = rocket_maxspeed;
    r->isPlayerBomb = 1;
    if (target) {
      // Example: power 10 with AIM_POWER 2 gives 20; with level_aim above 0, START_AIMTIME 500 and
      // time_to_aim 250, the next line doubles it to 40.
      r->tp = trunc_int(r->tp * static_cast<double>(AIM_POWER));
      r->is_super = 1;
      // A lock time of zero has no proportion to scale by; the damage stays at the plain boost.
      if (level_aim > 0 && time_to_aim > 0)
        r->tp = trunc_int(r->tp * static_cast<double>(START_AIMTIME) / time_to_aim);
    }
  }
  PlaySound2(SND_SHOOT, 1, 0, static_cast<float>(2 * i - 1));
}

void Player::draw_tower() {
  set_scale(1, 1);
  set_color(255, 255, 255);
  set_blend(BLEND_ALPHA);
  set_alpha(1);
  set_rotation(0);
  draw_image(img_tower, static_cast<float>(tower[0][0]), static_cast<float>(tower[0][1]), 0);
  // The scale of -1 mirrors the right tower horizontally so the two face each other.
  set_scale(-1, 1);
  draw_image(img_tower, static_cast<float>(tower[1][0]), static_cast<float>(tower[1][1]), 0);
}

void Player::draw_cannon() {
  set_scale(1, 1);
  set_color(255, 255, 255);
  set_blend(BLEND_ALPHA);
  set_alpha(1);
  for (int i = 0; i < 2; ++i) {
    // The right cannon is mirrored top to bottom so that it does not hang upside down.
    if (i == 1) set_scale(1, -1);
    // The angle follows the mouse every frame and is stored for the next shot.
    tower[i][2] = cannon_angle(tower[i][0], tower[i][1]);
    set_rotation(static_cast<float>(tower[i][2]));
    draw_image(img_cannon, static_cast<float>(tower[i][0]), static_cast<float>(tower[i][1]), 0);
  }
}

void Player::draw_crosshair() {
  const int now = millisecs();
  const float mx = static_cast<float>(mouse_x()), my = static_cast<float>(mouse_y());
  const float waited = aimed_for(now);
  // A lock time of zero or less counts as locked at once.
  const float a = time_to_aim > 0 ? waited / time_to_aim : 1.0f;
  const bool chain = chain_running(now);
  if (chain) {
    const float b = World::kill_chain_time > 0
                        ? static_cast<float>(now - World::last_kill_time) / static_cast<float>(World::kill_chain_time)
                        : 1.0f;
    // b is the share of the chain window used up; with a 0 and b 0 the glow is 1.5 times size,
    // shrinking to 1.05 as b reaches 1.
    const float s = 1.5f * (1 + 0.1f * a - 0.3f * b);
    set_blend(BLEND_LIGHT);
    set_rotation(a * 180);
    set_alpha(0.5f);
    set_color(0, 255, 0);
    set_scale(s, s);
    draw_image(img_crosshair, mx, my, 0);
  }
  set_blend(BLEND_ALPHA);
  set_rotation(0);
  set_alpha(1);
  set_scale(1, 1);
  // Locked: red, enlarged and turned half round; while locking on, blue growing from 1 to 1.5 and
  // turning with a; otherwise white.
  if (waited >= time_to_aim) {
    set_color(255, 0, 0);
    set_scale(1.5f, 1.5f);
    set_rotation(180);
  } else if (aimed_target) {
    set_color(0, 0, 255);
    set_rotation(a * 180);
    set_scale(1 + 0.5f * a, 1 + 0.5f * a);
  } else {
    set_color(255, 255, 255);
  }
  draw_image(img_crosshair, mx, my, 0);
  // A small green mark is drawn in the centre while the kill chain lasts.
  if (chain) {
    set_blend(BLEND_ALPHA);
    set_rotation(0);
    set_alpha(1);
    set_color(0, 255, 0);
    set_scale(0.3f, 0.3f);
    draw_image(img_crosshair, mx, my, 0);
  }
}
