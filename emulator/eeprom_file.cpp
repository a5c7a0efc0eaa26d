/*
 * Keeps the emulated EEPROM image in a file. CFileLock takes a shared or exclusive flock on the
 * companion lock file, polling with backoff until a deadline, and records a readable reason when
 * it fails. ReadLocked, ReplaceFile and the stale-temporary cleanup run only while such a lock is
 * held. CEepromFile::Read, Write and CreateIfMissing each build a lock for their own call, work
 * under it and report failure through an optional string.
 */
#include "emulator/eeprom_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "base/file_holders.h"
#include "base/outside_file.h"
#include "base/posix/unique_fd.h"

namespace qb {
namespace {

std::string FolderOf(const std::string& strPath) {
  const size_t nSlash = strPath.rfind('/');
  // "dir/sub/x" gives "dir/sub", "/x" gives "/", and a bare "x" gives ".".
  return nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : strPath.substr(0, nSlash);
}

// What keeps files from being made in strDir, or empty when nothing seems to.
std::string DescribeFolderProblem(const std::string& strDir) {
  struct stat st {};
  if (::stat(strDir.c_str(), &st) != 0) {
    // The nearest folder above that is there says why.
    std::string strAncestor = strDir;
    // For "/a/b/c" where only "/a" exists, this stats "/a/b" (fails) and then "/a" (succeeds), so
    // st then describes "/a".
    do {
      strAncestor = FolderOf(strAncestor);
    } while (::stat(strAncestor.c_str(), &st) != 0 && strAncestor != "/" && strAncestor != ".");
    std::string s = "the folder " + strDir + " does not exist and cannot be made";
    if (!S_ISDIR(st.st_mode)) {
      s += " (" + strAncestor + " is not a folder)";
    } else if (::access(strAncestor.c_str(), W_OK | X_OK) != 0) {
      s += " (" + strAncestor + " is read-only)";
    }
    return s + "; the emulated chip keeps its EEPROM there (XDG_STATE_HOME moves it)";
  }
  if (!S_ISDIR(st.st_mode)) return strDir + " is not a folder";
  // Making a file in a folder needs both write and search permission on it.
  if (::access(strDir.c_str(), W_OK | X_OK) != 0) {
    return "the folder " + strDir +
           " is read-only; the emulated chip keeps its EEPROM there (XDG_STATE_HOME moves it)";
  }
  return {};
}

// Takes a flock on the lock file for at most kEepromLockWaitMs; the descriptor (and with it
// the lock) goes on every path out. Why() says what kept it from being taken.
class CFileLock {
 public:
  CFileLock(const std::string& strPath, int nOperation) {
    OutsideFileError error = OutsideFileError::kNone;
    m_fd = OpenOutsideFile(strPath, O_RDWR | O_CREAT, &error);
    // errno is saved at once because the calls that follow may change it before
    // DescribeOpenFailure reads it.
    int nErrno = errno;
    if (!m_fd.IsValid() && nOperation == LOCK_SH && error == OutsideFileError::kUnreadable) {
      // A read-only state folder: a shared lock needs no write access to the lock file.
      m_fd = OpenOutsideFile(strPath, O_RDONLY, &error);
      nErrno = errno;
      // Nobody can replace the data file in a folder where no lock file can be made either.
      m_bHeld = !m_fd.IsValid() && error == OutsideFileError::kMissing;
    }
    if (!m_fd.IsValid()) {
      // In the held-without-descriptor case there is nothing to report, and the constructor
      // returns with IsHeld() true.
      if (!m_bHeld) m_strWhy = DescribeOpenFailure(strPath, error, nErrno);
      return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kEepromLockWaitMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      // LOCK_NB with polling keeps the wait bounded. A blocking flock would wait forever on a
      // holder that has been stopped.
      if (::flock(m_fd.Get(), nOperation | LOCK_NB) == 0) {
        m_bHeld = true;
        return;
      }
      // EINTR and EWOULDBLOCK mean "try again". Any other error ends the attempt at once.
      if (errno != EWOULDBLOCK && errno != EINTR) {
        m_strWhy = "cannot lock " + strPath + ": " + std::strerror(errno);
        break;
      }
      const Clock::time_point now = Clock::now();
      if (now >= deadline) {
        m_strWhy = DescribeHeldLock(strPath);
        break;
      }
      // Sleeping for no longer than the time left means the deadline is never overshot by a full
      // pause.
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      // The pauses go 1, 2, 4, 8, 16, then 20 ms each until the deadline.
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    // Only failed attempts reach this line. After a success the descriptor stays in m_fd, and the
    // lock with it, for the object's lifetime.
    m_fd.Reset();
  }
  bool IsHeld() const { return m_bHeld; }
  const std::string& Why() const { return m_strWhy; }

 private:
  // A path that is not a regular file is reported first. Next comes a folder problem, which
  // explains a failed O_CREAT better than errno does. The raw errno is the last resort.
  static std::string DescribeOpenFailure(const std::string& strPath, OutsideFileError error,
                                         int nErrno) {
    if (error == OutsideFileError::kNotRegular) return strPath + " is not a regular file";
    std::string strFolder = DescribeFolderProblem(FolderOf(strPath));
    if (!strFolder.empty()) return strFolder;
    return "cannot open " + strPath + ": " + std::strerror(nErrno);
  }
  static std::string DescribeHeldLock(const std::string& strPath) {
    std::vector<FileHolder> holders = FindFileHolders(strPath);
    // This keeps only processes that hold a lock on the file, leaving out this process itself.
    std::erase_if(holders, [](const FileHolder& h) { return !h.bLock || h.bSelf; });
    return "the EEPROM's lock file " + strPath + " has been held by " +
           (holders.empty() ? std::string("another program") : NameHolders(holders)) +
           " for over " + std::to_string(kEepromLockWaitMs / 1000) + " s";
  }

  CUniqueFd m_fd;
  // This can be true while m_fd is invalid (see the read-only folder case in the constructor).
  bool m_bHeld = false;
  std::string m_strWhy;
};

bool ReadLocked(const std::string& strPath, EepromBytes* pBytes, std::string* pWhy) {
  OutsideFileError error = OutsideFileError::kNone;
  CUniqueFd fd = OpenOutsideFile(strPath, O_RDONLY, &error);
  if (!fd.IsValid()) {
    if (error == OutsideFileError::kMissing) {
      *pBytes = FactoryEeprom();
      return true;
    }
    *pWhy = error == OutsideFileError::kNotRegular
                ? strPath + " is not a regular file"
                : "cannot read " + strPath + ": " + std::strerror(errno);
    return false;
  }
  // The array is pre-filled so that the bytes past the end of a short file read as erased.
  pBytes->fill(0xFF);
  if (ReadUpTo(fd.Get(), pBytes->data(), kEepromSize) >= 0) return true;
  *pWhy = "cannot read " + strPath + ": " + std::strerror(errno);
  return false;
}

bool WriteAll(int nFd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t nDone = ::write(nFd, p, n);
    if (nDone < 0 && errno == EINTR) continue;
    if (nDone < 0) return false;
    // A write of 0 bytes counts as a full disk, so the loop cannot spin. errno is set so that the
    // caller's strerror still says something.
    if (nDone == 0) {
      errno = ENOSPC;
      return false;
    }
    p += nDone;
    n -= static_cast<size_t>(nDone);
  }
  return true;
}

// A temporary file carries a mark of this program between the data file's name and mkostemp's
// six characters, "COM3.eeprom.qb7140-tmp.Ab12Cd", so that a file a person keeps beside the
// image ("COM3.eeprom.backup") is never taken for one.
constexpr std::string_view kTemporaryMark = ".qb7140-tmp.";
// This matches the six X's that mkostemp replaces.
constexpr size_t kTemporarySuffix = 6;

bool HasTemporaryName(std::string_view strName, std::string_view strFileName) {
  // Checking the length first makes the substr calls below safe. "COM3.eeprom" needs exactly 11 +
  // 12 + 6 = 29 characters, so a seven-character suffix fails here.
  if (strName.size() != strFileName.size() + kTemporaryMark.size() + kTemporarySuffix) {
    return false;
  }
  if (strName.substr(0, strFileName.size()) != strFileName) return false;
  if (strName.substr(strFileName.size(), kTemporaryMark.size()) != kTemporaryMark) return false;
  // Only letters and digits count, so a suffix like "ab-def" is kept.
  return std::all_of(strName.end() - kTemporarySuffix, strName.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Besides the name, what a writer that died leaves is a plain file of ours no larger than an
// image: anything else (a link, a folder, another user's file, a large file) stays.
bool IsOurStaleTemporary(const std::string& strPath) {
  struct stat st {};
  // lstat does not follow links, so a symlink fails S_ISREG and its target is never touched.
  return ::lstat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         st.st_size <= static_cast<off_t>(kEepromSize);
}

// Temporary files are made only under the exclusive lock, so under that lock every one left
// is a writer's that died before its rename.
void RemoveStaleTemporaries(const std::string& strPath) {
  const size_t nSlash = strPath.rfind('/');
  // strDir keeps its trailing slash so that strDir + name joins directly. A bare file name is
  // looked up in "." and unlinked by its bare name.
  const std::string strDir = nSlash == std::string::npos ? "." : strPath.substr(0, nSlash + 1);
  const std::string strFileName =
      nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
  DIR* pDir = ::opendir(strDir.c_str());
  if (pDir == nullptr) return;
  // All names are gathered first and unlinked only after closedir, so the folder is not changed
  // while readdir walks it.
  std::vector<std::string> stale;
  while (const dirent* pEntry = ::readdir(pDir)) {
    if (HasTemporaryName(pEntry->d_name, strFileName)) stale.emplace_back(pEntry->d_name);
  }
  ::closedir(pDir);
  for (const std::string& strName : stale) {
    const std::string strStale = nSlash == std::string::npos ? strName : strDir + strName;
    if (IsOurStaleTemporary(strStale)) ::unlink(strStale.c_str());
  }
}

bool ReplaceFile(const std::string& strPath, const EepromBytes& bytes, std::string* pWhy) {
  // Callers hold the exclusive lock here, which is what makes any matching file a dead writer's
  // leftover.
  RemoveStaleTemporaries(strPath);
  std::string strTemp = strPath + std::string(kTemporaryMark) + "XXXXXX";
  // mkostemp rewrites the X's in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(strTemp.begin(), strTemp.end());
  name.push_back('\0');
  CUniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.IsValid()) {
    const int nErrno = errno;
    *pWhy = DescribeFolderProblem(FolderOf(strPath));
    if (pWhy->empty()) *pWhy = "cannot write beside " + strPath + ": " + std::strerror(nErrno);
    return false;
  }
  // fsync comes before the rename, so the name never points to data that is not yet on disk.
  bool bOk = WriteAll(fd.Get(), bytes.data(), bytes.size()) && ::fsync(fd.Get()) == 0;
  // Release hands the descriptor to close so that its result can be checked. The close runs even
  // when the write failed, so the descriptor is never leaked.
  bOk = ::close(fd.Release()) == 0 && bOk;
  // The rename happens within the same folder, so it swaps the image in one step: readers see
  // either the old file or the new one.
  bOk = bOk && ::rename(name.data(), strPath.c_str()) == 0;
  if (!bOk) {
    *pWhy = "cannot write " + strPath + ": " + std::strerror(errno);
    ::unlink(name.data());
  }
  return bOk;
}

}  // namespace

EepromBytes FactoryEeprom() {
  EepromBytes bytes;
  bytes.fill(0xFF);
  std::copy(kFactoryImage.begin(), kFactoryImage.end(), bytes.begin());
  return bytes;
}

CEepromFile::CEepromFile(std::string strPath)
    : m_strPath(std::move(strPath)), m_strLockPath(m_strPath + ".lock") {}

bool CEepromFile::Read(EepromBytes* pBytes, std::string* pWhy) const {
  std::string strWhy;
  bool bOk = false;
  // The shared lock lets readers run together but keeps them apart from writers.
  CFileLock lock(m_strLockPath, LOCK_SH);
  if (lock.IsHeld()) {
    bOk = ReadLocked(m_strPath, pBytes, &strWhy);
  } else {
    strWhy = lock.Why();
  }
  if (pWhy != nullptr) *pWhy = bOk ? std::string() : std::move(strWhy);
  return bOk;
}

bool CEepromFile::Write(size_t nOffset, const uint8_t* pData, size_t nCount,
                        std::string* pWhy) const {
  std::string strWhy;
  bool bOk = false;
  // nCount is compared with the room left after nOffset instead of summing them, which cannot
  // overflow. For example, 255 + 2 fails (2 > 1), 256 + 0 passes, and 300 + 0 fails on the first
  // test.
  if (nOffset > kEepromSize || nCount > kEepromSize - nOffset) {
    strWhy = "bytes beyond the end of the " + std::to_string(kEepromSize) + "-byte EEPROM";
  } else if (nCount != 0 && pData == nullptr) {
    strWhy = "no bytes to write";
  } else {
    // Reading again under the exclusive lock means bytes that another writer just stored are
    // carried into this image and not lost.
    CFileLock lock(m_strLockPath, LOCK_EX);
    EepromBytes bytes;
    if (!lock.IsHeld()) {
      strWhy = lock.Why();
    } else if (ReadLocked(m_strPath, &bytes, &strWhy)) {
      // A zero-length write still replaces the file, so it also creates the file when it is
      // missing.
      if (nCount != 0) std::memcpy(bytes.data() + nOffset, pData, nCount);
      bOk = ReplaceFile(m_strPath, bytes, &strWhy);
    }
  }
  if (pWhy != nullptr) *pWhy = bOk ? std::string() : std::move(strWhy);
  return bOk;
}

bool CEepromFile::CreateIfMissing(std::string* pWhy) const {
  std::string strWhy;
  bool bOk = false;
  CFileLock lock(m_strLockPath, LOCK_EX);
  if (!lock.IsHeld()) {
    strWhy = lock.Why();
  } else {
    bOk =
        ::access(m_strPath.c_str(), F_OK) == 0 || ReplaceFile(m_strPath, FactoryEeprom(), &strWhy);
  }
  if (pWhy != nullptr) *pWhy = bOk ? std::string() : std::move(strWhy);
  return bOk;
}

}  // namespace qb
