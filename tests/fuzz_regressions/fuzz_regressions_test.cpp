// Inputs the fuzz targets found breaking the game, replayed through the same code as plain tests.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "highscore/highscore.h"
#include "platform.h"
#include "test_support.h"

namespace {

std::string stored_input(const std::string& name) {
  return read_file(std::string(PELLARON_SOURCE_DIR) + "/tests/data/fuzz/" + name);
}

// A damaged table with a section named ALL reads a header line's text as a nick ("[..."); written back,
// that nick became a header of its own and every later insert found a record more than it stored.
TEST(FuzzRegressions, ADamagedHighscoreTableGrowsByExactlyTheInsertedRecord) {
  TempDir dir;
  platform_init(PlatformMode::Headless);
  const std::string input = stored_input("highscore_table_all_section.txt");
  ASSERT_FALSE(input.empty());
  write_file(HighscoreLocal::file_path("fz"), input);
  const HighscorePage before = HighscoreLocal::loadFile("fz");
  HighscoreLocal::insert(HighscoreEntry::create(61000, 500, "fz", "fuzz:er", 1700000000, "1.36", 42));
  EXPECT_EQ(HighscoreLocal::loadFile("fz").size(), before.size() + 1);
}

// SDL_image decodes many formats by their content; a damaged file that looked like SVG leaked in its
// decoder. The game ships PNG and JPEG only, so nothing else reaches a decoder.
TEST(FuzzRegressions, OnlyPngAndJpegPicturesAreDecoded) {
  TempDir dir;
  platform_init(PlatformMode::Headless);
  const std::pair<const char*, std::string> cases[] = {
      {"stored damaged file", stored_input("image_not_png_svg_leak.bin")},
      {"well-formed svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                          "<rect width='4' height='4' fill='red'/></svg>"},
  };
  for (const auto& [what, bytes] : cases) {
    ASSERT_FALSE(bytes.empty()) << what;
    write_file("picture", bytes);
    EXPECT_FALSE(load_image("picture", IMAGE_DEFAULT)) << what;
  }
}

// A recording's repeated clock readings take a few bytes in the file and a whole entry in memory: a 13 KB
// file asked for hundreds of millions of entries and ran for minutes. Reading stops at a bound instead.
TEST(FuzzRegressions, ARecordingOfEndlessClockRepeatsIsReadIntoBoundedMemory) {
  TempDir dir;
  platform_init(PlatformMode::Headless);
  const std::string input = stored_input("recording_clock_repeats.rec");
  ASSERT_FALSE(input.empty());
  write_file("session.rec", input);
  const JournalFile file = read_journal_file("session.rec");
  EXPECT_TRUE(file.readable);
  EXPECT_LE(file.entries.size(), std::size_t{1} << 22);
  EXPECT_NE(file.problem, "") << "the reader tells why the entries end early";
}

}  // namespace
