// The console's status bar as a person reads it: a port chosen in the port box and opened with
// a click, through the toolkit; after an open that fails, the bar says why, for each reason
// the system can give, provoked for real on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/testing.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "device/posix/posix_serial.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/reason_box.h"
#include "hosts/wx/wx_text.h"
#include "testing/pty_test_support.h"

namespace qb {
namespace {

using gui_test::Click;
using gui_test::PressKey;
using gui_test::RunDialog;
using gui_test::WaitUntil;
using gui_test::Widget;

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of this thread's effective rights for
// its lifetime (a thread without them has nothing to give up).
class CNoModeOverride {
 public:
  CNoModeOverride() {
    if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    for (int nCap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      lowered[nCap / 32].effective &= ~(1u << (nCap % 32));
    }
    m_bInForce = ::syscall(SYS_capset, &m_header, lowered) == 0;
  }
  ~CNoModeOverride() {
    if (m_bInForce) ::syscall(SYS_capset, &m_header, m_saved);
  }
  CNoModeOverride(const CNoModeOverride&) = delete;
  CNoModeOverride& operator=(const CNoModeOverride&) = delete;
  bool IsInForce() const { return m_bInForce; }

 private:
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_bInForce = false;
};

// Another process that opens a tty and holds its lock until the holder goes. It is a child
// of ours with no children of its own, so nothing of it outlives the test (a program started
// to hold the lock would leave its own child behind, holding the test's output open).
class CLockHolder {
 public:
  explicit CLockHolder(const std::string& strPath) {
    int hPipe[2] = {-1, -1};
    if (::pipe2(hPipe, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only calls that are safe after a fork in a program with threads.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int hTty = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char cHeld = hTty >= 0 && ::flock(hTty, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      if (::write(hPipe[1], &cHeld, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(hPipe[1]);
    char cHeld = 'n';
    m_bHeld = m_pid > 0 && ::read(hPipe[0], &cHeld, 1) == 1 && cHeld == 'y';
    ::close(hPipe[0]);
  }
  ~CLockHolder() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  CLockHolder(const CLockHolder&) = delete;
  CLockHolder& operator=(const CLockHolder&) = delete;
  bool IsHeld() const { return m_bHeld; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  bool m_bHeld = false;
};

constexpr const char* kDot = " \u00B7 ";

// Answers the reason box through a check the test gives.
class CExpectReasonBox : public wxExpectModalBase<CReasonBox, CExpectReasonBox> {
 public:
  explicit CExpectReasonBox(std::function<int(CReasonBox*)> fnCheck)
      : m_fnCheck(std::move(fnCheck)) {}

 protected:
  int OnInvoked(CReasonBox* pBox) const override { return m_fnCheck(pBox); }

 private:
  std::function<int(CReasonBox*)> m_fnCheck;
};
constexpr const char* kArrow = " \u2192 ";

class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDialogHost(&m_host);
    RegisterPosixSerialBackend();
    ASSERT_TRUE(m_pty.IsOpen());
    char szDir[] = "/tmp/qb-status-bar-XXXXXX";
    ASSERT_NE(::mkdtemp(szDir), nullptr);
    m_strDir = szDir;
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = emulated\nCOM5 = " + m_strDir +
                                      "/ttyUSB5\nCOM6 = " + m_pty.SlavePath() + "\n"));
  }
  void TearDown() override {
    ::chmod(m_pty.SlavePath().c_str(), 0620);
    SetDeviceMap(CDeviceMap::Defaults());
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
    SetDialogHost(nullptr);
  }

  static std::string Field(CDialogWindow& window, int n) {
    return ToUtf8(window.StatusBar()->GetStatusText(n));
  }
  // Chooses strName in the port box with the keyboard, as a person who tabbed to it does.
  static void ChoosePort(CDialogWindow& window, const std::string& strName) {
    auto& box = static_cast<wxChoice&>(Widget(window, IDC_COM_PORT));
    box.SetFocus();
    gui_test::Settle(30);
    PressKey(WXK_HOME);
    for (int i = 0; i < 20 && ToUtf8(box.GetStringSelection()) != strName; ++i) {
      PressKey(WXK_DOWN);
    }
    ASSERT_EQ(ToUtf8(box.GetStringSelection()), strName);
  }
  // Chooses "Reopen When Back" from the Command Response pane's menu with the keys: Clear,
  // Copy, Save As..., then the toggle.
  void ChooseReopenWhenBack(CDialogWindow& window) {
    bool bMenuOpen = false;
    auto onOpen = [&](wxMenuEvent& event) {
      bMenuOpen = true;
      event.Skip();
    };
    window.Bind(wxEVT_MENU_OPEN, onOpen);
    gui_test::CWhen choose([&] { return bMenuOpen; },
                           [] {
                             for (int i = 0; i < 4; ++i) PressKey(WXK_DOWN);
                             PressKey(WXK_RETURN);
                           });
    const bool bBefore = m_dlg.ReopensWhenBack();
    Click(Widget(window, IDC_RESPONSE_PANE), wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(WaitUntil([&] { return m_dlg.ReopensWhenBack() != bBefore; }, 5000));
    window.Unbind(wxEVT_MENU_OPEN, onOpen);
  }
  // Presses Open and waits for the bar's reason field to start with strStart.
  static void OpenAndWaitForReason(CDialogWindow& window, const std::string& strStart) {
    Click(Widget(window, IDC_OPEN_PORT));
    EXPECT_TRUE(WaitUntil([&] { return Field(window, 1).rfind(strStart, 0) == 0; }, 5000))
        << Field(window, 1);
  }

  CWxHost m_host{ConsoleIcons()};
  CConsoleDlg m_dlg;
  CPtyPair m_pty;
  std::string m_strDir;
  CDialogWindow* m_pWindow = nullptr;  // while a test's dialog runs
};

TEST_F(StatusBarTest, TheChosenNameIsDescribedAndAFailedOpenSaysWhy) {
  struct Case {
    const char* pszPort;
    std::string strClosed;  // field 0 once chosen
    std::string strReason;  // field 1 starts with it after Open
  };
  const Case cases[] = {
      {"COM4", std::string("Closed") + kDot + "COM4: not in the device map",
       "COM4: cannot open: not in the device map"},
      {"COM5",
       std::string("Closed") + kDot + "COM5" + kArrow + m_strDir + "/ttyUSB5, tty, not present",
       "COM5 (" + m_strDir + "/ttyUSB5): cannot open: no such device: "},
  };
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    ASSERT_NE(window.StatusBar(), nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pszPort);
      ChoosePort(window, c.pszPort);
      EXPECT_TRUE(WaitUntil([&] { return Field(window, 0) == c.strClosed; }, 2000))
          << Field(window, 0);
      OpenAndWaitForReason(window, c.strReason);
    }
    // A good open clears the reason and shows the port's settings.
    ChoosePort(window, "COM3");
    Click(Widget(window, IDC_OPEN_PORT));
    EXPECT_TRUE(WaitUntil([&] { return Field(window, 1).empty(); }, 5000)) << Field(window, 1);
    EXPECT_EQ(Field(window, 0),
              std::string("COM3") + kArrow + "emulated" + kDot + "115200 8N1, no flow control");
    Click(Widget(window, IDC_CLOSE_PORT));
    gui_test::EndByClosing(window, m_dlg);
  });
}

// The lamps field follows the emulated chip's lines and names the last event, shown whole
// beside the other fields; the DTR box moves its lamp; a closed port's lamps are dark.
TEST_F(StatusBarTest, TheLampsFollowTheLinesAndTheLastEventIsNamed) {
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip("COM3");
  ASSERT_NE(pChip, nullptr);
  pChip->SetPlug(false);
  const struct {
    const char* pszWhat;
    std::function<void()> cause;
    std::string strLamps;
  } cases[] = {
      {"CTS up", [&] { pChip->SetInputLines(1, -1, -1, -1); },
       std::string("DTR+ RTS+ CTS+ DSR- DCD- RI-") + kDot + "CTS on"},
      {"DCD and RI up", [&] { pChip->SetInputLines(-1, -1, 1, 1); },
       std::string("DTR+ RTS+ CTS+ DSR- DCD+ RI+") + kDot + "RI on, DCD on"},
      {"parity error", [&] { pChip->InjectError(LineError::kParity); },
       std::string("DTR+ RTS+ CTS+ DSR- DCD+ RI+") + kDot + "parity error"},
      {"DTR box", [&] { Click(Widget(*m_pWindow, IDC_DTR)); },
       std::string("DTR- RTS+ CTS+ DSR- DCD+ RI+") + kDot + "parity error"},
      {"CTS down", [&] { pChip->SetInputLines(0, -1, -1, -1); },
       std::string("DTR- RTS+ CTS- DSR- DCD+ RI+") + kDot + "CTS off"},
  };
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    m_pWindow = &window;
    ChoosePort(window, "COM3");
    EXPECT_EQ(Field(window, 2), "DTR- RTS- CTS- DSR- DCD- RI-");
    Click(Widget(window, IDC_OPEN_PORT));
    EXPECT_TRUE(WaitUntil([&] { return Field(window, 2) == "DTR+ RTS+ CTS- DSR- DCD- RI-"; }, 5000))
        << Field(window, 2);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.pszWhat);
      c.cause();
      EXPECT_TRUE(WaitUntil([&] { return Field(window, 2) == c.strLamps; }, 5000))
          << Field(window, 2);
      wxRect rect;
      ASSERT_TRUE(window.StatusBar()->GetFieldRect(2, rect));
      EXPECT_GE(rect.width,
                window.StatusBar()->GetTextExtent(window.StatusBar()->GetStatusText(2)).x)
          << "the lamps are shown whole";
    }
    Click(Widget(window, IDC_CLOSE_PORT));
    EXPECT_TRUE(WaitUntil([&] { return Field(window, 2) == "DTR- RTS- CTS- DSR- DCD- RI-"; }, 5000))
        << Field(window, 2);
    m_pWindow = nullptr;
    gui_test::EndByClosing(window, m_dlg);
  });
}

