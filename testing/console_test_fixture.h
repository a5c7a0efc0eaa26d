// The test console on the headless recording host, with fake devices, for one Windows family.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "testing/fake_console_devices.h"
#include "testing/recording_host.h"

namespace qb {

// Recorded events as the host writes them: "1001| line" for the "Command Response" pane,
// "1002| line" for the "Result" pane.
inline std::string Response(const std::string& strLine) {
  return "1001| " + strLine;
}
inline std::string Result(const std::string& strLine) {
  return "1002| " + strLine;
}

class ConsoleTest : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override {
    Family family = GetParam();
    SetPlatformFamilyOverride(&family);
    m_dlg.Create();
  }
  void TearDown() override {
    m_dlg.Destroy();
    SetPlatformFamilyOverride(nullptr);
  }

  bool IsNt() const { return GetParam() == Family::kNt; }

  // Lets the monitor take what was signalled, adds its queued lines to the panes, and returns
  // and forgets everything recorded so far.
  std::vector<std::string> Take() {
    SettleLineEventsForScriptedRun(5000);
    m_dlg.PumpWaitingMessages();
    return m_host.Take();
  }

  // The lines of a successful open of COM3 with the dialog's start values.
  std::vector<std::string> OpenLines() const {
    return {Response("OPEN COM3 port Successfully!"),
            Response("Disable any flow control successfully!"),
            Response("SET port status Successfully!"),
            Response(IsNt() ? "Open USB port successfully!" : "OPEN USB driver Successfully!"),
            Response("SET DTR"),
            Response("SET RTS")};
  }
  std::vector<std::string> CloseLines() const {
    std::vector<std::string> lines = {Response("CLEAR DTR"), Response("CLEAR RTS"),
                                      Response("Close COM port Successfully!")};
    if (!IsNt()) lines.push_back(Response("Close USB port Successfully!"));
    return lines;
  }

  // Opens COM3 and forgets the opening lines.
  void OpenCom3() {
    m_dlg.Click(IDC_OPEN_PORT);
    ASSERT_EQ(Take(), OpenLines());
  }

  CRecordingHost m_host;
  CFakeConsoleDevices m_devices;
  CConsoleDlg m_dlg;
};

inline std::string FamilyName(const ::testing::TestParamInfo<Family>& info) {
  return info.param == Family::kNt ? "Nt" : "Win9x";
}

}  // namespace qb
