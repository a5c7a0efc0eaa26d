// What threads other than a dialog's UI thread hand it without waiting: pane lines and log
// notes, kept in the order they were queued until the UI thread takes them, and the request
// for an idle update at the UI thread's next pump.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qb {

struct QueuedLine {
  bool bNote = false;  // a log note; otherwise a line for list box nId
  int nId = 0;
  std::string strText;
};

class CLineQueue {
 public:
  // Any thread, never waits for the UI thread.
  void PushLine(int nId, std::string strLine);
  void PushNote(std::string strText);
  // Everything queued so far, oldest first; the queue is left empty.
  std::vector<QueuedLine> TakeAll();

  // Any thread.
  void RequestIdleUpdate() { m_bIdleRequested.store(true); }
  bool IdleUpdateRequested() const { return m_bIdleRequested.load(); }
  // True, once, for any number of requests made since the last time.
  bool TakeIdleUpdateRequest() { return m_bIdleRequested.exchange(false); }

 private:
  std::mutex m_mutex;
  std::vector<QueuedLine> m_lines;
  std::atomic<bool> m_bIdleRequested{false};
};

}  // namespace qb
