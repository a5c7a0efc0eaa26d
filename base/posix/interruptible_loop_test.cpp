/*
 * Checks CInterruptibleLoop with a real read blocked on a pipe nobody writes to, then with a step
 * that ends by itself, and restarts the loop. Stop runs as a separate task so that a hang becomes
 * a failure after five seconds.
 */
#include "base/posix/interruptible_loop.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "base/posix/unique_fd.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

// When pipe fails both ends stay invalid, which the test asserts.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read.Reset(fds[0]);
      write.Reset(fds[1]);
    }
  }
  CUniqueFd read;
  CUniqueFd write;
};

TEST(InterruptibleLoopTest, StopEndsAThreadBlockedInASystemCall) {
  Pipe pipe;  // nobody ever writes to it
  ASSERT_TRUE(pipe.read.IsValid());
  std::atomic<int> nCalls{0};
  std::atomic<int> nInterrupted{0};
  CInterruptibleLoop loop;
  ASSERT_TRUE(loop.Start([&] {
    ++nCalls;
    char c;
    ssize_t r = ::read(pipe.read.Get(), &c, 1);
    if (r < 0 && errno == EINTR) ++nInterrupted;
    // Only an interrupted read lets the loop go on to check for a stop request.
    return r < 0 && errno == EINTR;
  }));
  while (nCalls == 0) std::this_thread::sleep_for(1ms);
  // Gives the thread time to enter read, so the signal meets a blocked call; Stop's resending
  // covers a thread not yet inside it.
  std::this_thread::sleep_for(20ms);  // into the read
  EXPECT_TRUE(loop.IsRunning());

  auto stopped = std::async(std::launch::async, [&] { loop.Stop(); });
  if (stopped.wait_for(5s) != std::future_status::ready) {
    char c = 0;
    // A byte lets the read return, so the thread and the test can end.
    [[maybe_unused]] ssize_t r = ::write(pipe.write.Get(), &c, 1);  // free the thread
    FAIL() << "Stop did not interrupt the blocked read";
  }
  EXPECT_FALSE(loop.IsRunning());
  EXPECT_GE(nInterrupted.load(), 1);
}

TEST(InterruptibleLoopTest, ALoopEndsWhenItsStepSaysSoAndCanBeStartedAgain) {
  CInterruptibleLoop loop;
  std::atomic<int> nCalls{0};
  // The step returns true for calls 1 and 2 and false on the third, leaving nCalls at 3.
  ASSERT_TRUE(loop.Start([&] { return ++nCalls < 3; }));
  while (loop.IsRunning()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(nCalls.load(), 3);
  loop.Stop();

  ASSERT_TRUE(loop.Start([&] { return ++nCalls < 5; }));
  loop.Stop();
  EXPECT_FALSE(loop.IsRunning());
  // Counting on from 3, the second loop ends itself at 5 unless Stop ends it first, so at most 5.
  EXPECT_LE(nCalls.load(), 5);
}

}  // namespace
}  // namespace qb
