// The upgrade shop: layout, hit areas, mouse and key purchases, locks, leaving for the next wave and automatic buying.
// With PELLARON_SCENE_DIR set, a shop frame over the training level is written there as shop_scene.png.
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "effects/weather.h"
#include "game/world_fixture.h"
#include "player/shop.h"
#include "shell/shared_media.h"
#include "shell/sound_text.h"

namespace {

// What each upgrade button buys, in button order: humans, human hp, human income, rockets, rocket speed,
// rocket power, aim.
std::array<int, 7> upgrades() {
  return {static_cast<int>(HUMANLIST.count()), p->level_human_hp, p->level_human_money, p->max_rockets,
          p->level_rocket_speed, p->level_rocket_power, p->level_aim};
}

int total_purchases(const std::array<int, 7>& before) {
  const auto now = upgrades();
  int n = 0;
  for (int i = 0; i < 7; ++i) n += now[i] - before[i];
  return n;
}

uint32_t pixel(int x, int y) { return frame_pixels()[y * SCREEN_W + x]; }
int red(uint32_t c) { return (c >> 16) & 0xFF; }
int green(uint32_t c) { return (c >> 8) & 0xFF; }

std::vector<uint32_t> frame_copy() {
  return std::vector<uint32_t>(frame_pixels(), frame_pixels() + SCREEN_W * SCREEN_H);
}

}  // namespace

class ShopTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    economy();
    GAMESTATE = 2;
    FACTOR_PRICE_HUMAN = FACTOR_PRICE_HUMAN_HP = FACTOR_PRICE_HUMAN_MONEY = FACTOR_PRICE_ROCKET = 2;
    FACTOR_PRICE_ROCKET_SPEED = FACTOR_PRICE_ROCKET_POWER = FACTOR_PRICE_AIM = 2;
    FACTOR_HUMAN_HP = FACTOR_HUMAN_MONEY = FACTOR_ROCKET_SPEED = FACTOR_ROCKET_POWER = 1.5f;
    FACTOR_AIM = 0.8f;
    AIM_POWER = 1;
    MAXIMUM_HUMANS = 20;
    MAXIMUM_ROCKETS = 20;
    // Plain pictures: grey button and icons, a white lock that shows exactly the tint it is drawn in.
    SHOP_IMG_BUTTON = solid(80, 80);
    for (auto& icon : SHOP_IMG_ICONS) icon = solid(128, 128);
    SHOP_IMG_LOCKED = create_image(128, 128, std::vector<uint32_t>(128 * 128, 0xFFFFFFFFu));
    kewlfont.reset();
    World::game_start_time = 50000;
    World::level_count = 2;
    headless_mouse_move(512, 20);  // over no button
    p = Player::create();
    b = BuyMenu::create();
    b->set_disable();
    flush_keys();
    headless_clear_sound_log();
  }
  static void set_buttons_disabled(std::array<int, 7> f) {
    BUTTON_HUMAN_DISABLED = f[0];
    BUTTON_HUMAN_HP_DISABLED = f[1];
    BUTTON_HUMAN_MONEY_DISABLED = f[2];
    BUTTON_ROCKET_DISABLED = f[3];
    BUTTON_ROCKET_SPEED_DISABLED = f[4];
    BUTTON_ROCKET_POWER_DISABLED = f[5];
    BUTTON_AIMTIME_DISABLED = f[6];
  }
  static void disable_button(int i) {
    std::array<int, 7> f{};
    f[i] = 1;
    set_buttons_disabled(f);
    b->set_disable();
  }
  static void set_humans(int n) {
    HUMANLIST.clear();
    for (int i = 0; i < n; ++i) Human::create(50);
  }
  static void over(const BuyButton& bt) { headless_mouse_move(bt.x, bt.y); }
  static void frame() {
    clear_screen();
    b->update();
  }
  static int cues(const Sound& s) {
    int n = 0;
    for (const auto& r : headless_sound_log())
      if (r.op == SoundRecord::Cue && s && r.sound == sound_name(s)) ++n;
    return n;
  }
  // A level file of two waves, for leaving the shop.
  static void two_waves() {
    write_file("data/t/levels.txt", "[w0]\nAIRPLANE_0: x,0,0,0\n[w1]\n");
    World::level_file = "t/levels.txt";
  }
};

