// The console's status bar on the emulated bridge: the port's state, what its name maps to,
// the settings as last read, and the last failure's reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "base/clock.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "device/device_failure.h"
#include "device/posix/posix_serial.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "testing/pty_test_support.h"
#include "testing/recording_host.h"
#include "testing/sample_adapters.h"

namespace qb {
namespace {

// Each test gets a fresh temporary directory for the XDG state and config paths, a virtual clock,
// and a device map where COM3 is emulated, USBCOM-1 points at the emulated COM3 and COM5 points at
// a tty that does not exist. Chips are reset and both back ends registered before the dialog is
// created. TearDown undoes these steps in reverse.
class ConsoleStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing six X characters in place, which is why the buffer comes from
    // data().
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-status-XXXXXX");
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strStateDir = strTemplate;
    ::setenv("XDG_STATE_HOME", m_strStateDir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_strStateDir + "/config").c_str(), 1);
    // Under this clock the time stamp written to the log file reads 00:00:00.000.
    SetClock(&m_clock);
    SetDeviceMap(CDeviceMap::FromText(
        "[devices]\nCOM3 = emulated\nUSBCOM-1 = emulated:COM3\nCOM5 = /nonexistent/ttyUSB5\n"));
    ResetEmulatedChips();
    RegisterEmulatedBridge();
    RegisterPosixSerialBackend();
    // The dialog is created only after the map and back ends exist, so its first status update
    // already describes COM3 through this map.
    m_pDlg = std::make_unique<CConsoleDlg>();
    m_pDlg->Create();
  }
  void TearDown() override {
    // The dialog goes first so its port and monitor are closed before the chips are reset.
    m_pDlg->Destroy();
    m_pDlg.reset();
    ResetEmulatedChips();
    ReloadDeviceMap();
    SetClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(m_strStateDir, ec);
  }
  // Missing fields read "<no field>" instead of indexing past the end. The log field, for example,
  // is absent until a log has run.
  std::string Field(size_t n) const {
    const auto& fields = m_pDlg->StatusFields();
    return n < fields.size() ? fields[n] : "<no field>";
  }
  std::string Tip(size_t n) const {
    const auto& tips = m_pDlg->StatusTips();
    return n < tips.size() ? tips[n] : "<no tip>";
  }
  // Lets the dialog take what its threads handed over until fnDone holds (at most 5 s).
  bool PumpUntil(const std::function<bool()>& fnDone) {
    // 5000 rounds with a sleep of at least 1 ms each give at least 5 s. The final check tells the
    // caller whether the condition was finally met.
    for (int i = 0; i < 5000 && !fnDone(); ++i) {
      m_pDlg->PumpWaitingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return fnDone();
  }
  // Opens COM3 and leaves it at 9600 7E1 with DTR lowered and RTS raised.
  void OpenAt9600EvenWithDtrOff() {
    // Open uses the defaults 115200 8N1, then rate 9600, size item 2 and parity item 2 are
    // applied. The DTR click lowers the line that open raised, and RTS stays raised.
    m_pDlg->Click(IDC_OPEN_PORT);
    m_pDlg->TypeText(IDC_RATE, "9600");
    m_pDlg->SelectItem(IDC_SIZE, 2);    // "7"
    m_pDlg->SelectItem(IDC_PARITY, 2);  // "Even"
    m_pDlg->Click(IDC_SET_PORT_STATUS);
    m_pDlg->Click(IDC_DTR);
    ASSERT_EQ(Field(0), std::string(kOpenAt9600));
    ASSERT_FALSE(FindEmulatedChip("COM3")->Lines().bDtr);
    ASSERT_TRUE(FindEmulatedChip("COM3")->Lines().bRts);
  }
  void ToggleReopenWhenBack() {
    // The recording host returns this command when the menu is tracked. Resetting it to 0 makes
    // later menus choose nothing.
    m_host.m_nMenuChoice = ID_MENU_REOPEN_WHEN_BACK;
    m_pDlg->ContextMenu(IDC_RESPONSE_PANE, 0, 0);
    m_host.m_nMenuChoice = 0;
  }
  static std::string ReadTextFile(const std::string& strPath) {
    // Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
    std::ifstream file(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  static constexpr const char* kOpenAt9600 =
      "COM3 \u2192 emulated \u00B7 9600 7E1, no flow control";
  static constexpr const char* kGone = "COM3 \u2192 emulated \u00B7 gone: unplugged";

  void SelectPort(const std::string& strName) {
    for (int i = 0; i < m_pDlg->GetItemCount(IDC_COM_PORT); ++i) {
      if (m_pDlg->GetItemText(IDC_COM_PORT, i) == strName) {
        m_pDlg->SelectItem(IDC_COM_PORT, i);
        return;
      }
    }
    // The test fails if no combo item has this exact text.
    FAIL() << "no item " << strName;
  }

  CVirtualClock m_clock;
  CRecordingHost m_host;
  std::string m_strStateDir;
  std::unique_ptr<CConsoleDlg> m_pDlg;
};

TEST_F(ConsoleStatusTest, ShowsTheSelectedNameWhileClosedAndTheSettingsOnceOpen) {
  // While closed, field 0 names the selected port and what it maps to, and the reason field is
  // empty.
  EXPECT_EQ(Field(0), "Closed \u00B7 COM3 \u2192 emulated, emulated chip");
  EXPECT_EQ(Field(1), "");
  m_pDlg->Click(IDC_OPEN_PORT);
  EXPECT_EQ(Field(0), "COM3 \u2192 emulated \u00B7 115200 8N1, no flow control");
  EXPECT_EQ(Tip(0), "COM3 \u2192 emulated, emulated chip \u00B7 115200 8N1, no flow control");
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
  // Marking the sample adapter as found makes it present, so the field can name it by product.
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
  // The field keeps the head and tail of the target's last path part around an ellipsis; the tip
  // and the reason carry it whole.
  EXPECT_EQ(Field(0),
            "Closed \u00B7 COM7 \u2192 usb-Maker_Long_\u2026xxxx-if00-port0, tty, not present");
  EXPECT_EQ(Tip(0), "Closed \u00B7 COM7 \u2192 " + strTarget + ", tty, not present");
  m_pDlg->Click(IDC_OPEN_PORT);
  // rfind with position 0 checks only that the field starts with the expected text.
  EXPECT_EQ(
      Field(1).rfind("COM7 (" + strTarget + "): cannot open: no such device: " + strTarget, 0), 0u)
      << Field(1);
}

// A failure stays while other operations on the device succeed, and goes when the same
// operation succeeds there (or the device opens afresh).
TEST_F(ConsoleStatusTest, AReasonGoesWhenTheSameOperationSucceedsOnTheDevice) {
  m_pDlg->Click(IDC_OPEN_PORT);
  // This rate is rejected, and the reason survives the DTR, get-status and write operations. It
  // goes only when setting the status succeeds again.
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
  // COM4's reason replaces COM5's and lists the mapped names. A successful open of COM3 then
  // empties the field.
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
  // Unplugging ends the monitor's wait on its own thread. The loop pumps for roughly 2 s at most
  // until the reason arrives.
  FindEmulatedChip("COM3")->Unplug();
  // The monitor's wait ends on its own thread; the dialog takes the reason at its next pump.
  for (int i = 0; i < 2000 && Field(1).empty(); ++i) {
    m_pDlg->PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Field(1).rfind("COM3 (emulated): line events stopped: the device went away", 0), 0u)
      << Field(1) << "|" << (GetLastDeviceFailure() ? GetLastDeviceFailure()->strReason : "none");
}

TEST_F(ConsoleStatusTest, AGonePortSaysSoAndIsReopenedWithItsSettingsWhenBack) {
  OpenAt9600EvenWithDtrOff();
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip("COM3");
  pChip->Unplug();
  EXPECT_TRUE(PumpUntil([&] { return Field(0) == kGone; })) << Field(0);
  // The tip keeps the settings the port had and says it went after them.
  EXPECT_EQ(Tip(0),
            "COM3 \u2192 emulated, emulated chip \u00B7 9600 7E1, no flow control \u00B7 gone: "
            "unplugged");
  // While the port is gone, every lamp shows off.
  EXPECT_EQ(Field(2), "DTR- RTS- CTS- DSR- DCD- RI-") << "a gone port's lamps are dark";
  // Commands still answer with their own lines, and the port stays gone.
  m_host.Take();
  m_pDlg->Click(IDC_GET_PORT_STATUS);
  EXPECT_EQ(m_host.Lines(IDC_RESPONSE_PANE), std::vector<std::string>{"GET port status FAILED."});
  EXPECT_EQ(Field(0), kGone);

  // Replugging lets the idle watch reopen the port with 9600 7E1 and the DTR off, RTS on state it
  // had before.
  pChip->Replug();
  EXPECT_TRUE(PumpUntil([&] {
    return Field(0) == std::string(kOpenAt9600) + " \u00B7 reopened when back";
  })) << Field(0);
  EXPECT_EQ(Field(1), "");
  EXPECT_FALSE(pChip->Lines().bDtr);
  EXPECT_TRUE(pChip->Lines().bRts);
  // The reopened port's lines, through the loop-back plug: RTS to CTS, DTR to DSR and DCD.
  EXPECT_EQ(Field(2).substr(0, 28), "DTR- RTS+ CTS+ DSR- DCD- RI-") << Field(2);
  CommState state;
  ASSERT_TRUE(GetCommState(m_pDlg->m_hComPort, &state));
  EXPECT_EQ(state.BaudRate, 9600u);
  EXPECT_EQ(state.ByteSize, 7);
  // Parity 2 is what the "Even" item set, shown as the E in 7E1.
  EXPECT_EQ(state.Parity, 2);
  // The reopen restores the shared handle, as an open on the NT family does.
  EXPECT_EQ(m_pDlg->m_hDriver, m_pDlg->m_hComPort);
  // The reopened port is watched again: lowering RTS, looped back to CTS, is reported.
  m_host.Take();
  m_pDlg->Click(IDC_RTS);
  auto fnCtsSeen = [&] {
    const std::vector<std::string> lines = m_host.Lines(IDC_RESPONSE_PANE);
    return std::find(lines.begin(), lines.end(), "CTS Changed!") != lines.end();
  };
  EXPECT_TRUE(PumpUntil(fnCtsSeen));
  // Only the reopened port is open, so the gone port's handle was not left behind.
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), 1u);
}

