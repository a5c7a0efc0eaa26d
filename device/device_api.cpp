/*
 * Keeps one process-wide registry of open device handles and of the device map, and routes each
 * handle operation to the port or bridge a backend opened for it. Opening rebuilds the map, turns
 * the name into a target, has the target's backend open it, and stores the device, its backend and
 * a DeviceHandleInfo under a new handle number. Each operation copies the handle's shared pointers
 * out under the registry mutex and calls the backend without the lock, so a blocking WaitEvent or
 * Write never holds it and a CloseDevice meanwhile cannot free the objects in use. Outcomes go to
 * the failure and success listeners, with the backend's reason taken from the device error reason.
 */
#include "device/device_api.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/paths.h"
#include "device/com_names.h"
#include "device/device_failure.h"

namespace qb {
namespace {

// handles, openedBy and infos share the same keys: all three are filled in OpenDeviceHandle and
// erased together in CloseDevice.
struct Registry {
  // Guards every field; it is never held while a backend runs or the map file is read.
  std::mutex mutex;
  std::map<DeviceHandle, OpenedDevice> handles;
  // The backend that opened each handle, for what it can do beyond opening.
  std::map<DeviceHandle, std::shared_ptr<const DeviceBackendDescriptor>> openedBy;
  std::map<DeviceHandle, DeviceHandleInfo> infos;
  // The first handle is 3, and values below 3 are never handed out, so kInvalidHandle (-1) never
  // names an open device.
  DeviceHandle nNext = 3;
  // Replaced whole, never changed in place: a reader copies the pointer under the lock.
  std::shared_ptr<const CDeviceMap> pMap;
  // Set by SetDeviceMap: Rebuild then returns the set map as it is, and RegisterTtyFinder leaves
  // it in place.
  bool bPinned = false;
  // Counts SetDeviceMap and ReloadDeviceMap, so that a map built meanwhile is not stored.
  uint64_t nMapGeneration = 0;
  TtyFinder finder;
  // Warning lines already printed; insert's second result tells whether a line is new.
  std::set<std::string> reportedWarnings;
  bool bHasFamilyOverride = false;
  Family familyOverride = Family::kNt;
};

Registry& GetRegistry() {
  static Registry* p = new Registry();  // never destroyed: handles may close during exit
  return *p;
}

// Returns a copy whose shared pointers keep the port and bridge alive; for an unknown handle both
// are null, which every caller treats as failure.
OpenedDevice Lookup(DeviceHandle h) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.handles.find(h);
  return it == r.handles.end() ? OpenedDevice{} : it->second;
}

std::shared_ptr<ISerialPort> Port(DeviceHandle h) {
  // Cleared first so that a reason left by an earlier call is not reported for this one.
  ClearDeviceErrorReason();
  return Lookup(h).pPort;
}

// Reports a failed operation on an open handle with the backend's reason, or strDefault when
// it gave none. A device that went away is said once per handle.
void ReportFailure(DeviceHandle h, DeviceOperation operation, const char* pszDefault) {
  // Reason and gone flag are read and cleared before the lock, so the listeners never see them
  // again for a later call.
  std::optional<std::string> strReason = GetDeviceErrorReason();
  const bool bGone = IsDeviceErrorGone();
  ClearDeviceErrorReason();
  DeviceFailure failure;
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.infos.find(h);
    if (it == r.infos.end()) return;  // not open (or closed meanwhile): no device to name
    // A device that went away is reported once per handle; later gone failures on it are dropped,
    // while other failures are still reported.
    if (bGone && it->second.bGoneReported) return;
    if (bGone) it->second.bGoneReported = true;
    failure.strName = it->second.strName;
    failure.strTarget = it->second.strTarget;
  }
  // With no backend reason and a null default nothing is reported; a port closed under a pending
  // WaitEvent ends here silently.
  if (!strReason && pszDefault == nullptr) return;
  failure.operation = operation;
  failure.strReason = strReason ? *strReason : pszDefault;
  failure.bGone = bGone;
  ReportDeviceFailure(failure);
}

