// A device backend as one record: the targets it serves, how it opens one, how it tells a
// target it knows and says what stands behind it, and what it can do beyond opening. The
// device map, the device descriptions and the handles ask the registered records; none of
// them knows a backend's target syntax.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/device.h"
#include "device/found_tty.h"

namespace qb {

class CDeviceMap;

enum class ShareMode { kExclusive, kShared };

// Opens strTarget (the map's right-hand side) for the canonical name strName. Returns false
// when the device cannot be opened (missing, in use, unplugged), after setting the reason
// with SetDeviceErrorReason (device_failure.h).
using DeviceBackend = std::function<bool(const std::string& strName, const std::string& strTarget,
                                         ShareMode mode, OpenedDevice* pDevice)>;

// Finds the ttys on the machine.
using TtyFinder = std::function<std::vector<FoundTty>()>;

struct DeviceBackendDescriptor {
  // Targets that begin with it are opened and described by this backend ("emulated", "/").
  std::string strPrefix;
  DeviceBackend fnOpen;
  // The target forms it serves, as a map's warning names them ("emulated:NAME").
  std::vector<std::string> targetForms;
  // True when strTarget is one of those forms; unset: the map warns about every target.
  std::function<bool(std::string_view strTarget)> fnIsTarget;
  // What stands behind strTarget, in words ("emulated chip"); empty when the backend cannot
  // say. Unset: "unknown kind of target".
  std::function<std::string(const CDeviceMap& map, const std::string& strTarget)> fnDescribe;
  // Optional: the devices of this kind on the machine, for the map's adapter names.
  TtyFinder fnFindTtys;
  // Optional, for scripted runs: waits up to nRealMs until the events already signalled on a
  // port this backend opened have been taken by its waiter. True when that state came.
  std::function<bool(ISerialPort& port, uint32_t nRealMs)> fnSettleForScriptedRun;
};

// Adds a backend, or replaces the one with the same prefix. A finder given here becomes the
// one the device map uses.
void RegisterDeviceBackend(DeviceBackendDescriptor descriptor);

// The backend whose prefix strTarget begins with (the first registered), or null.
std::shared_ptr<const DeviceBackendDescriptor> FindDeviceBackend(std::string_view strTarget);

// True for a target form that a registered backend knows.
bool IsKnownTargetForm(std::string_view strTarget);
// The registered backends' target forms in words: "emulated, emulated:NAME or an absolute tty
// path".
std::string DescribeKnownTargetForms();
// What stands behind strTarget in words, from the backend that serves it.
std::string DescribeTargetKind(const CDeviceMap& map, const std::string& strTarget);

}  // namespace qb
