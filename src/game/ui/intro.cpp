// The wave intro: the scene without airplanes while the wave's messages show and the count-down runs.
#include "effects/info.h"
#include "effects/weather.h"
#include "player/player.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace World {

void update_gameintro() {
  update_weather(0);
  if (HC_MODE == 1 && INTERNET == 0) draw_hc_marks();
  update_humans();
  update_particles();
  update_infos();
  if (p) p->draw();
  update_weather(1);
}

void update_intro() {
  // Both are asked every frame, so a held button and a Return both skip.
  const bool button = mouse_down(1);
  const bool ret = key_hit(KEY_RETURN) != 0;
  if (button || ret) {
    intro_time = 0;
    INFOLIST.clear();
    flush_keys();
  }
  update_gameintro();
  intro_time -= static_cast<int>(TIME);
  if (intro_time < 0) {
    round_start_time = millisecs();
    round_rockets = 0;
    GAMESTATE = 1;
    no_rockets_wait = 0;
    Info::createText("GO", 512, 200, 30, 1, "", 0, 5, 5, 255, 255, 255);
    if (PLAY_WINSOUND == 1) PlaySound2(SND_NEWROUND, 1.0f, 0, 0);
  }
}

}  // namespace World