TEST(ShopProcentual, WholePercentTruncatedTowardZero) {
  const struct {
    float factor;
    int percent;
  } cases[] = {{1.2f, 120}, {0.7f, 70}, {1.15f, 115}, {1.1f, 110}, {2, 200}, {0, 0}, {0.999f, 99}, {-0.555f, -55}};
  for (const auto& c : cases) EXPECT_EQ(BuyMenu::procentual(c.factor), c.percent) << c.factor;
}

TEST_F(ShopTest, CreateLaysOutTheRowAndTheActionButtons) {
  EXPECT_EQ(b->buttons, 7);
  EXPECT_EQ(b->button_go->x, 924);
  EXPECT_EQ(b->button_go->y, 668);
  EXPECT_EQ(b->button_auto->x, 100);
  EXPECT_EQ(b->button_auto->y, 668);
  EXPECT_FLOAT_EQ(b->button_go->scale, 2);
  EXPECT_EQ(b->button_go->get_title(), "NEXT WAVE");
  EXPECT_EQ(b->button_go->get_description(), "Go and fight next wave");
  EXPECT_EQ(b->button_auto->get_title(), "AUTO BUY");
  EXPECT_EQ(b->button_auto->get_description(), "Buys always the cheapest things. + 10 Seconds");
  EXPECT_EQ(b->button_go->price, &price_next_wave);
  EXPECT_EQ(b->button_auto->price, &price_next_wave);
  EXPECT_EQ(b->button_go->image, SHOP_IMG_ICONS[7]);
  EXPECT_EQ(b->button_auto->image, SHOP_IMG_ICONS[8]);
  // Icons fill 90% of the half-size button, drawn at the button's scale once more.
  EXPECT_FLOAT_EQ(b->button_go->image_scaleX, 80.0f / 128 / 2 * 2 * 0.9f);

  int* const prices[7] = {&sprice_human,        &sprice_human_hp,     &sprice_human_money, &sprice_rocket,
                          &sprice_rocket_speed, &sprice_rocket_power, &sprice_aim};
  const int icons[7] = {0, 1, 2, 3, 5, 4, 6};  // speed and power swap their pictures
  const char* const titles[7] = {"Human +1",       "Humans have more HP",    "Humans give more Money",
                                 "Rocket +1",      "Rockets faster",         "Rockets more powerfull",
                                 "Improves AimPower/Time"};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b->button[i]->y, 384);
    EXPECT_FLOAT_EQ(b->button[i]->scale, 1.5f);
    EXPECT_EQ(b->button[i]->price, prices[i]);
    EXPECT_EQ(b->button[i]->image, SHOP_IMG_ICONS[icons[i]]);
    EXPECT_EQ(b->button[i]->get_title(), titles[i]);
  }

  // The row's x positions follow the button width, each step truncated on its own.
  const struct {
    int bw;
    std::array<int, 7> xs;
  } rows[] = {{80, {77, 217, 357, 497, 637, 777, 917}},
              {81, {72, 213, 354, 495, 636, 777, 918}},
              {100, {-13, 157, 327, 497, 667, 837, 1007}}};
  for (const auto& r : rows) {
    SHOP_IMG_BUTTON = solid(r.bw, 80);
    auto m = BuyMenu::create();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m->button[i]->x, r.xs[i]) << "bw " << r.bw << " button " << i;
  }
}

TEST_F(ShopTest, DescriptionsShowTheFactorsAsPercentages) {
  FACTOR_PRICE_HUMAN = 1.2f;
  FACTOR_HUMAN_HP = 1.25f;
  FACTOR_PRICE_HUMAN_HP = 1.3f;
  FACTOR_AIM = 0.7f;
  FACTOR_PRICE_AIM = 1.5f;
  FACTOR_PRICE_ROCKET = 1.4f;
  auto m = BuyMenu::create();
  EXPECT_EQ(m->button[0]->get_description(), "Buy a Human. Humans give Money. Price:120%");
  EXPECT_EQ(m->button[1]->get_description(), "HP:125% Price:130%");
  EXPECT_EQ(m->button[2]->get_description(), "Money:150% Price:200%");
  EXPECT_EQ(m->button[3]->get_description(), "Buy an additional rocket. Price:140%");
  EXPECT_EQ(m->button[4]->get_description(), "Speed:150% Price:200%");
  EXPECT_EQ(m->button[5]->get_description(), "Power:150% Price:200%");
  EXPECT_EQ(m->button[6]->get_description(), "Aim:70% Price:150%");
  // Texts are fixed when the shop is made.
  FACTOR_PRICE_HUMAN = 3;
  EXPECT_EQ(m->button[0]->get_description(), "Buy a Human. Humans give Money. Price:120%");
}

