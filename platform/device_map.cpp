/*
 * Builds the device namespace from profile text or a file, and answers lookups by name. Every
 * name, whether stored or looked up, passes through NormalizeDeviceName, so entries are keyed
 * upper-case and without the device prefix. FromFile falls back to Defaults when the file cannot
 * be read, and FromText keeps only the [devices] entries and the [platform] family.
 */
#include "platform/device_map.h"

#include <algorithm>
#include <cctype>

#include "platform/outside_file.h"
#include "platform/profile.h"

namespace qb {

std::string NormalizeDeviceName(std::string_view strName) {
  // One optional prefix, and a name never starts with another: stored names and names looked
  // up go through this one rule, so every entry is reached by its own name.
  constexpr std::string_view kPrefix = "\\\\.\\";
  if (strName.substr(0, kPrefix.size()) == kPrefix) strName.remove_prefix(kPrefix.size());
  // Example: "\\.\com3" becomes "COM3"; "\\.\\\.\x" returns empty here, and "\\.\" alone also ends
  // up empty because nothing is left.
  if (strName.substr(0, kPrefix.size()) == kPrefix) return {};
  std::string r(strName);
  // The unsigned char parameter keeps toupper defined for bytes above 127.
  std::transform(r.begin(), r.end(), r.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return r;
}

CDeviceMap CDeviceMap::Defaults() {
  CDeviceMap map;
  map.Set("COM3", "emulated");
  map.Set("USBCOM-1", "emulated:COM3");
  return map;
}

CDeviceMap CDeviceMap::FromFile(const std::string& strPath, std::string* pWhyDefaults) {
  if (pWhyDefaults != nullptr) pWhyDefaults->clear();
  std::string text;
  const OutsideFileError error = ReadOutsideFile(strPath, kMaxProfileBytes, &text);
  // Only a clean read is parsed; a missing file gives the defaults silently, while any other error
  // also gives them but records the reason.
  if (error == OutsideFileError::kNone) return FromText(text);
  if (error != OutsideFileError::kMissing && pWhyDefaults != nullptr) {
    *pWhyDefaults = strPath + ": " + DescribeOutsideFileError(error) +
                    "; using the built-in devices COM3 and USBCOM-1";
  }
  return Defaults();
}

CDeviceMap CDeviceMap::FromText(std::string_view text) {
  CProfile profile;
  profile.Parse(text);
  CDeviceMap map;
  for (const auto& [name, target] : profile.Section("devices")) map.Set(name, target);
  std::string family;
  if (profile.Lookup("platform", "family", &family)) {
    // Any value other than exactly 9x or 9X selects nt.
    map.m_family = (family == "9x" || family == "9X") ? Family::k9x : Family::kNt;
  }
  return map;
}

void CDeviceMap::Set(const std::string& strName, const std::string& strTarget) {
  std::string name = NormalizeDeviceName(strName);
  // A name that normalizes to empty is dropped, and a later Set of the same name overwrites the
  // earlier target.
  if (!name.empty()) m_entries[name] = strTarget;
}

std::optional<std::string> CDeviceMap::Resolve(std::string_view strName) const {
  auto it = m_entries.find(NormalizeDeviceName(strName));
  if (it == m_entries.end()) return std::nullopt;
  return it->second;
}

std::string CDeviceMap::CanonicalName(std::string_view strName) const {
  std::string name = NormalizeDeviceName(strName);
  // Returns the name only when it is an entry, so "com3" and "\\.\COM3" both come back as the
  // single spelling COM3.
  return m_entries.count(name) != 0 ? name : std::string();
}

}  // namespace qb
