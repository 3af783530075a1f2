// One frame of a wave: everything updated and drawn in a fixed order, the hits of the round, the HUD and the wave's end.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "effects/effects.h"
#include "effects/info.h"
#include "effects/weather.h"
#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/human.h"
#include "player/player.h"
#include "shell/config.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "world/hit_grid.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace World {

namespace {

// Runs one frame of a wave: update_game moves and draws the world, puts the HUD on top, then
// checks for a loss, the wave's end and broken story limits. Hits are pixel tests of transformed
// images at truncated positions. Rockets find their targets through HitGrid objects built each
// frame or by walking the whole lists. The HUD reads the World counters and story limits to choose
// what its clock and rocket row count down.
bool bomb_hits(const Bomb& a, const Bomb& b) {
  return images_collide_transformed(a.image(), static_cast<float>(trunc_int(a.x)), static_cast<float>(trunc_int(a.y)),
                                    0, a.rotation, a.scale_x, a.scale_y, b.image(), static_cast<float>(trunc_int(b.x)),
                                    static_cast<float>(trunc_int(b.y)), 0, b.rotation, b.scale_x, b.scale_y);
}

bool airplane_hits(const Airplane& a, const Bomb& b) {
  return images_collide_transformed(a.image(), static_cast<float>(trunc_int(a.x)), static_cast<float>(trunc_int(a.y)),
                                    0, static_cast<float>(a.draw_rotation), a.draw_scale_x, a.draw_scale_y, b.image(),
                                    static_cast<float>(trunc_int(b.x)), static_cast<float>(trunc_int(b.y)), 0,
                                    b.rotation, b.scale_x, b.scale_y);
}

bool human_hit_by(const Human& h, const Bomb& b) {
  return images_collide_transformed(Human::image, static_cast<float>(trunc_int(h.x)), static_cast<float>(trunc_int(h.y)),
                                    0, 0, h.is_feeded, 1, b.image(), static_cast<float>(trunc_int(b.x)),
                                    static_cast<float>(trunc_int(b.y)), 0, b.rotation, b.scale_x, b.scale_y);
}

// Centred on the same truncated position the pixel test uses, with the image's reach at the bomb's
// scale as radius.
HitCircle bomb_circle(const Bomb& b) {
  return {static_cast<float>(trunc_int(b.x)), static_cast<float>(trunc_int(b.y)),
          collision_reach(b.image(), 0, b.scale_x, b.scale_y)};
}

HitCircle airplane_circle(const Airplane& a) {
  return {static_cast<float>(trunc_int(a.x)), static_cast<float>(trunc_int(a.y)),
          collision_reach(a.image(), 0, a.draw_scale_x, a.draw_scale_y)};
}

// The first object of the list that the rocket touches, found through the grid or by walking the whole list.
template <class T, class Grid>
std::shared_ptr<T> first_hit(HitSearch search, std::optional<Grid>& grid, List<T>& list, const Bomb& r,
                             bool (*hits)(const T&, const Bomb&)) {
  // The grid is dereferenced without a check: update_bombs emplaces both grids whenever search is
  // Grid and a rocket exists, and only its rocket loop calls this.
  if (search == HitSearch::Grid) return grid->first(bomb_circle(r), [&](const T& x) { return hits(x, r); });
  for (auto x : list)
    if (hits(*x, r)) return x;
  return nullptr;
}

// Blood, metal or nothing flies from where a rocket struck an airplane, in the rocket's direction.
void debris_from_hit(const Airplane& a, const Bomb& r) {
  // A negative is_bloody spawns nothing; otherwise the kind is 1 - is_bloody, so 0 gives kind 1
  // and 1 gives kind 0.
  if (a.is_bloody < 0) return;
  for (int i = 0; i < PARTICLES_AIRPLANEHIT; ++i) {
    const int x = trunc_int(r.x + rand_int(-5, 5));
    const int y = trunc_int(r.y + rand_int(-5, 5));
    const int angle = trunc_int(r.rotation + rand_int(-14, 14));
    createBlood(x, y, angle, rand_float(3, 6), 0.2f * BLOODY, 1 - a.is_bloody, 100);
  }
}

// The wave is over: what is still falling goes off, poisons end, and once the win effects.
void wave_cleared_frame() {
  // Runs every frame while no enemy airplane is left, so a bomb still falling dies at once.
  for (auto e : ENEMYBOMBLIST) e->die(1);
  for (auto h : HUMANLIST) h->is_anthraxed = h->is_atomized = h->is_burning = 0;
  MAX_WAITTIME_FORPARTICLE -= 1 * TIME;
  // Cleared after use, so the blood fountain and win sound play once until PLAY_WINSOUND is set
  // again.
  if (PLAY_WINSOUND != 0) {
    for (auto h : HUMANLIST) createBlood(trunc_int(h->x), trunc_int(h->y), -90, 2.0f, 2.5f, 4, 100);
    PlaySound2(SND_WIN, 1.0f, 0, 0);
    PLAY_WINSOUND = 0;
  }
}

// The humans lost against the campaign's limit, right of the clock: a human and "LOST n/max", red once
// one more loses the game.
void draw_humans_lost() {
  constexpr int X = 690, Y = 10;
  constexpr float ICON_SCALE = 0.45f, TEXT_SCALE = 2;
  const float alpha = mouse_y() < 150 ? 0.3f : 1.0f;
  set_alpha(alpha);
  set_rotation(0);
  set_color(255, 255, 255);
  set_scale(ICON_SCALE, ICON_SCALE);
  float hx = 0, hy = 0;
  get_image_handle(Human::image, hx, hy);
  draw_image(Human::image, X + hx * ICON_SCALE, Y + hy * ICON_SCALE, 0);
  const int text_x = X + trunc_int(image_width(Human::image) * ICON_SCALE) + 6;
  if (humans_died >= STORY_MAX_HUMAN) set_color(255, 60, 60);
  set_scale(TEXT_SCALE, TEXT_SCALE);
  // Centred on the icon: an icon 60 high (27 scaled) and text 8 high (16 scaled) give trunc(11) /
  // 2 = 5, so y = 15.
  DrawText3("LOST " + std::to_string(humans_died) + "/" + std::to_string(STORY_MAX_HUMAN), text_x,
            Y + trunc_int(image_height(Human::image) * ICON_SCALE - text_height("A") * TEXT_SCALE) / 2);
  set_color(255, 255, 255);
}

void game_over(int state) {
  game_end_time = millisecs();
  GAMESTATE = state;
  end_game();
}

}  // namespace

