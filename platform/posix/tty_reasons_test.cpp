// Each reason of a failing tty provoked for real on a pseudo-terminal, read back as the
// failure the handle layer reports.
#include <fcntl.h>
#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device_api.h"
#include "platform/device_failure.h"
#include "platform/posix/posix_serial.h"
#include "testing/pty_test_support.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

// Collects every failure reported while it lives. The listener may be called from other threads,
// so all access goes through m_mutex, and Take hands over whatever has gathered.
class CFailureLog {
 public:
  CFailureLog()
      : m_nId(AddDeviceFailureListener([this](const DeviceFailure& f) {
          std::lock_guard lock(m_mutex);
          m_failures.push_back(f);
        })) {}
  ~CFailureLog() { RemoveDeviceFailureListener(m_nId); }
  std::vector<DeviceFailure> Take() {
    std::lock_guard lock(m_mutex);
    return std::move(m_failures);
  }

 private:
  std::mutex m_mutex;
  std::vector<DeviceFailure> m_failures;
  // Declared after m_mutex and m_failures so that both exist before the constructor registers the
  // listener that uses them.
  int m_nId;
};

// Runs fn with this thread's file-system identity set to nobody, which drops the rights
// that let root open any file, so a mode check refuses the open as it would any user.
template <class F>
void AsNobody(F fn) {
  ::setfsgid(65534);
  ::setfsuid(65534);
  // Failures from fn are recorded as usual; afterwards the file-system identity is set back to 0.
  fn();
  ::setfsuid(0);
  ::setfsgid(0);
}

class TtyReasonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle layer needs the POSIX backend to open any mapped tty.
    RegisterPosixSerialBackend();
    ASSERT_TRUE(m_pty.IsOpen());
    char szDir[] = "/tmp/qb-tty-reasons-XXXXXX";
    ASSERT_NE(::mkdtemp(szDir), nullptr);
    m_strDir = szDir;
    m_strLink = m_strDir + "/by-id-link";
    ASSERT_EQ(::symlink(m_pty.SlavePath().c_str(), m_strLink.c_str()), 0);
    // COM4 is the pty's slave, COM5 a link to it, COM6 a path that never exists and COM7 a regular
    // file, one for each reason tested.
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM4 = " + m_pty.SlavePath() +
                                      "\nCOM5 = " + m_strLink + "\nCOM6 = " + m_strDir +
                                      "/never-there\nCOM7 = " + m_strDir + "/plain\n"));
    ::close(::open((m_strDir + "/plain").c_str(), O_CREAT | O_WRONLY, 0644));
  }
  void TearDown() override {
    // Handles that a test left open are closed before the files they use are removed.
    for (DeviceHandle h : m_handles) CloseDevice(h);
    ::chmod(m_pty.SlavePath().c_str(), 0620);
    ::unlink(m_strLink.c_str());
    ::unlink((m_strDir + "/plain").c_str());
    ::rmdir(m_strDir.c_str());
    // Later tests see the default map again.
    SetDeviceMap(CDeviceMap::Defaults());
  }
  // The one failure a failing open reports.
  DeviceFailure FailedOpen(const char* pszName) {
    DeviceHandle h = OpenDeviceHandle(pszName, ShareMode::kExclusive);
    if (h != kInvalidHandle) m_handles.push_back(h);
    EXPECT_EQ(h, kInvalidHandle) << pszName;
    std::vector<DeviceFailure> failures = m_log.Take();
    // One refused open must give exactly one failure; a second would mean the reason was reported
    // twice.
    EXPECT_EQ(failures.size(), 1u) << pszName;
    return failures.empty() ? DeviceFailure{} : failures.front();
  }
  DeviceHandle Open(const char* pszName) {
    DeviceHandle h = OpenDeviceHandle(pszName, ShareMode::kExclusive);
    if (h != kInvalidHandle) m_handles.push_back(h);
    return h;
  }

  CPtyPair m_pty;
  std::string m_strDir;
  std::string m_strLink;
  std::vector<DeviceHandle> m_handles;
  CFailureLog m_log;
};

