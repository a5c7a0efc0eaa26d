// The rate the console sets on a real tty, as other programs on the machine read it.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "device/posix/posix_serial.h"
#include "testing/pty_test_support.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

// What `stty speed` prints for the tty on its standard input, or empty when it could not run.
// The pty's master answers for its slave, so stty needs no open of its own.
std::string SttySpeed(int hMaster) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(hMaster, 0);
    ::dup2(pipeFds[1], 1);
    ::execlp("stty", "stty", "speed", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buf[64];
  ssize_t n = 0;
  while (pid > 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  ::close(pipeFds[0]);
  int nStatus = 0;
  if (pid > 0) ::waitpid(pid, &nStatus, 0);
  return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? out : std::string();
}

class PortPtyRateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pty.IsOpen());
    RegisterPosixSerialBackend();
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = " + m_pty.SlavePath() + "\n"));
    Family nt = Family::kNt;
    SetPlatformFamilyOverride(&nt);
    m_dlg.Create();
  }
  void TearDown() override {
    m_dlg.Destroy();
    SetPlatformFamilyOverride(nullptr);
    SetDeviceMap(CDeviceMap::Defaults());
  }

  CPtyPair m_pty;
  CRecordingHost m_host;
  CConsoleDlg m_dlg;
};

TEST_F(PortPtyRateTest, OtherProgramsReadTheRateTheConsoleSet) {
  m_dlg.Click(IDC_OPEN_PORT);
  ASSERT_NE(m_dlg.m_hComPort, kInvalidHandle);
  const struct {
    const char* pszRate;
    uint32_t nRate;
    const char* pszStty;  // null: stty knows no such rate
  } cases[] = {
      {"9600", 9600, "9600\n"}, {"115200", 115200, "115200\n"}, {"250000", 250000, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszRate);
    m_host.Take();
    m_dlg.TypeText(IDC_RATE, c.pszRate);
    m_dlg.Click(IDC_SET_PORT_STATUS);
    m_dlg.PumpWaitingMessages();
    EXPECT_EQ(m_host.Take(), std::vector<std::string>{"1001| SET port status Successfully!"});
    termios2 t{};
    ASSERT_EQ(::ioctl(m_pty.Master(), TCGETS2, &t), 0);
    EXPECT_EQ(t.c_ospeed, c.nRate);
    EXPECT_EQ(t.c_ispeed, c.nRate);
    if (c.pszStty != nullptr) {
      EXPECT_NE(t.c_cflag & CBAUD, tcflag_t{BOTHER});
      EXPECT_EQ(SttySpeed(m_pty.Master()), c.pszStty);
    }
  }
}

}  // namespace
}  // namespace qb
