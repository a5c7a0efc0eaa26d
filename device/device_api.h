// Handles and the operations the programs perform on devices. A handle is a small integer;
// kInvalidHandle means "not open". Names resolve only through the device map
// (device_map.h); the backends that serve targets are registered at start-up
// (device_backend.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/comm.h"
#include "device/device.h"
#include "device/device_backend.h"
#include "device/device_map.h"

namespace qb {

using DeviceHandle = int32_t;
constexpr DeviceHandle kInvalidHandle = -1;

// Replaces the finder of the map's adapters (null: none); a backend's record sets its own.
void RegisterTtyFinder(TtyFinder finder);

// The device map in force, as a snapshot the caller owns: ConfigDir()/devices.ini with the
// adapters the tty finder sees added under their remembered COM names (com_names.h), unless a
// map was set. Built on first use; every OpenDevice builds it again, so that an edited file or
// an adapter plugged in meanwhile counts.
CDeviceMap GetDeviceMap();
// Sets a map that stands as it is (no file, no adapters) until ReloadDeviceMap.
void SetDeviceMap(const CDeviceMap& map);
// Back to the file and the adapters, read again at the next use.
void ReloadDeviceMap();
// Builds the map again now unless one was set. Warnings of the file not seen before go to
// standard error, once each per process.
void RefreshDeviceMap();
// Where the device map file is looked for.
std::string DeviceMapPath();
// "PATH:LINE: TEXT", as a warning of the map file is shown.
std::string FormatMapWarning(const MapWarning& warning);

// The Windows-family flag the programs see: the map's [platform] family unless overridden.
Family GetPlatformFamily();
void SetPlatformFamilyOverride(const Family* pFamily);  // null: back to the map's
// Version value whose top bit is set on the 9x family, clear on the NT family.
uint32_t GetVersion();
// Platform id: kPlatformId9x or kPlatformIdNt.
inline constexpr uint32_t kPlatformId9x = 1;
inline constexpr uint32_t kPlatformIdNt = 2;
uint32_t GetPlatformId();

DeviceHandle OpenDeviceHandle(std::string_view strPath, ShareMode mode);
bool CloseDevice(DeviceHandle h);

bool DeviceIoControl(DeviceHandle h, uint32_t nCode, const void* pIn, uint32_t nIn, void* pOut,
                     uint32_t nOut, uint32_t* pReturned);

bool GetCommState(DeviceHandle h, CommState* pState);
bool SetCommState(DeviceHandle h, const CommState& state);
bool GetCommTimeouts(DeviceHandle h, CommTimeouts* pTimeouts);
bool SetCommTimeouts(DeviceHandle h, const CommTimeouts& timeouts);
bool SetCommMask(DeviceHandle h, uint32_t nMask);
bool EscapeCommFunction(DeviceHandle h, uint32_t nCode);
// The modem lines (kModem... bits); false when the port cannot read them (a pseudo-terminal).
// Neither query sets the failure reason: a port without lines is no failure.
bool GetCommModemStatus(DeviceHandle h, uint32_t* pStatus);
// The line errors (kLineError... bits) since the last call; false when the port cannot tell.
bool TakeCommErrors(DeviceHandle h, uint32_t* pErrors);
// Blocks until a line event of the mask (true) or until the handle is closed (false).
bool WaitCommEvent(DeviceHandle h, uint32_t* pMask);
// Bounded write of a whole block; immediate read. Both return the count moved.
uint32_t WritePort(DeviceHandle h, const void* pData, uint32_t nCount);
uint32_t ReadPort(DeviceHandle h, void* pBuffer, uint32_t nCount);
// Any thread: how far a WritePort on h running on another thread has come; false when none
// runs. Sets no failure reason.
bool GetWriteProgress(DeviceHandle h, WriteProgress* pProgress);

// What a handle stands for, and the settings it last read or took.
struct DeviceHandleInfo {
  std::string strName;    // canonical name ("COM4")
  std::string strTarget;  // the map's target ("/dev/ttyUSB0", "emulated")
  std::optional<CommState> lastState;
  bool bGoneReported = false;
};
std::optional<DeviceHandleInfo> GetDeviceHandleInfo(DeviceHandle h);

// Handles open now (for leak checks).
size_t CountOpenHandlesForLeakCheck();
// For scripted runs: waits up to nRealMs until every open port's signalled line events have
// been taken by its waiter, on the ports whose backends can tell.
bool SettleLineEventsForScriptedRun(uint32_t nRealMs);

}  // namespace qb
