/*
 * One mutex guards the queued lines; TakeAll swaps the whole vector out under it, so producers
 * wait only for that swap and never for the UI thread's handling.
 */
#include "dialog/line_queue.h"

#include <utility>

namespace qb {

void CLineQueue::PushLine(int nId, std::string strLine) {
  std::lock_guard lock(m_mutex);
  m_lines.push_back(QueuedLine{false, nId, std::move(strLine)});
}

void CLineQueue::PushNote(std::string strText) {
  std::lock_guard lock(m_mutex);
  m_lines.push_back(QueuedLine{true, 0, std::move(strText)});
}

std::vector<QueuedLine> CLineQueue::TakeAll() {
  std::vector<QueuedLine> lines;
  std::lock_guard lock(m_mutex);
  lines.swap(m_lines);
  return lines;
}

}  // namespace qb
