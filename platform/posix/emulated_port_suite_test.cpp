// The shared serial-port suite run on the emulated chip's COM port, with the plug taken off
// so that the test plays the device on the far end of the cable.
#include <chrono>
#include <thread>

#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "platform/clock.h"
#include "testing/serial_port_suite.h"

namespace qb {
namespace {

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

INSTANTIATE_TEST_SUITE_P(Emulated, SerialPortSuite,
                         ::testing::Values(SerialPortKind{"EmulatedChip", OpenEmulatedPort}),
                         [](const auto& param) { return param.param.strName; });

}  // namespace
}  // namespace qb
