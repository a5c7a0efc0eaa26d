// A console with its port open on an in-memory serial port, a recording host and a virtual
// clock, so the commands' pauses cost no real time and every pane line can be checked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "console/datatests/test_pattern.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "testing/fake_backend.h"
#include "testing/fake_serial_port.h"
#include "testing/recording_host.h"

namespace qb {

// Records like CRecordingHost and lets a test act while a command pumps messages, see how
// long each wait for a message was asked to be, wake such waits early, or report quitting.
class CPumpHookHost : public CRecordingHost {
 public:
  bool PumpWaitingMessages(CDialog& dlg) override {
    ++m_nPumps;
    CRecordingHost::PumpWaitingMessages(dlg);
    if (m_onPump) m_onPump();
    return !m_bQuitting;
  }
  void WaitForMessage(CDialog&, uint32_t nTimeoutMs) override {
    m_waits.push_back(nTimeoutMs);
    GetClock().Sleep(std::min(nTimeoutMs, m_nWakeAfterMs));
  }
  // A pause or a blocking step lets the window answer: where Escape and the close box come in.
  bool PumpDuringBlockingStep(CDialog&) override {
    if (m_onBlockingPump) m_onBlockingPump();
    return true;
  }

  std::function<void()> m_onPump;
  std::function<void()> m_onBlockingPump;
  std::vector<uint32_t> m_waits;
  uint32_t m_nWakeAfterMs = UINT32_MAX;  // a message arrives after this long
  bool m_bQuitting = false;
  int m_nPumps = 0;
};

class DataTestsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pPreviousClock = SetClock(&m_clock);
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = fake\n"));
    m_pBackend = std::make_unique<CFakeBackend>(
        [this](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
          pDevice->pPort = m_pPort = std::make_shared<CFakeSerialPort>();
          return true;
        });
    ResetTestPatternGenerator();
    m_dlg.Create();
    OpenPort();
  }

  void TearDown() override {
    ClosePort();
    m_dlg.Destroy();
    m_pBackend.reset();  // the backend must not outlive the fixture it reports to
    SetDeviceMap(CDeviceMap::Defaults());
    SetClock(m_pPreviousClock);
  }

  void OpenPort() {
    m_dlg.m_hComPort = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
    ASSERT_NE(m_dlg.m_hComPort, kInvalidHandle);
  }

  void ClosePort() {
    if (m_dlg.m_hComPort != kInvalidHandle) CloseDevice(m_dlg.m_hComPort);
    m_dlg.m_hComPort = kInvalidHandle;
  }

  std::vector<std::string> Response() const { return m_host.Lines(IDC_RESPONSE_PANE); }
  std::vector<std::string> Result() const { return m_host.Lines(IDC_RESULT_PANE); }

  CVirtualClock m_clock;
  IClock* m_pPreviousClock = nullptr;
  std::shared_ptr<CFakeSerialPort> m_pPort;
  std::unique_ptr<CFakeBackend> m_pBackend;
  CPumpHookHost m_host;
  CConsoleDlg m_dlg;
};

// The bytes 0, 1, 2, ... of a counting block.
inline std::vector<uint8_t> CountingBytes(size_t nCount) {
  std::vector<uint8_t> bytes(nCount);
  for (size_t i = 0; i < nCount; ++i) bytes[i] = static_cast<uint8_t>(i & 0xFF);
  return bytes;
}

}  // namespace qb
