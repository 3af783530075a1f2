// The credits: the Pellaron team with their roles, the thanks and our web address.
#include <cmath>

#include "platform.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "ui/menuback.h"
#include "ui/screens.h"
#include "world/world.h"

namespace World {

namespace {

// One credit line with its own colour. gap_after adds one more line step below it.
struct CreditLine {
  const char* text;
  int r, g, b;
  bool gap_after;  // one empty line follows
};

// Drawn top to bottom in this order, one line step apart.
const CreditLine CREDIT_LINES[] = {
    {"Code Crew: Programming, Graphics, Level Design", 0, 255, 0, false},
    {"Play Crew: Level Design, Ideas, Testing", 255, 0, 0, false},
    {"Sound Crew: Music, Sound, Level Design", 0, 255, 0, true},
    {"Thanks to the SDL, Cairo and Vorbis people", 255, 150, 0, false},
    {"and to all who played the early builds", 255, 255, 0, false},
};

const char* const WEB_ADDRESS = "pellaron.example.org";

}  // namespace

void update_team() {
  draw_menuback();
  set_blend(BLEND_ALPHA);
  set_alpha(0.8f);
  set_rotation(0);
  const int x = graphics_width() / 2;
  int y = graphics_height() / 4;
  set_scale(2, 2);
  const int th = text_height("A");

  set_color(50, 50, 255);
  draw_centred("Team", x, y, 2, 2);
  // Two line steps after the title, each twice the text height, leave an empty line under it.
  y += 2 * th;
  y += 2 * th;
  for (const CreditLine& c : CREDIT_LINES) {
    set_color(c.r, c.g, c.b);
    set_scale(2, 2);
    // Drawn one text height above y, at a fixed left edge of 150.
    DrawText3(c.text, 150, y - th);
    y += 2 * th;
    if (c.gap_after) y += 2 * th;
  }

  // millisecs / 8 is used as degrees, so the red pulse repeats every 2880 ms.
  const double ms = millisecs() / 8;
  set_color(static_cast<int>(128 + 128 * std::sin(ms * 3.14159265358979323846 / 180.0)), 128, 128);
  set_scale(3, 3);
  const std::string web = WEB_ADDRESS;
  // Centres on x 512 the way the loading screen centres its scale-3 text: 1.5 times text_width to
  // the left.
  DrawText3(web, static_cast<int>(512 - 1.5f * text_width(web)), y - th);
  y += 4 * th;

  set_color(255, 0, 0);
  set_alpha(blink_alpha());
  draw_centred("PRESS ANY KEY", x, y, 2, 2);

  // Keys are flushed so the key that leaves the credits does not also act on the next screen.
  if (click_or_key()) {
    GAMESTATE = -1;
    flush_keys();
  }
}

}  // namespace World
