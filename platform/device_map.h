// The device namespace: which names open, and what stands behind each. Read from
// ConfigDir()/devices.ini:
//   [devices]
//   COM3 = emulated            ; a chip of its own
//   USBCOM-1 = emulated:COM3   ; the bridge driver's device of COM3's chip
//   COM4 = /dev/ttyUSB0        ; a real tty
//   [platform]
//   family = nt                ; or 9x
// Without the file: COM3 = emulated, USBCOM-1 = emulated:COM3, family nt. A name that is not
// in the map does not open; no path is ever built from a name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

enum class Family { kNt, k9x };

class CDeviceMap {
 public:
  static CDeviceMap Defaults();
  // The defaults when the file is missing; only what the file names when it exists. A file
  // that is there but cannot be taken (not a regular file, over kMaxProfileBytes, unreadable)
  // also gives the defaults, and *pWhyDefaults then says why (empty otherwise).
  static CDeviceMap FromFile(const std::string& strPath, std::string* pWhyDefaults = nullptr);
  static CDeviceMap FromText(std::string_view text);

  // strName may carry the "\\.\" device prefix; names match without regard to case.
  // Returns the target ("emulated", "emulated:OTHER", a device path).
  std::optional<std::string> Resolve(std::string_view strName) const;
  // The canonical (upper-case) name that strName stands for, or empty.
  std::string CanonicalName(std::string_view strName) const;
  Family GetFamily() const { return m_family; }
  const std::map<std::string, std::string>& Entries() const { return m_entries; }

  void Set(const std::string& strName, const std::string& strTarget);
  void SetFamily(Family family) { m_family = family; }

 private:
  std::map<std::string, std::string> m_entries;  // upper-case name -> target
  Family m_family = Family::kNt;
};

// Strips one "\\.\" prefix and upper-cases; empty when nothing is left or when what is left
// starts with the prefix again (no entry can be named so).
std::string NormalizeDeviceName(std::string_view strName);

}  // namespace qb
