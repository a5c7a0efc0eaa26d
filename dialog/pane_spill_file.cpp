/*
 * Opens a read-write temporary file in a folder, a file that has no name there while it is open.
 * O_TMPFILE is tried first; where the file system lacks it, mkostemps makes a file named by
 * prefix, process id, six random characters and suffix, and the name is unlinked at once. A
 * process that ends between those two steps leaves a named file behind, so before each named file
 * is made, such files whose process is no longer running are removed.
 */
#include "dialog/pane_spill_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/paths.h"

namespace qb {
namespace {

constexpr std::string_view kPrefix = "pane-lines.";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomChars = 6;  // mkstemps's XXXXXX

// Signal 0 only tests whether the process exists; EPERM means it exists but belongs to someone
// else, so it counts as alive.
bool IsAlive(pid_t nPid) {
  return nPid == ::getpid() || ::kill(nPid, 0) == 0 || errno == EPERM;
}

bool IsAlnum(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

}  // namespace

bool IsPaneSpillFileName(std::string_view strName, pid_t* pPid) {
  if (strName.substr(0, kPrefix.size()) != kPrefix) return false;
  strName.remove_prefix(kPrefix.size());
  size_t nDigits = 0;
  long long nPid = 0;
  // The leading digits are the process id; more than 10 digits are refused before the value can
  // grow past what long long holds.
  while (nDigits < strName.size() && strName[nDigits] >= '0' && strName[nDigits] <= '9') {
    nPid = nPid * 10 + (strName[nDigits] - '0');
    if (++nDigits > 10) return false;
  }
  // No digits, a leading zero, or a value above 0x7FFFFFFF are all refused;
  // "pane-lines.1234.aB3xY9.tmp" yields process id 1234.
  if (nDigits == 0 || strName[0] == '0' || nPid > 0x7FFFFFFF) return false;
  strName.remove_prefix(nDigits);
  // What is left must be exactly "." plus six characters plus ".tmp", which is 11 characters.
  if (strName.size() != 1 + kRandomChars + kSuffix.size() || strName[0] != '.') return false;
  for (size_t i = 1; i <= kRandomChars; ++i) {
    if (!IsAlnum(strName[i])) return false;
  }
  if (strName.substr(1 + kRandomChars) != kSuffix) return false;
  if (pPid != nullptr) *pPid = static_cast<pid_t>(nPid);
  return true;
}

size_t RemoveStalePaneSpillFiles(const std::string& strDir) {
  DIR* pDir = ::opendir(strDir.c_str());
  if (pDir == nullptr) return 0;
  std::vector<std::string> stale;
  // Names are collected first and unlinked after closedir, so removing entries cannot disturb the
  // directory scan.
  while (const dirent* pEntry = ::readdir(pDir)) {
    pid_t nPid = 0;
    if (IsPaneSpillFileName(pEntry->d_name, &nPid) && !IsAlive(nPid)) {
      stale.emplace_back(pEntry->d_name);
    }
  }
  ::closedir(pDir);
  size_t nRemoved = 0;
  for (const std::string& strName : stale) {
    if (::unlink((strDir + "/" + strName).c_str()) == 0) ++nRemoved;
  }
  return nRemoved;
}

int OpenPaneSpillFile(const std::string& strDir, std::string* pReason) {
  auto fail = [pReason](int nErrno) {
    if (pReason != nullptr) *pReason = std::strerror(nErrno);
    return -1;
  };
  MakeDirectories(strDir);  // when it cannot be made, the open below says why
  // O_TMPFILE takes the folder's path and makes the file inside it.
  const int hFd = ::open(strDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (hFd >= 0) return hFd;
  // File systems without nameless files say so with one of these; any other error is real.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
  RemoveStalePaneSpillFiles(strDir);
  std::string strPath = strDir + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "." +
                        std::string(kRandomChars, 'X') + std::string(kSuffix);
  // mkostemps replaces the six X's that sit before the four-character suffix.
  const int hNamed = ::mkostemps(strPath.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (hNamed < 0) return fail(errno);
  ::unlink(strPath.c_str());
  return hNamed;
}

}  // namespace qb
