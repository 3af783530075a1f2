// The times the shipped levels tell the player in their texts agree with the clocks that limit them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/parser.h"

namespace {

namespace fs = std::filesystem;

bool digit(char c) { return c >= '0' && c <= '9'; }

// The first "M:SS" in a text, in seconds.
std::optional<int> clock_in(const std::string& text) {
  for (std::size_t i = 1; i + 2 < text.size(); ++i)
    if (text[i] == ':' && digit(text[i - 1]) && digit(text[i + 1]) && digit(text[i + 2])) {
      std::size_t start = i;
      while (start > 0 && digit(text[start - 1])) --start;
      return std::stoi(text.substr(start, i - start)) * 60 + std::stoi(text.substr(i + 1, 2));
    }
  return std::nullopt;
}

// The number before the first " seconds" in a text.
std::optional<int> seconds_in(const std::string& text) {
  const auto at = text.find(" seconds");
  std::size_t start = at;
  while (at != std::string::npos && start > 0 && digit(text[start - 1])) --start;
  if (at == std::string::npos || start == at) return std::nullopt;
  return std::stoi(text.substr(start, at - start));
}

// A clock retuned without its note ("4:30 total") or its intro ("5:00 to clear the coast") tells the player
// a limit the game does not keep.
TEST(ShippedLevelTexts, TimesToldToThePlayerMatchTheClocks) {
  int checked = 0;
  for (const auto& level : fs::directory_iterator(fs::path(PELLARON_SOURCE_DIR) / "data")) {
    if (!fs::exists(level.path() / "config.txt")) continue;
    const std::string name = level.path().filename().string();
    std::string error;
    const ParserPtr config = Parser::read((level.path() / "config.txt").string(), error);
    const ParserPtr waves = Parser::read((level.path() / "levels.txt").string(), error);
    ASSERT_TRUE(config && waves) << error;
    const int game_clock = config->getint("STORY_MAX_TIME", -1);
    for (int n = 0;; ++n) {
      const std::string note = config->get("STORY_NOTE_" + std::to_string(n), "");
      if (note.empty()) break;
      if (const auto told = clock_in(note); told && note.ends_with(" total")) {
        EXPECT_EQ(*told, game_clock) << name << ": the note \"" << note << "\"";
        ++checked;
      }
    }
    // A wave keeps the wave clock of the one before unless it sets its own (in milliseconds there).
    int wave_clock_ms = config->getint("STORY_MAX_ROUNDTIME", -1) * 1000;
    for (std::size_t nr = 0; nr < waves->areas.size(); ++nr) {
      waves->set_content(waves->areas[nr], static_cast<int>(nr));
      wave_clock_ms = waves->getint("STORY_MAX_ROUNDTIME", wave_clock_ms);
      const std::string intro = waves->get("INTRO_TEXT", "");
      if (const auto told = clock_in(intro)) {
        EXPECT_EQ(*told, game_clock) << name << ": the intro \"" << intro << "\"";
        ++checked;
      } else if (const auto told_seconds = seconds_in(intro)) {
        EXPECT_EQ(*told_seconds * 1000, wave_clock_ms) << name << ": the intro \"" << intro << "\"";
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 5) << "the shipped levels tell their clocks in notes and intros";
}

}  // namespace
