#include "emulator/eeprom_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/outside_file.h"
#include "platform/posix/unique_fd.h"

namespace qb {
namespace {

// Takes a flock on the lock file for at most kEepromLockWaitMs; the descriptor (and with it
// the lock) goes on every path out.
class CFileLock {
 public:
  CFileLock(const std::string& strPath, int nOperation) {
    OutsideFileError error = OutsideFileError::kNone;
    m_fd = OpenOutsideFile(strPath, O_RDWR | O_CREAT, &error);
    if (!m_fd.IsValid() && nOperation == LOCK_SH && error == OutsideFileError::kUnreadable) {
      // A read-only state folder: a shared lock needs no write access to the lock file.
      m_fd = OpenOutsideFile(strPath, O_RDONLY, &error);
      // Nobody can replace the data file in a folder where no lock file can be made either.
      m_bHeld = !m_fd.IsValid() && error == OutsideFileError::kMissing;
    }
    if (!m_fd.IsValid()) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kEepromLockWaitMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      if (::flock(m_fd.Get(), nOperation | LOCK_NB) == 0) {
        m_bHeld = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      const Clock::time_point now = Clock::now();
      if (now >= deadline) break;
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    m_fd.Reset();
  }
  bool IsHeld() const { return m_bHeld; }

 private:
  CUniqueFd m_fd;
  bool m_bHeld = false;
};

bool ReadLocked(const std::string& strPath, EepromBytes* pBytes) {
  OutsideFileError error = OutsideFileError::kNone;
  CUniqueFd fd = OpenOutsideFile(strPath, O_RDONLY, &error);
  if (!fd.IsValid()) {
    if (error != OutsideFileError::kMissing) return false;
    *pBytes = FactoryEeprom();
    return true;
  }
  pBytes->fill(0xFF);
  return ReadUpTo(fd.Get(), pBytes->data(), kEepromSize) >= 0;
}

bool WriteAll(int nFd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t nDone = ::write(nFd, p, n);
    if (nDone < 0 && errno == EINTR) continue;
    if (nDone <= 0) return false;
    p += nDone;
    n -= static_cast<size_t>(nDone);
  }
  return true;
}

// mkostemp's names: the data file's name, a dot and six letters or digits.
bool IsTemporaryOf(const std::string& strName, const std::string& strFileName) {
  constexpr size_t kSuffix = 6;
  if (strName.size() != strFileName.size() + 1 + kSuffix) return false;
  if (strName.compare(0, strFileName.size(), strFileName) != 0) return false;
  if (strName[strFileName.size()] != '.') return false;
  return std::all_of(strName.end() - kSuffix, strName.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Temporary files are made only under the exclusive lock, so under that lock every one left
// is a writer's that died before its rename.
void RemoveStaleTemporaries(const std::string& strPath) {
  const size_t nSlash = strPath.rfind('/');
  const std::string strDir = nSlash == std::string::npos ? "." : strPath.substr(0, nSlash + 1);
  const std::string strFileName =
      nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
  DIR* pDir = ::opendir(strDir.c_str());
  if (pDir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* pEntry = ::readdir(pDir)) {
    if (IsTemporaryOf(pEntry->d_name, strFileName)) stale.emplace_back(pEntry->d_name);
  }
  ::closedir(pDir);
  for (const std::string& strName : stale) {
    const std::string strStale = nSlash == std::string::npos ? strName : strDir + strName;
    ::unlink(strStale.c_str());
  }
}

bool ReplaceFile(const std::string& strPath, const EepromBytes& bytes) {
  RemoveStaleTemporaries(strPath);
  std::string strTemp = strPath + ".XXXXXX";
  std::vector<char> name(strTemp.begin(), strTemp.end());
  name.push_back('\0');
  CUniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.IsValid()) return false;
  bool bOk = WriteAll(fd.Get(), bytes.data(), bytes.size()) && ::fsync(fd.Get()) == 0;
  bOk = ::close(fd.Release()) == 0 && bOk;
  bOk = bOk && ::rename(name.data(), strPath.c_str()) == 0;
  if (!bOk) ::unlink(name.data());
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

bool CEepromFile::Read(EepromBytes* pBytes) const {
  CFileLock lock(m_strLockPath, LOCK_SH);
  if (!lock.IsHeld()) return false;
  return ReadLocked(m_strPath, pBytes);
}

bool CEepromFile::Write(size_t nOffset, const uint8_t* pData, size_t nCount) const {
  if (nOffset > kEepromSize || nCount > kEepromSize - nOffset) return false;
  if (nCount != 0 && pData == nullptr) return false;
  CFileLock lock(m_strLockPath, LOCK_EX);
  if (!lock.IsHeld()) return false;
  EepromBytes bytes;
  if (!ReadLocked(m_strPath, &bytes)) return false;
  if (nCount != 0) std::memcpy(bytes.data() + nOffset, pData, nCount);
  return ReplaceFile(m_strPath, bytes);
}

bool CEepromFile::CreateIfMissing() const {
  CFileLock lock(m_strLockPath, LOCK_EX);
  if (!lock.IsHeld()) return false;
  if (::access(m_strPath.c_str(), F_OK) == 0) return true;
  return ReplaceFile(m_strPath, FactoryEeprom());
}

}  // namespace qb
