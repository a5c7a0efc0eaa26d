// The shared serial-port suite on every kind of port the console is tested on: the in-memory
// fake most console tests use, the emulated chip's COM port, and a tty over a pseudo-terminal.
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "device/posix/posix_serial.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "testing/fake_backend.h"
#include "testing/fake_serial_port.h"
#include "testing/pty_test_support.h"
#include "testing/serial_port_suite.h"

namespace qb {
namespace {

// The far end of the fake: what the port wrote is what the device received.
class CFakeFarEnd final : public ISerialFarEnd {
 public:
  explicit CFakeFarEnd(std::shared_ptr<CFakeSerialPort> pPort) : m_pPort(std::move(pPort)) {}
  void Send(const std::vector<uint8_t>& bytes) override { m_pPort->Receive(bytes); }
  std::vector<uint8_t> Receive(size_t nCount, uint32_t /*nRealMs*/) override {
    const std::vector<uint8_t> written = m_pPort->Written();
    const size_t nEnd = std::min(written.size(), m_nTaken + nCount);
    std::vector<uint8_t> taken(written.begin() + static_cast<std::ptrdiff_t>(m_nTaken),
                               written.begin() + static_cast<std::ptrdiff_t>(nEnd));
    m_nTaken = nEnd;
    return taken;
  }

 private:
  std::shared_ptr<CFakeSerialPort> m_pPort;
  size_t m_nTaken = 0;
};

struct FakePortRig {
  std::shared_ptr<CFakeSerialPort> pPort = std::make_shared<CFakeSerialPort>();
  CFakeBackend backend{
      [this](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
        pDevice->pPort = pPort;
        return true;
      }};
};

SerialPortUnderTest OpenFakePort() {
  auto pRig = std::make_shared<FakePortRig>();
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = fake\n"));
  SerialPortUnderTest port;
  port.h = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
  port.pFarEnd = std::make_shared<CFakeFarEnd>(pRig->pPort);
  port.pKeepAlive = pRig;
  return port;
}

class CEmulatedFarEnd final : public ISerialFarEnd {
 public:
  explicit CEmulatedFarEnd(std::shared_ptr<CEmulatedChip> pChip) : m_pChip(std::move(pChip)) {}
  void Send(const std::vector<uint8_t>& bytes) override { m_pChip->ReceiveFromFarEnd(bytes); }
  std::vector<uint8_t> Receive(size_t nCount, uint32_t nRealMs) override {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nRealMs);
    while (m_received.size() < nCount && std::chrono::steady_clock::now() < deadline) {
      std::vector<uint8_t> bytes = m_pChip->TakeFarEndBytes();
      m_received.insert(m_received.end(), bytes.begin(), bytes.end());
      if (bytes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    size_t n = std::min(nCount, m_received.size());
    std::vector<uint8_t> taken(m_received.begin(), m_received.begin() + n);
    m_received.erase(m_received.begin(), m_received.begin() + n);
    return taken;
  }

 private:
  std::shared_ptr<CEmulatedChip> m_pChip;
  std::vector<uint8_t> m_received;
};

// The emulated chip's COM port with the plug taken off, so the test plays the far end.
SerialPortUnderTest OpenEmulatedPort() {
  SetClock(nullptr);  // the far end waits in real time, so the wire must run in real time
  SetDeviceMap(CDeviceMap::Defaults());
  ResetEmulatedChips();
  RegisterEmulatedBridge();
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip("COM3");
  SerialPortUnderTest port;
  if (!pChip) return port;
  pChip->SetPlug(false);
  port.h = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
  port.pFarEnd = std::make_shared<CEmulatedFarEnd>(pChip);
  port.pKeepAlive = pChip;
  return port;
}

SerialPortUnderTest OpenPtyPort() {
  auto pPty = std::make_shared<CPtyPair>();
  RegisterPosixSerialBackend();
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM4 = " + pPty->SlavePath() + "\n"));
  SerialPortUnderTest port;
  port.h = OpenDeviceHandle("\\\\.\\COM4", ShareMode::kExclusive);
  port.pFarEnd = std::make_shared<CPtyFarEnd>(pPty->Master());
  port.pKeepAlive = pPty;
  return port;
}

INSTANTIATE_TEST_SUITE_P(AllPorts, SerialPortSuite,
                         ::testing::Values(SerialPortKind{"FakePort", OpenFakePort},
                                           SerialPortKind{"EmulatedChip", OpenEmulatedPort},
                                           SerialPortKind{"PseudoTerminal", OpenPtyPort}),
                         [](const auto& param) { return param.param.strName; });

}  // namespace
}  // namespace qb
