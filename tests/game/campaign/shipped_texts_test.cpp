// The times the shipped levels tell the player in their texts agree with the clocks that limit them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "KEY: value" of one line, with the value cut at "//" as the game reads it; false for other lines.
bool key_value(const std::string& line, std::string& key, std::string& value) {
  const auto colon = line.find(':');
  if (line.empty() || line[0] == '[' || line.rfind("//", 0) == 0 || colon == std::string::npos) return false;
  key = line.substr(0, colon);
  value = line.substr(colon + 1);
  if (const auto cut = value.find("//"); cut != std::string::npos) value.erase(cut);
  value.erase(0, value.find_first_not_of(" \t"));
  value.erase(value.find_last_not_of(" \t\r") + 1);
  return true;
}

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
    int game_clock = -1, wave_clock_ms = -1;
    std::vector<std::string> notes;
    std::ifstream config(level.path() / "config.txt");
    std::string line, key, value;
    while (std::getline(config, line)) {
      if (!key_value(line, key, value)) continue;
      if (key == "STORY_MAX_TIME") game_clock = std::stoi(value);
      if (key == "STORY_MAX_ROUNDTIME") wave_clock_ms = std::stoi(value) * 1000;
      if (key.rfind("STORY_NOTE_", 0) == 0) notes.push_back(value);
    }
    for (const auto& note : notes)
      if (const auto told = clock_in(note); told && note.ends_with(" total")) {
        EXPECT_EQ(*told, game_clock) << name << ": the note \"" << note << "\"";
        ++checked;
      }
    // A wave keeps the wave clock of the one before unless it sets its own (in milliseconds there).
    std::ifstream waves(level.path() / "levels.txt");
    while (std::getline(waves, line)) {
      if (!key_value(line, key, value)) continue;
      if (key == "STORY_MAX_ROUNDTIME") wave_clock_ms = std::stoi(value);
      if (key != "INTRO_TEXT") continue;
      const std::string intro = value;
      if (const auto told = clock_in(intro)) {
        EXPECT_EQ(*told, game_clock) << name << ": the intro \"" << intro << "\"";
        ++checked;
      } else if (const auto told_seconds = seconds_in(intro)) {
        // The wave may set its own clock on a line after the intro: look ahead to the next section.
        std::string next;
        int own = wave_clock_ms;
        const auto at = waves.tellg();
        while (std::getline(waves, next) && (next.empty() || next[0] != '['))
          if (key_value(next, key, value) && key == "STORY_MAX_ROUNDTIME") own = std::stoi(value);
        waves.clear();
        waves.seekg(at);
        EXPECT_EQ(*told_seconds * 1000, own) << name << ": the intro \"" << intro << "\"";
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 5) << "the shipped levels tell their clocks in notes and intros";
}

}  // namespace
