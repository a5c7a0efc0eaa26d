// The emulated chips of this process and the "emulated" device backend. A chip is named after
// the device-map entry that says "NAME = emulated"; "NAME = emulated:OTHER" reaches OTHER's
// chip through the bridge driver's own device. Each chip keeps its EEPROM in
// StateDir()/NAME.eeprom.
#include "emulator/emulator.h"

#include <map>
#include <mutex>

#include "base/paths.h"
#include "device/device_api.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulated_device.h"

namespace qb {
namespace {

constexpr std::string_view kTarget = "emulated";
constexpr std::string_view kOtherPrefix = "emulated:";
// Longest chain of "emulated:OTHER" entries followed before giving up (a loop in the map).
constexpr int kMaxHops = 8;

std::mutex g_mutex;
std::map<std::string, std::shared_ptr<CEmulatedChip>> g_chips;

// The name of the chip that strName reaches in map, or empty.
std::string ChipName(const CDeviceMap& map, std::string_view strName) {
  std::string name = map.CanonicalName(strName);
  for (int i = 0; i < kMaxHops && !name.empty(); ++i) {
    std::string target = *map.Resolve(name);
    if (target == kTarget) return name;
    if (target.compare(0, kOtherPrefix.size(), kOtherPrefix) != 0) return {};
    name = map.CanonicalName(std::string_view(target).substr(kOtherPrefix.size()));
  }
  return {};
}

// One path component per device name, different for different names: letters, digits, '-'
// and '_' stand for themselves (so "COM3" keeps "COM3.eeprom"), every other byte is "%XX".
std::string FileName(const std::string& strName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (char c : strName) {
    bool bPlain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
    if (bPlain) {
      s += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      s += '%';
      s += kHex[b >> 4];
      s += kHex[b & 0xF];
    }
  }
  return s + ".eeprom";
}

std::shared_ptr<CEmulatedChip> ChipCalled(const std::string& strChipName) {
  std::lock_guard lock(g_mutex);
  auto& pChip = g_chips[strChipName];
  if (!pChip) {
    std::string strDir = StateDir();
    MakeDirectories(strDir);
    pChip = std::make_shared<CEmulatedChip>(strChipName, strDir + "/" + FileName(strChipName));
  }
  return pChip;
}

bool OpenEmulated(const std::string& strName, const std::string& strTarget, ShareMode mode,
                  OpenedDevice* pDevice) {
  const bool bComPort = strTarget == kTarget;
  if (!bComPort && strTarget.compare(0, kOtherPrefix.size(), kOtherPrefix) != 0) return false;
  CDeviceMap map = GetDeviceMap();
  std::string strChip = ChipName(map, strName);
  if (strChip.empty()) return false;
  auto pChip = ChipCalled(strChip);
  auto endpoint = bComPort ? CEmulatedChip::Endpoint::kComPort : CEmulatedChip::Endpoint::kDriver;
  auto pSession = pChip->Open(endpoint, mode);
  if (!pSession) return false;
  if (bComPort) pDevice->pPort = std::make_shared<CEmulatedPort>(pChip, pSession);
  pDevice->pBridge = std::make_shared<CEmulatedBridge>(pChip, pSession);
  return true;
}

bool IsEmulatedTarget(std::string_view strTarget) {
  if (strTarget == kTarget) return true;
  return strTarget.substr(0, kOtherPrefix.size()) == kOtherPrefix &&
         !NormalizeDeviceName(strTarget.substr(kOtherPrefix.size())).empty();
}

std::string DescribeEmulated(const CDeviceMap& map, const std::string& strTarget) {
  if (strTarget == kTarget) return "emulated chip";
  if (strTarget.compare(0, kOtherPrefix.size(), kOtherPrefix) != 0) return {};
  std::string other = NormalizeDeviceName(std::string_view(strTarget).substr(kOtherPrefix.size()));
  return map.CanonicalName(other).empty() ? "bridge driver of " + other + ", not in the map"
                                          : "bridge driver of " + other + "'s emulated chip";
}

}  // namespace

void RegisterEmulatedBridge() {
  DeviceBackendDescriptor backend;
  backend.strPrefix = std::string(kTarget);
  backend.fnOpen = OpenEmulated;
  backend.targetForms = {std::string(kTarget), std::string(kOtherPrefix) + "NAME"};
  backend.fnIsTarget = IsEmulatedTarget;
  backend.fnDescribe = DescribeEmulated;
  // Only this backend's open makes the ports it holds.
  backend.fnSettleForScriptedRun = [](ISerialPort& port, uint32_t nRealMs) {
    return static_cast<CEmulatedPort&>(port).SettleEventsForScriptedRun(nRealMs);
  };
  RegisterDeviceBackend(std::move(backend));
}

std::shared_ptr<CEmulatedChip> FindEmulatedChip(const std::string& strDeviceName) {
  CDeviceMap map = GetDeviceMap();
  std::string strChip = ChipName(map, strDeviceName);
  return strChip.empty() ? nullptr : ChipCalled(strChip);
}

void ResetEmulatedChips() {
  std::lock_guard lock(g_mutex);
  g_chips.clear();
}

}  // namespace qb
