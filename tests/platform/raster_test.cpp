// The rasteriser's faster pixel loops (SSE2, and AVX2 where the processor has it) against its plain ones: the
// same drawings give the very same pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform.h"
#include "raster.h"

namespace {

// Soft edges, a clear margin and a hard clear column, so the filter meets clear, partial and solid taps.
Image sprite(int w, int h, uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool margin = x < 2 || y < 2 || x >= w - 2 || y >= h - 2 || x == w / 2;
      const uint32_t a = margin ? 0u : (x * 255 / std::max(1, w - 1) + y * 37) & 255u;
      px[static_cast<size_t>(y * w + x)] = a << 24 | (rng() & 0xFFFFFFu);
    }
  return create_image(w, h, px, 0, 0, IMAGE_DEFAULT);
}

struct LoopsLimit {
  explicit LoopsLimit(raster::Loops most) { raster::limit_loops(most); }
  ~LoopsLimit() { raster::limit_loops(raster::Loops::Avx2); }
};

// Sprites only scaled (shrunk, enlarged, mirrored, unequal), half turned or not turned at all, at sub-pixel
// places, clipped, under every blend the fast loops take (plain, faded, tinted, light) and some they leave.
// Returns the frame drawn with the given loops over a background of noise.
std::vector<uint32_t> scene(raster::Loops loops) {
  LoopsLimit limit(loops);
  const std::vector<Image> images = {sprite(32, 32, 1), sprite(7, 41, 2), sprite(96, 20, 3)};
  struct Scale {
    double sx, sy, degrees;
  };
  const Scale scales[] = {{0.3, 0.3, 0},  {0.65, 0.65, 0}, {1, 1, 0},       {1.7, 1.7, 0}, {3, 3, 0},
                          {-1.4, 0.8, 0}, {0.5, -2.2, 0},  {1.2, 1.2, 180}, {0.9, 2.5, 0}, {0.2, 0.15, 0},
                          {1.3, 1.3, 30}, {1, 1, 90}};
  struct Blend {
    int blend, r, g, b;
    float alpha;
  };
  const Blend blends[] = {{3, 255, 255, 255, 1.0f}, {3, 255, 255, 255, 0.4f}, {3, 255, 120, 30, 0.8f},
                          {4, 255, 255, 255, 0.3f}, {4, 255, 255, 0, 1.0f},   {5, 200, 100, 50, 0.7f}};
  std::mt19937 rng(20261213);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  std::vector<uint32_t> frame(static_cast<size_t>(SCREEN_W) * SCREEN_H);
  for (auto& px : frame) px = 0xFF000000u | (rng() & 0xFFFFFFu);
  const raster::Box whole{0, 0, SCREEN_W, SCREEN_H}, window{100, 80, 700, 500};
  int n = 0;
  for (const Scale& s : scales)
    for (const Blend& b : blends)
      for (int k = 0; k < 12; ++k, ++n) {
        const Image& img = images[static_cast<size_t>(n % 3)];
        const raster::Box clip = k % 4 == 0 ? window : whole;
        // Some right across the window's and the screen's edges; some on whole pixels.
        double x = k % 4 == 0 ? uni(60, 740) : uni(-30, 1050), y = k % 4 == 0 ? uni(40, 540) : uni(-30, 790);
        if (k % 6 == 5) x = std::floor(x), y = std::floor(y);
        const raster::Placement p =
            raster::place(x, y, k % 6 == 5 ? 0 : uni(0, img->cell_w), k % 6 == 5 ? 0 : uni(0, img->cell_h), s.sx, s.sy,
                          s.degrees);
        raster::draw_cell(raster::Target{frame.data(), SCREEN_W, clip}, *img, 0, p, raster::Paint{b.blend, b.r, b.g, b.b, b.alpha});
      }
  return frame;
}

TEST(Raster, FastLoopsDrawThePlainLoopsPixels) {
  platform_init(PlatformMode::Headless);
  const std::vector<uint32_t> plain = scene(raster::Loops::Plain);
  std::vector<uint32_t> background = plain;
  {
    std::mt19937 rng(20261213);
    for (auto& px : background) px = 0xFF000000u | (rng() & 0xFFFFFFu);
  }
  int drawn = 0;
  for (size_t i = 0; i < plain.size(); ++i) drawn += plain[i] != background[i];
  EXPECT_GT(drawn, 100000);  // the drawings really landed
  for (raster::Loops loops : {raster::Loops::Sse2, raster::Loops::Avx2}) {
    {
      LoopsLimit limit(loops);
      if (raster::loops_in_use() != loops) {
        std::printf("[ loops    ] level %d is not available here: compared as the next lower\n", static_cast<int>(loops));
      }
    }
    const std::vector<uint32_t> fast = scene(loops);
    int differing = 0, first = -1;
    for (size_t i = 0; i < fast.size(); ++i)
      if (fast[i] != plain[i]) {
        if (first < 0) first = static_cast<int>(i);
        ++differing;
      }
    EXPECT_EQ(differing, 0) << "loops " << static_cast<int>(loops) << ", first at x " << first % SCREEN_W << ", y "
                            << first / SCREEN_W;
  }
}

}  // namespace
