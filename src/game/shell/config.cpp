// The campaign's economy and media: reading its config.txt through the key table, loading its pictures and sounds.
#include "shell/config.h"

#include "campaign/level_keys.h"
#include "effects/effects.h"
#include "entities/entity.h"
#include "entities/human.h"
#include "files/parser.h"
#include "shell/shared_media.h"
#include "shell/shell.h"

// The one campaign object. Resetting assigns to it rather than replacing it, so every reference
// below stays bound to the same storage for the whole run.
Campaign campaign;

// Each alias is bound to a member of `campaign` once, at static initialisation. Reading or writing
// STORY_NAME and the others therefore reads or writes the member directly.
std::string &STORY_NAME = campaign.STORY_NAME, &STORY_DESCRIPTION = campaign.STORY_DESCRIPTION,
            &STORY_DIFFICULTY = campaign.STORY_DIFFICULTY;
int &STORY_MAX_TIME = campaign.STORY_MAX_TIME, &STORY_MAX_ROUNDTIME = campaign.STORY_MAX_ROUNDTIME;
int &STORY_MAX_ROCKETS = campaign.STORY_MAX_ROCKETS, &STORY_MAX_ROUNDROCKETS = campaign.STORY_MAX_ROUNDROCKETS,
    &STORY_MAX_HUMAN = campaign.STORY_MAX_HUMAN, &STORY_MIN_MONEY = campaign.STORY_MIN_MONEY;
int &START_LEVEL = campaign.START_LEVEL, &START_MONEY = campaign.START_MONEY, &START_HUMANS = campaign.START_HUMANS,
    &START_ROCKETS = campaign.START_ROCKETS;
int &START_HUMAN_HP = campaign.START_HUMAN_HP, &START_HUMAN_MONEY = campaign.START_HUMAN_MONEY,
    &START_ROCKET_POWER = campaign.START_ROCKET_POWER, &START_ROCKET_SPEED = campaign.START_ROCKET_SPEED,
    &START_AIMTIME = campaign.START_AIMTIME;
float& MONEY_FACTOR = campaign.MONEY_FACTOR;
int &PRICE_HUMAN = campaign.PRICE_HUMAN, &PRICE_HUMAN_HP = campaign.PRICE_HUMAN_HP,
    &PRICE_HUMAN_MONEY = campaign.PRICE_HUMAN_MONEY, &PRICE_ROCKET = campaign.PRICE_ROCKET,
    &PRICE_ROCKET_SPEED = campaign.PRICE_ROCKET_SPEED, &PRICE_ROCKET_POWER = campaign.PRICE_ROCKET_POWER,
    &PRICE_AIM = campaign.PRICE_AIM;
float &FACTOR_PRICE_HUMAN = campaign.FACTOR_PRICE_HUMAN, &FACTOR_PRICE_HUMAN_HP = campaign.FACTOR_PRICE_HUMAN_HP,
      &FACTOR_PRICE_HUMAN_MONEY = campaign.FACTOR_PRICE_HUMAN_MONEY, &FACTOR_PRICE_ROCKET = campaign.FACTOR_PRICE_ROCKET,
      &FACTOR_PRICE_ROCKET_SPEED = campaign.FACTOR_PRICE_ROCKET_SPEED,
      &FACTOR_PRICE_ROCKET_POWER = campaign.FACTOR_PRICE_ROCKET_POWER, &FACTOR_PRICE_AIM = campaign.FACTOR_PRICE_AIM;
float &FACTOR_HUMAN_HP = campaign.FACTOR_HUMAN_HP, &FACTOR_HUMAN_MONEY = campaign.FACTOR_HUMAN_MONEY,
      &FACTOR_ROCKET_SPEED = campaign.FACTOR_ROCKET_SPEED, &FACTOR_ROCKET_POWER = campaign.FACTOR_ROCKET_POWER,
      &FACTOR_AIM = campaign.FACTOR_AIM;
int &MAXIMUM_ROCKETS = campaign.MAXIMUM_ROCKETS, &MAXIMUM_HUMANS = campaign.MAXIMUM_HUMANS;
float &HUMAN_HPREFRESH = campaign.HUMAN_HPREFRESH, &AIM_POWER = campaign.AIM_POWER, &BLOODY = campaign.BLOODY;
Image &STDIMG_TOWER = campaign.STDIMG_TOWER, &STDIMG_CANNON = campaign.STDIMG_CANNON;
int &BUTTON_HUMAN_DISABLED = campaign.BUTTON_HUMAN_DISABLED, &BUTTON_HUMAN_HP_DISABLED = campaign.BUTTON_HUMAN_HP_DISABLED,
    &BUTTON_HUMAN_MONEY_DISABLED = campaign.BUTTON_HUMAN_MONEY_DISABLED,
    &BUTTON_ROCKET_DISABLED = campaign.BUTTON_ROCKET_DISABLED,
    &BUTTON_ROCKET_SPEED_DISABLED = campaign.BUTTON_ROCKET_SPEED_DISABLED,
    &BUTTON_ROCKET_POWER_DISABLED = campaign.BUTTON_ROCKET_POWER_DISABLED,
    &BUTTON_AIMTIME_DISABLED = campaign.BUTTON_AIMTIME_DISABLED;
