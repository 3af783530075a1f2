// Loading a level folder when a game starts, and the per-game state a new game or a retry begins with.
#include "campaign/levels.h"
#include "effects/weather.h"
#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/entity.h"
#include "files/parser.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/config.h"
#include "shell/data_checksum.h"
#include "shell/shell.h"
#include "ui/menu_pages.h"
#include "ui/options.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace World {

int load_campaign(const std::string& foldername) {
  campaign_folder = foldername;
  const std::string files[4] = {foldername + "/levels.txt", foldername + "/config.txt",
                                foldername + "/airplanes.txt", foldername + "/bombs.txt"};
  CRC_reset();
  for (const auto& f : files) CRC_addfile("data/" + f);
  CRC_CHECKSUM = CRC_get();
  for (int i = 0; i < 4; ++i) {
    const std::string path = "data/" + files[i];
    std::string error;
    const ParserPtr file = Parser::read(path, error);
    if (!file && file_type(path) == 0) {
      createMGUIMSG("ERROR", path + " does not exist!!!");
      return 0;
    }
    // The presets files (the last two) are loaded one preset after the other.
    if (file && i >= 2 && file->areas.size() > MAX_PRESETS)
      error = path + ": " + std::to_string(file->areas.size()) + " presets, more than the " +
              std::to_string(MAX_PRESETS) + " a level may have";
    else if (file)
      continue;
    print_error("pellaron: " + error);
    createMGUIMSG("ERROR", error);
    return 0;
  }
  draw_loadscreen(0.1f, "PARSING CONFIG");
  level_file = files[0];
  load_config(files[1]);
  Airplane::load_presets(files[2]);
  Bomb::load_presets(files[3]);
  draw_loadscreen(0.9f, "CREATING PLAYER");
  draw_loadscreen(1.0f, "PREPARING GAME");
  load_campaignsettings();
  w->change_ground("ground.png");
  print_line(std::to_string(CRC_CHECKSUM));
  return 1;
}

void load_campaignsettings() {
  p = Player::create();
  b = BuyMenu::create();
  b->set_disable();
  reset_game();
  // Escape during the game shows the pause page.
  show_page(menu_pause);
  // The auto-fire option as it stands now: the menus apply it only while they are shown.
  apply_setting(SettingId::Autofire);
}

}  // namespace World
