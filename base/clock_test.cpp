/*
 * Checks that the virtual clock moves only by sleeping and that its tick count wraps like a 32-bit
 * counter.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(ClockTest, VirtualClockMovesOnlyBySleeping) {
  CVirtualClock clock;
  IClock* previous = SetClock(&clock);
  EXPECT_EQ(GetTickCount(), 0u);
  Sleep(1000);
  EXPECT_EQ(GetTickCount(), 1000u);
  clock.SleepMicroseconds(1500);
  EXPECT_EQ(clock.GetMicroseconds(), 1001500u);
  EXPECT_EQ(GetTickCount(), 1001u);
  SetClock(previous);
}

TEST(ClockTest, TickCountWrapsLikeA32BitCounter) {
  // Starts 5000 us before 2^32 ms, so ticks read 2^32 - 5; after 10 ms they wrap to 5.
  CVirtualClock clock((uint64_t{1} << 32) * 1000 - 5000);
  EXPECT_EQ(clock.GetTickCount(), 0xFFFFFFFFu - 4);
  clock.Sleep(10);
  EXPECT_EQ(clock.GetTickCount(), 5u);
  EXPECT_EQ(static_cast<uint32_t>(clock.GetTickCount() - (0xFFFFFFFFu - 4)), 10u);
}

}  // namespace
}  // namespace qb