// Tells the listeners that an operation on h succeeded.
void ReportSuccess(DeviceHandle h, DeviceOperation operation) {
  // Skips the lock and the name copy when nobody listens.
  if (!HasDeviceSuccessListeners()) return;
  std::string strName;
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.infos.find(h);
    if (it == r.infos.end()) return;
    strName = it->second.strName;
  }
  ReportDeviceSuccess(strName, operation);
}

// Keeps the settings as lastState for GetDeviceHandleInfo; a handle closed meanwhile is ignored.
void RememberState(DeviceHandle h, const CommState& state) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.infos.find(h);
  if (it != r.infos.end()) it->second.lastState = state;
}

// A map may hold thousands of names; a message names the first few and counts the rest.
std::string ListNames(const CDeviceMap& map) {
  constexpr size_t kMaxListed = 8;
  constexpr size_t kMaxNameShown = 40;
  std::string s;
  size_t nListed = 0;
  for (const auto& [name, target] : map.Entries()) {
    // The post-increment stops at the ninth entry: with 11 names, 8 are listed and " and 3 more"
    // follows. A name over 40 characters shows its first 40 and "...".
    if (nListed++ == kMaxListed) break;
    s += (s.empty() ? "" : ", ") + name.substr(0, kMaxNameShown);
    if (name.size() > kMaxNameShown) s += "...";
  }
  if (map.Entries().size() > kMaxListed) {
    s += " and " + std::to_string(map.Entries().size() - kMaxListed) + " more";
  }
  // An empty map gives "none".
  return s.empty() ? "none" : s;
}

void ReportOpenFailure(std::string strName, std::string strTarget, std::string strReason,
                       bool bNotInMap = false) {
  DeviceFailure failure;
  failure.bNotInMap = bNotInMap;
  failure.strName = std::move(strName);
  failure.strTarget = std::move(strTarget);
  failure.operation = DeviceOperation::kOpen;
  failure.strReason = std::move(strReason);
  ReportDeviceFailure(failure);
}

CDeviceMap BuildMap(const TtyFinder& finder) {
  CDeviceMap map = CDeviceMap::FromFile(DeviceMapPath());
  // Without a finder the map holds only the file's entries; with one, the adapters it reports get
  // the names remembered in StateDir()/com-names.
  if (finder) AssignComNames(&map, finder(), StateDir() + "/com-names");
  return map;
}

// Builds the map outside the lock (it reads files) and stores it unless a map was set or
// reloaded meanwhile.
std::shared_ptr<const CDeviceMap> Rebuild(Registry& r) {
  TtyFinder finder;
  uint64_t nGeneration = 0;
  {
    std::lock_guard lock(r.mutex);
    if (r.bPinned) return r.pMap;
    finder = r.finder;
    nGeneration = r.nMapGeneration;
  }
  // Built without the lock, since it reads files.
  auto pMap = std::make_shared<const CDeviceMap>(BuildMap(finder));
  std::vector<std::string> fresh;
  {
    std::lock_guard lock(r.mutex);
    // Example: the generation read was 4; if SetDeviceMap ran meanwhile it is now 5, so this map
    // goes back to the caller but is not stored and the set map stays.
    if (r.nMapGeneration == nGeneration) r.pMap = pMap;
    // New warnings are collected even when the map is not stored.
    for (const MapWarning& w : pMap->Warnings()) {
      std::string line = FormatMapWarning(w);
      if (r.reportedWarnings.insert(line).second) fresh.push_back(std::move(line));
    }
    for (const std::string& line : pMap->NamingProblems()) {
      if (r.reportedWarnings.insert(line).second) fresh.push_back(line);
    }
  }
  // Printed after the lock is released.
  for (const std::string& line : fresh) std::fprintf(stderr, "%s\n", line.c_str());
  return pMap;
}