// A name at the end of m_strDir that makes a path of 137 characters.
std::string LongPathIn(const std::string& strDir, const std::string& strTail) {
  std::string strPath = strDir + "/usb-Maker_Long_Product_Name_";
  while (strPath.size() < 137 - strTail.size()) strPath += 'x';
  return strPath + strTail;
}

TEST_F(StatusBarTest, ALongTargetLeavesRoomForTheSettingsAndTheReasonShowsWholeInABox) {
  const std::string strLink = LongPathIn(m_strDir, "-if00-port0");
  const std::string strMissing = LongPathIn(m_strDir, "-if01-port0");
  ASSERT_EQ(strLink.size(), 137u);
  ASSERT_EQ(::symlink(m_pty.SlavePath().c_str(), strLink.c_str()), 0);
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = emulated\nCOM7 = " + strLink +
                                    "\nCOM8 = " + strMissing + "\n"));
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    wxStatusBar& bar = *window.StatusBar();
    ChoosePort(window, "COM8");
    OpenAndWaitForReason(window, "COM8 (" + strMissing + "): cannot open: no such device: ");
    const std::string strReason = Field(window, 1);
    ChoosePort(window, "COM7");
    Click(Widget(window, IDC_OPEN_PORT));
    const std::string strPort = std::string("COM7") + kArrow +
                                "usb-Maker_Long_\u2026xxxx-if00-port0" + kDot +
                                "115200 8N1, no flow control";
    EXPECT_TRUE(WaitUntil([&] { return Field(window, 0) == strPort; }, 5000)) << Field(window, 0);
    // The port field is as wide as its text, and the settings in it are not cut; so are the
    // lamps at the bar's end; the reason takes all that is left between them.
    wxRect port;
    wxRect reason;
    wxRect lamps;
    ASSERT_TRUE(bar.GetFieldRect(0, port));
    ASSERT_TRUE(bar.GetFieldRect(1, reason));
    ASSERT_TRUE(bar.GetFieldRect(2, lamps));
    EXPECT_GE(port.width, bar.GetTextExtent(bar.GetStatusText(0)).x);
    EXPECT_GE(lamps.width, bar.GetTextExtent(bar.GetStatusText(2)).x);
    EXPECT_GE(lamps.GetRight(), bar.GetClientSize().x - 30);
    EXPECT_GE(reason.x, port.GetRight());
    EXPECT_GE(reason.GetRight(), lamps.x - 10);
    EXPECT_GT(reason.width, 0);
    // The tip over the port field holds the whole path.
    wxUIActionSimulator sim;
    sim.MouseMove(bar.ClientToScreen(wxPoint(port.x + port.width / 2, port.y + port.height / 2)));
    EXPECT_TRUE(WaitUntil(
        [&] { return ToUtf8(bar.GetToolTipText()).find(strLink) != std::string::npos; }, 2000))
        << ToUtf8(bar.GetToolTipText());
    // The open cleared the reason of the failed one (another device): COM8 again, then the
    // whole reason through Ctrl+I and through a click on the field, in a box that copies it.
    Click(Widget(window, IDC_CLOSE_PORT));
    ChoosePort(window, "COM8");
    OpenAndWaitForReason(window, strReason);
    int nBoxes = 0;
    auto fnExpectWholeReason = [&](CReasonBox* pBox) {
      ++nBoxes;
      EXPECT_EQ(ToUtf8(pBox->GetText()), strReason);
      EXPECT_NE(strReason.find(strMissing), std::string::npos);
      pBox->CopyToClipboard();
      wxTextDataObject data;
      if (wxTheClipboard->Open()) {
        wxTheClipboard->GetData(data);
        wxTheClipboard->Close();
      }
      EXPECT_EQ(ToUtf8(data.GetText()), strReason);
      return wxID_OK;
    };
    wxTEST_DIALOG(
        {
          PressKey('i', wxMOD_CONTROL);
          EXPECT_TRUE(WaitUntil([&] { return nBoxes == 1; }, 3000));
        },
        CExpectReasonBox(fnExpectWholeReason));
    ASSERT_TRUE(bar.GetFieldRect(1, reason));
    wxTEST_DIALOG(
        {
          sim.MouseMove(bar.ClientToScreen(reason.GetPosition() + wxPoint(20, reason.height / 2)));
          gui_test::Settle(30);
          sim.MouseClick();
          EXPECT_TRUE(WaitUntil([&] { return nBoxes == 2; }, 3000));
        },
        CExpectReasonBox(fnExpectWholeReason));
    gui_test::EndByClosing(window, m_dlg);
  });
}

