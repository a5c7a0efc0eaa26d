#include "device/com_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "base/outside_file.h"
#include "base/paths.h"
#include "base/posix/unique_fd.h"

namespace qb {
namespace {

// 252 names of a few dozen bytes each make a whole file; the bound only keeps a file filled
// by something else from taking the memory. A longer file is used as far as it was read and
// never rewritten.
constexpr size_t kMaxStateBytes = 4 * 1024 * 1024;
constexpr int kFirstFoundNumber = 4;
// Names above this are not handed out (the platform's own limit for COM numbers).
constexpr int kLastNumber = 255;
// Another program names its adapters within milliseconds; one that holds the lock longer is
// stuck (or stopped), and start-up goes on without it.
constexpr auto kLockWait = std::chrono::seconds(1);
constexpr long kLockPauseNs = 20'000'000;

std::string ErrnoText(int nErrno) {
  std::string s = std::strerror(nErrno);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// "COM12" -> 12; 0 for anything else.
int ComNumber(const std::string& s) {
  if (s.size() < 4 || s.size() > 6 || s.compare(0, 3, "COM") != 0 || s[3] == '0') return 0;
  int n = 0;
  for (size_t i = 3; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

std::string ComName(int nNumber) {
  return "COM" + std::to_string(nNumber);
}

struct Remembered {
  std::string strIdentity;
  std::string strUsbPath;  // empty in lines written before the port was kept
};
using RememberedNames = std::map<int, Remembered>;  // COM number -> the adapter it is kept for

struct StateFile {
  RememberedNames names;
  bool bWhole = true;  // false: it could not be read whole, so it must not be rewritten
  std::string strWhy;  // why not
};

// Lines "COMn IDENTITY [USB-PATH]"; the first line of a number counts.
RememberedNames ParseRemembered(const std::string& text) {
  RememberedNames names;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const int nNumber = ComNumber(line.substr(0, space));
    const size_t second = line.find(' ', space + 1);
    Remembered r;
    r.strIdentity =
        line.substr(space + 1, second == std::string::npos ? second : second - space - 1);
    if (second != std::string::npos) r.strUsbPath = line.substr(second + 1);
    if (nNumber != 0 && !r.strIdentity.empty()) names.emplace(nNumber, std::move(r));
  }
  return names;
}

StateFile ReadState(const std::string& strPath) {
  StateFile state;
  std::string text;
  const OutsideFileError error = ReadOutsideFile(strPath, kMaxStateBytes, &text);
  if (error == OutsideFileError::kMissing) return state;
  if (error == OutsideFileError::kUnreadable) {
    // A folder that cannot be made (a file stands in its way) holds no names either.
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(strPath).parent_path(), ec)) {
      return state;
    }
  }
  if (error == OutsideFileError::kTooLarge) {
    text.resize(text.rfind('\n') + 1);  // a line cut in two counts for nothing
    state.strWhy = "over " + std::to_string(kMaxStateBytes) + " bytes, read only in part";
  } else if (error != OutsideFileError::kNone) {
    state.strWhy = DescribeOutsideFileError(error);
  }
  state.bWhole = error == OutsideFileError::kNone;
  state.names = ParseRemembered(text);
  return state;
}

// Written beside the old file and renamed over it, so a reader never sees half a file.
// Returns an empty string, or why the file could not be written.
std::string WriteRemembered(const std::string& strPath, const RememberedNames& names) {
  std::string text;
  for (const auto& [nNumber, r] : names) {
    text += ComName(nNumber) + ' ' + r.strIdentity;
    if (!r.strUsbPath.empty()) text += ' ' + r.strUsbPath;
    text += '\n';
  }
  // Only the holder of the lock writes here; whatever was left at the path goes first, so
  // that a FIFO or a link put there is not opened.
  const std::string strTemp = strPath + ".new";
  ::unlink(strTemp.c_str());
  CUniqueFd fd(::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.IsValid()) return ErrnoText(errno);
  size_t nDone = 0;
  while (nDone < text.size()) {
    const ssize_t n = ::write(fd.Get(), text.data() + nDone, text.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string strWhy = ErrnoText(n < 0 ? errno : ENOSPC);
      ::unlink(strTemp.c_str());
      return strWhy;
    }
    nDone += static_cast<size_t>(n);
  }
  if (::close(fd.Release()) != 0 || std::rename(strTemp.c_str(), strPath.c_str()) != 0) {
    const std::string strWhy = ErrnoText(errno);
    ::unlink(strTemp.c_str());
    return strWhy;
  }
  return {};
}

// An exclusive lock on a file beside the state file, so that two programs starting together
// do not hand out the same number twice. It is waited for a bounded time, and a signal ends
// the wait at once: the program then goes on without it.
class CStateLock {
 public:
  enum class Result { kHeld, kBusy, kInterrupted, kUnusable };