void draw_hc_marks() {
  set_alpha(1);
  set_blend(BLEND_ALPHA);
  set_color(0, 255, 255);
  set_scale(4, 4);
  DrawText3("HC", 0, GROUND_Y - 5);
  DrawText3("HC", 1024 - text_width("HC") * 4, GROUND_Y - 5);
}

// Each enemy bomb moves, then hits at most the first human it overlaps; a feeder bomb also feeds
// that human, and the bomb dies either way.
void update_bombs(HitSearch search) {
  for (auto b : ENEMYBOMBLIST) {
    b->update();
    for (auto h : HUMANLIST) {
      if (!human_hit_by(*h, *b)) continue;
      h->hit(b->tp, 0);
      if (b->is_feeder > 0) h->feed(b->is_feeder);
      b->die(1);
      break;
    }
  }
  // Bombs and airplanes stand still while the rockets fly: they only leave their lists or join them at
  // the end, which the grids follow.
  using BombGrid = HitGrid<Bomb, decltype(&bomb_circle)>;
  using PlaneGrid = HitGrid<Airplane, decltype(&airplane_circle)>;
  std::optional<BombGrid> bombs;
  std::optional<PlaneGrid> planes;
  // Built after the enemy bombs have moved, so the grids hold this frame's positions; with no
  // rockets nothing queries them.
  if (search == HitSearch::Grid && !PLAYERBOMBLIST.is_empty()) {
    bombs.emplace(ENEMYBOMBLIST, &bomb_circle, graphics_width(), graphics_height());
    planes.emplace(AIRPLANELIST, &airplane_circle, graphics_width(), graphics_height());
  }
  for (auto r : PLAYERBOMBLIST) {
    r->update();
    const auto e = first_hit(search, bombs, ENEMYBOMBLIST, *r, bomb_hits);
    if (e) {
      e->hit(r->tp);
      r->die(1);
    }
    // A rocket that has just hit a bomb may still hit an airplane in the same frame.
    const auto a = first_hit(search, planes, AIRPLANELIST, *r, airplane_hits);
    if (a) {
      a->hit(r->tp);
      debris_from_hit(*a, *r);
      r->die(1);
    }
  }
}