TEST_F(TtyReasonsTest, FailedOpensSayWhy) {
  DeviceFailure f = FailedOpen("COM9");
  EXPECT_TRUE(f.bNotInMap);
  EXPECT_EQ(f.strName, "COM9");
  EXPECT_NE(f.strReason.find("not in the device map"), std::string::npos) << f.strReason;
  // The reason lists the names that the map does know.
  EXPECT_NE(f.strReason.find("COM4, COM5, COM6, COM7"), std::string::npos) << f.strReason;

  f = FailedOpen("COM6");
  EXPECT_EQ(f.strTarget, m_strDir + "/never-there");
  EXPECT_NE(f.strReason.find("no such device"), std::string::npos) << f.strReason;

  f = FailedOpen("COM7");
  // A regular file at the target is reported as no serial port.
  EXPECT_NE(f.strReason.find("is not a serial port"), std::string::npos) << f.strReason;

  ASSERT_NE(Open("COM4"), kInvalidHandle);
  // The busy check matches the link to the tty by device number and finds this process holding it.
  f = FailedOpen("COM5");  // the same tty through its link
  EXPECT_EQ(f.strName, "COM5");
  EXPECT_NE(f.strReason.find("in use: this program has it open already"), std::string::npos)
      << f.strReason;
  // The formatted failure starts with the name, its target in parentheses and the operation that
  // failed.
  EXPECT_EQ(FormatDeviceFailure(f).rfind("COM5 (" + m_strLink + "): cannot open: in use", 0), 0u)
      << FormatDeviceFailure(f);
}

TEST_F(TtyReasonsTest, ALinkThatWasRemovedOrLeadsNowhere) {
  ::unlink(m_strLink.c_str());
  // With the link removed there is nothing at the path, so the reason says it does not exist.
  DeviceFailure f = FailedOpen("COM5");
  EXPECT_NE(f.strReason.find("does not exist"), std::string::npos) << f.strReason;
  // A link to a missing file makes lstat see a link, so the reason says it leads nowhere.
  ASSERT_EQ(::symlink((m_strDir + "/ttyUSB7").c_str(), m_strLink.c_str()), 0);
  f = FailedOpen("COM5");
  EXPECT_NE(f.strReason.find("leads nowhere"), std::string::npos) << f.strReason;
}

TEST_F(TtyReasonsTest, AnotherProgramHoldingTheLockIsNamed) {
  const std::string strFlock = FindProgram("flock");
  if (strFlock.empty()) GTEST_SKIP() << "flock(1) is not installed";
  CChildProcess holder;
  // flock takes an exclusive lock on the tty and runs sleep while holding it.
  ASSERT_TRUE(holder.Start({strFlock, "--no-fork", "-x", m_pty.SlavePath(), "sleep", "30"}, false));
  // The holder has the lock once an open of ours is refused.
  DeviceFailure f;
  // Polls for up to 200 tries, 10 ms apart, until an open is refused; each open that still
  // succeeds is closed and forgotten so that TearDown does not close it again.
  for (int i = 0; i < 200; ++i) {
    DeviceHandle h = Open("COM4");
    if (h == kInvalidHandle) break;
    CloseDevice(h);
    m_handles.clear();
    std::this_thread::sleep_for(10ms);
  }
  // Failures from the polling are dropped so that FailedOpen sees only its own.
  m_log.Take();
  f = FailedOpen("COM4");
  EXPECT_NE(f.strReason.find("in use by another program: "), std::string::npos) << f.strReason;
  EXPECT_NE(f.strReason.find("(pid "), std::string::npos) << f.strReason;
}

