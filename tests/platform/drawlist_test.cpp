// The draw list: a frame drawn later in bands of rows on both cores is exactly the frame drawn at once.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "drawlist.h"
#include "platform.h"
#include "raster.h"

namespace {

// A see-through sprite with soft edges and a hard hole, so every blend and filter path has work.
Image sprite(int w, int h, uint32_t seed, int flags) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t a = (x == w / 2) ? 0u : (x * 255 / std::max(1, w - 1) + y * 37) & 255u;
      px[static_cast<size_t>(y * w + x)] = a << 24 | (rng() & 0xFFFFFFu);
    }
  return create_image(w, h, px, 0, 0, flags);
}

TEST(DrawList, BandsDrawExactlyWhatDrawingAtOnceDraws) {
  platform_init(PlatformMode::Headless);
  std::mt19937 rng(20261213);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  std::vector<uint32_t> direct(static_cast<size_t>(SCREEN_W) * SCREEN_H, 0xFF203040u), listed = direct;
  std::vector<uint32_t> kept(200 * 90);
  for (size_t i = 0; i < kept.size(); ++i) kept[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);

  {
    // The images go out of scope before the list is drawn: it must keep them.
    std::vector<Image> images = {sprite(24, 20, 1, IMAGE_DEFAULT), sprite(7, 41, 2, IMAGE_MIPMAPPED),
                                 sprite(64, 64, 3, 0)};
    for (int n = 0; n < 3000; ++n) {
      const raster::Box clip = n % 7 == 0 ? raster::Box{pick(0, 500), pick(0, 380), pick(520, 1024), pick(390, 768)}
                                          : raster::Box{0, 0, SCREEN_W, SCREEN_H};
      const raster::Target a{direct.data(), SCREEN_W, clip}, b{listed.data(), SCREEN_W, clip};
      const raster::Paint paint{pick(1, 5), pick(0, 255), pick(0, 255), pick(0, 255), static_cast<float>(uni(0, 1))};
      const bool plain = n % 5 == 0;  // whole pixels, no turn: the copying path
      const raster::Placement p =
          raster::place(plain ? pick(-40, 1060) : uni(-40, 1060), plain ? pick(-40, 800) : uni(-40, 800), uni(0, 20),
                        uni(0, 20), plain ? 1 : uni(-2.5, 2.5), plain ? 1 : uni(-2.5, 2.5), plain ? 0 : uni(0, 360));
      switch (n % 10) {
        case 0: {
          const double x1 = uni(-300, 1300), y1 = uni(-300, 1100), x2 = uni(-300, 1300), y2 = uni(-300, 1100);
          raster::draw_line(a, x1, y1, x2, y2, paint);
          drawlist::add_line(b, x1, y1, x2, y2, paint);
          break;
        }
        case 1: {
          const double w = uni(-90, 90), h = uni(-90, 90);
          raster::draw_rect(a, p, w, h, paint);
          drawlist::add_rect(b, p, w, h, paint);
          break;
        }
        case 2: {
          const double w = uni(-90, 90), h = uni(-90, 90);
          raster::draw_oval(a, p, w, h, paint);
          drawlist::add_oval(b, p, w, h, paint);
          break;
        }
        default: {
          const Image& img = images[static_cast<size_t>(n % 3)];
          raster::draw_cell(a, *img, 0, p, paint);
          drawlist::add_cell(b, img, 0, p, paint);
        }
      }
      if (n == 1500) {
        const raster::Box box{300, 20, 500, 110};
        raster::Target ta{direct.data(), SCREEN_W, box}, tb{listed.data(), SCREEN_W, box};
        for (int y = box.y0; y < box.y1; ++y)
          std::copy_n(kept.data() + (y - box.y0) * 200, 200, direct.data() + y * SCREEN_W + box.x0);
        drawlist::add_copy(tb, kept.data());
        const raster::Box fill{10, 500, 990, 530};
        ta.clip = tb.clip = fill;
        for (int y = fill.y0; y < fill.y1; ++y) std::fill_n(direct.data() + y * SCREEN_W + fill.x0, 980, 0xFF00FF80u);
        drawlist::add_fill(tb, 0xFF00FF80u);
      }
    }
  }
  drawlist::finish();

  int differing = 0, first = -1;
  for (size_t i = 0; i < direct.size(); ++i)
    if (direct[i] != listed[i]) {
      if (first < 0) first = static_cast<int>(i);
      ++differing;
    }
  EXPECT_EQ(differing, 0) << "first at x " << first % SCREEN_W << ", y " << first / SCREEN_W;
  int drawn = 0;
  for (uint32_t px : listed) drawn += px != 0xFF203040u;
  EXPECT_GT(drawn, SCREEN_W * SCREEN_H / 2);  // the scene really covers the frame
}

// Whatever waits in the list is drawn before the frame is read or cleared, in its order, and a reset clears it.
TEST(DrawList, TheFrameIsCompleteWheneverItIsRead) {
  platform_init(PlatformMode::Headless);
  ASSERT_TRUE(open_graphics(1024, 768, 0, 60));
  set_clear_color(0, 0, 0);
  clear_screen();
  set_color(255, 0, 0);
  set_blend(BLEND_SOLID);
  draw_rect(100, 100, 10, 10);
  EXPECT_EQ(frame_pixels()[105 * SCREEN_W + 105], 0xFFFF0000u);
  draw_rect(300, 100, 10, 10);
  set_clear_color(0, 0, 255);
  clear_screen();
  EXPECT_EQ(frame_pixels()[105 * SCREEN_W + 305], 0xFF0000FFu);
  draw_rect(400, 100, 10, 10);
  platform_init(PlatformMode::Headless);  // a reset throws the waiting drawing away
  EXPECT_EQ(frame_pixels()[105 * SCREEN_W + 405], 0xFF000000u);
  close_graphics();
}

}  // namespace
