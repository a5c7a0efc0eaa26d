// The console's status bar as a person reads it: a port chosen in the port box and opened with
// a click, through the toolkit; after an open that fails, the bar says why, for each reason
// the system can give, provoked for real on a pseudo-terminal.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/choice.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/wx_text.h"
#include "platform/device_api.h"
#include "platform/posix/posix_serial.h"
#include "testing/pty_test_support.h"

namespace qb {
namespace {

using gui_test::Click;
using gui_test::PressKey;
using gui_test::RunDialog;
using gui_test::WaitUntil;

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

constexpr const char* kDot = " \u00B7 ";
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

  static wxWindow& Widget(CDialogWindow& window, int nId) { return *window.FindControlWindow(nId); }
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
  const std::string strFlock = FindProgram("flock");
  if (strFlock.empty()) GTEST_SKIP() << "flock(1) is not installed";
  CChildProcess holder;
  ASSERT_TRUE(holder.Start({strFlock, "-x", m_pty.SlavePath(), "sleep", "30"}, false));
  // The holder has the lock once an open of ours is refused.
  bool bHeld = false;
  for (int i = 0; i < 200 && !bHeld; ++i) {
    DeviceHandle h = OpenDeviceHandle("COM6", ShareMode::kExclusive);
    bHeld = h == kInvalidHandle;
    if (!bHeld) CloseDevice(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(bHeld);
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    ChoosePort(window, "COM6");
    OpenAndWaitForReason(window, "COM6 (" + m_pty.SlavePath() + "): cannot open: in use");
    EXPECT_NE(Field(window, 1).find("in use by another program: flock (pid "), std::string::npos)
        << Field(window, 1);
    gui_test::EndByClosing(window, m_dlg);
  });
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}
