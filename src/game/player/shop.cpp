// The upgrade shop: button drawing and hit areas, the shop frame with its statistics and keys, automatic buying.
#include "player/shop.h"

#include <string>

#include "entities/entity.h"
#include "player/player.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "world/world.h"
#include "world/world_lists.h"

// Null until the menu is created; start_shop_visit and BuyScript::use check it before touching its
// button.
std::shared_ptr<BuyMenu> b;

ShopVisit shop_visit;
// Bound to the field of shop_visit, so the whole-struct reset in start_shop_visit also clears it.
int& BuyScript::autobuy_used = shop_visit.autobuy_used;

void start_shop_visit() {
  // Each visit starts with automatic buying allowed again, and its button is shown once more.
  shop_visit = {};
  if (b && b->button_auto) b->button_auto->is_disabled = 0;
}

namespace {

// The highlight scale, used for marked buttons and their locks alike so that the two line up.
constexpr float MARK_GROW = 1.2f;

int humans() { return static_cast<int>(HUMANLIST.count()); }

// Buys the upgrade of upgrade button i.
void buy_upgrade(int i, int nosound) {
  // The case order follows the row order in BuyMenu::create and the price array in buy_cheapest;
  // an index outside 0 to 6 buys nothing.
  switch (i) {
    case 0: p->buy_human(nosound); break;
    case 1: p->buy_human_hp(nosound); break;
    case 2: p->buy_human_money(nosound); break;
    case 3: p->buy_rocket(nosound); break;
    case 4: p->buy_rocketspeed(nosound); break;
    case 5: p->buy_rocketpower(nosound); break;
    case 6: p->buy_aim(nosound); break;
    default: break;
  }
}

// A click on a button under the mouse: the left button or either arrow key.
bool clicked() { return mouse_hit(1) != 0 || key_hit(KEY_RIGHT) != 0 || key_hit(KEY_LEFT) != 0; }

void draw_centred(const std::string& text, float scale, int y) {
  set_scale(scale, scale);
  // The left edge is half the screen less half the scaled width: on an 800-wide screen, text 100
  // wide at scale 1.5 starts at 325.
  DrawText3(text, trunc_int(graphics_width() / 2 - text_width(text) * scale / 2), y);
}

// The dark panel under the row that explains the button under the mouse; leaves white text colour set.
void info_panel(int row_y) {
  const int bh = image_height(SHOP_IMG_BUTTON);
  set_scale(1, 1);
  set_blend(BLEND_ALPHA);
  set_color(50, 50, 50);
  set_alpha(0.4f);
  // The panel spans from x 200 to 200 short of the right edge, starting 50 pixels below the button
  // row.
  draw_rect(200, static_cast<float>(row_y + bh + 50), static_cast<float>(graphics_width() - 400), 100);
  set_color(255, 255, 255);
  set_alpha(1);
}

void info_with_title(const BuyButton& button, int row_y) {
  const int bh = image_height(SHOP_IMG_BUTTON);
  info_panel(row_y);
  // Title and description both sit inside the 100-pixel panel that info_panel draws from row_y +
  // bh + 50.
  draw_centred(button.get_title(), 1.5f, row_y + bh + 55);
  draw_centred(button.get_description(), 1.5f, row_y + bh + 100);
}

// The red lock over a button whose purchase is used up; larger while the button is highlighted.
void draw_cap_lock(const BuyButton& button) {
  // Without an icon the lock covers the whole button.
  float s = button.image ? button.image_scaleX * button.scale : button.scale;
  // The lock grows with the highlight so it covers the enlarged button.
  if (button.mouse_overlap() != 0) s *= MARK_GROW;
  set_color(255, 0, 0);
  set_blend(BLEND_ALPHA);
  set_alpha(0.9f);
  set_rotation(0);
  set_scale(s, s);
  draw_image(SHOP_IMG_LOCKED, static_cast<float>(button.x), static_cast<float>(button.y));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BuyButton
// ---------------------------------------------------------------------------------------------

std::shared_ptr<BuyButton> BuyButton::create(int x, int y, int& price, const std::string& title,
                                             const std::string& description, const Image& image, float scale) {
  auto bt = std::make_shared<BuyButton>();
  bt->x = x;
  bt->y = y;
  bt->scale = scale;
  bt->title = title;
  bt->description = description;
  // The button keeps a pointer to the caller's int, so it always shows that price's current value;
  // the int must outlive the button.
  bt->price = &price;
  if (image) {
    const float bw = static_cast<float>(image_width(SHOP_IMG_BUTTON));
    const float bh = static_cast<float>(image_height(SHOP_IMG_BUTTON));
    // An empty icon picture would divide by zero; it is drawn at no size instead.
    const int iw = image_width(image), ih = image_height(image);
    bt->image = image;
    // The icon is fitted into half the button at 90 percent, times the button scale: a 100-wide
    // button, 50-wide icon and scale 1.5 give 1.35.
    bt->image_scaleX = iw > 0 ? bw / static_cast<float>(iw) / 2 * scale * 0.9f : 0;
    bt->image_scaleY = ih > 0 ? bh / static_cast<float>(ih) / 2 * scale * 0.9f : 0;
  }
  return bt;
}

void BuyButton::draw() { draw_scaled(1, false); }

void BuyButton::draw_marked() { draw_scaled(MARK_GROW, true); }

void BuyButton::draw_scaled(float grow, bool marked) {
  // A disabled button draws nothing at all, neither face nor price.
  if (is_disabled != 0) return;
  const int bh = image_height(SHOP_IMG_BUTTON);
  const float s = scale * grow;
  set_rotation(0);
  set_scale(s, s);
  set_blend(BLEND_ALPHA);
  set_alpha(1);
  set_color(255, 255, 255);
  draw_image(SHOP_IMG_BUTTON, static_cast<float>(x), static_cast<float>(y));

  // -1 stands for no price; a negative price is never written.
  const int pr = price ? *price : -1;
  const std::string text = std::to_string(pr);
  const int text_x = trunc_int(x - text_width(text) / 2 * s);
  // The price is centred on x, 5 pixels below the scaled top of the button.
  const int top_y = trunc_int(y - bh / 2 * s + 5);
  if (image) {
    if (pr >= 0) DrawText3(text, text_x, top_y);
    set_scale(image_scaleX * s, image_scaleY * s);
    draw_image(image, static_cast<float>(x), static_cast<float>(y + 5));
  } else if (pr >= 0) {
    // Without an icon the price sits at the top while marked, otherwise centred vertically.
    DrawText3(text, text_x, marked ? top_y : trunc_int(y - text_height(text) / 2));
  }

  // Buttons without a price (the action buttons) never look too expensive.
  if (pr >= 0 && p && pr > p->money) {
    set_color(255, 50, 50);
    set_blend(BLEND_ALPHA);
    set_alpha(0.7f);
    draw_image(SHOP_IMG_LOCKED, static_cast<float>(x), static_cast<float>(y));
  }
}

int BuyButton::mouse_overlap() const {
  // The hit area uses the plain button scale, not the highlight growth: a 100-by-60 button at
  // scale 1.5 centred at (400, 300) takes x strictly between 325 and 475 and y between 255 and
  // 345.
  const float hw = static_cast<float>(image_width(SHOP_IMG_BUTTON)) * scale / 2;
  const float hh = static_cast<float>(image_height(SHOP_IMG_BUTTON)) * scale / 2;
  const float mx = static_cast<float>(mouse_x()), my = static_cast<float>(mouse_y());
  return mx > x - hw && mx < x + hw && my > y - hh && my < y + hh ? 1 : 0;
}

std::string BuyButton::get_title() const { return title; }

std::string BuyButton::get_description() const { return description; }

// ---------------------------------------------------------------------------------------------
// BuyMenu
// ---------------------------------------------------------------------------------------------

int BuyMenu::procentual(float factor) {
  // In single precision, as the factors are kept: 0.7 must show as 70, not 69.
  const float percent = factor * 100.0f;
  return trunc_int(percent);
}

void BuyMenu::set_disable() {
  const int flags[7] = {BUTTON_HUMAN_DISABLED,        BUTTON_HUMAN_HP_DISABLED,     BUTTON_HUMAN_MONEY_DISABLED,
                        BUTTON_ROCKET_DISABLED,       BUTTON_ROCKET_SPEED_DISABLED, BUTTON_ROCKET_POWER_DISABLED,
                        BUTTON_AIMTIME_DISABLED};
  // The flags follow the button indices, so config decides per button whether it is shown.
  for (int i = 0; i < 7; ++i) button[i]->is_disabled = flags[i];
}

std::shared_ptr<BuyMenu> BuyMenu::create() {
  auto m = std::make_shared<BuyMenu>();
  const int W = graphics_width(), H = graphics_height();
  const int bw = image_width(SHOP_IMG_BUTTON);

  // Both action buttons show the same price_next_wave value.
  m->button_go = BuyButton::create(W - 100, H - 100, price_next_wave, "NEXT WAVE", "Go and fight next wave",
                                   SHOP_IMG_ICONS[7], 2);
  m->button_auto = BuyButton::create(100, H - 100, price_next_wave, "AUTO BUY",
                                     "Buys always the cheapest things. + 10 Seconds", SHOP_IMG_ICONS[8], 2);

  auto P = [](float f) { return std::to_string(procentual(f)); };
  struct Row {
    int* price;
    std::string title, description;
    int icon;
  };
  // The row order fixes each button's index and its digit key; the icon numbers do not follow it
  // (speed uses 5, power 4).
  const Row rows[7] = {
      {&sprice_human, "Human +1", "Buy a Human. Humans give Money. Price:" + P(FACTOR_PRICE_HUMAN) + "%", 0},
      {&sprice_human_hp, "Humans have more HP",
       "HP:" + P(FACTOR_HUMAN_HP) + "% Price:" + P(FACTOR_PRICE_HUMAN_HP) + "%", 1},
      {&sprice_human_money, "Humans give more Money",
       "Money:" + P(FACTOR_HUMAN_MONEY) + "% Price:" + P(FACTOR_PRICE_HUMAN_MONEY) + "%", 2},
      {&sprice_rocket, "Rocket +1", "Buy an additional rocket. Price:" + P(FACTOR_PRICE_ROCKET) + "%", 3},
      {&sprice_rocket_speed, "Rockets faster",
       "Speed:" + P(FACTOR_ROCKET_SPEED) + "% Price:" + P(FACTOR_PRICE_ROCKET_SPEED) + "%", 5},
      {&sprice_rocket_power, "Rockets more powerfull",
       "Power:" + P(FACTOR_ROCKET_POWER) + "% Price:" + P(FACTOR_PRICE_ROCKET_POWER) + "%", 4},
      {&sprice_aim, "Improves AimPower/Time", "Aim:" + P(FACTOR_AIM) + "% Price:" + P(FACTOR_PRICE_AIM) + "%", 6},
  };

  const int y = H / 2;
  // Seven 1.5-scaled buttons start around the centre: with W 1024 and bw 80, the first centre is
  // 77 and each next one 140 pixels further, the last at 917.
  int x = trunc_int(W / 2 - (bw + 20) * 7 * 1.5 / 2 + bw * 1.5 / 2 + 30);
  for (int i = 0; i < 7; ++i) {
    m->button[i] = BuyButton::create(x, y, *rows[i].price, rows[i].title, rows[i].description,
                                     SHOP_IMG_ICONS[rows[i].icon], 1.5f);
    x = trunc_int(x + bw * 1.5 + 20);
  }
  return m;
}

void BuyMenu::update() {
  // Without a player there is nothing to show or buy.
  if (!p) return;
  const int W = graphics_width(), H = graphics_height();
  const int bh = image_height(SHOP_IMG_BUTTON);
  const int row_y = H / 2;

  // Refreshed every frame so prices match humans lost or gained since the last purchase.
  p->set_prices();
  set_rotation(0);
  set_scale(1, 1);
  set_color(50, 50, 50);
  set_alpha(0.4f);
  set_blend(BLEND_ALPHA);
  draw_rect(0, static_cast<float>(row_y - bh / 2), static_cast<float>(W), static_cast<float>(bh));
  draw_rect(0, 90, static_cast<float>(W), 200);

  set_color(255, 255, 255);
  set_alpha(1);
  set_scale(4, 4);
  const std::string money = "Money: " + std::to_string(p->money);
  // (W - 200) / 2 + 100 equals W / 2; at scale 4 half the text is two widths, so the text is
  // centred.
  DrawText3(money, (W - 200) / 2 + 100 - 2 * text_width(money), 10);

  // Statistics, each grown while the mouse rests on the enabled button that improves it.
  struct Stat {
    std::string text;
    int x, y, hot_x, hot_y, linked;
  };
  auto pct = [](float v) { return std::to_string(trunc_int(v)); };
  // Each stat names the button index that improves it; the right column's hot positions move left
  // so the enlarged text stays on screen. AimPower example: AIM_POWER 2, START_AIMTIME 500,
  // time_to_aim 250 gives 400%.
  const Stat stats[8] = {
      {"Humans: " + std::to_string(humans()) + "/" + std::to_string(MAXIMUM_HUMANS), 50, 100, 50, 100, 0},
      {"Human HP: " + pct(p->human_hp / static_cast<float>(START_HUMAN_HP) * 100.0f) + "%", 50, 150, 50, 150, 1},
      {"Human Money:" + pct(p->human_money), 50, 200, 50, 200, 2},
      {"AimTime: " + pct(p->time_to_aim) + "ms", 50, 250, 50, 250, 6},
      {"Rockets: " + std::to_string(p->max_rockets) + "/" + std::to_string(MAXIMUM_ROCKETS), 700, 100, 600, 100, 3},
      {"Rocket Speed: " + pct(p->rocket_maxspeed / static_cast<float>(START_ROCKET_SPEED) * 100.0f) + "%", 700, 150,
       550, 150, 4},
      {"Rocket Power: " + pct(p->rocket_power / static_cast<float>(START_ROCKET_POWER) * 100.0f) + "%", 700, 200, 550,
       200, 5},
      {"AimPower: " + pct(AIM_POWER * static_cast<float>(START_AIMTIME) / p->time_to_aim * 100.0f) + "%", 700, 250,
       600, 250, 6},
  };
  for (const Stat& s : stats) {
    const BuyButton& linked = *button[s.linked];
    // A disabled button never enlarges its statistic.
    const bool hot = linked.mouse_overlap() != 0 && linked.is_disabled == 0;
    set_scale(hot ? 3.0f : 2.0f, hot ? 3.0f : 2.0f);
    DrawText3(s.text, hot ? s.hot_x : s.x, hot ? s.hot_y : s.y);
  }

  set_scale(2, 2);
  // The shown wave number is level + 2: level 0 shows "Wave 2".
  const std::string wave = "Wave " + std::to_string(p->level + 2) + "/" + std::to_string(World::level_count);
  DrawText3(wave, button_go->x - text_width(wave), button_go->y - 120);

  set_color(255, 255, 255);
  button_go->draw();
  // The marked version is drawn over the plain one while hovered; a click or either arrow key
  // starts the next wave.
  if (button_go->mouse_overlap() != 0) {
    button_go->draw_marked();
    if (clicked()) World::next_level();
    info_panel(row_y);
    draw_centred(button_go->get_description(), 3, row_y + bh + 75);
  }

  button_auto->draw();
  if (button_auto->mouse_overlap() != 0) {
    button_auto->draw_marked();
    if (clicked()) BuyScript::use(0);
    info_with_title(*button_auto, row_y);
  }

  // A hovered disabled button draws nothing; a hovered enabled one buys before drawing, and since
  // the buy refreshes prices, the new price shows in the same frame.
  for (int i = 0; i < buttons; ++i) {
    BuyButton& bt = *button[i];
    if (bt.mouse_overlap() != 0) {
      if (bt.is_disabled == 0) {
        if (clicked()) buy_upgrade(i, 0);
        bt.draw_marked();
        info_with_title(bt, row_y);
      }
    } else {
      bt.draw();
    }
  }

  // Keys: only the first that matches acts; a digit of a disabled button matches nothing. The digits 1 to 7
  // buy, 8 buys automatically.
  bool acted = false;
  for (int i = 0; i < buttons && !acted; ++i) {
    // KEY_0 + 1 + i is the digit i + 1, so key 1 buys button 0 and key 7 button 6.
    if (key_hit(KEY_0 + 1 + i) != 0 && button[i]->is_disabled == 0) {
      button[i]->draw_marked();
      buy_upgrade(i, 0);
      acted = true;
    }
  }
  // Space and 8 only act when no digit did this frame.
  if (!acted) {
    if (key_hit(KEY_SPACE) != 0)
      World::next_level();
    else if (key_hit(KEY_0 + 8) != 0)
      BuyScript::use(0);
  }

  // Locks mark the used automatic buy, the human count at MAXIMUM_HUMANS and the rockets at
  // MAXIMUM_ROCKETS.
  if (button_auto->is_disabled != 0) draw_cap_lock(*button_auto);
  if (button[0]->is_disabled == 0 && humans() >= MAXIMUM_HUMANS) draw_cap_lock(*button[0]);
  if (button[3]->is_disabled == 0 && p->max_rockets >= MAXIMUM_ROCKETS) draw_cap_lock(*button[3]);

  // Key presses left from this frame are dropped so none is read again.
  flush_keys();
}

// ---------------------------------------------------------------------------------------------
// BuyScript
// ---------------------------------------------------------------------------------------------

void BuyScript::use(int buy_mode) {
  // Once per shop visit, and only with a player.
  if (autobuy_used != 0 || !p) return;
  p->set_prices();
  // Paying 0 only plays the pay sound.
  p->pay(0, 0);
  if (buy_mode == 0) {
    // Stops at the first refused purchase or after MAX_PURCHASES; any other buy_mode skips buying
    // but still takes the time and the button.
    for (int n = 0; n < MAX_PURCHASES && buy_cheapest() != 0; ++n) {
    }
  }
  // Moving the start 10000 ms earlier makes any time measured from it 10 seconds longer, the cost
  // the button's description names.
  World::game_start_time -= 10000;
  autobuy_used = 1;
  if (b && b->button_auto) b->button_auto->is_disabled = 1;
}

int BuyScript::buy_cheapest() {
  if (!p) return 0;
  p->set_prices();
  int price[7] = {sprice_human,        sprice_human_hp,     sprice_human_money, sprice_rocket,
                  sprice_rocket_speed, sprice_rocket_power, sprice_aim};
  // Humans and rockets stop at 10 whatever the level allows.
  if (p->max_rockets >= MAXIMUM_ROCKETS || p->max_rockets >= 10) price[3] = -1;
  // A price of -1 marks an upgrade that automatic buying may not pick.
  if (humans() >= MAXIMUM_HUMANS || humans() >= 10) price[0] = -1;

  // The search starts at human, or at HP when humans are excluded, since HP is never -1.
  int c = price[0] == -1 ? 1 : 0;
  for (int x = 1; x < 7; ++x)
    if (price[x] > -1 && (price[x] < price[c] || (price[x] == price[c] && rand_int(0, 1) == 1))) c = x;
  // An unaffordable cheapest price returns 0, which ends the loop in use.
  if (price[c] > p->money) return 0;
  // nosound 1 silences each purchase; use already played one pay sound.
  buy_upgrade(c, 1);
  return 1;
}
