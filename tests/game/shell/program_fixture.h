// Shared set-up of the tests that run the whole program headless: a temporary run folder with the media, the
// files start-up reads, and the shipped training level.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "headless.h"
#include "platform.h"
#include "test_support.h"

// The per-test reset has already given every lifetime of the program a fresh start.
class ProgramTest : public ::testing::Test {
 protected:
  // A player who has seen the tutorial: start-up shows the title screen.
  static constexpr const char* SEEN_PROFILE = "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n";

  void SetUp() override {
    platform_init(PlatformMode::Headless);
    link_media();
  }

  static void settings(const std::string& text) { write_file("data/settings.txt", text); }
  static void profile(const std::string& text = SEEN_PROFILE) { write_file("data/profile.txt", text); }
  // The shipped training level's four files in data/training.
  static void training_level() {
    namespace fs = std::filesystem;
    fs::create_directories("data/training");
    for (const char* f : {"config.txt", "airplanes.txt", "bombs.txt", "levels.txt"})
      fs::copy_file(fs::path(PELLARON_SOURCE_DIR) / "data/training" / f, fs::path("data/training") / f);
  }

  TempDir dir;
};