std::shared_ptr<const CDeviceMap> Snapshot() {
  Registry& r = GetRegistry();
  {
    std::lock_guard lock(r.mutex);
    if (r.pMap) return r.pMap;
  }
  // A null pMap means "read again at the next use".
  return Rebuild(r);
}

}  // namespace

void RegisterTtyFinder(TtyFinder finder) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.finder = std::move(finder);
  // Dropping the map makes the next use build it with the new finder.
  if (!r.bPinned) r.pMap.reset();
}

CDeviceMap GetDeviceMap() {
  // Copies the shared snapshot, so the caller's map is unaffected by later rebuilds.
  return *Snapshot();
}

void SetDeviceMap(const CDeviceMap& map) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.pMap = std::make_shared<const CDeviceMap>(map);
  r.bPinned = true;
  // Makes any Rebuild already running discard its result.
  ++r.nMapGeneration;
}

void ReloadDeviceMap() {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.pMap.reset();
  r.bPinned = false;
  ++r.nMapGeneration;
}

void RefreshDeviceMap() {
  Rebuild(GetRegistry());
}

std::string DeviceMapPath() {
  return ConfigDir() + "/devices.ini";
}

std::string FormatMapWarning(const MapWarning& warning) {
  std::string s = DeviceMapPath() + ":";
  // A warning with nLine 0 has no line part: "PATH: TEXT"; with nLine 12 it reads "PATH:12: TEXT".
  if (warning.nLine > 0) s += std::to_string(warning.nLine) + ":";
  return s + " " + warning.strText;
}

Family GetPlatformFamily() {
  Registry& r = GetRegistry();
  {
    std::lock_guard lock(r.mutex);
    if (r.bHasFamilyOverride) return r.familyOverride;
  }
  // The map's family may require building the map first.
  return Snapshot()->GetFamily();
}

void SetPlatformFamilyOverride(const Family* pFamily) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.bHasFamilyOverride = pFamily != nullptr;
  if (pFamily != nullptr) r.familyOverride = *pFamily;
}

uint32_t GetVersion() {
  // The 9x value has its top bit set and the NT value has it clear, as the header promises.
  return GetPlatformFamily() == Family::kNt ? 0x0A280105u : 0xC0000A04u;
}

uint32_t GetPlatformId() {
  return GetPlatformFamily() == Family::kNt ? kPlatformIdNt : kPlatformId9x;
}

DeviceHandle OpenDeviceHandle(std::string_view strPath, ShareMode mode) {
  Registry& r = GetRegistry();
  // Rebuilt on every open so that an edited file or a newly plugged adapter counts; a set map is
  // returned unchanged.
  std::shared_ptr<const CDeviceMap> pMap = Rebuild(r);
  std::string name = pMap->CanonicalName(strPath);
  // An empty canonical name means the map has no such entry; a name kept for an absent adapter
  // gets its own reason, any other is reported as not in the map with the known names listed.
  if (name.empty()) {
    if (const std::string* pAdapter = pMap->FindAbsentAdapter(strPath); pAdapter != nullptr) {
      ReportOpenFailure(NormalizeDeviceName(strPath), "",
                        "the adapter this name is kept for (" + *pAdapter + ") is not plugged in");
      return kInvalidHandle;
    }
    std::string strReason =
        "not in the device map (" + DeviceMapPath() + "); the names there are " + ListNames(*pMap);
    for (const std::string& line : pMap->NamingProblems()) strReason += "; " + line;
    ReportOpenFailure(NormalizeDeviceName(strPath), "", std::move(strReason), true);
    return kInvalidHandle;
  }
  std::string target = *pMap->Resolve(name);
  std::shared_ptr<const DeviceBackendDescriptor> pBackend = FindDeviceBackend(target);
  if (!pBackend || !pBackend->fnOpen) {
    ReportOpenFailure(name, target, "no device of this kind can be opened here");
    return kInvalidHandle;
  }
  OpenedDevice device;
  // Cleared so that any reason read afterwards was set by fnOpen.
  ClearDeviceErrorReason();
  // A true return with neither a port nor a bridge is treated as a failed open.
  if (!pBackend->fnOpen(name, target, mode, &device) || (!device.pPort && !device.pBridge)) {
    std::optional<std::string> strReason = GetDeviceErrorReason();
    ClearDeviceErrorReason();
    ReportOpenFailure(name, target, strReason ? *strReason : "the device did not open");
    return kInvalidHandle;
  }
  DeviceHandle h = kInvalidHandle;
  {
    std::lock_guard lock(r.mutex);
    h = r.nNext++;
    if (r.nNext < 3) r.nNext = 3;
    r.handles.emplace(h, std::move(device));
    r.openedBy.emplace(h, std::move(pBackend));
    // A new handle starts with no remembered settings and no gone report.
    r.infos[h] = DeviceHandleInfo{name, target, std::nullopt, false};
  }
  ReportDeviceSuccess(name, DeviceOperation::kOpen);
  return h;
}

