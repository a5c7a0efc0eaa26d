#include "dialog/line_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qb {
namespace {

// Several producers queue lines and notes while the UI thread takes them as they come: each
// producer's items arrive once, in the order it queued them, and keep their kind.
TEST(LineQueueTest, EachProducersLinesAndNotesKeepTheirOrderWhileTaken) {
  constexpr int kProducers = 4;
  constexpr int kItems = 2000;  // per producer, lines and notes alternating
  CLineQueue queue;
  std::atomic<int> nRunning{kProducers};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, &nRunning, p] {
      for (int i = 0; i < kItems; ++i) {
        const std::string strText = std::to_string(p) + ":" + std::to_string(i);
        if (i % 2 == 0) {
          queue.PushLine(100 + p, strText);
        } else {
          queue.PushNote(strText);
        }
      }
      --nRunning;
    });
  }
  std::vector<QueuedLine> taken;
  for (bool bLast = false; !bLast;) {
    bLast = nRunning.load() == 0;  // one more take after every producer has finished
    for (QueuedLine& line : queue.TakeAll()) taken.push_back(std::move(line));
    std::this_thread::yield();
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(queue.TakeAll().empty());

  ASSERT_EQ(taken.size(), static_cast<size_t>(kProducers * kItems));
  std::vector<int> nextOf(kProducers, 0);
  for (const QueuedLine& line : taken) {
    const size_t nColon = line.strText.find(':');
    ASSERT_NE(nColon, std::string::npos) << line.strText;
    const int p = std::stoi(line.strText.substr(0, nColon));
    const int i = std::stoi(line.strText.substr(nColon + 1));
    ASSERT_TRUE(p >= 0 && p < kProducers) << line.strText;
    ASSERT_EQ(i, nextOf[p]) << "producer " << p << " out of order";
    ++nextOf[p];
    EXPECT_EQ(line.bNote, i % 2 == 1) << line.strText;
    if (!line.bNote) {
      EXPECT_EQ(line.nId, 100 + p) << line.strText;
    }
  }
}

TEST(LineQueueTest, ManyIdleRequestsAreTakenOnce) {
  CLineQueue queue;
  EXPECT_FALSE(queue.TakeIdleUpdateRequest());
  std::thread([&] {
    for (int i = 0; i < 3; ++i) queue.RequestIdleUpdate();
  }).join();
  EXPECT_TRUE(queue.IdleUpdateRequested());
  EXPECT_TRUE(queue.TakeIdleUpdateRequest());
  EXPECT_FALSE(queue.IdleUpdateRequested());
  EXPECT_FALSE(queue.TakeIdleUpdateRequest());
}

}  // namespace
}  // namespace qb
