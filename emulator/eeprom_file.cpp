#include "emulator/eeprom_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qb {
namespace {

// An open descriptor holding a flock; both go on every path out.
class CFileLock {
 public:
  CFileLock(const std::string& strPath, int nOperation) {
    m_nFd = ::open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_nFd < 0) return;
    while (::flock(m_nFd, nOperation) != 0) {
      if (errno != EINTR) {
        ::close(m_nFd);
        m_nFd = -1;
        return;
      }
    }
  }
  ~CFileLock() {
    if (m_nFd >= 0) ::close(m_nFd);  // closing the last descriptor releases the lock
  }
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;
  bool IsHeld() const { return m_nFd >= 0; }

 private:
  int m_nFd = -1;
};

class CFd {
 public:
  explicit CFd(int nFd) : m_nFd(nFd) {}
  ~CFd() {
    if (m_nFd >= 0) ::close(m_nFd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_nFd; }
  int Release() {
    int n = m_nFd;
    m_nFd = -1;
    return n;
  }

 private:
  int m_nFd;
};

bool ReadLocked(const std::string& strPath, EepromBytes* pBytes) {
  CFd fd(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno != ENOENT) return false;
    *pBytes = FactoryEeprom();
    return true;
  }
  pBytes->fill(0xFF);
  size_t nHave = 0;
  while (nHave < kEepromSize) {
    ssize_t n = ::read(fd.Get(), pBytes->data() + nHave, kEepromSize - nHave);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    nHave += static_cast<size_t>(n);
  }
  return true;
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

bool ReplaceFile(const std::string& strPath, const EepromBytes& bytes) {
  std::string strTemp = strPath + ".XXXXXX";
  std::vector<char> name(strTemp.begin(), strTemp.end());
  name.push_back('\0');
  CFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.Get() < 0) return false;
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
