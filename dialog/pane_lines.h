// A pane's lines as a person takes them out of the program: copied as text or saved to a file,
// in UTF-8 either way.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/pane_selection.h"
#include "dialog/pane_store.h"

namespace qb {

// Where Copy and Save As read lines from: a pane's store, or lines at hand. Converts implicitly
// from either, so that callers pass what they have.
class CPaneLineSource {
 public:
  CPaneLineSource(const CPaneStore& store) : m_pStore(&store) {}  // NOLINT
  // Each line with the time it was appended in front, as a pane shows it (PaneLineShown).
  CPaneLineSource(const CPaneStore& store, bool bTimeStamps)
      : m_pStore(&store), m_bTimeStamps(bTimeStamps) {}
  CPaneLineSource(const std::vector<std::string>& lines) : m_pLines(&lines) {}  // NOLINT
  CPaneLineSource(std::initializer_list<std::string> lines)                     // NOLINT
      : m_ownLines(lines), m_pLines(&m_ownLines) {}
  CPaneLineSource(const CPaneLineSource&) = delete;
  CPaneLineSource& operator=(const CPaneLineSource&) = delete;
  size_t Count() const;
  // As CPaneStore::ForEach.
  bool ForEach(size_t nBegin, size_t nEnd, const std::function<bool(std::string_view)>& fn,
               std::string* pReason) const;

 private:
  const CPaneStore* m_pStore = nullptr;
  bool m_bTimeStamps = false;
  std::vector<std::string> m_ownLines;
  const std::vector<std::string>* m_pLines = nullptr;
};

// A line as a pane shows it: with time stamps, "HH:MM:SS.mmm " (pane_time.h) before it.
std::string PaneLineShown(std::string_view strLine, int64_t nTimeMs, bool bTimeStamps);

// A line as UTF-8. The programs' lines are ASCII or UTF-8; a line that is neither is taken
// byte by byte as Latin-1, which is how the pane shows it.
std::string PaneLineAsUtf8(std::string_view strLine);

// The selected lines, or every line when none is selected, joined by "\n".
std::string PaneLinesText(const CPaneLineSource& lines, const CPaneSelection& selection);

// Writes every line followed by "\n" to strPath, which is created or replaced. Only a regular
// file is written (a FIFO or a device chosen by mistake must not block the program). The lines
// go to a new file beside it that takes its place once complete, so a failed save leaves the
// old file whole and no partial one. False with a short reason, such as "Permission denied" or
// "No space left on device", when the lines could not all be written.
bool SavePaneLines(const CPaneLineSource& lines, const std::string& strPath, std::string* pReason);

}  // namespace qb
