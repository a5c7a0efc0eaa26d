// Profile files (the writer's defaults file, the device map) come from users' hands.
#include <cstdint>
#include <string_view>

#include "platform/device_map.h"
#include "platform/profile.h"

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
  }
  return 0;
}
