// The service's map checksum agrees with the one the game computes when it loads a level folder.
#include <filesystem>

#include "game/world_fixture.h"
#include "protocol/protocol.h"
#include "shell/data_checksum.h"

namespace {

// The game's own road: the four data files, then the pictures its preset loaders add.
int game_checksum(const std::string& folder) {
  // Starts from a reset sum, so the result depends only on this folder and not on what an earlier
  // test loaded.
  CRC_reset();
  for (const char* f : {"/levels.txt", "/config.txt", "/airplanes.txt", "/bombs.txt"})
    CRC_addfile("data/" + folder + f);
  // The preset loaders run after the four data files, so the picture files they name enter the sum
  // in the same order the service must use.
  Airplane::load_presets(folder + "/airplanes.txt");
  Bomb::load_presets(folder + "/bombs.txt");
  return CRC_get();
}

class ChecksumAgreement : public WorldTest {};

}  // namespace

TEST_F(ChecksumAgreement, TrickyPresetFilesAndMissingPictures) {
  write_file("data/t/levels.txt", "[LEVEL_1]\nAIRPLANES: 1\n");
  write_file("data/t/config.txt", "START_MONEY: 100\n");
  // Section names differing only in case, a key written "image :" with blanks, a picture that does
  // not exist and a section with no IMAGE line, all of which the service must treat as the game
  // does.
  write_file("data/t/airplanes.txt",
             "[A]\nIMAGE: fighter.png\n[b]\nimage : fighter.png\n[C]\nIMAGE: missing.png\n"
             "[a]\nIMAGE: bomber.png\n[D]\nHP: 3\n");
  write_file("data/t/bombs.txt", "[ROCKET]\nIMAGE: rocket.png\n[X]\nIMAGE: rocket.png\n");
  ASSERT_TRUE(std::filesystem::exists("gfx/AIRPLANES/fighter.png"));
  ASSERT_TRUE(std::filesystem::exists("gfx/BOMBS/rocket.png"));
  const auto ours = map_data_checksum(".", "t");
  ASSERT_TRUE(ours.has_value());
  EXPECT_EQ(*ours, game_checksum("t"));
  // The four file CRCs combined without any pictures; the sum must differ from this.
  const int32_t files_only = checksum_add(
      checksum_add(checksum_add(static_cast<int32_t>(crc_file("data/t/levels.txt")), crc_file("data/t/config.txt")),
                   crc_file("data/t/airplanes.txt")),
      crc_file("data/t/bombs.txt"));
  EXPECT_NE(*ours, files_only);  // the pictures count
}

TEST_F(ChecksumAgreement, ShippedTrainingLevel) {
  // Links the repository's shipped data into the test folder, so both sides read the real training
  // level.
  std::filesystem::create_directory_symlink(std::filesystem::path(PELLARON_SOURCE_DIR) / "data", "data");
  const auto ours = map_data_checksum(".", "training");
  ASSERT_TRUE(ours.has_value());
  EXPECT_EQ(*ours, game_checksum("training"));
}

TEST(ProtocolChecksum, LevelWithoutOneOfItsFilesHasNone) {
  TempDir dir;
  write_file("run/data/t/levels.txt", "x");
  write_file("run/data/t/config.txt", "x");
  write_file("run/data/t/airplanes.txt", "");
  // The missing bombs.txt gives no checksum, while the empty airplanes.txt still counts as
  // present.
  EXPECT_FALSE(map_data_checksum("run", "t").has_value());
  write_file("run/data/t/bombs.txt", "");
  const auto sum = map_data_checksum("run", "t");
  ASSERT_TRUE(sum.has_value());
  // The CRC of empty data is 0, so the two empty files add nothing and the sum is the two equal
  // CRCs of "x" added together.
  EXPECT_EQ(*sum, static_cast<int32_t>(2 * crc32_bytes("x")));
}