// The reference to an array of nine keeps the array's size in the type, so indexing through
// SHOP_IMG_ICONS reaches campaign.SHOP_IMG_ICONS itself.
Image &SHOP_IMG_BUTTON = campaign.SHOP_IMG_BUTTON, (&SHOP_IMG_ICONS)[9] = campaign.SHOP_IMG_ICONS,
      &SHOP_IMG_LOCKED = campaign.SHOP_IMG_LOCKED;
Image& IMG_BULLET = campaign.IMG_BULLET;
int& CRASHING_ROCKETS = campaign.CRASHING_ROCKETS;
int &COLOR_HPBAR_RED = campaign.COLOR_HPBAR_RED, &COLOR_HPBAR_GREEN = campaign.COLOR_HPBAR_GREEN,
    &COLOR_HPBAR_BLUE = campaign.COLOR_HPBAR_BLUE;
Sound &SND_SCREAM = campaign.SND_SCREAM, &SND_WIN = campaign.SND_WIN, &SND_WINNER = campaign.SND_WINNER,
      &SND_SHOOT = campaign.SND_SHOOT, &SND_ANTHRAX = campaign.SND_ANTHRAX, &SND_NEWROUND = campaign.SND_NEWROUND;
int& UNSTOPPABLE_BONUS = campaign.UNSTOPPABLE_BONUS;

// Copy-assigns a value-initialised Campaign, so every field goes back to 0, "" or no image or
// sound, while the global references stay valid.
void reset_config() { campaign = {}; }

namespace {

// The folder is prefixed to each file name with no separator added, so the folder string must
// already end in one.
void load_shop_images(const std::string& folder) {
  // Entry i is loaded into SHOP_IMG_ICONS[i]: seven upgrade icons, then the go icon and the auto
  // icon at 7 and 8.
  static const char* const icons[9] = {"button_human.png",        "button_human_power.png", "button_human_money.png",
                                       "button_rocket.png",       "button_rocket_power.png", "button_rocket_speed.png",
                                       "button_aim.png",          "button_go.png",           "button_auto.png"};
  set_mask_color(255, 0, 255);
  SHOP_IMG_BUTTON = load_image(folder + "button.png", IMAGE_DEFAULT);
  for (int i = 0; i < 9; ++i) SHOP_IMG_ICONS[i] = load_image(folder + icons[i], IMAGE_DEFAULT);
  SHOP_IMG_LOCKED = load_image(folder + "button_locked.png", IMAGE_DEFAULT);
}

}  // namespace

void load_config(const std::string& filename) {
  // Keys and values are split at ":", and "//" starts a comment. A file that cannot be opened is
  // replaced by an empty parser, so read_config_keys still runs and every key takes its default.
  ParserPtr c = Parser::create("data/" + filename, 0, ":", "//");
  if (!c) c = Parser::empty();
  read_config_keys(*c);
  // read_config_keys filled config_media, so every media path below comes from the file or its
  // defaults.
  const ConfigMedia& media = config_media;

  set_mask_color(255, 0, 255);
  STDIMG_TOWER = load_image(media.tower, IMAGE_DEFAULT);
  STDIMG_CANNON = load_image(media.cannon, IMAGE_DEFAULT);

  // A crosshair that does not load keeps the one in use.
  const std::string crosshair_path =
      media.crosshair.empty() ? "gfx/crosshair" + std::to_string(CROSSHAIR) + ".png" : media.crosshair;
  if (Image img = load_image(crosshair_path, IMAGE_DEFAULT)) STDIMG_CROSSHAIR = img;

  // The human sheet is cut into 12 frames of 48 by 64, starting at frame 0. The mid handle makes
  // the image's position its centre.
  Human::image = load_anim_image(media.human, 48, 64, 0, 12, IMAGE_DEFAULT);
  mid_handle_image(Human::image);
  // The ordinary blast is drawn over black, the big one over magenta.
  set_mask_color(0, 0, 0);
  // 12 frames of 96 by 96 for the ordinary blast, and below, 27 frames of 78 by 120 for the big
  // one. The mask goes back to magenta before the second load.
  Explosion::images[0] = load_anim_image(media.explosion, 96, 96, 0, 12, IMAGE_DEFAULT);
  mid_handle_image(Explosion::images[0]);
  set_mask_color(255, 0, 255);
  Explosion::images[1] = load_anim_image(media.explosion_nuke, 78, 120, 0, 27, IMAGE_DEFAULT);
  mid_handle_image(Explosion::images[1]);

  load_shop_images(media.buttons);
  IMG_BULLET = load_image(media.bullet, IMAGE_DEFAULT);

  // Four explosion sounds and four hit cries, one per slot of SND_EXPLOSION and SND_HIT.
  for (int i = 0; i < 4; ++i) SND_EXPLOSION[i] = load_sound(media.explosion_sounds[i], 0);
  for (int i = 0; i < 4; ++i) SND_HIT[i] = load_sound(media.scream_sounds[i], 0);
  SND_SCREAM = load_sound(media.diescream, 0);
  SND_WIN = load_sound(media.win, 0);
  SND_WINNER = load_sound(media.winner, 0);
  SND_SHOOT = load_sound(media.shoot, 0);
  SND_ANTHRAX = load_sound(media.anthrax, 0);
  SND_NEWROUND = load_sound(media.newround, 0);
  SND_MUSIC_GAME = load_sound(media.music, 0);

  // The mask is left at magenta for any image loaded after the campaign.
  set_mask_color(255, 0, 255);
  if (media.crosshair.empty()) print_line("");
  print_line(media.music);
}
