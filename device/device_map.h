// The device namespace: which names open, and what stands behind each. Read from
// ConfigDir()/devices.ini:
//   [devices]
//   COM3 = emulated            ; a chip of its own
//   USBCOM-1 = emulated:COM3   ; the bridge driver's device of COM3's chip
//   COM4 = /dev/ttyUSB0        # a real tty: any absolute path, such as a pty's link
//   [platform]
//   family = nt                ; or 9x, in any case
// A ';' or '#' at the start of a line or after white space starts a comment. A UTF-8
// byte-order mark is skipped, and UTF-16 with its mark is read as text. Lines the reader does
// not understand (a name with a control character among them) are kept as warnings with their
// line numbers; the rest still counts. The target forms are those the registered backends
// know (device_backend.h).
// Without the file: COM3 = emulated, USBCOM-1 = emulated:COM3, family nt. A name that is not
// in the map does not open; no path is ever built from a name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/found_tty.h"

namespace qb {

enum class Family { kNt, k9x };
// "nt" or "9x" in any case, as the map's [platform] and qbscript's --family take it.
std::optional<Family> ParseFamily(std::string_view value);

struct MapWarning {
  int nLine = 0;  // 1-based; 0 when it concerns the whole file
  std::string strText;
};

class CDeviceMap {
 public:
  static CDeviceMap Defaults();
  // The defaults when the file is missing; only what the file names when it exists. A file
  // that is there but cannot be taken (not a regular file, over kMaxProfileBytes, unreadable)
  // also gives the defaults, and *pWhyDefaults then says why (empty otherwise); the reason is
  // also the map's warning for the whole file.
  static CDeviceMap FromFile(const std::string& strPath, std::string* pWhyDefaults = nullptr);
  static CDeviceMap FromText(std::string_view text);

  // strName may carry the "\\.\" device prefix; names match without regard to case.
  // Returns the target ("emulated", "emulated:OTHER", a device path).
  std::optional<std::string> Resolve(std::string_view strName) const;
  // The canonical (upper-case) name that strName stands for, or empty.
  std::string CanonicalName(std::string_view strName) const;
  Family GetFamily() const { return m_family; }
  const std::map<std::string, std::string>& Entries() const { return m_entries; }
  const std::vector<MapWarning>& Warnings() const { return m_warnings; }
  // Every tty found on the machine, with the COM names given to adapters.
  const std::vector<FoundTty>& FoundTtys() const { return m_ttys; }
  // The found tty that strTarget opens (its /dev path or its stable link), or null.
  const FoundTty* FindTty(std::string_view strTarget) const;

  void Set(const std::string& strName, const std::string& strTarget);
  void SetFoundTtys(std::vector<FoundTty> ttys) { m_ttys = std::move(ttys); }
  void AddWarning(int nLine, std::string strText);

  // Why adapters got no COM name, or got one that is not remembered ("PATH: why; what
  // follows"), for standard error and the reasons of failed opens.
  const std::vector<std::string>& NamingProblems() const { return m_namingProblems; }
  void AddNamingProblem(std::string strText) { m_namingProblems.push_back(std::move(strText)); }
  // COM names kept for adapters that are not plugged in now, each with the adapter in words.
  void AddAbsentAdapter(const std::string& strName, std::string strAdapter) {
    m_absent[strName] = std::move(strAdapter);
  }
  // The adapter in words when strName is kept for one that is not plugged in; null otherwise.
  const std::string* FindAbsentAdapter(std::string_view strName) const;

 private:
  std::map<std::string, std::string> m_entries;  // upper-case name -> target
  Family m_family = Family::kNt;
  std::vector<MapWarning> m_warnings;
  std::vector<FoundTty> m_ttys;
  std::vector<std::string> m_namingProblems;
  std::map<std::string, std::string> m_absent;  // upper-case name -> the adapter in words
};

// Strips one "\\.\" prefix and upper-cases; empty when nothing is left or when what is left
// starts with the prefix again (no entry can be named so).
std::string NormalizeDeviceName(std::string_view strName);

inline const std::string* CDeviceMap::FindAbsentAdapter(std::string_view strName) const {
  auto it = m_absent.find(NormalizeDeviceName(strName));
  return it == m_absent.end() ? nullptr : &it->second;
}

}  // namespace qb
