// Puts the game's global state back to its start before every test, so tests pass in any order.
#include <gtest/gtest.h>

#include "headless.h"
#include "highscore/highscore.h"
#include "player/player.h"
#include "player/shop.h"
#include "shell/shell.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "ui/options.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

class ResetBetweenTests : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    reset_all_lifetimes();
    // A save fault a test asked for and did not use up must not fail another test's saves.
    headless_fail_saves(SaveStep::Open, 0, 0);
  }
  // A test that asked for a restart must not leave it to the test program's own exit.
  void OnTestEnd(const ::testing::TestInfo&) override { restart_true = 0; }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBetweenTests);
  return true;
}();

}  // namespace
