// The console's status bar on the emulated bridge: the port's state, what its name maps to,
// the settings as last read, and the last failure's reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "platform/clock.h"
#include "platform/device_api.h"
#include "platform/device_failure.h"
#include "platform/posix/posix_serial.h"
#include "testing/recording_host.h"
#include "testing/sample_adapters.h"

namespace qb {
namespace {

class ConsoleStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-status-XXXXXX");
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strStateDir = strTemplate;
    ::setenv("XDG_STATE_HOME", m_strStateDir.c_str(), 1);
    SetClock(&m_clock);
    SetDeviceMap(CDeviceMap::FromText(
        "[devices]\nCOM3 = emulated\nUSBCOM-1 = emulated:COM3\nCOM5 = /nonexistent/ttyUSB5\n"));
    ResetEmulatedChips();
    RegisterEmulatedBridge();
    RegisterPosixSerialBackend();
    m_pDlg = std::make_unique<CConsoleDlg>();
    m_pDlg->Create();
  }
  void TearDown() override {
    m_pDlg->Destroy();
    m_pDlg.reset();
    ResetEmulatedChips();
    ReloadDeviceMap();
    SetClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(m_strStateDir, ec);
  }
  std::string Field(size_t n) const {
    const auto& fields = m_pDlg->StatusFields();
    return n < fields.size() ? fields[n] : "<no field>";
  }
  std::string Tip(size_t n) const {
    const auto& tips = m_pDlg->StatusTips();
    return n < tips.size() ? tips[n] : "<no tip>";
  }
  void SelectPort(const std::string& strName) {
    for (int i = 0; i < m_pDlg->GetItemCount(IDC_COM_PORT); ++i) {
      if (m_pDlg->GetItemText(IDC_COM_PORT, i) == strName) {
        m_pDlg->SelectItem(IDC_COM_PORT, i);
        return;
      }
    }
    FAIL() << "no item " << strName;
  }

  CVirtualClock m_clock;
  CRecordingHost m_host;
  std::string m_strStateDir;
  std::unique_ptr<CConsoleDlg> m_pDlg;
};

TEST_F(ConsoleStatusTest, ShowsTheSelectedNameWhileClosedAndTheSettingsOnceOpen) {
  EXPECT_EQ(Field(0), "Closed \u00B7 COM3 \u2192 emulated, emulated chip");
  EXPECT_EQ(Field(1), "");
  m_pDlg->Click(IDC_OPEN_PORT);
  EXPECT_EQ(Field(0), "COM3 \u2192 emulated \u00B7 115200 8N1, no flow control");
  m_pDlg->Click(IDC_CLOSE_PORT);
  EXPECT_EQ(Field(0), "Closed \u00B7 COM3 \u2192 emulated, emulated chip");
  SelectPort("COM4");
  EXPECT_EQ(Field(0), "Closed \u00B7 COM4: not in the device map");
  SelectPort("COM5");
  EXPECT_EQ(Field(0), "Closed \u00B7 COM5 \u2192 /nonexistent/ttyUSB5, tty, not present");
}

TEST_F(ConsoleStatusTest, AFoundAdapterIsShownWithItsIdsProductAndSerial) {
  CDeviceMap map = CDeviceMap::FromText(std::string("[devices]\nCOM3 = emulated\nCOM4 = ") +
                                        kSampleAdapterById + "\n");
  map.SetFoundTtys({SampleUsbAdapter()});
  SetDeviceMap(map);
  SelectPort("COM4");
  // The field names the adapter by its product; the tip has its path and everything else.
  EXPECT_EQ(Field(0), "Closed \u00B7 COM4 \u2192 FTDI FT232R USB UART");
  EXPECT_EQ(
      Tip(0),
      "Closed \u00B7 COM4 \u2192 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0, USB "
      "serial adapter 0403:6001 FTDI FT232R USB UART, serial A9XYZ");
}