bool CloseDevice(DeviceHandle h) {
  Registry& r = GetRegistry();
  OpenedDevice device;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.handles.find(h);
    // An unknown or already closed handle returns false, so no device is closed twice.
    if (it == r.handles.end()) return false;
    device = std::move(it->second);
    r.handles.erase(it);
    r.infos.erase(h);
    r.openedBy.erase(h);
  }
  // Close runs outside the lock; it ends a WaitEvent pending on another thread, whose copied
  // pointer keeps the port alive.
  if (device.pPort) device.pPort->Close();
  if (device.pBridge) device.pBridge->Close();
  return true;
}

bool DeviceIoControl(DeviceHandle h, uint32_t nCode, const void* pIn, uint32_t nIn, void* pOut,
                     uint32_t nOut, uint32_t* pReturned) {
  uint32_t nReturned = 0;
  ClearDeviceErrorReason();
  OpenedDevice device = Lookup(h);
  auto pBridge = device.pBridge;
  // Without a bridge the request fails without reaching any backend.
  bool ok = pBridge && pBridge->Control(nCode, static_cast<const uint8_t*>(pIn), nIn,
                                        static_cast<uint8_t*>(pOut), nOut, &nReturned);
  // On failure the returned count is 0, whatever the bridge wrote into nReturned.
  if (pReturned != nullptr) *pReturned = ok ? nReturned : 0;
  if (ok) ReportSuccess(h, DeviceOperation::kRequest);
  if (!ok) {
    ReportFailure(h, DeviceOperation::kRequest,
                  pBridge ? "the bridge refused the request"
                          : "this device has no bridge driver behind it, so it answers no bridge "
                            "request");
  }
  return ok;
}

bool GetCommState(DeviceHandle h, CommState* pState) {
  auto p = Port(h);
  if (p && p->GetState(pState)) {
    // Remembers what the port reported, not what was last set.
    RememberState(h, *pState);
    ReportSuccess(h, DeviceOperation::kGetSettings);
    return true;
  }
  ReportFailure(h, DeviceOperation::kGetSettings, "the device did not answer");
  return false;
}

bool SetCommState(DeviceHandle h, const CommState& state) {
  auto p = Port(h);
  if (p && p->SetState(state)) {
    RememberState(h, state);
    ReportSuccess(h, DeviceOperation::kSetSettings);
    return true;
  }
  ReportFailure(h, DeviceOperation::kSetSettings, "the device cannot take these settings");
  return false;
}

bool GetCommTimeouts(DeviceHandle h, CommTimeouts* pTimeouts) {
  auto p = Port(h);
  // Timeouts, mask, modem status and line errors report neither success nor failure to the
  // listeners.
  return p && p->GetTimeouts(pTimeouts);
}

