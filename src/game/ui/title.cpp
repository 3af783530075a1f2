// The title screen: the menu background with a swinging "PRESS ANY KEY".
#include <cmath>

#include "platform.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "ui/menuback.h"
#include "ui/screens.h"
#include "world/world.h"

namespace World {

void update_totalintro() {
  draw_menuback();
  set_scale(3, 3);
  set_color(255, 0, 0);
  // The angle swings between -360 and 360 degrees: the milliseconds divided by 16 count degrees of
  // a sine, so one full swing takes 5760 ms.
  set_rotation(static_cast<float>(360 * std::sin((millisecs() / 16) * 3.14159265358979323846 / 180.0)));
  const std::string t = "PRESS ANY KEY";
  // Centred on (512, 384) at scale 3, half the tripled width and height back.
  DrawText2(t, static_cast<int>(512 - TextWidth2(t) * 3 / 2), static_cast<int>(384 - TextHeight2(t) * 3 / 2));
  // Back to upright, so the menu cursor drawn below does not turn with the text.
  set_rotation(0);
  if (click_or_key()) {
    GAMESTATE = -1;
    PlaySound2(SND_SHOOT, 1.0f, 0, 0);
    flush_keys();
  }
  draw_menu_cursor();
}

}  // namespace World