// The kernel's view of the pty: its rate, stop bits and software flow control. (A pty keeps
// no data size or parity of its own: the kernel holds it at 8N.)
std::string TermiosSettings(int hMaster) {
  termios t{};
  if (::tcgetattr(hMaster, &t) != 0) return "tcgetattr failed";
  std::string s = ::cfgetospeed(&t) == B9600 ? "9600" : "other rate";
  s += (t.c_cflag & CSTOPB) != 0 ? " 2 stop bits" : " 1 stop bit";
  if ((t.c_iflag & IXON) != 0) s += " IXON";
  if ((t.c_iflag & IXOFF) != 0) s += " IXOFF";
  return s;
}

TEST_F(StatusBarTest, AKilledPtyLooksGoneAndANewOneAtItsPathIsReopenedAsItWas) {
  const std::string strLink = m_strDir + "/ttyFAR";
  auto pFirst = std::make_unique<CPtyPair>();
  ASSERT_TRUE(pFirst->IsOpen());
  ASSERT_EQ(::symlink(pFirst->SlavePath().c_str(), strLink.c_str()), 0);
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = emulated\nCOM6 = " + strLink + "\n"));
  const std::string strPort = std::string("COM6") + kArrow + strLink;
  const std::string strSettings = strPort + kDot + "9600 8N2, XON/XOFF";
  const std::string strKernel = "9600 2 stop bits IXON IXOFF";
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    ChoosePort(window, "COM6");
    m_dlg.SetDlgItemText(IDC_RATE, "9600");
    m_dlg.SetCurSel(IDC_STOP_BITS, 2);  // "2"
    Click(Widget(window, IDC_OPEN_PORT));
    Click(Widget(window, IDC_SW_FLOW));
    Click(Widget(window, IDC_DTR));
    ASSERT_TRUE(WaitUntil([&] { return Field(window, 0) == strSettings; }, 5000))
        << Field(window, 0) << " | " << Field(window, 1);
    ASSERT_TRUE(WaitUntil([&] { return m_dlg.IsDlgButtonChecked(IDC_DTR) == 0; }, 2000));
    EXPECT_EQ(TermiosSettings(pFirst->Master()), strKernel);

    // The far end goes: the field says so as soon as the window hears of it, and keeps it.
    pFirst.reset();
    EXPECT_TRUE(
        WaitUntil([&] { return Field(window, 0) == strPort + kDot + "gone: hang-up"; }, 1000))
        << Field(window, 0);
    Click(Widget(window, IDC_GET_PORT_STATUS));
    gui_test::Settle(300);
    EXPECT_EQ(Field(window, 0), strPort + kDot + "gone: hang-up");

    // A new far end at the same path: the port comes back as it was.
    auto pSecond = std::make_unique<CPtyPair>();
    ASSERT_TRUE(pSecond->IsOpen());
    ASSERT_EQ(::unlink(strLink.c_str()), 0);
    ASSERT_EQ(::symlink(pSecond->SlavePath().c_str(), strLink.c_str()), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return Field(window, 0) == strSettings + kDot + "reopened when back"; }, 5000))
        << Field(window, 0);
    EXPECT_EQ(TermiosSettings(pSecond->Master()), strKernel);
    // A pty has no modem lines for the kernel to show; the console keeps DTR as last set.
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_DTR), 0);
    EXPECT_FALSE(m_dlg.m_bDtrOn);

    // "Reopen When Back" turned off from the pane's menu: the next far end is not taken.
    ChooseReopenWhenBack(window);
    EXPECT_FALSE(m_dlg.ReopensWhenBack());
    pSecond.reset();
    EXPECT_TRUE(
        WaitUntil([&] { return Field(window, 0) == strPort + kDot + "gone: hang-up"; }, 1000))
        << Field(window, 0);
    CPtyPair third;
    ASSERT_EQ(::unlink(strLink.c_str()), 0);
    ASSERT_EQ(::symlink(third.SlavePath().c_str(), strLink.c_str()), 0);
    gui_test::Settle(1000);
    EXPECT_EQ(Field(window, 0), strPort + kDot + "gone: hang-up");
    Click(Widget(window, IDC_CLOSE_PORT));
    gui_test::EndByClosing(window, m_dlg);
  });
}

