/*
 * Finds which processes have a file open by walking every numeric entry of the proc root, stat-ing
 * each descriptor link of each process and comparing it with the target. For matches it reads the
 * descriptor's fdinfo for lock lines; for a pseudo-terminal slave it also looks for a /dev/ptmx
 * descriptor whose tty-index names that slave. HoldersInTheWay then narrows the sorted list and
 * NameHolders turns it into text.
 */
#include "base/file_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace qb {
namespace {

// Pseudo-terminal slaves are 136:N; every master is a descriptor of /dev/ptmx (5:2) whose
// fdinfo names its slave's index.
constexpr unsigned kPtySlaveMajor = 136;
constexpr unsigned kTtyAuxMajor = 5;
constexpr unsigned kPtmxMinor = 2;
// fdinfo is a few lines plus one per lock; a bound keeps a strange /proc from costing much.
constexpr int kMaxFdInfoLines = 4096;

// Two device nodes count as one file when they name the same device number, even under different
// paths; other files compare by device and inode.
bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsPtmx(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == kTtyAuxMajor &&
         minor(st.st_rdev) == kPtmxMinor;
}

// -1 when the target is not a pseudo-terminal slave, which turns off the master-side search in
// ScanProcess.
long PtySlaveIndex(const struct stat& st) {
  if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != kPtySlaveMajor) return -1;
  return static_cast<long>(minor(st.st_rdev));
}

bool IsPid(const char* pszName) {
  if (*pszName == '\0') return false;
  for (const char* p = pszName; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// Only the first line; empty when the file cannot be read, which NameHolders shows as "a program".
std::string ReadComm(const std::string& strProcDir) {
  std::ifstream in(strProcDir + "/comm");
  std::string strName;
  std::getline(in, strName);
  return strName;
}

struct FdInfo {
  bool bLock = false;
  long nTtyIndex = -1;
};

FdInfo ReadFdInfo(const std::string& strPath) {
  FdInfo info;
  std::ifstream in(strPath);
  std::string strLine;
  for (int i = 0; i < kMaxFdInfoLines && std::getline(in, strLine); ++i) {
    if (strLine.rfind("lock:", 0) == 0) info.bLock = true;
    constexpr std::string_view kTtyIndex = "tty-index:";
    if (strLine.rfind(kTtyIndex, 0) == 0) {
      // strtol skips the spaces after the colon.
      info.nTtyIndex = std::strtol(strLine.c_str() + kTtyIndex.size(), nullptr, 10);
    }
  }
  return info;
}

// Fills *pHolder when the process at strProcDir has the target open; false otherwise.
bool ScanProcess(const std::string& strProcDir, const struct stat& target, long nSlaveIndex,
                 FileHolder* pHolder) {
  const std::string strFdDir = strProcDir + "/fd";
  DIR* pDir = ::opendir(strFdDir.c_str());
  // A descriptor folder that cannot be opened, such as another user's or a process that has
  // exited, means the process is not listed.
  if (pDir == nullptr) return false;
  bool bHolds = false;
  while (const dirent* pEntry = ::readdir(pDir)) {
    if (!IsPid(pEntry->d_name)) continue;  // descriptor numbers are digits too
    struct stat st {};
    // stat follows the descriptor's link to the file it leads to; a descriptor closed meanwhile is
    // skipped.
    if (::stat((strFdDir + "/" + pEntry->d_name).c_str(), &st) != 0) continue;
    const std::string strInfo = strProcDir + "/fdinfo/" + pEntry->d_name;
    if (SameFile(st, target)) {
      bHolds = true;
      // Once one descriptor shows a lock, the others' fdinfo is not read.
      if (!pHolder->bLock) pHolder->bLock = ReadFdInfo(strInfo).bLock;
    } else if (nSlaveIndex >= 0 && !pHolder->bOtherSide && IsPtmx(st)) {
      pHolder->bOtherSide = ReadFdInfo(strInfo).nTtyIndex == nSlaveIndex;
    }
  }
  ::closedir(pDir);
  return bHolds;
}

}  // namespace

std::vector<FileHolder> FindFileHolders(const std::string& strPath,
                                        const std::string& strProcRoot) {
  std::vector<FileHolder> holders;
  struct stat target {};
  // A path that cannot be stat-ed yields no holders.
  if (::stat(strPath.c_str(), &target) != 0) return holders;
  DIR* pDir = ::opendir(strProcRoot.c_str());
  if (pDir == nullptr) return holders;
  const long nSelf = static_cast<long>(::getpid());
  const long nSlaveIndex = PtySlaveIndex(target);
  while (const dirent* pEntry = ::readdir(pDir)) {
    if (!IsPid(pEntry->d_name)) continue;
    const std::string strProcDir = strProcRoot + "/" + pEntry->d_name;
    FileHolder holder;
    if (!ScanProcess(strProcDir, target, nSlaveIndex, &holder)) continue;
    holder.nPid = std::strtol(pEntry->d_name, nullptr, 10);
    holder.strName = ReadComm(strProcDir);
    holder.bSelf = holder.nPid == nSelf;
    holders.push_back(std::move(holder));
  }
  ::closedir(pDir);
  // readdir gives no order, so the list is sorted by pid here.
  std::sort(holders.begin(), holders.end(),
            [](const FileHolder& a, const FileHolder& b) { return a.nPid < b.nPid; });
  return holders;
}

std::vector<FileHolder> HoldersInTheWay(const std::vector<FileHolder>& holders) {
  std::vector<FileHolder> lockers;
  std::vector<FileHolder> others;
  for (const FileHolder& holder : holders) {
    if (holder.bLock) lockers.push_back(holder);
    if (!holder.bSelf && !holder.bOtherSide) others.push_back(holder);
  }
  // Lockers are kept even when they are this process or a master side; only when there is no lock
  // are those two dropped.
  return lockers.empty() ? others : lockers;
}

std::string NameHolders(const std::vector<FileHolder>& holders, size_t nMaxNamed) {
  // A limit of 0 is taken as 1. With six holders and the default 4: four named with commas and "
  // and 2 more"; with exactly four, the last gets " and ".
  const size_t nNamed = std::min(holders.size(), std::max<size_t>(nMaxNamed, 1));
  std::string s;
  for (size_t i = 0; i < nNamed; ++i) {
    if (i > 0) s += (i + 1 == nNamed && nNamed == holders.size()) ? " and " : ", ";
    const FileHolder& h = holders[i];
    s += (h.strName.empty() ? std::string("a program") : h.strName) + " (pid " +
         std::to_string(h.nPid) + ")";
  }
  if (nNamed < holders.size()) s += " and " + std::to_string(holders.size() - nNamed) + " more";
  return s;
}

}  // namespace qb