bool SetCommTimeouts(DeviceHandle h, const CommTimeouts& timeouts) {
  auto p = Port(h);
  return p && p->SetTimeouts(timeouts);
}

bool SetCommMask(DeviceHandle h, uint32_t nMask) {
  auto p = Port(h);
  return p && p->SetEventMask(nMask);
}

bool EscapeCommFunction(DeviceHandle h, uint32_t nCode) {
  auto p = Port(h);
  if (p && p->EscapeFunction(nCode)) return true;
  // An escape failure is reported as a settings failure, and only when the backend gave a reason.
  ReportFailure(h, DeviceOperation::kSetSettings, nullptr);
  return false;
}

bool GetCommModemStatus(DeviceHandle h, uint32_t* pStatus) {
  auto p = Port(h);
  return p && p->GetModemStatus(pStatus);
}

bool TakeCommErrors(DeviceHandle h, uint32_t* pErrors) {
  auto p = Port(h);
  return p && p->TakeLineErrors(pErrors);
}

bool WaitCommEvent(DeviceHandle h, uint32_t* pMask) {
  auto p = Port(h);
  if (p && p->WaitEvent(pMask)) return true;
  ReportFailure(h, DeviceOperation::kWait, nullptr);  // a plain close gives no reason
  return false;
}

uint32_t WritePort(DeviceHandle h, const void* pData, uint32_t nCount) {
  auto p = Port(h);
  uint32_t n = p ? p->Write(static_cast<const uint8_t*>(pData), nCount) : 0;
  // Example: 60 of 100 bytes taken is a failure; a write of 0 bytes returns 0 and reports nothing.
  if (n < nCount) {
    ReportFailure(h, DeviceOperation::kWrite, nullptr);
  } else if (nCount != 0) {
    ReportSuccess(h, DeviceOperation::kWrite);
  }
  return n;
}

bool GetWriteProgress(DeviceHandle h, WriteProgress* pProgress) {
  // Uses Lookup, not Port, so the device error reason stays untouched.
  auto p = Lookup(h).pPort;
  return p && p->GetWriteProgress(pProgress);
}

uint32_t ReadPort(DeviceHandle h, void* pBuffer, uint32_t nCount) {
  auto p = Port(h);
  uint32_t n = p ? p->Read(static_cast<uint8_t*>(pBuffer), nCount) : 0;
  // With a null default, an empty read is reported only when the backend set a reason.
  if (n == 0) {
    ReportFailure(h, DeviceOperation::kRead, nullptr);  // nothing arrived is no failure
  } else {
    ReportSuccess(h, DeviceOperation::kRead);
  }
  return n;
}

std::optional<DeviceHandleInfo> GetDeviceHandleInfo(DeviceHandle h) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.infos.find(h);
  if (it == r.infos.end()) return std::nullopt;
  return it->second;
}

size_t CountOpenHandlesForLeakCheck() {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  return r.handles.size();
}

bool SettleLineEventsForScriptedRun(uint32_t nRealMs) {
  std::vector<
      std::pair<std::shared_ptr<ISerialPort>, std::shared_ptr<const DeviceBackendDescriptor>>>
      ports;
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    // Ports and backends are copied under the lock and settled after it is released, since
    // settling may wait up to nRealMs.
    for (auto& [h, d] : r.handles) {
      auto it = r.openedBy.find(h);
      if (d.pPort && it != r.openedBy.end() && it->second->fnSettleForScriptedRun) {
        ports.emplace_back(d.pPort, it->second);
      }
    }
  }
  bool ok = true;
  for (auto& [pPort, pBackend] : ports) {
    // ok is placed last so every port is still settled after one returns false; the result is
    // false if any did.
    ok = pBackend->fnSettleForScriptedRun(*pPort, nRealMs) && ok;
  }
  return ok;
}

}  // namespace qb