TEST_F(ShopTest, SetDisableTakesEachSwitchOntoItsButton) {
  for (int i = 0; i < 7; ++i) {
    disable_button(i);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(b->button[k]->is_disabled, k == i ? 1 : 0) << i << " " << k;
  }
}

TEST_F(ShopTest, MouseOverlapIsStrictlyInsideTheUnenlargedButton) {
  // The auto button: centre (100, 668), 80 x 80 at scale 2, so 20..180 by 588..748 exclusive.
  const struct {
    int x, y, inside;
  } cases[] = {{100, 668, 1}, {21, 668, 1}, {20, 668, 0},  {179, 668, 1}, {180, 668, 0},
               {100, 589, 1}, {100, 588, 0}, {100, 747, 1}, {100, 748, 0}, {19, 589, 0}};
  for (const auto& c : cases) {
    headless_mouse_move(c.x, c.y);
    EXPECT_EQ(b->button_auto->mouse_overlap(), c.inside) << c.x << "," << c.y;
  }
}

TEST_F(ShopTest, DigitKeysBuyTheirUpgradeWithSound) {
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    p->money = 100000;
    headless_clear_sound_log();
    const auto before = upgrades();
    headless_key_press(49 + i);
    frame();
    const auto after = upgrades();
    for (int k = 0; k < 7; ++k) EXPECT_EQ(after[k] - before[k], k == i ? 1 : 0) << k;
    EXPECT_EQ(cues(SND_PAY), 1);
  }
}

TEST_F(ShopTest, OnlyTheFirstMatchingKeyActs) {
  two_waves();
  // A digit of a disabled button matches nothing.
  disable_button(2);
  auto before = upgrades();
  headless_key_press('3');
  frame();
  EXPECT_EQ(total_purchases(before), 0);
  EXPECT_EQ(cues(SND_PAY) + cues(SND_NOMONEY), 0);

  // ...so the next key in the chain acts.
  headless_key_press('3');
  headless_key_press('4');
  frame();
  EXPECT_EQ(upgrades()[3] - before[3], 1);
  EXPECT_EQ(total_purchases(before), 1);

  // With both enabled, "3" wins over "4", and a digit over Space and "8".
  disable_button(0);  // re-enables button 2
  before = upgrades();
  const int start_time = World::game_start_time;
  headless_key_press('4');
  headless_key_press('3');
  headless_key_press(KEY_SPACE);
  headless_key_press('8');
  frame();
  EXPECT_EQ(upgrades()[2] - before[2], 1);
  EXPECT_EQ(total_purchases(before), 1);
  EXPECT_EQ(p->level, 0);
  EXPECT_EQ(GAMESTATE, 2);
  EXPECT_EQ(World::game_start_time, start_time);
  EXPECT_EQ(BuyScript::autobuy_used, 0);

  // Hits not read in a frame do not carry over into the next.
  frame();
  EXPECT_EQ(total_purchases(before), 1);
  EXPECT_EQ(GAMESTATE, 2);
}

TEST_F(ShopTest, ClicksBuyOnlyOnEnabledButtons) {
  // Left button or either arrow key over an enabled button buys it, with the pay sound.
  p->money = 100000;
  int n = 0;
  for (int key : {0, int{KEY_RIGHT}, int{KEY_LEFT}}) {
    over(*b->button[1]);
    if (key == 0)
      headless_mouse_click(1);
    else
      headless_key_press(key);
    frame();
    EXPECT_EQ(p->level_human_hp, ++n) << key;
  }
  EXPECT_EQ(cues(SND_PAY), 3);

  // A disabled button ignores the click, silently.
  disable_button(4);
  over(*b->button[4]);
  headless_mouse_click(1);
  frame();
  EXPECT_EQ(p->level_rocket_speed, 0);
  EXPECT_EQ(cues(SND_PAY) + cues(SND_NOMONEY), 3);

  // Too expensive: refused with the no-money sound.
  p->money = 10;
  over(*b->button[5]);
  headless_mouse_click(1);
  frame();
  EXPECT_EQ(p->level_rocket_power, 0);
  EXPECT_EQ(p->money, 10);
  EXPECT_EQ(cues(SND_NOMONEY), 1);
}