// A pseudo-terminal has no modem lines to read: its lamps show DTR and RTS as commanded and
// its inputs dark.
TEST_F(ConsoleStatusTest, APseudoTerminalsLampsFollowTheLineCommands) {
  CPtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  SetDeviceMap(
      CDeviceMap::FromText("[devices]\nCOM3 = emulated\nCOM6 = " + pty.SlavePath() + "\n"));
  SelectPort("COM6");
  m_pDlg->Click(IDC_OPEN_PORT);
  ASSERT_NE(m_pDlg->m_hComPort, kInvalidHandle) << Field(1);
  // Open raises both DTR and RTS; the inputs are dark because a pseudo-terminal has none to read.
  EXPECT_EQ(Field(2), "DTR+ RTS+ CTS- DSR- DCD- RI-");
  m_pDlg->Click(IDC_RTS);
  EXPECT_EQ(Field(2), "DTR+ RTS- CTS- DSR- DCD- RI-");
  m_pDlg->Click(IDC_DTR);
  EXPECT_EQ(Field(2), "DTR- RTS- CTS- DSR- DCD- RI-");
  m_pDlg->Click(IDC_RTS);
  EXPECT_EQ(Field(2), "DTR- RTS+ CTS- DSR- DCD- RI-");
  m_pDlg->Click(IDC_CLOSE_PORT);
  // Closing darkens the commanded lines as well.
  EXPECT_EQ(Field(2), "DTR- RTS- CTS- DSR- DCD- RI-");
}

