// The per-address insert limit the service keeps in its memory: a sliding minute per address.
#include <gtest/gtest.h>

#include "scores/insert_limit.h"

using namespace std::chrono_literals;

TEST(InsertLimit, CountsEachAddressOverASlidingMinuteAndForgetsQuietOnes) {
  InsertLimit limit(2);
  const auto t0 = InsertLimit::Clock::time_point{} + 1h;
  EXPECT_TRUE(limit.charge("a", t0).allowed);
  EXPECT_TRUE(limit.charge("a", t0 + 10s).allowed);
  const LimitVerdict refused = limit.charge("a", t0 + 20s);
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.retry_after, 40s);  // until the insert at t0 ages out
  EXPECT_TRUE(limit.charge("b", t0 + 20s).allowed);  // each address has its own count
  EXPECT_TRUE(limit.charge("a", t0 + 60s).allowed);  // the first one aged out
  const LimitVerdict again = limit.charge("a", t0 + 61s);
  EXPECT_FALSE(again.allowed);
  EXPECT_EQ(again.retry_after, 9s);
  EXPECT_FALSE(limit.charge("a", t0 + 61s).allowed);  // a refusal is not counted as an insert

  // Thousands of addresses that never come back are all forgotten a minute later.
  for (int i = 0; i < 20000; ++i) EXPECT_TRUE(limit.charge("x" + std::to_string(i), t0 + 62s).allowed);
  EXPECT_EQ(limit.addresses(), 20002u);
  EXPECT_TRUE(limit.charge("late", t0 + 200s).allowed);
  EXPECT_EQ(limit.addresses(), 1u);
}
