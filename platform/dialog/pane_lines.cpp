#include "platform/dialog/pane_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/posix/unique_fd.h"
#include "platform/text.h"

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

bool Fail(std::string* pReason, const char* pszReason) {
  if (pReason != nullptr) *pReason = pszReason;
  return false;
}

bool FailWithErrno(std::string* pReason) {
  return Fail(pReason, std::strerror(errno));
}

bool WriteLines(int hFd, const std::vector<std::string>& lines) {
  std::string chunk;
  chunk.reserve(kWriteChunk * 2);
  for (const std::string& line : lines) {
    chunk += PaneLineAsUtf8(line);
    chunk += '\n';
    if (chunk.size() >= kWriteChunk) {
      if (!WriteAll(hFd, chunk.data(), chunk.size())) return false;
      chunk.clear();
    }
  }
  return WriteAll(hFd, chunk.data(), chunk.size());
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
bool SaveInPlace(const std::vector<std::string>& lines, const std::string& strPath,
                 std::string* pReason) {
  CUniqueFd fd(::open(strPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.IsValid()) return FailWithErrno(pReason);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return FailWithErrno(pReason);
  if (!S_ISREG(st.st_mode)) return Fail(pReason, "not a regular file");
  if (::ftruncate(fd.Get(), 0) != 0 || !WriteLines(fd.Get(), lines)) return FailWithErrno(pReason);
  // A full disk or a lost network share may only show when the file is closed.
  if (::close(fd.Release()) != 0) return FailWithErrno(pReason);
  return true;
}

}  // namespace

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

std::string PaneLinesText(const std::vector<std::string>& lines, const CPaneSelection& selection) {
  std::vector<LineRange> ranges = selection.Ranges();
  if (ranges.empty()) ranges.push_back({0, lines.size()});
  size_t nBytes = 0;
  for (const LineRange& r : ranges) {
    for (size_t i = r.nBegin; i < r.nEnd && i < lines.size(); ++i) nBytes += lines[i].size() + 1;
  }
  std::string text;
  text.reserve(nBytes);
  bool bFirst = true;
  for (const LineRange& r : ranges) {
    for (size_t i = r.nBegin; i < r.nEnd && i < lines.size(); ++i) {
      if (!bFirst) text += '\n';
      bFirst = false;
      text += PaneLineAsUtf8(lines[i]);
    }
  }
  return text;
}

bool SavePaneLines(const std::vector<std::string>& lines, const std::string& strPath,
                   std::string* pReason) {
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
  bool bOk = WriteLines(fd.Get(), lines) && ::fsync(fd.Get()) == 0;
  int nErrno = errno;
  if (bOk && bExists) {
    // The replacement keeps the old file's mode, and its owners where this user may set them.
    bOk = ::fchmod(fd.Get(), st.st_mode & 07777) == 0;
    nErrno = errno;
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
    return Fail(pReason, std::strerror(nErrno));
  }
  return true;
}

}  // namespace qb
