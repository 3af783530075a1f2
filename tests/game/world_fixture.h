// Shared set-up of the world tests: a headless screen, a temporary game folder and a clean world.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "shell/config.h"
#include "effects/effects.h"
#include "headless.h"
#include "entities/human.h"
#include "effects/info.h"
#include "entities/ki.h"
#include "player/player.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "test_support.h"
#include "world/world.h"
#include "world/world_lists.h"

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    open_graphics(1024, 768, 0, 60);
    // As at program start: every image loaded later is handled at its centre, magenta is clear.
    auto_mid_handle(true);
    set_mask_color(255, 0, 255);
    link_media();
    headless_set_time(100000);
    seed_random(7);
    // The per-test reset has given every lifetime a fresh start; these differ from it.
    SOUND_EXPLOSION_TIME.assign(SOUND_EXPLOSION_MAX, 0);
    SHOW_HP = 0;
    RUMBLE = 0;
    MONEY_FACTOR = 1;
    CRASHING_ROCKETS = 1;
    Explosion::images[0] = solid(96, 96);
    Explosion::images[1] = solid(78, 120);
    p = std::make_shared<Player>();
    p->human_money = 50;
    p->rocket_power = 50;
    p->human_hp = 50;
    headless_clear_messages();
    headless_clear_sound_log();
  }
  // A small campaign economy and the player's pictures and sounds, where the player and the shop tests start:
  // 1000 money, 5 rockets, 3 humans of 50 hit points earning 100 each, and every upgrade's first price.
  void economy() {
    START_MONEY = 1000;
    START_ROCKETS = 5;
    START_HUMANS = 3;
    START_HUMAN_HP = 50;
    START_HUMAN_MONEY = 100;
    START_ROCKET_POWER = 50;
    START_ROCKET_SPEED = 5;
    START_AIMTIME = 1000;
    PRICE_HUMAN = 100;
    PRICE_HUMAN_HP = 150;
    PRICE_HUMAN_MONEY = 140;
    PRICE_ROCKET = 100;
    PRICE_ROCKET_SPEED = 110;
    PRICE_ROCKET_POWER = 120;
    PRICE_AIM = 160;
    Human::image = solid(48, 64);
    STDIMG_TOWER = solid(100, 160);
    STDIMG_CANNON = solid(60, 20);
    STDIMG_CROSSHAIR = solid(32, 32);
    SND_PAY = load_sound("sfx/pay.ogg", 0);
    SND_NOMONEY = load_sound("sfx/nomoney.ogg", 0);
  }

  // Writes a presets file under data/t/ and loads it.
  static void airplanes(const std::string& text) {
    write_file("data/t/airplanes.txt", text);
    Airplane::load_presets("t/airplanes.txt");
  }
  static void bombs(const std::string& text) {
    write_file("data/t/bombs.txt", text);
    Bomb::load_presets("t/bombs.txt");
  }
  // An image of w x h opaque pixels, for types whose image size matters.
  static Image solid(int w, int h) { return create_image(w, h, std::vector<uint32_t>(w * h, 0xFF808080u)); }
  static int count_messages(const std::string& text) {
    int n = 0;
    for (const auto& m : headless_messages())
      if (m == text) ++n;
    return n;
  }

  TempDir dir;
};
