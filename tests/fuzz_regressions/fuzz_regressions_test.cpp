// Inputs the fuzz targets found breaking the game, replayed through the same code as plain tests.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
