// The test console on the emulated bridge: a private state directory, the virtual clock, the
// default device map (COM3, and USBCOM-1 as COM3's driver device) and one Windows family.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "testing/console_test_fixture.h"
#include "testing/recording_host.h"

namespace qb {

class EmulatedConsoleTest : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-console-XXXXXX");
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strStateDir = strTemplate;
    ::setenv("XDG_STATE_HOME", m_strStateDir.c_str(), 1);
    SetClock(&m_clock);
    SetDeviceMap(CDeviceMap::Defaults());
    ResetEmulatedChips();
    RegisterEmulatedBridge();
    Family family = GetParam();
    SetPlatformFamilyOverride(&family);
    m_pChip = FindEmulatedChip("COM3");
    ASSERT_NE(m_pChip, nullptr);
    m_pDlg = std::make_unique<CConsoleDlg>();
    m_pDlg->Create();
  }
  void TearDown() override {
    m_pDlg->Destroy();
    if (!IsNt() && m_pDlg->m_hDriver != kInvalidHandle) CloseDevice(m_pDlg->m_hDriver);
    m_pDlg.reset();
    m_pChip.reset();
    ResetEmulatedChips();
    SetPlatformFamilyOverride(nullptr);
    ReloadDeviceMap();
    SetClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(m_strStateDir, ec);
  }

  bool IsNt() const { return GetParam() == Family::kNt; }

  std::vector<std::string> Take() {
    SettleLineEventsForScriptedRun(5000);
    m_pDlg->PumpWaitingMessages();
    return m_host.Take();
  }

  static std::vector<std::string> Responses(const std::vector<std::string>& lines) {
    std::vector<std::string> r;
    for (const std::string& line : lines) r.push_back(Response(line));
    return r;
  }

  std::vector<std::string> OpenLines() const {
    return Responses({"OPEN COM3 port Successfully!", "Disable any flow control successfully!",
                      "SET port status Successfully!",
                      IsNt() ? "Open USB port successfully!" : "OPEN USB driver Successfully!",
                      "SET DTR", "SET RTS"});
  }
  std::vector<std::string> CloseLines() const {
    std::vector<std::string> lines = {"CLEAR DTR", "CLEAR RTS", "Close COM port Successfully!"};
    if (!IsNt()) lines.push_back("Close USB port Successfully!");
    return Responses(lines);
  }

  // Opens COM3 with no plug on the cable, so that no line changes while the monitor starts.
  void OpenCom3Unplugged() {
    m_pChip->SetPlug(false);
    m_pDlg->Click(IDC_OPEN_PORT);
    ASSERT_EQ(Take(), OpenLines());
  }

  // Connects the driver: NT through COM3 opened by the console (the driver follows the port),
  // 9x through the driver's own device with no port open.
  void ConnectDriver() {
    if (IsNt()) {
      OpenCom3Unplugged();
    } else {
      m_pDlg->Click(IDC_OPEN_DRV);
      ASSERT_EQ(Take(), Responses({"OPEN USB driver Successfully!"}));
    }
  }

  void Fill(int nId, const char* pszText) { m_pDlg->SetDlgItemText(nId, pszText); }

  CVirtualClock m_clock;
  CRecordingHost m_host;
  std::string m_strStateDir;
  std::shared_ptr<CEmulatedChip> m_pChip;
  std::unique_ptr<CConsoleDlg> m_pDlg;
};

}  // namespace qb
