/*
 * Turns a pane's lines into UTF-8 text, either to copy or to write to a file. CPaneLineSource
 * reads lines from a store when it has one and from a plain vector otherwise. PaneLinesText and
 * SavePaneLines both walk it with ForEach and pass each line through PaneLineAsUtf8. SavePaneLines
 * checks what the path is both before and after opening it, empties the file, writes in chunks of
 * about kWriteChunk bytes and reports the first failure as a short reason.
 */
#include "platform/dialog/pane_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace qb {
namespace {

// Lines are gathered until at least this many bytes are pending, so a large pane goes out in a few
// big writes rather than one write per line.
constexpr size_t kWriteChunk = 64 * 1024;

// Loops because write may take only part of the buffer; an interrupted call is repeated, and any
// other error stops it with errno left as write set it.
bool WriteAll(int hFd, const char* pData, size_t nCount) {
  while (nCount > 0) {
    const ssize_t nWritten = ::write(hFd, pData, nCount);
    if (nWritten < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    pData += nWritten;
    nCount -= static_cast<size_t>(nWritten);
  }
  return true;
}

bool Fail(std::string* pReason, std::string strReason) {
  if (pReason != nullptr) *pReason = std::move(strReason);
  return false;
}

// Must run right after the failing call, before anything else can change errno.
bool FailWithErrno(std::string* pReason) {
  return Fail(pReason, std::strerror(errno));
}

}  // namespace

size_t CPaneLineSource::Count() const {
  return m_pStore != nullptr ? m_pStore->Count() : m_pLines->size();
}

bool CPaneLineSource::ForEach(size_t nBegin, size_t nEnd,
                              const std::function<bool(std::string_view)>& fn,
                              std::string* pReason) const {
  if (m_pStore != nullptr) return m_pStore->ForEach(nBegin, nEnd, fn, pReason);
  // Ranges past the vector's end are clipped, a false from fn stops the walk early, and the vector
  // path returns true in every case.
  for (size_t i = nBegin; i < nEnd && i < m_pLines->size(); ++i) {
    if (!fn((*m_pLines)[i])) break;
  }
  return true;
}

std::string PaneLineAsUtf8(std::string_view strLine) {
  // Valid UTF-8 is kept as it is; otherwise each byte is taken as Latin-1, where a byte below 0x80
  // stays and a higher one becomes two bytes, so 0xE9 becomes 0xC3 0xA9.
  if (IsUtf8(strLine)) return std::string(strLine);
  std::string text;
  text.reserve(strLine.size() * 2);
  for (char ch : strLine) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      text += ch;
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

std::string PaneLinesText(const CPaneLineSource& lines, const CPaneSelection& selection) {
  std::vector<LineRange> ranges = selection.Ranges();
  // No selection means the whole range from 0 to Count().
  if (ranges.empty()) ranges.push_back({0, lines.Count()});
  std::string text;
  bool bFirst = true;
  for (const LineRange& r : ranges) {
    lines.ForEach(
        r.nBegin, r.nEnd,
        [&](std::string_view line) {
          // The separator goes before every line but the first, so the copied text has no trailing
          // newline, unlike a saved file.
          if (!bFirst) text += '\n';
          bFirst = false;
          text += PaneLineAsUtf8(line);
          return true;
        },
        nullptr);
  }
  return text;
}

bool SavePaneLines(const CPaneLineSource& lines, const std::string& strPath, std::string* pReason) {
  // What is found at the path is looked at before it is opened (a FIFO without a reader refuses
  // the open with a reason that would mean nothing to a person) and again once it is open.
  struct stat st {};
  // A missing path passes, since open creates it, and so does a directory, which open itself
  // refuses; anything else, such as a FIFO or a device, is turned away here.
  if (::stat(strPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return Fail(pReason, "not a regular file");
  }
  CUniqueFd fd(
      ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd.IsValid()) return FailWithErrno(pReason);
  if (::fstat(fd.Get(), &st) != 0) return FailWithErrno(pReason);
  // This second check covers whatever the open actually reached, which may differ from what stat
  // saw.
  if (!S_ISREG(st.st_mode)) return Fail(pReason, "not a regular file");
  // The file is emptied only once it is known to be a regular file.
  if (::ftruncate(fd.Get(), 0) != 0) return FailWithErrno(pReason);
  std::string chunk;
  // A chunk can pass kWriteChunk by up to one line before it is flushed, so twice the size leaves
  // room.
  chunk.reserve(kWriteChunk * 2);
  int nWriteErrno = 0;
  std::string strReadReason;
  const bool bRead = lines.ForEach(
      0, lines.Count(),
      [&](std::string_view line) {
        chunk += PaneLineAsUtf8(line);
        chunk += '\n';
        if (chunk.size() >= kWriteChunk) {
          if (!WriteAll(fd.Get(), chunk.data(), chunk.size())) {
            // errno is saved now because the store's ForEach may make further calls before it
            // returns.
            nWriteErrno = errno;
            return false;
          }
          chunk.clear();
        }
        return true;
      },
      &strReadReason);
  // A write failure is reported ahead of a read failure, because stopping the walk after a failed
  // write may also make ForEach return false.
  if (nWriteErrno != 0) return Fail(pReason, std::strerror(nWriteErrno));
  if (!bRead) return Fail(pReason, "the pane's lines could not be read back: " + strReadReason);
  if (!WriteAll(fd.Get(), chunk.data(), chunk.size())) return FailWithErrno(pReason);
  // A full disk or a lost network share may only show when the file is closed.
  if (::close(fd.Release()) != 0) return FailWithErrno(pReason);
  return true;
}

}  // namespace qb
