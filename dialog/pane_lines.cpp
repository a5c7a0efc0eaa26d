#include "dialog/pane_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "base/posix/unique_fd.h"
#include "base/text.h"
#include "dialog/pane_time.h"

namespace qb {
namespace {

constexpr size_t kWriteChunk = 64 * 1024;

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

bool FailWithErrno(std::string* pReason) {
  return Fail(pReason, std::strerror(errno));
}

// Writes every line of the pane, each followed by "\n". False with the reason when a write
// fails or the pane's lines cannot be read back.
bool WriteLines(int hFd, const CPaneLineSource& lines, std::string* pReason) {
  std::string chunk;
  chunk.reserve(kWriteChunk * 2);
  int nWriteErrno = 0;
  std::string strReadReason;
  const bool bRead = lines.ForEach(
      0, lines.Count(),
      [&](std::string_view line) {
        chunk += PaneLineAsUtf8(line);
        chunk += '\n';
        if (chunk.size() >= kWriteChunk) {
          if (!WriteAll(hFd, chunk.data(), chunk.size())) {
            nWriteErrno = errno;
            return false;
          }
          chunk.clear();
        }
        return true;
      },
      &strReadReason);
  if (nWriteErrno != 0) return Fail(pReason, std::strerror(nWriteErrno));
  if (!bRead) return Fail(pReason, "the pane's lines could not be read back: " + strReadReason);
  if (!WriteAll(hFd, chunk.data(), chunk.size())) return FailWithErrno(pReason);
  return true;
}

// A link is followed, so that the file it leads to is replaced and the link stays.
std::string LinkTarget(const std::string& strPath) {
  char* pszReal = ::realpath(strPath.c_str(), nullptr);
  if (pszReal == nullptr) return strPath;
  std::string strReal = pszReal;
  std::free(pszReal);
  return strReal;
}

// Creates ".NAME.qb7140-save.XXXXXX" in the folder of strPath with mode 0666 less the umask,
// as a new file would get.
CUniqueFd CreateBeside(const std::string& strPath, std::string* pTemp) {
  const size_t nSlash = strPath.rfind('/');
  const std::string strDir = nSlash == std::string::npos ? "" : strPath.substr(0, nSlash + 1);
  const std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  for (int nTry = 0; nTry < 100; ++nTry) {
    std::string strSuffix;
    for (int i = 0; i < 6; ++i) strSuffix += kChars[pick(random)];
    *pTemp = strDir + "." + strName + ".qb7140-save." + strSuffix;
    CUniqueFd fd(
        ::open(pTemp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.IsValid() || errno != EEXIST) return fd;
  }
  return {};
}

// A folder where this user may not make files, holding a file they may write: the file is
// written where it is, as nothing else can be done there.
bool SaveInPlace(const CPaneLineSource& lines, const std::string& strPath, std::string* pReason) {
  CUniqueFd fd(::open(strPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.IsValid()) return FailWithErrno(pReason);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return FailWithErrno(pReason);
  if (!S_ISREG(st.st_mode)) return Fail(pReason, "not a regular file");
  if (::ftruncate(fd.Get(), 0) != 0) return FailWithErrno(pReason);
  if (!WriteLines(fd.Get(), lines, pReason)) return false;
  // A full disk or a lost network share may only show when the file is closed.
  if (::close(fd.Release()) != 0) return FailWithErrno(pReason);
  return true;
}

}  // namespace

size_t CPaneLineSource::Count() const {
  return m_pStore != nullptr ? m_pStore->Count() : m_pLines->size();
}

bool CPaneLineSource::ForEach(size_t nBegin, size_t nEnd,
                              const std::function<bool(std::string_view)>& fn,
                              std::string* pReason) const {
  if (m_pStore != nullptr && m_bTimeStamps) {
    std::string strShown;
    return m_pStore->ForEachTimed(
        nBegin, nEnd,
        [&](std::string_view line, int64_t nTimeMs) {
          strShown = PaneLineShown(line, nTimeMs, true);
          return fn(strShown);
        },
        pReason);
  }
  if (m_pStore != nullptr) return m_pStore->ForEach(nBegin, nEnd, fn, pReason);
  for (size_t i = nBegin; i < nEnd && i < m_pLines->size(); ++i) {
    if (!fn((*m_pLines)[i])) break;
  }
  return true;
}

std::string PaneLineShown(std::string_view strLine, int64_t nTimeMs, bool bTimeStamps) {
  if (!bTimeStamps) return std::string(strLine);
  std::string strShown = FormatPaneTime(nTimeMs);
  strShown += ' ';
  strShown += strLine;
  return strShown;
}

std::string PaneLineAsUtf8(std::string_view strLine) {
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
  if (ranges.empty()) ranges.push_back({0, lines.Count()});
  std::string text;
  bool bFirst = true;
  for (const LineRange& r : ranges) {
    lines.ForEach(
        r.nBegin, r.nEnd,
        [&](std::string_view line) {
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
  // What is found at the path is looked at before anything is written (a FIFO without a reader
  // would refuse an open with a reason that would mean nothing to a person).
  struct stat st {};
  const bool bExists = ::stat(strPath.c_str(), &st) == 0;
  if (bExists && S_ISDIR(st.st_mode)) return Fail(pReason, std::strerror(EISDIR));
  if (bExists && !S_ISREG(st.st_mode)) return Fail(pReason, "not a regular file");
  // The lines go to a new file beside the old one, which replaces it only once every byte is on
  // the disk: a full disk or a lost share leaves the old file as it was, and no half file.
  const std::string strTarget = bExists ? LinkTarget(strPath) : strPath;
  std::string strTemp;
  CUniqueFd fd = CreateBeside(strTarget, &strTemp);
  if (!fd.IsValid()) {
    if (errno == EACCES && bExists) return SaveInPlace(lines, strPath, pReason);
    return FailWithErrno(pReason);
  }
  std::string strWriteReason;
  bool bOk = WriteLines(fd.Get(), lines, &strWriteReason);
  int nErrno = 0;
  if (bOk && ::fsync(fd.Get()) != 0) {
    bOk = false;
    nErrno = errno;
  }
  if (bOk && bExists) {
    // The replacement keeps the old file's mode, and its owners where this user may set them.
    if (::fchmod(fd.Get(), st.st_mode & 07777) != 0) {
      bOk = false;
      nErrno = errno;
    }
    [[maybe_unused]] const int nIgnored = ::fchown(fd.Get(), st.st_uid, st.st_gid);
  }
  if (::close(fd.Release()) != 0 && bOk) {
    bOk = false;
    nErrno = errno;
  }
  if (bOk && ::rename(strTemp.c_str(), strTarget.c_str()) != 0) {
    bOk = false;
    nErrno = errno;
  }
  if (!bOk) {
    ::unlink(strTemp.c_str());
    return Fail(pReason, nErrno != 0 ? std::string(std::strerror(nErrno)) : strWriteReason);
  }
  return true;
}

}  // namespace qb