// Each helper moves, then stops at most the first enemy bomb it overlaps, which dies with 0 while
// the helper takes its tp.
void update_airplanes() {
  for (auto a : AIRPLANELIST) a->update();
  for (auto x : HELPERLIST) {
    x->update();
    for (auto y : ENEMYBOMBLIST) {
      if (!airplane_hits(*x, *y)) continue;
      y->die(0);
      x->hit(y->tp);
      break;
    }
  }
}

void update_humans() {
  for (auto h : HUMANLIST) h->update();
}

void update_particles() {
  for (auto q : PARTICLELIST)
    if (q->update() == 0) PARTICLELIST.remove(q);
}

void update_player() {
  if (p) p->update();
}

std::string clock_text(int ms) {
  const auto two = [](int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
  };
  // Hours never wrap and fields pad only to two characters: 3,725,000 ms gives 01:02:05, and
  // -65,000 gives 00:-1:-5 because division truncates toward zero.
  return two(ms / 1000 / 60 / 60) + ":" + two(ms / 1000 / 60 % 60) + ":" + two(ms / 1000 % 60);
}

void update_gamegui() {
  set_blend(BLEND_ALPHA);
  const bool story = STORY != 0;
  // In a story the wave limit replaces this count and the campaign limit can lower it: wave limit
  // 10 with 4 fired gives 6, and campaign limit 20 with 17 fired lowers it to 3.
  int n = p->max_rockets - p->getPlayerBombs();
  if (story) {
    if (STORY_MAX_ROUNDROCKETS >= 0) n = STORY_MAX_ROUNDROCKETS - round_rockets;
    if (STORY_MAX_ROCKETS >= 0 && STORY_MAX_ROCKETS - rockets_fired <= n) n = STORY_MAX_ROCKETS - rockets_fired;
  }
  const int now = millisecs();
  int t = now - game_start_time;
  if (story) {
    // The wave's time limit wins over the campaign's; either one turns t into the time left.
    if (STORY_MAX_ROUNDTIME >= 0) t = STORY_MAX_ROUNDTIME - (now - round_start_time);
    else if (STORY_MAX_TIME >= 0) t = STORY_MAX_TIME - (now - game_start_time);
  }
  const std::string clock = clock_text(t);
  const float hud_alpha = mouse_y() < 150 ? 0.3f : 1.0f;
  set_alpha(hud_alpha);
  set_blend(BLEND_ALPHA);
  set_rotation(0);
  set_scale(0.15f, 0.15f);
  set_color(255, 255, 255);
  n = std::min({n, p->max_rockets, 20});
  for (int i = 0; i < n; ++i) draw_image(IMG_BULLET, static_cast<float>(10 + 13 * i), 30);
  if (story && STORY_MAX_ROCKETS >= 0) {
    set_scale(2.5f, 2.5f);
    set_color(255, 255, 255);
    DrawText3(std::to_string(static_cast<int64_t>(STORY_MAX_ROCKETS) - rockets_fired),
              trunc_int(10 + 13.0 * (p->max_rockets - 1.0)), 15);
  }

  if (story && STORY_MAX_HUMAN >= 0) draw_humans_lost();

  float size_x = story ? 2.5f : 4.0f, size_y = size_x;
  set_color(255, 255, 255);
  const auto beep = [now] {
    if (SND_BEEP_LASTPLAYED < now - 1000) {
      PlaySound2(SND_BEEP, 1.0f, 0, 0);
      SND_BEEP_LASTPLAYED = now;
    }
  };
  // True in the first second of every two: t = 8500 pulses, 9500 does not; a negative t always
  // pulses.
  const bool pulse = t % 2000 < 1000;
  // Under a wave time limit the last 10 s beep at most once a second and pulse the clock to 5 by
  // 3; under only a campaign limit the beep also waits for the pulsing half.
  if (story && STORY_MAX_ROUNDTIME >= 0 && t <= 10000) {
    beep();
    if (pulse) size_x = 5, size_y = 3;
  } else if (story && STORY_MAX_ROUNDTIME < 0 && STORY_MAX_TIME >= 0 && t <= 10000 && pulse) {
    size_x = 5, size_y = 3;
    beep();
  }
  set_scale(size_x, size_y);
  DrawText3(clock, trunc_int((graphics_width() - text_width(clock) * size_x) / 2), 10);

  set_color(255, 255, 0);
  set_scale(2, 2);
  const std::string money = std::to_string(p->money) + "$";
  DrawText3(money, graphics_width() - text_width(money) * 2 - 10, 10);

  if (ENDMASTER && ENDMASTER->hp > 0) {
    set_color(255, 255, 255);
    set_alpha(mouse_y() < 150 ? 0.3f : 0.7f);
    set_scale(0.7f, 0.7f);
    set_blend(BLEND_ALPHA);
    set_rotation(0);
    // Drawn twice: first the full bar dimmed, then again through a viewport cut to hp/tp. For W
    // 400 and hp 30 of 60, f is 0.5 and the cut runs from 372 - rumbl, 140 + rumbl wide; tp 0
    // counts as full.
    draw_image(endmasterHP_img, 512, 100);
    const float W = static_cast<float>(image_width(endmasterHP_img));
    const float f = ENDMASTER->tp != 0 ? static_cast<float>(ENDMASTER->hp) / ENDMASTER->tp : 1.0f;
    set_viewport(trunc_int(512 - W * 0.5f * 0.7f - w->rumbl), 0, trunc_int(W * f * 0.7f + w->rumbl), 768);
    if (ENDMASTER->hp < ENDMASTER->tp / 2) set_color(255, 0, 0);
    else set_color(COLOR_HPBAR_RED, COLOR_HPBAR_GREEN, COLOR_HPBAR_BLUE);
    draw_image(endmasterHP_img, 512, 100);
    set_viewport(0, 0, 1024, 768);
  }
}