// Needs the world's next_level (the following wave's level loading) to be in place.
TEST_F(ShopTest, NextWaveByButtonOrSpace) {
  const struct {
    const char* name;
    bool over_go;
    int key;  // 0: a left click
  } cases[] = {{"space", false, KEY_SPACE}, {"click", true, 0}, {"right", true, KEY_RIGHT}, {"left", true, KEY_LEFT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    two_waves();
    p->level = 0;
    GAMESTATE = 2;
    headless_mouse_move(c.over_go ? b->button_go->x : 512, c.over_go ? b->button_go->y : 20);
    if (c.key == 0)
      headless_mouse_click(1);
    else
      headless_key_press(c.key);
    frame();
    EXPECT_EQ(p->level, 1);
    EXPECT_EQ(GAMESTATE, 3);
  }

  // Arrow keys away from every button do nothing.
  p->level = 0;
  GAMESTATE = 2;
  headless_mouse_move(512, 20);
  headless_key_press(KEY_RIGHT);
  frame();
  EXPECT_EQ(p->level, 0);
  EXPECT_EQ(GAMESTATE, 2);
}

TEST_F(ShopTest, AutoBuyCostsTenSecondsOncePerVisit) {
  // Too poor for anything: still ten seconds and the button is gone for this visit.
  p->money = 50;
  const auto before = upgrades();
  BuyScript::use(0);
  EXPECT_EQ(total_purchases(before), 0);
  EXPECT_EQ(p->money, 50);
  EXPECT_EQ(World::game_start_time, 40000);
  EXPECT_EQ(BuyScript::autobuy_used, 1);
  EXPECT_EQ(b->button_auto->is_disabled, 1);
  EXPECT_EQ(cues(SND_PAY), 1);  // the till rings once, nothing more

  // Rich now, but neither a second use, nor key "8", nor a click on the button buys or costs time.
  p->money = 100000;
  BuyScript::use(0);
  headless_key_press('8');
  frame();
  over(*b->button_auto);
  headless_mouse_click(1);
  frame();
  EXPECT_EQ(total_purchases(before), 0);
  EXPECT_EQ(World::game_start_time, 40000);
  EXPECT_EQ(cues(SND_PAY), 1);
}

TEST_F(ShopTest, AutoBuyButtonSpendsDownToTheCheapestUnaffordable) {
  // Automatic buying also buys what the level's switches keep off the shop.
  disable_button(6);
  PRICE_AIM = 10;
  over(*b->button_auto);
  headless_mouse_click(1);
  frame();
  EXPECT_GT(p->level_aim, 0);
  EXPECT_EQ(World::game_start_time, 40000);
  EXPECT_EQ(b->button_auto->is_disabled, 1);
  // It stopped only because the cheapest upgrade left is too dear, and bought in silence.
  p->set_prices();
  const int cheapest = std::min({sprice_human, sprice_human_hp, sprice_human_money, sprice_rocket,
                                 sprice_rocket_speed, sprice_rocket_power, sprice_aim});
  EXPECT_LT(p->money, cheapest);
  EXPECT_EQ(cues(SND_PAY), 1);
  EXPECT_EQ(cues(SND_NOMONEY), 0);

  // A mode other than 0 spends nothing but still takes the time.
  BuyScript::autobuy_used = 0;
  p->money = 100000;
  const auto before = upgrades();
  BuyScript::use(1);
  EXPECT_EQ(total_purchases(before), 0);
  EXPECT_EQ(World::game_start_time, 30000);
}

TEST_F(ShopTest, AutoBuyStopsHumansAndRocketsAtTheirCaps) {
  // Humans or rockets nearly free, everything else at 100 doubling: the cheap one is bought up to
  // its cap, never beyond 10, and then the money goes elsewhere.
  const struct {
    bool rockets;
    int have, maximum, expected;
  } cases[] = {{false, 9, 20, 10}, {false, 3, 5, 5},  {false, 12, 20, 12}, {false, 10, 10, 10},
               {true, 9, 20, 10},  {true, 5, 6, 6},   {true, 12, 20, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rockets ? "rockets " : "humans ") << c.have << "/" << c.maximum);
    PRICE_HUMAN_HP = PRICE_HUMAN_MONEY = PRICE_ROCKET_SPEED = PRICE_ROCKET_POWER = PRICE_AIM = 100;
    PRICE_HUMAN = c.rockets ? 100 : 1;
    PRICE_ROCKET = c.rockets ? 1 : 100;
    FACTOR_PRICE_HUMAN = c.rockets ? 2.0f : 1.0f;
    FACTOR_PRICE_ROCKET = c.rockets ? 1.0f : 2.0f;
    p = Player::create();
    if (c.rockets) {
      MAXIMUM_ROCKETS = c.maximum;
      MAXIMUM_HUMANS = 20;
      p->max_rockets = c.have;
    } else {
      MAXIMUM_HUMANS = c.maximum;
      MAXIMUM_ROCKETS = 20;
      set_humans(c.have);
    }
    // Enough for the cheap ones and one of each of the six others at 100; the next would cost 200.
    p->money = 600 + 99 + (c.expected - c.have);
    const auto before = upgrades();
    BuyScript::autobuy_used = 0;
    BuyScript::use(0);
    const int got = c.rockets ? p->max_rockets : static_cast<int>(HUMANLIST.count());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(total_purchases(before) - (c.expected - c.have), 6);
    EXPECT_EQ(p->money, 99);
  }
}

