// A campaign's config.txt: its economy, story limits and media, one struct for the campaign's lifetime.
#pragma once

#include <string>

#include "platform.h"

// Everything load_config sets, as it stands before the first campaign: 0, "" or none. The values a
// config.txt gives to keys it lacks are the key table's (campaign/level_keys.cpp), not these.
struct Campaign {
  std::string STORY_NAME, STORY_DESCRIPTION, STORY_DIFFICULTY;
  int STORY_MAX_TIME = 0, STORY_MAX_ROUNDTIME = 0;  // milliseconds; below 0 no limit
  int STORY_MAX_ROCKETS = 0, STORY_MAX_ROUNDROCKETS = 0, STORY_MAX_HUMAN = 0, STORY_MIN_MONEY = 0;
  int START_LEVEL = 0, START_MONEY = 0, START_HUMANS = 0, START_ROCKETS = 0;
  int START_HUMAN_HP = 0, START_HUMAN_MONEY = 0, START_ROCKET_POWER = 0, START_ROCKET_SPEED = 0, START_AIMTIME = 0;
  float MONEY_FACTOR = 0;  // multiplier of kill-chain and crash-hit money
  int PRICE_HUMAN = 0, PRICE_HUMAN_HP = 0, PRICE_HUMAN_MONEY = 0, PRICE_ROCKET = 0, PRICE_ROCKET_SPEED = 0,
      PRICE_ROCKET_POWER = 0, PRICE_AIM = 0;
  float FACTOR_PRICE_HUMAN = 0, FACTOR_PRICE_HUMAN_HP = 0, FACTOR_PRICE_HUMAN_MONEY = 0, FACTOR_PRICE_ROCKET = 0,
        FACTOR_PRICE_ROCKET_SPEED = 0, FACTOR_PRICE_ROCKET_POWER = 0, FACTOR_PRICE_AIM = 0;
  float FACTOR_HUMAN_HP = 0, FACTOR_HUMAN_MONEY = 0, FACTOR_ROCKET_SPEED = 0, FACTOR_ROCKET_POWER = 0, FACTOR_AIM = 0;
  int MAXIMUM_ROCKETS = 0, MAXIMUM_HUMANS = 0;
  float HUMAN_HPREFRESH = 0, AIM_POWER = 0, BLOODY = 0;
  Image STDIMG_TOWER, STDIMG_CANNON;
  int BUTTON_HUMAN_DISABLED = 0, BUTTON_HUMAN_HP_DISABLED = 0, BUTTON_HUMAN_MONEY_DISABLED = 0,
      BUTTON_ROCKET_DISABLED = 0, BUTTON_ROCKET_SPEED_DISABLED = 0, BUTTON_ROCKET_POWER_DISABLED = 0,
      BUTTON_AIMTIME_DISABLED = 0;
  // The shop's pictures from the campaign's button folder: background, nine icons in shop order, lock.
  Image SHOP_IMG_BUTTON, SHOP_IMG_ICONS[9], SHOP_IMG_LOCKED;
  Image IMG_BULLET;
  int CRASHING_ROCKETS = 0;
  int COLOR_HPBAR_RED = 0, COLOR_HPBAR_GREEN = 0, COLOR_HPBAR_BLUE = 0;
  Sound SND_SCREAM, SND_WIN, SND_WINNER, SND_SHOOT, SND_ANTHRAX, SND_NEWROUND;
  int UNSTOPPABLE_BONUS = 0;
};

// Set by load_config on every campaign start; a wave may change the story limits, the shop switches and
// SND_WIN for the rest of the game.
extern Campaign campaign;

// The members under their own names, so the rest of the game reads them as before.
extern std::string &STORY_NAME, &STORY_DESCRIPTION, &STORY_DIFFICULTY;
extern int &STORY_MAX_TIME, &STORY_MAX_ROUNDTIME;
extern int &STORY_MAX_ROCKETS, &STORY_MAX_ROUNDROCKETS, &STORY_MAX_HUMAN, &STORY_MIN_MONEY;
extern int &START_LEVEL, &START_MONEY, &START_HUMANS, &START_ROCKETS;
extern int &START_HUMAN_HP, &START_HUMAN_MONEY, &START_ROCKET_POWER, &START_ROCKET_SPEED, &START_AIMTIME;
extern float& MONEY_FACTOR;
extern int &PRICE_HUMAN, &PRICE_HUMAN_HP, &PRICE_HUMAN_MONEY, &PRICE_ROCKET, &PRICE_ROCKET_SPEED, &PRICE_ROCKET_POWER,
    &PRICE_AIM;
extern float &FACTOR_PRICE_HUMAN, &FACTOR_PRICE_HUMAN_HP, &FACTOR_PRICE_HUMAN_MONEY, &FACTOR_PRICE_ROCKET,
    &FACTOR_PRICE_ROCKET_SPEED, &FACTOR_PRICE_ROCKET_POWER, &FACTOR_PRICE_AIM;
extern float &FACTOR_HUMAN_HP, &FACTOR_HUMAN_MONEY, &FACTOR_ROCKET_SPEED, &FACTOR_ROCKET_POWER, &FACTOR_AIM;
extern int &MAXIMUM_ROCKETS, &MAXIMUM_HUMANS;
extern float &HUMAN_HPREFRESH, &AIM_POWER, &BLOODY;
extern Image &STDIMG_TOWER, &STDIMG_CANNON;
extern int &BUTTON_HUMAN_DISABLED, &BUTTON_HUMAN_HP_DISABLED, &BUTTON_HUMAN_MONEY_DISABLED, &BUTTON_ROCKET_DISABLED,
    &BUTTON_ROCKET_SPEED_DISABLED, &BUTTON_ROCKET_POWER_DISABLED, &BUTTON_AIMTIME_DISABLED;
extern Image &SHOP_IMG_BUTTON, (&SHOP_IMG_ICONS)[9], &SHOP_IMG_LOCKED;
extern Image& IMG_BULLET;
extern int& CRASHING_ROCKETS;
extern int &COLOR_HPBAR_RED, &COLOR_HPBAR_GREEN, &COLOR_HPBAR_BLUE;
extern Sound &SND_SCREAM, &SND_WIN, &SND_WINNER, &SND_SHOOT, &SND_ANTHRAX, &SND_NEWROUND;
extern int& UNSTOPPABLE_BONUS;

// Back to the values before the first load_config (part of the program state's reset).
void reset_config();

// Reads "data/" + filename (a campaign folder + "/config.txt") and sets every key of the config.txt table,
// in its order: the members above, the explosion and human images, the explosion and cry sounds,
// MUSIC_VOLUME, WINNER_TIME and the game music. Keys the file lacks take their defaults; a missing file
// counts as an empty one.
void load_config(const std::string& filename);
