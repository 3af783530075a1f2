// The upgrade shop between waves: the upgrade buttons, statistics, the two action buttons and automatic buying.
#pragma once

#include <memory>
#include <string>

#include "platform.h"

// One shop button: background, icon, live price and the texts of the info panel.
class BuyButton {
 public:
  int x = 0, y = 0;  // centre on the screen
  Image image;       // icon, or none (the price is then shown centred)
  float image_scaleX = 0, image_scaleY = 0;
  std::string description;
  std::string title;
  int* price = nullptr;  // the live price; negative: the button has no price
  float scale = 1;
  int is_disabled = 0;   // non-zero: neither drawn nor usable

  static std::shared_ptr<BuyButton> create(int x, int y, int& price, const std::string& title,
                                           const std::string& description, const Image& image, float scale);
  void draw();
  // The highlighted look: everything 1.2 times larger.
  void draw_marked();
  // 1 when the mouse is strictly inside the unhighlighted button.
  int mouse_overlap() const;
  std::string get_title() const;
  std::string get_description() const;

 private:
  void draw_scaled(float grow, bool marked);
};

// The shop screen; one per game, held in `b`.
class BuyMenu {
 public:
  std::shared_ptr<BuyButton> button_go;    // "NEXT WAVE"
  std::shared_ptr<BuyButton> button_auto;  // "AUTO BUY"
  int buttons = 7;
  // Human, human hit points, human income, rocket, rocket speed, rocket power, aim.
  std::shared_ptr<BuyButton> button[7];

  // A factor as a whole percentage (1.2 gives 120).
  static int procentual(float factor);
  // Takes the level configuration's switches onto the upgrade buttons.
  void set_disable();
  static std::shared_ptr<BuyMenu> create();
  // One frame of the shop: draws it, reads mouse and keys and acts on them.
  void update();
};

// ---- Shop-visit lifetime: from a wave's end to the next wave; a fresh ShopVisit for every visit. ----
struct ShopVisit {
  int autobuy_used = 0;  // automatic buying was used in this visit
};
extern ShopVisit shop_visit;

// A fresh shop visit, with "AUTO BUY" usable again (a wave's end opens one).
void start_shop_visit();

// Automatic buying: the cheapest affordable upgrades, once per shop visit.
class BuyScript {
 public:
  // Set once automatic buying was used in this shop visit (the visit's field).
  static int& autobuy_used;
  // Costs 10 seconds of game time and disables "AUTO BUY" for the visit; mode 0 spends the money.
  static void use(int buy_mode);
  // Buys the single cheapest affordable upgrade (ties decided by a coin toss); 1 if it bought.
  static int buy_cheapest();
  // Purchases one use may make at most, so prices that never grow cannot keep it buying for ever.
  static constexpr int MAX_PURCHASES = 1000;
};

// The shop of the running game; none until a game is started.
extern std::shared_ptr<BuyMenu> b;
