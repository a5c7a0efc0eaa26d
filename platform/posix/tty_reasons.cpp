/*
 * Turns a failed tty open into words a person can act on. DescribeTtyOpenError picks a reason by
 * errno. For permission errors it reads the device's mode and group. For a busy device,
 * FindTtyHolder walks each process directory under a proc root and compares every open descriptor
 * with the tty to name whoever holds it. DescribeTtyGone gives the fixed text for a device lost
 * while open.
 */
#include "platform/posix/tty_reasons.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace qb {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  // Character devices are matched by device number, so the same tty reached through another path
  // or a link still counts as the same file.
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool InGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  // getgroups with a size of 0 only returns the count, which sizes the vector for the second call.
  int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  n = ::getgroups(n, groups.data());
  for (int i = 0; i < n; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

std::string GroupName(gid_t gid) {
  const group* pGroup = ::getgrgid(gid);
  return pGroup != nullptr ? pGroup->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
  const passwd* pUser = ::getpwuid(uid);
  return pUser != nullptr ? pUser->pw_name : std::to_string(uid);
}

std::string DescribePermission(const std::string& strPath) {
  struct stat st {};
  if (::stat(strPath.c_str(), &st) != 0) return "permission denied";
  const std::string strGroup = GroupName(st.st_gid);
  // When the group has both read and write and the user is not in it, joining the group is the
  // remedy; otherwise the mode and owner are shown.
  if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && !InGroup(st.st_gid)) {
    return "permission denied: add your user to the " + strGroup + " group (sudo usermod -aG " +
           strGroup + " $USER, then log in again)";
  }
  char szMode[8];
  // Only the permission bits are printed, as four octal digits such as "0660", which fits szMode
  // with its terminator.
  std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "permission denied: " + strPath + " has mode " + szMode + " (owner " +
         UserName(st.st_uid) + ", group " + strGroup +
         "); give your user read and write access to it";
}

std::string ReadComm(const std::string& strProcDir) {
  std::ifstream in(strProcDir + "/comm");
  std::string strName;
  std::getline(in, strName);
  return strName;
}

bool IsPid(const char* pszName) {
  // An empty name is not a pid; only all-digit names are process directories.
  if (*pszName == '\0') return false;
  for (const char* p = pszName; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

bool HoldsFile(const std::string& strProcDir, const struct stat& target) {
  const std::string strFdDir = strProcDir + "/fd";
  DIR* pDir = ::opendir(strFdDir.c_str());
  if (pDir == nullptr) return false;
  bool bHolds = false;
  while (const dirent* pEntry = ::readdir(pDir)) {
    // Skips "." and ".."; stat follows each fd link to the file that the process has open.
    if (pEntry->d_name[0] == '.') continue;
    struct stat st {};
    if (::stat((strFdDir + "/" + pEntry->d_name).c_str(), &st) == 0 && SameFile(st, target)) {
      bHolds = true;
      break;
    }
  }
  ::closedir(pDir);
  return bHolds;
}

}  // namespace

std::string FindTtyHolder(const std::string& strPath, const std::string& strProcRoot) {
  struct stat target {};
  if (::stat(strPath.c_str(), &target) != 0) return {};
  DIR* pDir = ::opendir(strProcRoot.c_str());
  if (pDir == nullptr) return {};
  const std::string strSelf = std::to_string(::getpid());
  std::string strHolder;
  bool bSelf = false;
  while (const dirent* pEntry = ::readdir(pDir)) {
    if (!IsPid(pEntry->d_name)) continue;
    const std::string strProcDir = strProcRoot + "/" + pEntry->d_name;
    if (!HoldsFile(strProcDir, target)) continue;
    // Our own process is noted but the scan goes on, so another holder is named in preference to
    // "this program".
    if (strSelf == pEntry->d_name) {
      bSelf = true;
      continue;
    }
    std::string strName = ReadComm(strProcDir);
    strHolder =
        (strName.empty() ? std::string("a program") : strName) + " (pid " + pEntry->d_name + ")";
    break;
  }
  ::closedir(pDir);
  // The result is empty when no holder was found or when the tty or the proc root could not be
  // read.
  if (strHolder.empty() && bSelf) return "this program";
  return strHolder;
}

std::string DescribeTtyOpenError(int nErrno, const std::string& strPath) {
  switch (nErrno) {
    case ENOENT: {
      struct stat st {};
      // lstat tells a link whose target is missing apart from a path with nothing at it.
      if (::lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return "no such device: the link " + strPath +
               " leads nowhere (adapter unplugged?); plug it in and try again";
      }
      return "no such device: " + strPath + " does not exist (adapter unplugged?)";
    }
    case EACCES:
    case EPERM:
      return DescribePermission(strPath);
    case EBUSY:
    case EWOULDBLOCK: {
      // "this program" from FindTtyHolder is a marker and is turned into its own sentence here.
      std::string strHolder = FindTtyHolder(strPath);
      if (strHolder == "this program") return "in use: this program has it open already";
      if (strHolder.empty()) return "in use by another program; close it and try again";
      return "in use by another program: " + strHolder + "; close it and try again";
    }
    case ENXIO:
    case ENODEV:
    case EIO:
      return "no such device: " + strPath + " is not there any more (adapter unplugged?)";
    case ENOTTY:
    case EINVAL:
    case EISDIR:
      return strPath + " is not a serial port";
    default:
      return std::strerror(nErrno);
  }
}

std::string DescribeTtyGone() {
  return "the device went away (hang-up, or the adapter was unplugged); close the port and open "
         "it again once it is back";
}

}  // namespace qb
