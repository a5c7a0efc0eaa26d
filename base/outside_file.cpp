/*
 * Opens files of unknown kind without blocking, keeps only regular ones and reads them up to a
 * caller's limit. OpenOutsideFile maps open and fstat failures onto OutsideFileError.
 * ReadOutsideFile builds on it and on ReadUpTo, which loops over read until the count is met, the
 * file ends or an error occurs. DescribeOutsideFileError gives the short words used in messages.
 */
#include "base/outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qb {

CUniqueFd OpenOutsideFile(const std::string& strPath, int nFlags, OutsideFileError* pError) {
  // O_NONBLOCK keeps open from waiting on a FIFO, O_NOCTTY keeps a terminal from becoming the
  // controlling one, and O_CLOEXEC keeps the descriptor out of started programs.
  CUniqueFd fd(::open(strPath.c_str(), nFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd.IsValid()) {
    // Opening a FIFO for writing without a reader fails with ENXIO: it is not a file.
    *pError = errno == ENOENT                     ? OutsideFileError::kMissing
              : errno == ENXIO || errno == EISDIR ? OutsideFileError::kNotRegular
                                                  : OutsideFileError::kUnreadable;
    return {};
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    *pError = OutsideFileError::kUnreadable;
    return {};
  }
  // The check uses the open descriptor, so it judges the file actually opened, not whatever the
  // path names later.
  if (!S_ISREG(st.st_mode)) {
    *pError = OutsideFileError::kNotRegular;
    return {};
  }
  *pError = OutsideFileError::kNone;
  return fd;
}

long ReadUpTo(int hFd, void* pBuffer, size_t nCount) {
  auto* p = static_cast<char*>(pBuffer);
  size_t nHave = 0;
  while (nHave < nCount) {
    const ssize_t n = ::read(hFd, p + nHave, nCount - nHave);
    // An interrupted read is retried; any other error returns -1 and drops the bytes already read.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // Zero means end of file, so the count returned is less than nCount.
    if (n == 0) break;
    nHave += static_cast<size_t>(n);
  }
  return static_cast<long>(nHave);
}

OutsideFileError ReadOutsideFile(const std::string& strPath, size_t nMaxBytes, std::string* pText) {
  pText->clear();
  OutsideFileError error = OutsideFileError::kNone;
  CUniqueFd fd = OpenOutsideFile(strPath, O_RDONLY, &error);
  if (!fd.IsValid()) return error;
  // The size is only a hint (the file may change while it is read); one byte past the limit
  // tells a file that is too large from one that just fits.
  struct stat st {};
  size_t nHint = ::fstat(fd.Get(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  std::string text;
  text.reserve(std::min(nHint, nMaxBytes) + 1);
  char buffer[16384];
  while (text.size() <= nMaxBytes) {
    // Example: with nMaxBytes 10 at most 11 bytes are asked for; an 11-byte file ends with text of
    // size 11, which is cut to 10 and reported as kTooLarge.
    const size_t nWant = std::min(sizeof buffer, nMaxBytes + 1 - text.size());
    const long n = ReadUpTo(fd.Get(), buffer, nWant);
    if (n < 0) return OutsideFileError::kUnreadable;
    text.append(buffer, static_cast<size_t>(n));
    // ReadUpTo returns short only at end of file, so nothing more can come.
    if (static_cast<size_t>(n) < nWant) break;
  }
  if (text.size() > nMaxBytes) {
    text.resize(nMaxBytes);
    *pText = std::move(text);
    return OutsideFileError::kTooLarge;
  }
  *pText = std::move(text);
  return OutsideFileError::kNone;
}

const char* DescribeOutsideFileError(OutsideFileError error) {
  switch (error) {
    case OutsideFileError::kNone:
      return "read";
    case OutsideFileError::kMissing:
      return "no such file";
    case OutsideFileError::kNotRegular:
      return "not a regular file";
    case OutsideFileError::kTooLarge:
      return "too large";
    case OutsideFileError::kUnreadable:
      return "cannot be read";
  }
  // Reached only for a value outside the named enumerators.
  return "cannot be read";
}

}  // namespace qb
