// Profile files (the writer's defaults file, the device map) come from users' hands.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/profile.h"
#include "device/device_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  std::string_view text(reinterpret_cast<const char*>(pData), nSize);
  qb::CProfile profile;
  profile.Parse(text);
  std::string value;
  profile.Lookup("Application", "VendorID", &value);
  for (const auto& [key, v] : profile.Section("devices")) {
    if (key.empty()) __builtin_trap();  // a key is never empty
  }
  qb::CDeviceMap map = qb::CDeviceMap::FromText(text);
  for (const auto& [name, target] : map.Entries()) {
    if (map.Resolve(name) != target) __builtin_trap();  // every entry resolves to itself
    for (char c : name) {
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();  // names are printable
    }
    if (target.find('\0') != std::string::npos) __builtin_trap();  // a path is cut at none
  }
  // A UTF-8 byte-order mark in front of a file that has no mark changes nothing.
  const std::string_view head = text.substr(0, 2);
  const bool bMarked =
      text.substr(0, 3) == "\xEF\xBB\xBF" || head == "\xFF\xFE" || head == "\xFE\xFF";
  if (!bMarked &&
      qb::CDeviceMap::FromText("\xEF\xBB\xBF" + std::string(text)).Entries() != map.Entries()) {
    __builtin_trap();
  }
  return 0;
}