// Weather layer 0 comes first and layer 1 after the player is drawn, so the world lies between
// them; the end checks follow all drawing.
void update_game() {
  hide_mouse();
  update_weather(0);
  if (HC_MODE != 0) draw_hc_marks();
  update_bombs();
  update_airplanes();
  update_humans();
  update_particles();
  update_player();
  update_infos();
  p->draw();
  update_weather(1);
  update_gamegui();

  // Every human gone: a loss with no highscore rank; outside a story the first highscore page is
  // fetched.
  if (HUMANLIST.is_empty()) {
    game.end = GameEnd::AllHumansDead;
    highscore_rank = -1;
    game_over(6);
    if (STORY == 0) load_highscore_page(1);
    PlaySound2(SND_LAUGH, 1.0f, 0, 0);
    STDIMG_CROSSHAIR = load_image("gfx/crosshair.png");
    flush_keys();
  }
  // After the last airplane, wave_cleared_frame runs each frame until MAX_WAITTIME_FORPARTICLE
  // goes negative, then finish_level.
  if (AIRPLANELIST.is_empty() && MAX_WAITTIME_FORPARTICLE < 0) finish_level();
  else if (AIRPLANELIST.is_empty()) wave_cleared_frame();
  if (STORY != 0) {
    // 1 keeps playing; 0 (a limit broken) ends in a loss, state 6, and 2 (money goal reached) in a
    // win, state 4.
    const int r = check_story();
    if (r == 0 || r == 2) {
      game_over(r == 0 ? 6 : 4);
      PlaySound2(SND_LAUGH, 1.0f, 0, 0);
      flush_keys();
    }
  }
}

}  // namespace World
