// The result screens after a game: headline, game time and statistics, then back to the map or the menus.
#include "shell/config.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "ui/menu_pages.h"
#include "ui/menuback.h"
#include "ui/screens.h"
#include "world/world.h"

namespace World {

namespace {

// A line with its soft black shadow, centred on (x, y).
void shadowed(const std::string& text, int x, int y, Rgb colour = color_text, float scale = 2.6f) {
  set_color(0, 0, 0);
  set_alpha(0.3f);
  draw_centred(text, x + 3, y + 3, scale, scale);
  set_color(colour.r, colour.g, colour.b);
  set_alpha(1);
  draw_centred(text, x, y, scale, scale);
}

// What ended the game stands out from the statistics.
const Rgb END_COLOUR{255, 170, 60};

}  // namespace

void update_outro(int win) {
  draw_menuback();
  set_blend(BLEND_ALPHA);
  set_alpha(0.8f);
  set_rotation(0);
  const int x = graphics_width() / 2;
  int y = graphics_height() / 4;
  set_color(255, 255, 255);
  set_alpha(1);
  const std::string headline = win == 1 ? "Congratulation !!!" : "You ve lost the game !!!";
  draw_centred(headline, x, y, 4, 6);
  const int step = 2 * text_height("A");
  y += 2 * step;

  shadowed("Time: " + clock_text(game_end_time - game_start_time), x, y);
  y += 2 * step;
  const std::string lines[] = {
      "Earned Money: " + std::to_string(money_earned),
      "Fired Rockets: " + std::to_string(rockets_fired),
      "Killed Bombs: " + std::to_string(bombs_destroyed),
      "Killed Airplanes: " + std::to_string(airplanes_destroyed),
      "Unstoppables: " + std::to_string(unstoppable_count) + "/" + std::to_string(unstoppable_chances),
      "Godlikes: " + std::to_string(crash_hits),
      "Dead Humans: " + std::to_string(humans_died)};
  for (const auto& line : lines) {
    shadowed(line, x, y);
    y += step;
  }

  // What ended the game; the prompt moves below it.
  if (const std::string why = game_end_text(); !why.empty()) {
    shadowed(why, x, y, END_COLOUR, 2.2f);
    y += step;
  }

  if (win == 0 || millisecs() - game_end_time > WINNER_TIME - 2000) {
    set_color(255, 0, 0);
    set_alpha(blink_alpha());
    draw_centred("PRESS ANY KEY", x, y, 2.6f, 2.6f);
    if (click_or_key()) {
      if (STORY == 0) {
        if (highscore_has_records()) {
          GAMESTATE = 9;
        } else {
          GAMESTATE = -1;
          show_page(menu_arcade);
        }
      } else {
        GAMESTATE = 12;
        show_page(menu_story);
      }
      flush_keys();
    }
  }
  draw_menu_cursor();
}

}  // namespace World
