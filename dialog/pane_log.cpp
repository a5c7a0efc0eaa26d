#include "dialog/pane_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "dialog/pane_lines.h"
#include "dialog/pane_time.h"

namespace qb {
namespace {

bool Fail(std::string* pReason, std::string strReason) {
  if (pReason != nullptr) *pReason = std::move(strReason);
  return false;
}

// Plain ASCII without line breaks goes in as it is; anything else is mended first.
bool IsPlainText(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || c == '\n' || c == '\r') return false;
  }
  return true;
}

void AppendMended(std::string* pTo, std::string_view text) {
  const size_t nFrom = pTo->size();
  *pTo += IsUtf8(text) ? std::string(text) : PaneLineAsUtf8(text);
  for (size_t i = nFrom; i < pTo->size(); ++i) {
    if ((*pTo)[i] == '\n' || (*pTo)[i] == '\r') (*pTo)[i] = ' ';
  }
}

}  // namespace

bool CPaneLog::Open(const std::string& strPath, std::string* pReason) {
  Close();
  // What is there is looked at first, so that the reason names it rather than what opening it
  // without following links or blocking makes of it.
  struct stat there {};
  if (::lstat(strPath.c_str(), &there) == 0) {
    if (S_ISLNK(there.st_mode)) return Fail(pReason, "a symbolic link is not followed");
    if (S_ISDIR(there.st_mode)) return Fail(pReason, std::strerror(EISDIR));
    if (!S_ISREG(there.st_mode)) return Fail(pReason, "not a regular file");
  }
  // O_NONBLOCK: a FIFO without a reader refuses at once instead of blocking the open.
  CUniqueFd fd(
      ::open(strPath.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0644));
  if (!fd.IsValid()) {
    return Fail(pReason, errno == ELOOP ? std::string("a symbolic link is not followed")
                                        : std::string(std::strerror(errno)));
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Fail(pReason, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(pReason, "not a regular file");
  const int nFlags = ::fcntl(fd.Get(), F_GETFL);
  if (nFlags < 0 || ::fcntl(fd.Get(), F_SETFL, nFlags & ~O_NONBLOCK) != 0) {
    return Fail(pReason, std::strerror(errno));
  }
  m_fd = std::move(fd);
  m_strPath = strPath;
  m_nCheckedSecond = INT64_MIN;
  return true;
}

void CPaneLog::Close() {
  m_fd.Reset();
  m_buffer.clear();
  m_strPath.clear();
}

bool CPaneLog::Write(int64_t nTimeMs, std::string_view source, std::string_view text,
                     std::string* pReason) {
  Add(nTimeMs, source, text);
  return Flush(pReason);
}

void CPaneLog::Add(int64_t nTimeMs, std::string_view source, std::string_view text) {
  char szTime[kPaneTimeChars];
  FormatPaneTime(nTimeMs, szTime);
  m_buffer.append(szTime, kPaneTimeChars);
  m_buffer += '\t';
  m_buffer += source;
  m_buffer += '\t';
  if (IsPlainText(text)) {
    m_buffer += text;
  } else {
    AppendMended(&m_buffer, text);
  }
  m_buffer += '\n';
  m_nLastTimeMs = nTimeMs;
}

bool CPaneLog::Flush(std::string* pReason) {
  if (!m_fd.IsValid()) {
    m_buffer.clear();
    return Fail(pReason, "the log is not open");
  }
  if (m_buffer.empty()) return true;
  const char* pData = m_buffer.data();
  size_t nLeft = m_buffer.size();
  while (nLeft > 0) {
    const ssize_t nWritten = ::write(m_fd.Get(), pData, nLeft);
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) {
      m_buffer.clear();
      return Fail(pReason, nWritten < 0 ? std::string(std::strerror(errno))
                                        : std::string("nothing was written"));
    }
    pData += nWritten;
    nLeft -= static_cast<size_t>(nWritten);
  }
  m_buffer.clear();
  // Writes to a file whose name is gone (it, or its folder, was removed) still succeed, into a
  // file nobody can open: looked at once a second, not once a line.
  if (const int64_t nSecond = m_nLastTimeMs / 1000; nSecond != m_nCheckedSecond) {
    m_nCheckedSecond = nSecond;
    struct stat st {};
    if (::fstat(m_fd.Get(), &st) == 0 && st.st_nlink == 0) {
      return Fail(pReason, "the file or its folder was removed");
    }
  }
  return true;
}

}  // namespace qb