  explicit CStateLock(const std::string& strPath) {
    OutsideFileError error = OutsideFileError::kNone;
    m_fd = OpenOutsideFile(strPath, O_RDWR | O_CREAT, &error);
    if (!m_fd.IsValid()) {
      m_strWhy = error == OutsideFileError::kNotRegular ? "not a regular file"
                                                        : "cannot be opened: " + ErrnoText(errno);
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
      if (::flock(m_fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        m_result = Result::kHeld;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        m_strWhy = "cannot be locked: " + ErrnoText(errno);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        m_result = Result::kBusy;
        m_strWhy = "held by another process for over 1 s";
        break;
      }
      // nanosleep, unlike a restarted call, returns on every signal handled meanwhile.
      const timespec pause{0, kLockPauseNs};
      if (::nanosleep(&pause, nullptr) != 0 && errno == EINTR) {
        m_result = Result::kInterrupted;
        m_strWhy = "held by another process, and the wait for it was interrupted";
        break;
      }
    }
    m_fd.Reset();
  }
  Result GetResult() const { return m_result; }
  // Why it is not held: "held by another process for over 1 s", ...
  const std::string& Why() const { return m_strWhy; }

 private:
  CUniqueFd m_fd;  // closing it releases the lock
  Result m_result = Result::kUnusable;
  std::string m_strWhy;
};

bool MapNames(const CDeviceMap& map, const FoundTty& tty) {
  for (const auto& [name, target] : map.Entries()) {
    if (target == tty.strDevPath || (!tty.strByIdPath.empty() && target == tty.strByIdPath)) {
      return true;
    }
  }
  return false;
}

std::string DescribeRemembered(const Remembered& r) {
  return r.strUsbPath.empty() ? r.strIdentity
                              : r.strIdentity + ", last on USB port " + r.strUsbPath;
}

// Gives each adapter the number remembered for it. Units that share an identity (same vendor,
// product and serial number) are told apart by their USB port; only the one unit ever seen
// of an identity keeps its number on another port. Adapters that need a new number are left
// at 0; *pChanged tells whether a line of names changed.
std::vector<int> Recall(const std::vector<const FoundTty*>& adapters, RememberedNames* pNames,
                        const std::set<std::string>& usedByMap, bool* pChanged) {
  std::vector<int> numbers(adapters.size(), 0);
  std::vector<bool> matched(adapters.size(), false);
  std::set<int> taken;
  auto claim = [&](size_t i, int nNumber) {
    taken.insert(nNumber);
    matched[i] = true;
    if (usedByMap.count(ComName(nNumber)) != 0) {
      pNames->erase(nNumber);  // the map gave the name to something else: a new one follows
      *pChanged = true;
      return;
    }
    numbers[i] = nNumber;
    Remembered& r = (*pNames)[nNumber];
    if (r.strIdentity != adapters[i]->strIdentity || r.strUsbPath != adapters[i]->strUsbPath) {
      r = {adapters[i]->strIdentity, adapters[i]->strUsbPath};
      *pChanged = true;
    }
  };
  // The same unit on the same port. Lines written before the port was kept carried it in
  // the identity of every unit but the first of an identity.
  for (size_t i = 0; i < adapters.size(); ++i) {
    const FoundTty& tty = *adapters[i];
    const std::string strOldForm = tty.strIdentity + "-at-" + tty.strUsbPath;
    for (const auto& [nNumber, r] : *pNames) {
      const bool bSame = r.strUsbPath.empty()
                             ? r.strIdentity == strOldForm
                             : r.strIdentity == tty.strIdentity && r.strUsbPath == tty.strUsbPath;
      if (bSame && taken.count(nNumber) == 0) {
        claim(i, nNumber);
        break;
      }
    }
  }
  // The one unit left of its identity takes the one number left for it when that number's
  // line does not say the port, or when no second unit of the identity was ever seen.
  for (size_t i = 0; i < adapters.size(); ++i) {
    if (matched[i]) continue;
    const std::string& strIdentity = adapters[i]->strIdentity;
    size_t nPresent = 0;
    size_t nUnmatched = 0;
    for (size_t j = 0; j < adapters.size(); ++j) {
      if (adapters[j]->strIdentity != strIdentity) continue;
      ++nPresent;
      if (!matched[j]) ++nUnmatched;
    }
    size_t nRemembered = 0;
    std::vector<int> left;
    for (const auto& [nNumber, r] : *pNames) {
      if (r.strIdentity != strIdentity) continue;
      ++nRemembered;
      if (taken.count(nNumber) == 0) left.push_back(nNumber);
    }
    if (nUnmatched != 1 || left.size() != 1) continue;
    const bool bPortUnknown = (*pNames)[left[0]].strUsbPath.empty();
    if (bPortUnknown || (nRemembered == 1 && nPresent == 1)) claim(i, left[0]);
  }
  return numbers;
}

std::string JoinTtys(const std::vector<const FoundTty*>& ttys) {
  std::string s;
  for (const FoundTty* p : ttys) s += (s.empty() ? "" : ", ") + p->strTty;
  return s;
}

}  // namespace

void AssignComNames(CDeviceMap* pMap, std::vector<FoundTty> ttys, const std::string& strStateFile) {
  bool bAnyAdapter = false;
  for (const FoundTty& tty : ttys) bAnyAdapter = bAnyAdapter || tty.IsAdapter();
  if (!bAnyAdapter) {
    pMap->SetFoundTtys(std::move(ttys));
    return;
  }
  MakeDirectories(std::filesystem::path(strStateFile).parent_path().string());
  const std::string strLockFile = strStateFile + ".lock";
  const CStateLock lock(strLockFile);
  StateFile state = ReadState(strStateFile);
  const bool bLockElsewhere = lock.GetResult() == CStateLock::Result::kBusy ||
                              lock.GetResult() == CStateLock::Result::kInterrupted;
  // New numbers only when every remembered one is known and nobody else is handing them out.
  const bool bMayAdd = state.bWhole && !bLockElsewhere;
  const bool bMayWrite = state.bWhole && lock.GetResult() == CStateLock::Result::kHeld;

  std::set<std::string> usedByMap = {"COM3"};
  for (const auto& [name, target] : pMap->Entries()) usedByMap.insert(name);
  std::vector<const FoundTty*> adapters;
  std::vector<const FoundTty*> unreadable;
  for (const FoundTty& tty : ttys) {
    if (!tty.IsAdapter() || MapNames(*pMap, tty)) continue;
    if (!tty.strProblem.empty()) {
      unreadable.push_back(&tty);
    } else if (!tty.strIdentity.empty()) {
      adapters.push_back(&tty);
    }
  }
  bool bChanged = false;
  std::vector<int> numbers = Recall(adapters, &state.names, usedByMap, &bChanged);

  std::vector<const FoundTty*> unnamed;
  std::vector<const FoundTty*> overLimit;
  int nNext = kFirstFoundNumber;
  for (size_t i = 0; i < adapters.size(); ++i) {
    if (numbers[i] != 0) continue;
    if (!bMayAdd) {
      unnamed.push_back(adapters[i]);
      continue;
    }
    while (nNext <= kLastNumber &&
           (usedByMap.count(ComName(nNext)) != 0 || state.names.count(nNext) != 0)) {
      ++nNext;
    }
    if (nNext > kLastNumber) {
      overLimit.push_back(adapters[i]);
      continue;
    }
    numbers[i] = nNext;
    state.names[nNext] = {adapters[i]->strIdentity, adapters[i]->strUsbPath};
    bChanged = true;
  }

  std::string strWriteFailure;
  if (bChanged && bMayWrite) strWriteFailure = WriteRemembered(strStateFile, state.names);

  // What went wrong, each with what follows from it.
  if (!state.bWhole) {
    std::string s = strStateFile + ": " + state.strWhy + "; it is left as it is, and only the " +
                    "names it gives are used";
    if (!unnamed.empty()) s += "; no COM name for " + JoinTtys(unnamed);
    pMap->AddNamingProblem(std::move(s));
  }
  if (lock.GetResult() != CStateLock::Result::kHeld) {
    std::string s = strLockFile + ": " + lock.Why();
    if (bLockElsewhere && state.bWhole) {
      s += "; only the names " + strStateFile + " gives are used";
      if (!unnamed.empty()) s += "; no COM name for " + JoinTtys(unnamed) + " until it is free";
    } else if (!bLockElsewhere && bChanged) {
      s += "; the names given now are not remembered";
    }
    pMap->AddNamingProblem(std::move(s));
  }
  if (!strWriteFailure.empty()) {
    pMap->AddNamingProblem(strStateFile + ": cannot be written: " + strWriteFailure +
                           "; the names given now are not remembered");
  }
  for (const FoundTty* p : unreadable) {
    pMap->AddNamingProblem(p->strTty + " gets no COM name: " + p->strProblem);
  }
  if (!overLimit.empty()) {
    pMap->AddNamingProblem("no COM name is left up to " + ComName(kLastNumber) + " for " +
                           JoinTtys(overLimit));
  }

  for (size_t i = 0; i < adapters.size(); ++i) {
    if (numbers[i] == 0) continue;
    FoundTty& tty = ttys[static_cast<size_t>(adapters[i] - ttys.data())];
    tty.strComName = ComName(numbers[i]);
    pMap->Set(tty.strComName, tty.Target());
  }
  std::set<int> given(numbers.begin(), numbers.end());
  for (const auto& [nNumber, r] : state.names) {
    if (given.count(nNumber) == 0 && usedByMap.count(ComName(nNumber)) == 0) {
      pMap->AddAbsentAdapter(ComName(nNumber), DescribeRemembered(r));
    }
  }
  pMap->SetFoundTtys(std::move(ttys));
}

}  // namespace qb
