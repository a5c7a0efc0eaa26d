#include "platform/com_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/paths.h"

namespace qb {
namespace {

// One line per adapter ever seen; a few hundred bytes in practice.
constexpr size_t kMaxStateBytes = 64 * 1024;
constexpr int kFirstFoundNumber = 4;
// Names above this are not handed out (the platform's own limit for COM numbers).
constexpr int kLastNumber = 255;

bool IsComName(const std::string& s) {
  if (s.size() < 4 || s.compare(0, 3, "COM") != 0 || s.size() > 6) return false;
  for (size_t i = 3; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return s[3] != '0';
}

// identity -> name, from lines "COMn IDENTITY".
std::map<std::string, std::string> ReadRemembered(const std::string& strPath) {
  std::map<std::string, std::string> remembered;
  std::ifstream in(strPath, std::ios::binary);
  if (!in) return remembered;
  std::string text(kMaxStateBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string name = line.substr(0, space);
    std::string identity = line.substr(space + 1);
    if (IsComName(name) && !identity.empty()) remembered[identity] = name;
  }
  return remembered;
}

// Written beside the old file and renamed over it, so a reader never sees half a file.
void WriteRemembered(const std::string& strPath,
                     const std::map<std::string, std::string>& remembered) {
  std::string strTemp = strPath + ".new";
  {
    std::ofstream out(strTemp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    for (const auto& [identity, name] : remembered) out << name << ' ' << identity << '\n';
    out.flush();
    if (!out) {
      out.close();
      std::remove(strTemp.c_str());
      return;
    }
  }
  if (std::rename(strTemp.c_str(), strPath.c_str()) != 0) std::remove(strTemp.c_str());
}

// Holds an exclusive lock on a file beside the state file, so that two programs starting
// together do not hand out the same number twice.
class CStateLock {
 public:
  explicit CStateLock(const std::string& strPath)
      : m_hFd(::open((strPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (m_hFd >= 0) ::flock(m_hFd, LOCK_EX);
  }
  ~CStateLock() {
    if (m_hFd >= 0) ::close(m_hFd);  // closing releases the lock
  }
  CStateLock(const CStateLock&) = delete;
  CStateLock& operator=(const CStateLock&) = delete;
  bool Held() const { return m_hFd >= 0; }

 private:
  int m_hFd;
};

bool MapNames(const CDeviceMap& map, const FoundTty& tty) {
  for (const auto& [name, target] : map.Entries()) {
    if (target == tty.strDevPath || (!tty.strByIdPath.empty() && target == tty.strByIdPath)) {
      return true;
    }
  }
  return false;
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
  CStateLock lock(strStateFile);
  std::map<std::string, std::string> remembered = ReadRemembered(strStateFile);
  const std::map<std::string, std::string> before = remembered;

  std::set<std::string> used = {"COM3"};
  for (const auto& [name, target] : pMap->Entries()) used.insert(name);
  std::set<std::string> reserved;  // numbers of adapters not plugged in now stay theirs
  for (const auto& [identity, name] : remembered) reserved.insert(name);

  int nNext = kFirstFoundNumber;
  for (FoundTty& tty : ttys) {
    if (!tty.IsAdapter() || tty.strIdentity.empty() || MapNames(*pMap, tty)) continue;
    std::string name;
    if (auto it = remembered.find(tty.strIdentity); it != remembered.end()) name = it->second;
    if (name.empty() || used.count(name) != 0) {
      name.clear();
      for (; nNext <= kLastNumber && name.empty(); ++nNext) {
        std::string candidate = "COM" + std::to_string(nNext);
        if (used.count(candidate) == 0 && reserved.count(candidate) == 0) name = candidate;
      }
      if (name.empty()) continue;
    }
    used.insert(name);
    remembered[tty.strIdentity] = name;
    tty.strComName = name;
    pMap->Set(name, tty.Target());
  }
  if (lock.Held() && remembered != before) WriteRemembered(strStateFile, remembered);
  pMap->SetFoundTtys(std::move(ttys));
}

}  // namespace qb
