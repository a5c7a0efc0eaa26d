// A live log of pane lines: every line appended to a file as it arrives, one line each, in
// UTF-8: "HH:MM:SS.mmm<TAB>SOURCE<TAB>TEXT". A line is in the file (written with write(2))
// before it is shown, so that a crash or a kill loses no line already shown; lines that arrive
// together may go in one write. A line's line breaks become blanks, so that it stays one line of
// the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/posix/unique_fd.h"

namespace qb {

class CPaneLog {
 public:
  // Opens strPath to append to, creating it with mode 0644 (less the umask). A link is not
  // followed and only a regular file is taken (a FIFO or a device chosen by mistake must not
  // block the program). False with a short reason ("No such file or directory").
  bool Open(const std::string& strPath, std::string* pReason);
  void Close();
  bool IsOpen() const { return m_fd.IsValid(); }
  const std::string& Path() const { return m_strPath; }

  // Appends one line; false with a short reason ("No space left on device") when it could not
  // be written whole, or when the file has lost its name (it or its folder was removed; looked
  // at once a second of nTimeMs). The log stays open: the caller decides.
  bool Write(int64_t nTimeMs, std::string_view source, std::string_view text, std::string* pReason);
  // A batch: Add keeps lines, Flush writes every kept line in one go, with Write's checks and
  // reasons (the time looked at is the last line's). Flush with nothing kept succeeds.
  void Add(int64_t nTimeMs, std::string_view source, std::string_view text);
  bool Flush(std::string* pReason);

 private:
  CUniqueFd m_fd;
  std::string m_strPath;
  std::string m_buffer;  // the lines not yet written, kept to save an allocation per line
  int64_t m_nLastTimeMs = 0;
  int64_t m_nCheckedSecond = INT64_MIN;  // when the file was last seen to have a name
};

}  // namespace qb
