// Devices for the console's tests, served under the device-map target "fake":
// "NAME = fake" is a COM port with a bridge behind it, "NAME = fake:OTHER" the bridge
// driver's device of OTHER's chip. A port opened exclusively refuses every further open of
// its name while it is open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/device_api.h"
#include "testing/fake_backend.h"
#include "testing/fake_serial_port.h"
#include "testing/recording_bridge.h"

namespace qb {

// Installs a device map of fake devices for its lifetime (restores the map file's after).
class CFakeConsoleDevices {
 public:
  // Default map: COM3 and COM12 are ports, USBCOM-1 is COM3's driver device.
  explicit CFakeConsoleDevices(const std::string& strMapText = kDefaultMap);
  ~CFakeConsoleDevices();
  CFakeConsoleDevices(const CFakeConsoleDevices&) = delete;
  CFakeConsoleDevices& operator=(const CFakeConsoleDevices&) = delete;

  // The port of the last open of strName; null before the first.
  std::shared_ptr<CFakeSerialPort> Port(const std::string& strName);
  // The bridge of strName's chip (created on first use): it takes every request and answers
  // no bytes until a test sets other rules.
  std::shared_ptr<CRecordingBridge> Bridge(const std::string& strName);
  // Successful opens of strName so far.
  int OpenCount(const std::string& strName);

  static constexpr const char* kDefaultMap =
      "[devices]\nCOM3 = fake\nCOM12 = fake\nUSBCOM-1 = fake:COM3\n";

 private:
  struct Chip {
    std::shared_ptr<CRecordingBridge> pBridge;
    std::shared_ptr<CFakeSerialPort> pPort;
    int nOpens = 0;
  };
  bool Open(const std::string& strName, const std::string& strTarget, ShareMode mode,
            OpenedDevice* pDevice);
  Chip& ChipLocked(const std::string& strName);

  std::mutex m_mutex;
  std::map<std::string, Chip> m_chips;
  CFakeBackend m_backend;  // last: it goes first, before what it serves
};

}  // namespace qb
