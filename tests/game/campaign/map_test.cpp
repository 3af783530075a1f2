// Tests of the campaign map: which point the mouse is on, the arrows at the next level, the buttons.
// With PELLARON_SCENE_DIR set, the map is written there in normal and hardcore mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "campaign/levels.h"
#include "headless.h"
#include "platform.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "test_support.h"
#include "ui/menu_pages.h"
#include "world/world.h"

namespace {

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    link_media();
    write_file("data/settings.txt", "FULLSCREEN: OFF\r\n");
    // Three levels finished: levels 1 to 3 are open, 4 is next, 5 locked.
    write_file("data/profile.txt", "first_start:0\r\nact_level:3\r\nact_level_hc:0\r\nhc_enabled:1\r\n");
    std::string campaign;
    for (int i = 0; i < 5; ++i) {
      const std::string name = "lv" + std::to_string(i);
      campaign += "LEVEL_" + std::to_string(i) + ": " + name + "," + std::to_string(POINTS[i][0]) + "," +
                  std::to_string(POINTS[i][1]) + "," + std::to_string(i % 4) + ",\n";
      write_file("data/" + name + "/config.txt", "STORY_DESCRIPTION: Level " + name + "\n");
    }
    write_file("data/campaign.txt", campaign);
    ASSERT_TRUE(Shell::startup());
    ASSERT_EQ(image_width(IMG_MAPPOINT[0]), 64);
    GAMESTATE = 12;
  }
  void frame() {
    headless_advance(17);
    Shell::frame();
  }
  void snapshot(const std::string& name) {
    if (const char* d = std::getenv("PELLARON_SCENE_DIR")) {
      EXPECT_TRUE(save_frame_png(std::string(d) + "/map_" + name + ".png")) << name;
    }
  }
  static constexpr int POINTS[5][2] = {{200, 600}, {400, 600}, {600, 600}, {300, 300}, {700, 300}};
  TempDir dir;
};

TEST_F(MapTest, APointIsHoveredWithinElevenTenthsOfHalfItsWidth) {
  // 1.1 x 29 truncates to 31, within half of 64; 1.1 x 30 is 33.
  struct Case {
    int dx;
    bool back_to_menu;
  } cases[] = {{29, false}, {30, true}};
  for (const auto& c : cases) {
    GAMESTATE = 12;
    headless_mouse_move(POINTS[1][0] + c.dx, POINTS[1][1]);
    headless_mouse_button(2, true);
    frame();
    headless_mouse_button(2, false);
    EXPECT_EQ(GAMESTATE == -1, c.back_to_menu) << "right button " << c.dx << " px from a point";
  }
  EXPECT_TRUE(page_active(menu_start)) << "the right button on empty map leads to the start page";
}

TEST_F(MapTest, HoverSelectsTheLevelAndALockedOneIsRefused) {
  headless_mouse_move(POINTS[2][0], POINTS[2][1]);
  frame();
  ASSERT_TRUE(l->act_level);
  EXPECT_EQ(l->act_level->name, "lv2");
  EXPECT_EQ(menu_image->locked, 0);

  headless_mouse_move(POINTS[4][0], POINTS[4][1]);
  headless_mouse_button(1, true);
  frame();
  headless_mouse_button(1, false);
  EXPECT_EQ(l->act_level->name, "lv4");
  EXPECT_EQ(menu_image->locked, 1) << "the thumbnail of a locked level shows the lock";
  EXPECT_EQ(GAMESTATE, 12) << "a locked level does not start";
  EXPECT_EQ(GAME_RUNNING, 0);
}

TEST_F(MapTest, ArrowsPointAtTheNextLevelOnly) {
  // The upper arrow of a level hangs 100 to 120 px above its point; compare each level's spot with a
  // frame without any arrows (every level finished).
  auto spot_pixels = [](int x, int y) {
    std::vector<uint32_t> px;
    const uint32_t* f = frame_pixels();
    for (int yy = y - 140; yy < y - 70; ++yy)
      for (int xx = x - 12; xx < x + 12; ++xx) px.push_back(f[yy * 1024 + xx]);
    return px;
  };
  headless_mouse_move(1000, 20);
  headless_set_time(500000);
  frame();
  std::vector<std::vector<uint32_t>> with;
  for (const auto& pt : POINTS) with.push_back(spot_pixels(pt[0], pt[1]));
  snapshot("normal");
  l->finished_levels = 5;
  headless_set_time(500000);
  frame();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(with[i] != spot_pixels(POINTS[i][0], POINTS[i][1]), i == 3) << "level " << i + 1;
}

TEST_F(MapTest, ArrowsAtALevelInTheFramesCornerStayInsideTheFrame) {
  // The frame's inside ends at x 994 and y 738; the next level sits 114 and 90 px from those edges.
  l->story_levels[3]->x = 880;
  l->story_levels[3]->y = 648;
  auto outside_frame = [] {
    std::vector<uint32_t> px;
    const uint32_t* f = frame_pixels();
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        if (x > 994 || y > 738) px.push_back(f[y * 1024 + x]);
    return px;
  };
  auto near_point = [] {
    std::vector<uint32_t> px;
    const uint32_t* f = frame_pixels();
    for (int y = 500; y < 740; ++y)
      for (int x = 730; x < 995; ++x) px.push_back(f[y * 1024 + x]);
    return px;
  };
  headless_mouse_move(1000, 20);
  // A quarter of the bounce's period apart, from one end of the bounce to the other.
  for (const int t : {500000, 500180, 500360, 500540}) {
    l->finished_levels = 3;
    headless_set_time(t);
    frame();
    const auto with = outside_frame();
    const auto with_near = near_point();
    l->finished_levels = 5;
    headless_set_time(t);
    frame();
    EXPECT_EQ(with, outside_frame()) << "an arrow crosses the frame at " << t;
    EXPECT_NE(with_near, near_point()) << "arrows point at the level at " << t;
  }
}

TEST_F(MapTest, HardcoreMarksEveryPoint) {
  HC_MODE = 1;
  headless_mouse_move(1000, 20);
  frame();
  snapshot("hardcore");
  HC_MODE = 0;
  // The unlock keys open every level, whatever order O, R, V, E came in before Q.
  for (const int key : {79, 82, 86, 69, 81}) headless_key_press(key);
  frame();
  EXPECT_EQ(l->finished_levels, 5);
}

}  // namespace