TEST_F(ShopTest, TiesAreSettledByACoinToss) {
  PRICE_HUMAN = PRICE_HUMAN_MONEY = PRICE_ROCKET = PRICE_ROCKET_SPEED = PRICE_ROCKET_POWER = 1000;
  PRICE_HUMAN_HP = PRICE_AIM = 10;
  int hp = 0, aim = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    seed_random(seed);
    p->level_human_hp = p->level_aim = 0;
    p->money = 10;
    EXPECT_EQ(BuyScript::buy_cheapest(), 1);
    hp += p->level_human_hp;
    aim += p->level_aim;
    EXPECT_EQ(BuyScript::buy_cheapest(), 0);  // nothing affordable left
  }
  EXPECT_EQ(hp + aim, 40);
  EXPECT_GT(hp, 0);
  EXPECT_GT(aim, 0);

  // A strictly cheaper upgrade never loses a toss.
  PRICE_ROCKET_SPEED = 9;
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    seed_random(seed);
    p->level_rocket_speed = 0;
    p->money = 10;
    EXPECT_EQ(BuyScript::buy_cheapest(), 1);
    EXPECT_EQ(p->level_rocket_speed, 1);
  }
}

TEST_F(ShopTest, AutoBuyEndsAfterAThousandPurchasesWhenPricesStayZero) {
  PRICE_HUMAN = PRICE_HUMAN_HP = PRICE_HUMAN_MONEY = PRICE_ROCKET = PRICE_ROCKET_SPEED = PRICE_ROCKET_POWER =
      PRICE_AIM = 0;
  FACTOR_PRICE_HUMAN = FACTOR_PRICE_HUMAN_HP = FACTOR_PRICE_HUMAN_MONEY = FACTOR_PRICE_ROCKET = 1;
  FACTOR_PRICE_ROCKET_SPEED = FACTOR_PRICE_ROCKET_POWER = FACTOR_PRICE_AIM = 1;
  p = Player::create();
  p->money = 0;
  const auto before = upgrades();
  BuyScript::use(0);
  EXPECT_EQ(total_purchases(before), BuyScript::MAX_PURCHASES);
  EXPECT_EQ(static_cast<int>(HUMANLIST.count()), 10);
  EXPECT_EQ(p->max_rockets, 10);
  EXPECT_EQ(BuyScript::autobuy_used, 1);
}

