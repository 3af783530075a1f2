// The highscore table screen (after a game and from the Time Attack page) and the page it shows.
#include "highscore/highscore.h"
#include "campaign/levels.h"
#include "highscore/highscore_internet.h"
#include "platform.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "ui/menuback.h"
#include "ui/mgui.h"
#include "ui/screens.h"
#include "world/world.h"

std::string highscore_time_text(int ms) { return ms <= 0 ? "--:--:--" : World::clock_text(ms); }

namespace World {

namespace {

// The prompt waits this long after the game's end, so a key still held from playing cannot skip the table.
constexpr int PROMPT_DELAY_MS = 2000;

}  // namespace

void load_highscore_page(int start) {
  h_map = campaign_folder;
  if (INTERNET == 0) h = HighscoreLocal::get(campaign_folder, start, 10, "0", 0);
  else h = HighscoreInternet::get(campaign_folder, start, 10, "time", 0);
}

bool highscore_has_records() { return !h.empty(); }

void update_highscore() {
  draw_menuback();
  set_blend(BLEND_ALPHA);
  set_alpha(0.8f);
  set_rotation(0);
  set_scale(2, 2);
  const int x = graphics_width() / 2;
  int y = graphics_height() / 4;
  const int th = text_height("A");

  set_color(255, 50, 50);
  draw_centred("Highscore", x, y, 2, 2);
  // Which map the table is of, by its proper name.
  set_color(255, 255, 0);
  draw_centred(l ? l->title_of(h_map) : h_map, x, y + 2 * th, 2, 2);
  y += 2 * th;
  y += 2 * th;

  set_color(255, 255, 255);
  DrawText3("Pos", 130, y - th);
  DrawText3("Nickname", 300, y - th);
  DrawText3("Time", 600, y - th);
  DrawText3("Score", 850, y - th);
  y += 2 * th;

  for (const auto& e : h) {
    if (!e) continue;
    if (GAMESTATE == 9 && e->position == highscore_rank) {
      set_color(10, 10, 10);
      set_alpha(0.7f);
      set_scale(2, 2);
      draw_rect(100, static_cast<float>(y - th), static_cast<float>((graphics_width() - 100) / 2),
                static_cast<float>(th));
    }
    set_color(100, 255, 100);
    DrawText3(std::to_string(e->position) + ".", 150, y - th);
    DrawText3(e->nick, 300, y - th);
    DrawText3(highscore_time_text(e->time), 600, y - th);
    const std::string score = std::to_string(e->score);
    DrawText3(score, 950 - 2 * text_width(score), y - th);
    y += 2 * th;
  }

  if (m) m->update(1);

  if (millisecs() - game_end_time > PROMPT_DELAY_MS) {
    set_color(255, 0, 0);
    set_alpha(blink_alpha());
    draw_centred("PRESS ANY KEY", x, y, 2, 2);
    if (click_or_key()) {
      GAMESTATE = GAMESTATE == 10 ? -1 : 5;
      flush_keys();
    }
  } else {
    // Whatever is pressed before the prompt shows is dropped, not kept for its first frame.
    flush_keys();
  }

  draw_menu_cursor();
}

}  // namespace World