TEST_F(ConsoleStatusTest, ALongTargetIsShortenedInTheFieldAndWholeInTheTipAndTheReason) {
  std::string strTarget = "/dev/serial/by-id/usb-Maker_Long_Product_Name_";
  while (strTarget.size() < 137 - std::string("-if00-port0").size()) strTarget += 'x';
  strTarget += "-if00-port0";
  ASSERT_EQ(strTarget.size(), 137u);
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = emulated\nCOM7 = " + strTarget + "\n"));
  SelectPort("COM7");
  EXPECT_EQ(Field(0),
            "Closed \u00B7 COM7 \u2192 usb-Maker_Long_\u2026xxxx-if00-port0, tty, not present");
  EXPECT_EQ(Tip(0), "Closed \u00B7 COM7 \u2192 " + strTarget + ", tty, not present");
  m_pDlg->Click(IDC_OPEN_PORT);
  EXPECT_EQ(
      Field(1).rfind("COM7 (" + strTarget + "): cannot open: no such device: " + strTarget, 0), 0u)
      << Field(1);
}

// A failure stays while other operations on the device succeed, and goes when the same
// operation succeeds there (or the device opens afresh).
TEST_F(ConsoleStatusTest, AReasonGoesWhenTheSameOperationSucceedsOnTheDevice) {
  m_pDlg->Click(IDC_OPEN_PORT);
  m_pDlg->TypeText(IDC_RATE, "99999999");
  m_pDlg->Click(IDC_SET_PORT_STATUS);
  const std::string strReason = "COM3 (emulated): cannot change the settings";
  EXPECT_EQ(Field(1).rfind(strReason, 0), 0u) << Field(1);
  m_pDlg->Click(IDC_DTR);
  m_pDlg->Click(IDC_GET_PORT_STATUS);
  m_pDlg->Click(IDC_WRITE_DATA);
  EXPECT_EQ(Field(1).rfind(strReason, 0), 0u) << Field(1);
  m_pDlg->TypeText(IDC_RATE, "9600");
  m_pDlg->Click(IDC_SET_PORT_STATUS);
  EXPECT_EQ(Field(1), "");
  EXPECT_EQ(Field(0), "COM3 \u2192 emulated \u00B7 9600 8N1, no flow control");
}

TEST_F(ConsoleStatusTest, AFailedCommandLeavesItsReasonUntilTheNextOpen) {
  SelectPort("COM5");
  m_pDlg->Click(IDC_OPEN_PORT);
  EXPECT_EQ(Field(1),
            "COM5 (/nonexistent/ttyUSB5): cannot open: no such device: /nonexistent/ttyUSB5 "
            "does not exist (adapter unplugged?)");
  SelectPort("COM4");
  m_pDlg->Click(IDC_OPEN_PORT);
  EXPECT_EQ(Field(1).rfind("COM4: cannot open: not in the device map", 0), 0u) << Field(1);
  EXPECT_NE(Field(1).find("COM3, COM5, USBCOM-1"), std::string::npos) << Field(1);
  SelectPort("COM3");
  m_pDlg->Click(IDC_OPEN_PORT);
  EXPECT_EQ(Field(1), "");
}

TEST_F(ConsoleStatusTest, AnUnpluggedChipIsSaidOnceFromTheMonitorThread) {
  m_pDlg->Click(IDC_OPEN_PORT);
  ASSERT_EQ(Field(1), "") << Field(1);
  FindEmulatedChip("COM3")->Unplug();
  // The monitor's wait ends on its own thread; the dialog takes the reason at its next pump.
  for (int i = 0; i < 2000 && Field(1).empty(); ++i) {
    m_pDlg->PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Field(1).rfind("COM3 (emulated): line events stopped: the device went away", 0), 0u)
      << Field(1) << "|" << (GetLastDeviceFailure() ? GetLastDeviceFailure()->strReason : "none");
}

}  // namespace
}  // namespace qb