TEST_F(ShopTest, LocksShowWhatCannotBeBought) {
  const BuyButton& hp = *b->button[1];
  frame();
  const uint32_t affordable = pixel(hp.x, hp.y);
  p->money = 0;
  frame();
  const uint32_t too_dear = pixel(hp.x, hp.y);
  EXPECT_NE(affordable, too_dear);
  EXPECT_GT(red(too_dear) - green(too_dear), red(affordable) - green(affordable) + 40);

  // The action buttons have no price and never look too expensive, whatever the money.
  p->money = 1000;
  frame();
  const uint32_t go_rich = pixel(b->button_go->x, b->button_go->y);
  const uint32_t auto_rich = pixel(b->button_auto->x, b->button_auto->y);
  p->money = -100;
  frame();
  EXPECT_EQ(pixel(b->button_go->x, b->button_go->y), go_rich);
  EXPECT_EQ(pixel(b->button_auto->x, b->button_auto->y), auto_rich);

  // Rockets at their maximum: a red lock even with money to spare; the same for humans, and for
  // "AUTO BUY" once used.
  p->money = 100000;
  MAXIMUM_ROCKETS = p->max_rockets;
  MAXIMUM_HUMANS = static_cast<int>(HUMANLIST.count());
  BuyScript::use(1);
  frame();
  for (const BuyButton* bt : {b->button[3].get(), b->button[0].get(), b->button_auto.get()}) {
    const uint32_t c = pixel(bt->x, bt->y);
    EXPECT_GT(red(c), 200) << bt->get_title();
    EXPECT_LT(green(c), 60) << bt->get_title();
  }
  // A disabled button shows neither itself nor its lock: only the dark band, as in the gap beside it.
  disable_button(3);
  frame();
  EXPECT_EQ(pixel(b->button[3]->x, b->button[3]->y), pixel(b->button[3]->x - 70, b->button[3]->y));
}

TEST_F(ShopTest, TheButtonUnderTheMouseIsDrawnLarger) {
  const BuyButton& bt = *b->button[1];
  const int beside = bt.x + 66;  // outside the 120-pixel button, inside the 144-pixel highlight
  frame();
  const uint32_t plain = pixel(beside, bt.y);
  over(bt);
  frame();
  EXPECT_NE(pixel(beside, bt.y), plain);
  EXPECT_EQ(pixel(beside, bt.y), pixel(bt.x, bt.y - 60));  // the button's own grey

  // Disabled: nothing to highlight.
  disable_button(1);
  frame();
  EXPECT_EQ(pixel(beside, bt.y), plain);
}

TEST_F(ShopTest, OnlyPricedButtonsShowANumber) {
  kewlfont = load_anim_image("gfx/kewlfont.png", 64, 64, 0, 128, IMAGE_DEFAULT);
  ASSERT_TRUE(kewlfont);
  const Image font = kewlfont;
  for (BuyButton* bt : {b->button_go.get(), b->button_auto.get(), b->button[0].get()}) {
    kewlfont = font;
    clear_screen();
    bt->draw();
    const auto with_font = frame_copy();
    kewlfont.reset();
    clear_screen();
    bt->draw();
    EXPECT_EQ(with_font != frame_copy(), bt == b->button[0].get()) << bt->get_title();
  }
}

// The shop over the training level, for looking at. Written out only with PELLARON_SCENE_DIR set.
class ShopScene : public WorldTest {
 protected:
  void TearDown() override {
    b.reset();
    w.reset();
    kewlfont.reset();
    WorldTest::TearDown();
  }
};

TEST_F(ShopScene, ShopOverTheTrainingLevel) {
  namespace fs = std::filesystem;
  fs::create_directories("data/training");
  for (const char* f : {"config.txt", "airplanes.txt", "bombs.txt", "levels.txt"})
    fs::copy_file(fs::path(PELLARON_SOURCE_DIR) / "data/training" / f, fs::path("data/training") / f);
  load_shared_media();
  load_config("training/config.txt");
  kewlfont = load_anim_image("gfx/kewlfont.png", 64, 64, 0, 128, IMAGE_DEFAULT);
  p = Player::create();
  b = BuyMenu::create();
  b->set_disable();
  BuyScript::autobuy_used = 0;
  w = Weather::create(0, 0, 1, 1, 0);
  World::level_count = 10;
  p->level = 2;
  p->money = 170;  // rocket speed, power and human hp affordable, the rest locked
  p->max_rockets = MAXIMUM_ROCKETS;  // the rocket button locked red
  headless_mouse_move(b->button[4]->x, b->button[4]->y);
  for (int f = 0; f < 3; ++f) {
    headless_advance(20);
    TIME = 1;
    clear_screen();
    w->update(0);
    for (auto h : HUMANLIST) h->update();
    p->draw();
    w->update(1);
    b->update();
  }
  if (const char* dir = std::getenv("PELLARON_SCENE_DIR")) save_frame_png(std::string(dir) + "/shop_scene.png");

  const uint32_t locked = pixel(b->button[3]->x, b->button[3]->y);
  EXPECT_GT(red(locked) - green(locked), 80);
  ASSERT_GT(sprice_human, p->money);
  ASSERT_LE(sprice_rocket_speed, p->money);
}