TEST_F(TtyReasonsTest, PermissionDeniedNamesTheGroupOrTheMode) {
  struct Case {
    mode_t nMode;
    const char* pszGroup;
    const char* pszReasonPart;
  };
  const Case cases[] = {
      {0660, "dialout", "add your user to the dialout group (sudo usermod -aG dialout $USER"},
      {0000, "dialout", "has mode 0000"},
  };
  for (const Case& c : cases) {
    const group* pGroup = ::getgrnam(c.pszGroup);
    if (pGroup == nullptr) GTEST_SKIP() << "no group " << c.pszGroup;
    // The tty is given to root and the group, then each mode is tried as nobody: with 0660 the
    // group has access, so the group is named, and with 0000 the mode is named.
    ASSERT_EQ(::chown(m_pty.SlavePath().c_str(), 0, pGroup->gr_gid), 0);
    ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), c.nMode), 0);
    DeviceFailure f;
    AsNobody([&] { f = FailedOpen("COM4"); });
    EXPECT_EQ(f.strReason.rfind("permission denied: ", 0), 0u) << f.strReason;
    EXPECT_NE(f.strReason.find(c.pszReasonPart), std::string::npos) << f.strReason;
  }
}

TEST_F(TtyReasonsTest, AHangUpIsSaidOnceAsSoonAsItHappens) {
  DeviceHandle h = Open("COM4");
  ASSERT_NE(h, kInvalidHandle);
  // The wait needs a mask to wait on.
  ASSERT_TRUE(SetCommMask(h, kEvCts | kEvDsr));
  std::thread waiter([h] {
    uint32_t nMask = 0;
    EXPECT_FALSE(WaitCommEvent(h, &nMask));
  });
  // Gives the waiter time to start blocking before the master side closes.
  std::this_thread::sleep_for(50ms);
  // Closing the pty master hangs up the slave.
  m_pty.CloseMaster();
  waiter.join();  // the wait ends on the hang-up, not at close
  std::vector<DeviceFailure> failures = m_log.Take();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].bGone);
  EXPECT_EQ(failures[0].operation, DeviceOperation::kWait);
  EXPECT_NE(failures[0].strReason.find("went away"), std::string::npos);

  uint8_t buffer[4];
  // After the hang-up, read and write return 0 without reporting a new failure.
  EXPECT_EQ(ReadPort(h, buffer, sizeof buffer), 0u);
  EXPECT_EQ(WritePort(h, "x", 1), 0u);
  EXPECT_TRUE(m_log.Take().empty());  // said once
  // The failure stays readable as the last one.
  ASSERT_TRUE(GetLastDeviceFailure());
}

TEST_F(TtyReasonsTest, ABridgeRequestOnAPlainTtyHasNoDriverBehindIt) {
  DeviceHandle h = Open("COM4");
  ASSERT_NE(h, kInvalidHandle);
  uint8_t out[18];
  uint32_t nReturned = 1;
  // A bridge request on a tty with no bridge fails and is reported as a request failure that names
  // the target.
  EXPECT_FALSE(DeviceIoControl(h, 0x220000, nullptr, 0, out, sizeof out, &nReturned));
  std::vector<DeviceFailure> failures = m_log.Take();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].operation, DeviceOperation::kRequest);
  EXPECT_NE(failures[0].strReason.find("no bridge driver behind it"), std::string::npos);
  EXPECT_EQ(failures[0].strTarget, m_pty.SlavePath());
}

TEST_F(TtyReasonsTest, APlainCloseEndsTheWaitWithoutAFailure) {
  DeviceHandle h = Open("COM4");
  ASSERT_NE(h, kInvalidHandle);
  std::thread waiter([h] {
    uint32_t nMask = 0;
    WaitCommEvent(h, &nMask);
  });
  std::this_thread::sleep_for(30ms);
  // A close ends the wait without counting as a failure.
  CloseDevice(h);
  m_handles.clear();
  waiter.join();
  EXPECT_TRUE(m_log.Take().empty());
}

}  // namespace
}  // namespace qb
