// In-memory devices for the console's tests, served under the device-map target "fake":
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

#include "platform/device.h"
#include "platform/device_api.h"
#include "testing/fake_serial_port.h"

namespace qb {

// Records every request and answers with preset bytes.
class CFakeBridge final : public IBridgeControl {
 public:
  struct Request {
    uint32_t nCode;
    std::vector<uint8_t> in;
    uint32_t nOut;
  };
  bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut, uint32_t nOut,
               uint32_t* pReturned) override;

  std::vector<Request> Requests();
  void SetFail(bool bFail);
  void SetAnswer(std::vector<uint8_t> answer);  // copied into the output, as far as it fits

 private:
  std::mutex m_mutex;
  std::vector<Request> m_requests;
  std::vector<uint8_t> m_answer;
  bool m_bFail = false;
};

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
  // The bridge of strName's chip (created on first use).
  std::shared_ptr<CFakeBridge> Bridge(const std::string& strName);
  // Successful opens of strName so far.
  int OpenCount(const std::string& strName);

  static constexpr const char* kDefaultMap =
      "[devices]\nCOM3 = fake\nCOM12 = fake\nUSBCOM-1 = fake:COM3\n";

 private:
  struct Chip {
    std::shared_ptr<CFakeBridge> pBridge = std::make_shared<CFakeBridge>();
    std::shared_ptr<CFakeSerialPort> pPort;
    int nOpens = 0;
  };
  bool Open(const std::string& strName, const std::string& strTarget, ShareMode mode,
            OpenedDevice* pDevice);
  Chip& ChipLocked(const std::string& strName);

  std::mutex m_mutex;
  std::map<std::string, Chip> m_chips;
};

}  // namespace qb
