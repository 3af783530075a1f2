// The campaign map: every campaign level a point on the island, the next one pointed at, hover shows it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "campaign/levels.h"
#include "effects/weather.h"
#include "platform.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "ui/menu_pages.h"
#include "ui/menuback.h"
#include "ui/screens.h"
#include "world/world.h"

namespace World {

namespace {

float sin_deg(double deg) { return static_cast<float>(std::sin(deg * 3.14159265358979323846 / 180.0)); }

Image point_image(int index) { return index >= 0 && index < 4 ? IMG_MAPPOINT[index] : nullptr; }

// The inside of the map picture's wooden frame (the picture is drawn centred, filling the screen).
constexpr int FRAME_LEFT = 30, FRAME_TOP = 30, FRAME_RIGHT = 994, FRAME_BOTTOM = 738;
// Half the extent of the arrow picture however it is turned, and how far an arrow bounces.
constexpr float ARROW_REACH = 37, BOUNCE = 20;

struct Arrow {
  float dx, dy;  // direction from the point to the arrow; its distance grows by the bounce
  float base;    // distance along (dx, dy) at rest
};

// Whether the arrow stays inside the frame through its whole bounce.
bool arrow_fits(const Level& lv, const Arrow& a) {
  for (const float s : {-BOUNCE, BOUNCE}) {
    const float x = lv.x + a.dx * (a.base + s), y = lv.y + a.dy * (a.base + s);
    if (x - ARROW_REACH < FRAME_LEFT || x + ARROW_REACH > FRAME_RIGHT || y - ARROW_REACH < FRAME_TOP ||
        y + ARROW_REACH > FRAME_BOTTOM)
      return false;
  }
  return true;
}

// The three arrows at the next level: below right, below left and above it. One that would cross the frame
// is mirrored to the other side of the point (up and down first, then left and right), and left out when no
// mirror image fits or another arrow already stands there.
std::vector<Arrow> arrows_at(const Level& lv) {
  const Arrow wanted[] = {{1, 1, 80}, {-1, 1, 80}, {0, -1, 100}};
  std::vector<Arrow> placed;
  for (const Arrow& a : wanted) {
    for (const Arrow& m : {a, Arrow{a.dx, -a.dy, a.base}, Arrow{-a.dx, a.dy, a.base}, Arrow{-a.dx, -a.dy, a.base}}) {
      const bool taken = std::any_of(placed.begin(), placed.end(),
                                     [&](const Arrow& p) { return p.dx == m.dx && p.dy == m.dy; });
      if (!taken && arrow_fits(lv, m)) {
        placed.push_back(m);
        break;
      }
    }
  }
  return placed;
}

// Bouncing towards and away from the point, each turned to point at it.
void draw_arrows(const Level& lv, int ms) {
  const float s = 20 * sin_deg(ms / 2);
  set_blend(BLEND_ALPHA);
  set_alpha(1);
  set_scale(1, 1);
  set_color(255, 255, 255);
  for (const Arrow& a : arrows_at(lv)) {
    set_rotation(static_cast<float>(std::atan2(-a.dy, -a.dx) * 180 / 3.14159265358979323846));
    draw_image(IMG_MAPARROW, lv.x + a.dx * (a.base + s), lv.y + a.dy * (a.base + s));
  }
  set_rotation(0);
}

}  // namespace

void update_map() {
  const int ms = millisecs();
  draw_menuback();
  set_blend(BLEND_ALPHA);
  set_color(255, 255, 255);
  set_rotation(0);
  set_scale(1, 1);
  set_alpha(1);
  draw_image(map, 512, 384);

  const std::string hc = "HARDCORE";
  if (HC_MODE == 1) {
    set_color(255, 0, 0);
    set_scale(10, 10);
    DrawText3(hc, 512 - 5 * text_width(hc), 200);
    set_color(255, 255, 255);
  }

  set_alpha(0.7f);
  set_blend(BLEND_ALPHA);
  set_scale(10, 10);
  set_rotation(0);
  draw_image(Weather::night, static_cast<float>(mouse_x()), static_cast<float>(mouse_y()));
  set_color(255, 255, 255);
  set_rotation(0);
  set_scale(1, 1);
  set_alpha(1);

  std::shared_ptr<Level> selected;
  for (const auto& lv : l->story_levels) {
    if (HC_MODE == 1) {
      set_scale(3, 3);
      set_alpha(1);
      set_color(50, 50, 255);
      set_rotation(static_cast<float>(ms / 4));
      set_blend(BLEND_ALPHA);
      draw_image(img_super, static_cast<float>(lv->x), static_cast<float>(lv->y));
      set_blend(BLEND_ALPHA);
      set_rotation(0);
      set_alpha(1);
      set_scale(1, 1);
    }
    if (lv->min_level > l->finished_levels) set_color(50, 50, 50);
    else set_color(255, 255, 255);

    const Image img = point_image(lv->imgindex);
    const double dx = mouse_x() - lv->x, dy = mouse_y() - lv->y;
    const int d = static_cast<int>(1.1 * std::sqrt(dx * dx + dy * dy));
    const bool hovered = img && d <= image_width(img) / 2;
    if (hovered) {
      selected = lv;
      set_scale(1.5f, 1.5f);
    }
    set_alpha(1);
    draw_image(img, static_cast<float>(lv->x), static_cast<float>(lv->y));

    set_alpha(0.8f);
    set_color(255, 255, 255);
    const std::string number = std::to_string(lv->min_level + 1);
    if (selected == lv) {
      set_scale(3, 3);
      DrawText3(number, static_cast<int>(lv->x - 1.5f * text_width(number)),
                static_cast<int>(lv->y - 1.5f * text_height(number)));
    } else {
      set_scale(2, 2);
      DrawText3(number, lv->x - text_width(number), lv->y - text_height(number));
    }
    set_scale(1, 1);
  }
  STORY = 1;

  const auto next = std::find_if(l->story_levels.begin(), l->story_levels.end(),
                                 [](const LevelPtr& lv) { return lv->min_level == l->finished_levels; });

  if (selected) {
    l->set_level(selected->name);
    set_alpha(0.8f);
    set_rotation(0);
    set_blend(BLEND_ALPHA);
    set_color(255, 255, 0);
    set_scale(4, 4);
    DrawText3(selected->title, 512 - 2 * text_width(selected->title), 50);
    set_color(255, 255, 255);
    for (const MInfoPtr& box : {menu_text_infos, menu_text_description, menu_image})
      if (box) box->draw();
  }
  // Over the level's boxes, which would hide the next level's arrows.
  if (next != l->story_levels.end()) draw_arrows(**next, ms);

  if (selected) {
    if (mouse_down(1)) {
      flush_keys();
      new_game();
    }
  } else if (mouse_down(2)) {
    GAMESTATE = -1;
    show_page(menu_start);
    flush_keys();
  }

  draw_menu_cursor();
  if (!m) m = MGUI::create();
  m->update(1);

  set_color(255, 0, 0);
  set_alpha(blink_alpha());
  set_scale(2, 2);
  // Inside the frame, not across its border.
  DrawText3("PRESS ESC TO GET BACK", FRAME_LEFT + 16, FRAME_BOTTOM - 2 * text_height("A") - 12);
}

}  // namespace World
