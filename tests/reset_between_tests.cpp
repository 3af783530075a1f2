// Puts the game's global state back to its start before every test, so tests pass in any order.
#include <gtest/gtest.h>

#include "player/player.h"
#include "player/shop.h"
#include "shell/shell.h"
#include "ui/message_box.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace {

class ResetBetweenTests : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    reset_program_state();
    World::reset_game();
    World::reset_wave();
    World::resetLists();
    World::count_blood();
    clear_message_boxes();
    p.reset();
    b.reset();
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBetweenTests);
  return true;
}();

}  // namespace