TEST_F(ConsoleStatusTest, APortThePersonClosedIsNeverReopened) {
  OpenAt9600EvenWithDtrOff();
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip("COM3");
  pChip->Unplug();
  ASSERT_TRUE(PumpUntil([&] { return Field(0) == kGone; })) << Field(0);
  // Closing while the port is gone drops the watch, so the replug below must not reopen it.
  m_pDlg->Click(IDC_CLOSE_PORT);
  pChip->Replug();
  // Well past several looks for the device.
  PumpUntil([] { return false; });
  EXPECT_EQ(m_pDlg->m_hComPort, kInvalidHandle);
  EXPECT_EQ(Field(0), "Closed \u00B7 COM3 \u2192 emulated, emulated chip");
  // No handle remains open after the close.
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), 0u);
}

TEST_F(ConsoleStatusTest, ReopenWhenBackOffKeepsAGonePortGoneAndIsRemembered) {
  EXPECT_TRUE(m_pDlg->ReopensWhenBack());
  ToggleReopenWhenBack();
  EXPECT_FALSE(m_pDlg->ReopensWhenBack());
  {
    // A second dialog reads the settings file that the toggle wrote, so it starts with reopening
    // off.
    CConsoleDlg second;
    second.Create();
    EXPECT_FALSE(second.ReopensWhenBack());
    second.Destroy();
  }
  OpenAt9600EvenWithDtrOff();
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip("COM3");
  pChip->Unplug();
  ASSERT_TRUE(PumpUntil([&] { return Field(0) == kGone; })) << Field(0);
  pChip->Replug();
  // About a second of pumping with the device back, which is enough for a reopen that must not
  // happen.
  for (int i = 0; i < 1000; ++i) {
    m_pDlg->PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Field(0), kGone);
  // Turned on again, the port that is back is reopened.
  ToggleReopenWhenBack();
  EXPECT_TRUE(PumpUntil([&] {
    return Field(0) == std::string(kOpenAt9600) + " \u00B7 reopened when back";
  })) << Field(0);
}

