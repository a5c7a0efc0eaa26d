// Hears a quit request (a signal, base/quit_request.h) while the window's event loop
// sleeps: a thread waits on the request's pipe and passes the news on, once.
#pragma once

#include <functional>
#include <thread>

namespace qb {

class CQuitWatcher {
 public:
  // fnOnQuit runs on the watcher's thread; it must only hand the news to the UI thread.
  explicit CQuitWatcher(std::function<void()> fnOnQuit);
  ~CQuitWatcher();
  CQuitWatcher(const CQuitWatcher&) = delete;
  CQuitWatcher& operator=(const CQuitWatcher&) = delete;

 private:
  int m_hStopRead = -1;
  int m_hStopWrite = -1;
  std::thread m_thread;
};

}  // namespace qb
