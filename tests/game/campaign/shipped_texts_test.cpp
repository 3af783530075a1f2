// The times the shipped levels tell the player in their texts agree with the clocks that limit them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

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

int seconds_of(const std::smatch& m) { return std::stoi(m[1]) * 60 + std::stoi(m[2]); }

// A clock retuned without its note ("4:30 total") or its intro ("5:00 to clear the coast") tells the player
// a limit the game does not keep.
TEST(ShippedLevelTexts, TimesToldToThePlayerMatchTheClocks) {
  const std::regex total(R"(^(\d+):(\d\d) total$)"), clock(R"((\d+):(\d\d))"), seconds(R"((\d+) seconds)");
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
    std::smatch m;
    for (const auto& note : notes)
      if (std::regex_search(note, m, total)) {
        EXPECT_EQ(seconds_of(m), game_clock) << name << ": the note \"" << note << "\"";
        ++checked;
      }
    // A wave keeps the wave clock of the one before unless it sets its own (in milliseconds there).
    std::ifstream waves(level.path() / "levels.txt");
    while (std::getline(waves, line)) {
      if (!key_value(line, key, value)) continue;
      if (key == "STORY_MAX_ROUNDTIME") wave_clock_ms = std::stoi(value);
      if (key != "INTRO_TEXT") continue;
      const std::string intro = value;
      if (std::regex_search(intro, m, clock)) {
        EXPECT_EQ(seconds_of(m), game_clock) << name << ": the intro \"" << intro << "\"";
        ++checked;
      } else if (std::regex_search(intro, m, seconds)) {
        // The wave may set its own clock on a line after the intro: look ahead to the next section.
        const int told = std::stoi(m[1]);
        std::string next;
        int own = wave_clock_ms;
        const auto at = waves.tellg();
        while (std::getline(waves, next) && (next.empty() || next[0] != '['))
          if (key_value(next, key, value) && key == "STORY_MAX_ROUNDTIME") own = std::stoi(value);
        waves.clear();
        waves.seekg(at);
        EXPECT_EQ(told * 1000, own) << name << ": the intro \"" << intro << "\"";
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 5) << "the shipped levels tell their clocks in notes and intros";
}

}  // namespace