TEST_F(StatusBarTest, APortWithoutRightsSaysPermissionDenied) {
  ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), 0000), 0);
  // Root passes over file modes: for this test the thread gives up that right, so a mode of
  // 0000 refuses the open as it would for any user. (Its own files stay open to it as owner.)
  CNoModeOverride noOverride;
  if (!noOverride.IsInForce()) GTEST_SKIP() << "this thread cannot give up passing over modes";
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    ChoosePort(window, "COM6");
    EXPECT_EQ(Field(window, 0),
              std::string("Closed") + kDot + "COM6" + kArrow + m_pty.SlavePath() + ", tty");
    OpenAndWaitForReason(window,
                         "COM6 (" + m_pty.SlavePath() + "): cannot open: permission denied");
    EXPECT_NE(Field(window, 1).find("has mode 0000"), std::string::npos) << Field(window, 1);
    gui_test::EndByClosing(window, m_dlg);
  });
}

TEST_F(StatusBarTest, APortLockedByAnotherProgramNamesIt) {
  CLockHolder holder(m_pty.SlavePath());
  ASSERT_TRUE(holder.IsHeld());
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    ChoosePort(window, "COM6");
    OpenAndWaitForReason(window, "COM6 (" + m_pty.SlavePath() + "): cannot open: in use");
    EXPECT_NE(Field(window, 1).find("in use by another program: "), std::string::npos)
        << Field(window, 1);
    EXPECT_NE(Field(window, 1).find("(pid " + std::to_string(holder.Pid()) + ")"),
              std::string::npos)
        << Field(window, 1);
    gui_test::EndByClosing(window, m_dlg);
  });
}

