/*
 * Checks CBlockingStep's contract. The step runs on another thread marked as standing in for the
 * UI, and after a short step answer runs at least once. Once answer returns false, abort runs
 * exactly once, and waiting and answer stop. Wait still returns only after the step has returned.
 * In the second test, answers 1 and 2 return true and the third returns false. The step is still
 * blocked then, so waiting ran before each of the three answers.
 */
#include "dialog/blocking_step.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/clock.h"

namespace qb {
namespace {

TEST(BlockingStepTest, AShortStepRunsOnAStandInThreadAndTheCallerAnswersOnceAfter) {
  std::atomic<bool> bStandsIn{false};
  std::thread::id stepThread;
  int nAnswers = 0;
  int nAborts = 0;
  {
    CBlockingStep worker([&] {
      stepThread = std::this_thread::get_id();
      bStandsIn = ThreadStandsInForUi();
    });
    ASSERT_TRUE(worker.IsStarted());
    // An empty function for waiting means no waiting callback runs.
    worker.Wait([&] { return ++nAnswers, true; }, [&] { ++nAborts; }, {});
  }
  EXPECT_NE(stepThread, std::this_thread::get_id());
  EXPECT_TRUE(bStandsIn);
  EXPECT_FALSE(ThreadStandsInForUi()) << "only the step's thread stands in";
  EXPECT_GE(nAnswers, 1) << "the caller answers once after the step has returned";
  EXPECT_EQ(nAborts, 0);
}

// A step that would block for ever until aborted: the third answer says stop.
TEST(BlockingStepTest, AStopAbortsTheStepOnceAndNothingMoreRunsWhileItReturns) {
  std::atomic<bool> bAborted{false};
  std::atomic<bool> bStepReturned{false};
  int nAnswers = 0;
  int nWaiting = 0;
  int nAborts = 0;
  CBlockingStep worker([&] {
    while (!bAborted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // During this slow return no callback may run: nAnswers stays at 3 and nWaiting at 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a slow return
    bStepReturned = true;
  });
  ASSERT_TRUE(worker.IsStarted());
  worker.Wait([&] { return ++nAnswers < 3; },
              [&] {
                ++nAborts;
                bAborted = true;
              },
              [&] { ++nWaiting; });
  EXPECT_TRUE(bStepReturned) << "Wait returns only after the step";
  EXPECT_EQ(nAborts, 1);
  EXPECT_EQ(nAnswers, 3);
  EXPECT_EQ(nWaiting, 3) << "waiting runs before each answer while the step runs, not after";
}

}  // namespace
}  // namespace qb