// The pane menu's "Time Stamps" and "Log to File...": checked while on, remembered (the stamps)
// beside "Reopen When Back", and the log's file in the status bar's fourth field.
TEST_F(ConsoleStatusTest, TimeStampsAndTheLogAreMenuChoicesAndTheStampsAreRemembered) {
  // The host keeps the last menu's items and answers the save-file question with m_strChosen,
  // recording the suggested name.
  struct CMenuHost : CRecordingHost {
    int TrackPopupMenu(CDialog& dlg, const MenuTemplate& menu, int x, int y) override {
      m_items = menu.items;
      return CRecordingHost::TrackPopupMenu(dlg, menu, x, y);
    }
    std::string ChooseSaveFile(CDialog&, const std::string& strName) override {
      m_strSuggested = strName;
      return m_strChosen;
    }
    // "TEXT", with a check mark "[x] TEXT" / "[ ] TEXT".
    std::vector<std::string> Items() const {
      std::vector<std::string> items;
      for (const MenuItem& item : m_items) {
        // Separators have command 0 and are left out.
        if (item.nCommand == 0) continue;
        items.push_back((item.bCheckable ? (item.bChecked ? "[x] " : "[ ] ") : "") + item.strText);
      }
      return items;
    }
    std::vector<MenuItem> m_items;
    std::string m_strSuggested;
    std::string m_strChosen;
  } host;
  CConsoleDlg dlg;
  dlg.Create();
  auto choose = [&](int nCommand) {
    host.m_nMenuChoice = nCommand;
    dlg.ContextMenu(IDC_RESULT_PANE, 0, 0);
    host.m_nMenuChoice = 0;
  };
  auto field = [&](size_t n) {
    return n < dlg.StatusFields().size() ? dlg.StatusFields()[n] : std::string("<no field>");
  };
  // Choosing 0 only shows the menu, so its items can be read.
  choose(0);
  using Items = std::vector<std::string>;
  EXPECT_EQ(host.Items(), (Items{"&Clear", "&Copy", "&Save As...", "[x] Reopen When Back",
                                 "[ ] Time Stamps", "[ ] Log to File..."}));
  // No log has run yet, so there is no fourth field at all.
  EXPECT_EQ(field(3), "<no field>");

  choose(ID_MENU_TIME_STAMPS);
  choose(ID_MENU_REOPEN_WHEN_BACK);
  EXPECT_TRUE(dlg.PaneTimeStampsShown());
  host.m_strChosen = m_strStateDir + "/console.log";
  choose(ID_MENU_LOG_TO_FILE);
  EXPECT_EQ(host.m_strSuggested, "test.log");
  EXPECT_EQ(field(3), "Log: " + host.m_strChosen);
  choose(0);
  EXPECT_EQ(host.Items(), (Items{"&Clear", "&Copy", "&Save As...", "[ ] Reopen When Back",
                                 "[x] Time Stamps", "[x] Log to File..."}));
  dlg.AppendResultLine("logged");
  choose(ID_MENU_LOG_TO_FILE);  // chosen again: stops
  EXPECT_EQ(field(3), "");
  EXPECT_EQ(dlg.PaneLogPath(), "");
  // The line holds the virtual clock's stamp, the result pane's id and the text, all separated by
  // tabs.
  EXPECT_EQ(ReadTextFile(host.m_strChosen), "00:00:00.000\t1002\tlogged\n");

  // Both choices are in the settings file, and a console started later takes them.
  EXPECT_EQ(ReadTextFile(m_strStateDir + "/config/qb7140/settings.ini"),
            "; Remembered by the QB-7140 bridge tools; written whole on every change.\n"
            "[console]\nreopen-when-back = no\ntime-stamps = yes\n");
  {
    CConsoleDlg second;
    second.Create();
    EXPECT_TRUE(second.PaneTimeStampsShown());
    EXPECT_FALSE(second.ReopensWhenBack());
    second.Destroy();
  }
  choose(ID_MENU_TIME_STAMPS);
  // Turning the stamps off is remembered too, so a dialog created afterwards starts without them.
  CConsoleDlg third;
  third.Create();
  EXPECT_FALSE(third.PaneTimeStampsShown());
  third.Destroy();
  dlg.Destroy();
}

}  // namespace
}  // namespace qb
