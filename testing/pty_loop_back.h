// A loop-back plug on a pseudo-terminal: a thread sends back on the master everything the
// port writes to the slave, keeping what the slave cannot take yet in a buffer of its own,
// so that a large write through the port never stalls on the loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "base/posix/unique_fd.h"
#include "testing/pty_test_support.h"

namespace qb {

class CPtyLoopBack {
 public:
  CPtyLoopBack();
  ~CPtyLoopBack();
  CPtyLoopBack(const CPtyLoopBack&) = delete;
  CPtyLoopBack& operator=(const CPtyLoopBack&) = delete;

  bool IsRunning() const { return m_thread.joinable(); }
  const std::string& SlavePath() const { return m_pty.SlavePath(); }
  // Waits up to nRealMs until nCount bytes in all have been sent back.
  bool WaitUntilSentBack(size_t nCount, uint32_t nRealMs);

 private:
  void Run();

  CPtyPair m_pty;
  CUniqueFd m_stop;  // eventfd: ends the thread
  std::mutex m_mutex;
  std::condition_variable m_cv;
  size_t m_nSentBack = 0;
  std::thread m_thread;
};

}  // namespace qb
