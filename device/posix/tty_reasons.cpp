/*
 * Turns the errno from a failed tty open into a plain-words reason, and looks at the path again to
 * choose among sub-cases. DescribeTtyOpenError switches on the errno. A missing path is told apart
 * by whether a dangling link is left, a permission error stats the file for its group and mode, a
 * busy error asks FindFileHolders who has it, and ENXIO on the controlling-terminal alias gets its
 * own text. Each helper queries the file system when it is called, so the reason shows the state
 * after the failed open. DescribeTtyGone is a fixed text for a tty that hung up after it was
 * opened.
 */
#include "device/posix/tty_reasons.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/file_holders.h"

namespace qb {
namespace {

// Together these form the device number that IsControllingTerminalAlias compares with makedev.
constexpr unsigned kTtyAuxMajor = 5;
constexpr unsigned kControllingTtyMinor = 0;

// True when gid is the effective group or one of the supplementary groups. The first getgroups
// call only asks for the count, and an error or a count of zero gives false. The loop is bounded
// by what the second call returns.
bool InGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  n = ::getgroups(n, groups.data());
  for (int i = 0; i < n; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

// Falls back to the decimal id when the group database has no entry, so the message always names
// something: gid 20 with no entry gives "20".
std::string GroupName(gid_t gid) {
  const group* pGroup = ::getgrgid(gid);
  return pGroup != nullptr ? pGroup->gr_name : std::to_string(gid);
}

// Same fallback as GroupName: uid 1001 with no passwd entry gives "1001".
std::string UserName(uid_t uid) {
  const passwd* pUser = ::getpwuid(uid);
  return pUser != nullptr ? pUser->pw_name : std::to_string(uid);
}

// When the group may both read and write and this process is not in that group, the advice is to
// join it. When the group lacks either bit, or the user is already in it, the mode and owner are
// given instead. For example, 0660 with group dialout and no membership gives the usermod advice,
// and 0000 gives "has mode 0000". A failed stat leaves only the bare "permission denied".
std::string DescribePermission(const std::string& strPath) {
  struct stat st {};
  if (::stat(strPath.c_str(), &st) != 0) return "permission denied";
  const std::string strGroup = GroupName(st.st_gid);
  if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && !InGroup(st.st_gid)) {
    return "permission denied: add your user to the " + strGroup + " group (sudo usermod -aG " +
           strGroup + " $USER, then log in again)";
  }
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits, so "%04o" writes exactly
  // four digits and fits with its terminator in 8 bytes.
  char szMode[8];
  std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "permission denied: " + strPath + " has mode " + szMode + " (owner " +
         UserName(st.st_uid) + ", group " + strGroup +
         "); give your user read and write access to it";
}

// Names the processes that hold the tty's lock (ours take one on every open), or, when none
// does, those that have it open: never this program's own descriptors, nor a pseudo-terminal's
// master side, whose holder keeps the slave open only so that it stays up.
std::string DescribeTtyInUse(const std::string& strPath) {
  // A self holder in inTheWay counts first. All holders are checked only when nobody is in the
  // way, so another program holding the lock is named even if this program also has a descriptor
  // open.
  const std::vector<FileHolder> holders = FindFileHolders(strPath);
  const std::vector<FileHolder> inTheWay = HoldersInTheWay(holders);
  auto isSelf = [](const FileHolder& h) { return h.bSelf; };
  if (std::any_of(inTheWay.begin(), inTheWay.end(), isSelf) ||
      (inTheWay.empty() && std::any_of(holders.begin(), holders.end(), isSelf))) {
    return "in use: this program has it open already";
  }
  // This case covers nobody in the way and no descriptor of ours, for instance when the holders
  // could not be found. The reason then names no one.
  if (inTheWay.empty()) return "in use by another program; close it and try again";
  // One holder gets the singular wording ("close it"); two or more are joined by NameHolders and
  // get "close them".
  if (inTheWay.size() == 1) {
    return "in use by another program: " + NameHolders(inTheWay) + "; close it and try again";
  }
  return "in use by other programs: " + NameHolders(inTheWay) + "; close them and try again";
}

// /dev/tty is no device of its own: it opens the controlling terminal of whoever opens it.
bool IsControllingTerminalAlias(const std::string& strPath) {
  // stat follows links, so a link to /dev/tty counts too. Only a character device with exactly
  // this major and minor matches, and a path that cannot be stat'ed gives false.
  struct stat st {};
  return ::stat(strPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
         st.st_rdev == makedev(kTtyAuxMajor, kControllingTtyMinor);
}

}  // namespace

std::string DescribeTtyOpenError(int nErrno, const std::string& strPath) {
  switch (nErrno) {
    // lstat is used because stat would fail on a dangling link just as the open did. lstat sees
    // the link itself, which tells "leads nowhere" apart from "does not exist".
    case ENOENT: {
      struct stat st {};
      if (::lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return "no such device: the link " + strPath +
               " leads nowhere (adapter unplugged?); plug it in and try again";
      }
      return "no such device: " + strPath + " does not exist (adapter unplugged?)";
    }
    // Both errors get the same group-or-mode diagnosis.
    case EACCES:
    case EPERM:
      return DescribePermission(strPath);
    // Both errnos are read as the port being held by someone, and the holders are looked up.
    case EBUSY:
    case EWOULDBLOCK:
      return DescribeTtyInUse(strPath);
    case ENXIO:
      // Only the controlling-terminal alias gets this text. ENXIO on any other path falls through
      // to the unplugged message.
      if (IsControllingTerminalAlias(strPath)) {
        return strPath +
               " stands for the controlling terminal of the program that opens it, and this "
               "program has none (it was not started from a terminal); map the terminal's own "
               "device, such as /dev/pts/N, instead";
      }
      [[fallthrough]];
    case ENODEV:
    case EIO:
      return "no such device: " + strPath + " is not there any more (adapter unplugged?)";
    // These errors come from a path that opens but is no tty, such as a regular file or a
    // directory.
    case ENOTTY:
    case EINVAL:
    case EISDIR:
      return strPath + " is not a serial port";
    // Other errnos get only the system's own text for the code.
    default:
      return std::strerror(nErrno);
  }
}

// Takes no input. It is used when a tty that was open hangs up, not when an open fails.
std::string DescribeTtyGone() {
  return "the device went away (hang-up, or the adapter was unplugged); close the port and open "
         "it again once it is back";
}

}  // namespace qb
