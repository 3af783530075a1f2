// Lettering of the generated pictures stays inside the room it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediagen/images_common.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace mediagen::img;

// Fontconfig keeps its caches for the life of the process, which the leak checker would report: the
// generator runs once and exits, these tests share a process.
struct FontCachesKept {
#if defined(__SANITIZE_ADDRESS__)
  FontCachesKept() { __lsan_disable(); }
  ~FontCachesKept() { __lsan_enable(); }
#endif
};

TEST(MediaText, LinesTooWideForTheirRoomShrinkUntilTheWidestFits) {
  const FontCachesKept fonts;
  Canvas c(16, 16);
  const std::vector<std::string> text = {"Keep the crosshair on one enemy: it turns BLUE while locking", "short"};
  const double natural = text_ink_width(c.cr(), text[0], 23);
  struct Case {
    double room;
    bool shrinks;
  } cases[] = {{natural + 10, false}, {natural * 0.9, true}, {natural * 0.5, true}};
  for (const auto& k : cases) {
    const double size = fitting_size(c.cr(), text, 23, k.room);
    EXPECT_EQ(size < 23, k.shrinks) << "room " << k.room;
    for (const auto& line : text) EXPECT_LE(text_ink_width(c.cr(), line, size), k.room) << line;
    // Shrunk no further than needed.
    if (k.shrinks) {
      EXPECT_GT(text_ink_width(c.cr(), text[0], size), k.room * 0.97);
    }
  }
}

}  // namespace