// COM6's far end reads nothing: a write of 40,000 bytes stalls once the tty's buffers are full
// and would wait 201 s for its time-out. The bar says how far it came until the window is closed,
// which ends the write and frees the port.
TEST_F(StatusBarTest, AStalledWriteShowsItsProgressUntilTheWindowIsClosed) {
  std::vector<std::string> notes;  // field 0 each time its text changed during the write
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    ChoosePort(window, "COM6");
    Click(Widget(window, IDC_OPEN_PORT));
    ASSERT_TRUE(WaitUntil([&] { return m_dlg.m_hComPort != kInvalidHandle; }, 5000));
    m_dlg.SetDlgItemText(IDC_LEN, "40000");
    gui_test::CWhen close(
        [&] {
          const std::string strPort = Field(window, 0);
          if (strPort.find("writing ") != std::string::npos &&
              (notes.empty() || notes.back() != strPort)) {
            notes.push_back(strPort);
          }
          return notes.size() >= 2;
        },
        [&] { window.Close(); });
    Click(Widget(window, IDC_WRITE_DATA));
    EXPECT_TRUE(WaitUntil([&] { return m_dlg.IsEnded(); }, 20000)) << Field(window, 0);
  });
  EXPECT_EQ(m_dlg.Result(), kIdCancel);
  ASSERT_EQ(notes.size(), 2u);
  const std::regex note("COM6" + std::string(kArrow) + ".*" + kDot +
                        "writing [1-9][0-9]?,[0-9]{3} of 40,000 bytes" + kDot + "3:2[01] left");
  for (const std::string& strNote : notes) EXPECT_TRUE(std::regex_match(strNote, note)) << strNote;
  const DeviceHandle h = OpenDeviceHandle("COM6", ShareMode::kExclusive);
  EXPECT_NE(h, kInvalidHandle) << "closing the window released the port";
  CloseDevice(h);
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}
