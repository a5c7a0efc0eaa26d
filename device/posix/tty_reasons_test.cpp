// Each reason of a failing tty provoked for real on a pseudo-terminal, read back as the
// failure the handle layer reports.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/file_holders.h"
#include "device/device_api.h"
#include "device/device_failure.h"
#include "device/posix/posix_serial.h"
#include "testing/pty_test_support.h"
#include "testing/special_files.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

// Collects each DeviceFailure reported while it lives. The mutex is there because a failure may
// come from another thread, such as the waiter thread in the hang-up test. Each test calls Take
// after a step to see only that step's failures.
class CFailureLog {
 public:
  // m_nId is declared after m_mutex and m_failures, so both exist before the listener is
  // registered and can run.
  CFailureLog()
      : m_nId(AddDeviceFailureListener([this](const DeviceFailure& f) {
          std::lock_guard lock(m_mutex);
          m_failures.push_back(f);
        })) {}
  // Unregisters, so nothing is pushed into a log that is being destroyed.
  ~CFailureLog() { RemoveDeviceFailureListener(m_nId); }
  std::vector<DeviceFailure> Take() {
    std::lock_guard lock(m_mutex);
    return std::move(m_failures);
  }

 private:
  std::mutex m_mutex;
  std::vector<DeviceFailure> m_failures;
  int m_nId;
};

// Runs fn with this thread's file-system identity set to nobody, which drops the rights
// that let root open any file, so a mode check refuses the open as it would any user.
template <class F>
void AsNobody(F fn) {
  ::setfsgid(65534);
  ::setfsuid(65534);
  // Only file-system ids change, so the open inside fn is checked against the file's mode bits
  // like any other user's.
  fn();
  ::setfsuid(0);
  ::setfsgid(0);
}

class TtyReasonsTest : public ::testing::Test {
 protected:
  // Maps COM4 to the pty slave, COM5 to a link to it, COM6 to a path never created and COM7 to a
  // plain file. The backend is registered first so that the opens reach the POSIX code.
  void SetUp() override {
    RegisterPosixSerialBackend();
    ASSERT_TRUE(m_pty.IsOpen());
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char szDir[] = "/tmp/qb-tty-reasons-XXXXXX";
    ASSERT_NE(::mkdtemp(szDir), nullptr);
    m_strDir = szDir;
    m_strLink = m_strDir + "/by-id-link";
    ASSERT_EQ(::symlink(m_pty.SlavePath().c_str(), m_strLink.c_str()), 0);
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM4 = " + m_pty.SlavePath() +
                                      "\nCOM5 = " + m_strLink + "\nCOM6 = " + m_strDir +
                                      "/never-there\nCOM7 = " + m_strDir + "/plain\n"));
    ::close(::open((m_strDir + "/plain").c_str(), O_CREAT | O_WRONLY, 0644));
  }
  // Handles are closed first. The slave's mode goes back to 0620 because the permission test
  // changes it, and the default map returns so the COMn names do not leak into other tests.
  void TearDown() override {
    for (DeviceHandle h : m_handles) CloseDevice(h);
    ::chmod(m_pty.SlavePath().c_str(), 0620);
    ::unlink(m_strLink.c_str());
    ::unlink((m_strDir + "/plain").c_str());
    ::rmdir(m_strDir.c_str());
    SetDeviceMap(CDeviceMap::Defaults());
  }
  // The one failure a failing open reports.
  DeviceFailure FailedOpen(const char* pszName) {
    DeviceHandle h = OpenDeviceHandle(pszName, ShareMode::kExclusive);
    if (h != kInvalidHandle) m_handles.push_back(h);
    EXPECT_EQ(h, kInvalidHandle) << pszName;
    std::vector<DeviceFailure> failures = m_log.Take();
    EXPECT_EQ(failures.size(), 1u) << pszName;
    return failures.empty() ? DeviceFailure{} : failures.front();
  }
  // Opens exclusively and records the handle for TearDown. The caller checks the result.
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
  // COM9 is not mapped, so the reason lists the mapped names in order.
  DeviceFailure f = FailedOpen("COM9");
  EXPECT_TRUE(f.bNotInMap);
  EXPECT_EQ(f.strName, "COM9");
  EXPECT_NE(f.strReason.find("not in the device map"), std::string::npos) << f.strReason;
  EXPECT_NE(f.strReason.find("COM4, COM5, COM6, COM7"), std::string::npos) << f.strReason;

  f = FailedOpen("COM6");
  EXPECT_EQ(f.strTarget, m_strDir + "/never-there");
  EXPECT_NE(f.strReason.find("no such device"), std::string::npos) << f.strReason;

  f = FailedOpen("COM7");
  EXPECT_NE(f.strReason.find("is not a serial port"), std::string::npos) << f.strReason;

  // COM4 stays open, so COM5, the same tty reached through its link, is refused and said to be
  // held by this program.
  ASSERT_NE(Open("COM4"), kInvalidHandle);
  f = FailedOpen("COM5");  // the same tty through its link
  EXPECT_EQ(f.strName, "COM5");
  EXPECT_NE(f.strReason.find("in use: this program has it open already"), std::string::npos)
      << f.strReason;
  // rfind(x, 0) == 0 is a starts-with test: the formatted line begins with the name, the path and
  // the reason.
  EXPECT_EQ(FormatDeviceFailure(f).rfind("COM5 (" + m_strLink + "): cannot open: in use", 0), 0u)
      << FormatDeviceFailure(f);
}

// With the link removed, COM5's path is missing ("does not exist"). Relinked to ttyUSB7, which is
// never created, the link dangles and lstat reports "leads nowhere".
TEST_F(TtyReasonsTest, ALinkThatWasRemovedOrLeadsNowhere) {
  ::unlink(m_strLink.c_str());
  DeviceFailure f = FailedOpen("COM5");
  EXPECT_NE(f.strReason.find("does not exist"), std::string::npos) << f.strReason;
  ASSERT_EQ(::symlink((m_strDir + "/ttyUSB7").c_str(), m_strLink.c_str()), 0);
  f = FailedOpen("COM5");
  EXPECT_NE(f.strReason.find("leads nowhere"), std::string::npos) << f.strReason;
}

TEST_F(TtyReasonsTest, AnotherProgramHoldingTheLockIsNamed) {
  const std::string strFlock = FindProgram("flock");
  if (strFlock.empty()) GTEST_SKIP() << "flock(1) is not installed";
  CChildProcess holder;
  // flock takes an exclusive lock on the slave and then runs sleep 30.
  ASSERT_TRUE(holder.Start({strFlock, "--no-fork", "-x", m_pty.SlavePath(), "sleep", "30"}, false));
  // The holder has the lock once an open of ours is refused.
  DeviceFailure f;
  // Makes up to 200 tries 10 ms apart, opening and closing COM4 until one open is refused, which
  // shows the child has the lock. m_handles is cleared because CloseDevice already closed the
  // handle.
  for (int i = 0; i < 200; ++i) {
    DeviceHandle h = Open("COM4");
    if (h == kInvalidHandle) break;
    CloseDevice(h);
    m_handles.clear();
    std::this_thread::sleep_for(10ms);
  }
  // Throws away the failure logged by the refused probe open, so FailedOpen sees exactly one.
  m_log.Take();
  f = FailedOpen("COM4");
  EXPECT_NE(f.strReason.find("in use by another program: "), std::string::npos) << f.strReason;
  EXPECT_NE(f.strReason.find("(pid "), std::string::npos) << f.strReason;
}

// Plays socat: makes a pseudo-terminal in a process of its own and keeps both of its sides
// open, as a bridge between a pty and another channel does.
class CPtyKeeper {
 public:
  // The child opens master and slave, writes the slave's path into the pipe and pauses until
  // killed. The parent closes its write end, so if the child exits through _exit(1) the read sees
  // end-of-file and the path stays empty. A failed fork leaves m_pid at -1, skips the read and
  // also leaves the path empty.
  CPtyKeeper() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(fds[0]);
      const int hMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
      char szSlave[64] = {};
      if (hMaster < 0 || ::grantpt(hMaster) != 0 || ::unlockpt(hMaster) != 0 ||
          ::ptsname_r(hMaster, szSlave, sizeof szSlave) != 0 ||
          ::open(szSlave, O_RDWR | O_NOCTTY) < 0) {
        ::_exit(1);
      }
      [[maybe_unused]] ssize_t n = ::write(fds[1], szSlave, std::strlen(szSlave));
      ::close(fds[1]);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char szSlave[64] = {};
    // One byte is kept back, and szSlave starts zeroed, so the text is always terminated. The loop
    // stops at end-of-file or an error.
    for (size_t nHave = 0; m_pid > 0 && nHave < sizeof szSlave - 1;) {
      const ssize_t n = ::read(fds[0], szSlave + nHave, sizeof szSlave - 1 - nHave);
      if (n <= 0) break;
      nHave += static_cast<size_t>(n);
    }
    ::close(fds[0]);
    m_strSlave = szSlave;
  }
  // Waits after SIGKILL so the child is reaped.
  ~CPtyKeeper() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  CPtyKeeper(const CPtyKeeper&) = delete;
  CPtyKeeper& operator=(const CPtyKeeper&) = delete;
  pid_t Pid() const { return m_pid; }
  const std::string& SlavePath() const { return m_strSlave; }

 private:
  pid_t m_pid = -1;
  std::string m_strSlave;
};

// Waits until nCount processes hold a lock on strPath.
// Waits until nCount processes hold a lock on the file and each has become "sleep": flock(1)
// takes the lock before it starts its command, so a holder may still be named flock.
bool WaitForLockHolders(const std::string& strPath, size_t nCount) {
  // Makes up to 500 tries 10 ms apart, about five seconds. The count must equal nCount exactly.
  for (int i = 0; i < 500; ++i) {
    const std::vector<FileHolder> holders = FindFileHolders(strPath);
    if (static_cast<size_t>(std::count_if(holders.begin(), holders.end(), [](const FileHolder& h) {
          return h.bLock && h.strName == "sleep";
        })) == nCount) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// socat holds both sides of its pty; the first program opens the pty's slave and takes it. A
// second program is told about the first, not about socat, which started earlier.
TEST_F(TtyReasonsTest, TwoProgramsOnOnePtyNameTheOneHoldingItNotTheBridgeBehindIt) {
  const std::string strFlock = FindProgram("flock");
  if (strFlock.empty()) GTEST_SKIP() << "flock(1) is not installed";
  // Bridge and test both need the slave path, so an empty one stops the test.
  CPtyKeeper socat;
  ASSERT_GT(socat.Pid(), 0);
  ASSERT_FALSE(socat.SlavePath().empty());
  CChildProcess first;
  ASSERT_TRUE(first.Start({strFlock, "--no-fork", "-x", socat.SlavePath(), "sleep", "30"}, false));
  ASSERT_TRUE(WaitForLockHolders(socat.SlavePath(), 1));
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM8 = " + socat.SlavePath() + "\n"));
  DeviceFailure f = FailedOpen("COM8");
  // The reason must start with sleep, the lock holder, and must not name the bridge's pid at all.
  EXPECT_EQ(f.strReason.rfind("in use by another program: sleep (pid ", 0), 0u) << f.strReason;
  EXPECT_EQ(f.strReason.find("(pid " + std::to_string(socat.Pid()) + ")"), std::string::npos)
      << f.strReason;
}

TEST_F(TtyReasonsTest, EveryProgramSharingThePortIsNamed) {
  const std::string strFlock = FindProgram("flock");
  if (strFlock.empty()) GTEST_SKIP() << "flock(1) is not installed";
  CChildProcess one;
  CChildProcess two;
  // -s takes shared locks, so both children hold one at once. Our exclusive open is still refused,
  // and both are named, joined by " and ".
  ASSERT_TRUE(one.Start({strFlock, "--no-fork", "-s", m_pty.SlavePath(), "sleep", "30"}, false));
  ASSERT_TRUE(two.Start({strFlock, "--no-fork", "-s", m_pty.SlavePath(), "sleep", "30"}, false));
  ASSERT_TRUE(WaitForLockHolders(m_pty.SlavePath(), 2));
  DeviceFailure f = FailedOpen("COM4");
  EXPECT_EQ(f.strReason.rfind("in use by other programs: sleep (pid ", 0), 0u) << f.strReason;
  EXPECT_NE(f.strReason.find(") and sleep (pid "), std::string::npos) << f.strReason;
  EXPECT_NE(f.strReason.find("; close them and try again"), std::string::npos) << f.strReason;
}

// /dev/tty opens the opener's controlling terminal; a program started without one gets ENXIO,
// which is no unplugged adapter.
TEST_F(TtyReasonsTest, TheControllingTerminalOfAProgramWithoutOneIsSaidSo) {
  // Runs in a child so that setsid detaches only that child from its terminal. The child reads
  // GetLastDeviceFailure because the parent's log does not see its failures.
  const std::optional<std::string> reason = testing::RunInChildWithin(5000, [] {
    ::setsid();  // a session of its own, without a controlling terminal
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM14 = /dev/tty\n"));
    ClearLastDeviceFailure();
    if (OpenDeviceHandle("COM14", ShareMode::kExclusive) != kInvalidHandle)
      return std::string("opened");
    std::optional<DeviceFailure> f = GetLastDeviceFailure();
    return f ? f->strReason : std::string("no failure");
  });
  ASSERT_TRUE(reason.has_value());
  EXPECT_EQ(reason->rfind("/dev/tty stands for the controlling terminal of the program that opens "
                          "it, and this program has none",
                          0),
            0u)
      << *reason;
  // ENXIO on the alias must not fall through to the unplugged text.
  EXPECT_EQ(reason->find("unplugged"), std::string::npos) << *reason;
}

// The slave is given group dialout. With 0660, nobody is not in that group, so the advice is to
// join it. With 0000 the group has no access, so the mode is named.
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
    ASSERT_EQ(::chown(m_pty.SlavePath().c_str(), 0, pGroup->gr_gid), 0);
    ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), c.nMode), 0);
    DeviceFailure f;
    // AsNobody drops root's rights, so the mode check refuses the open.
    AsNobody([&] { f = FailedOpen("COM4"); });
    EXPECT_EQ(f.strReason.rfind("permission denied: ", 0), 0u) << f.strReason;
    EXPECT_NE(f.strReason.find(c.pszReasonPart), std::string::npos) << f.strReason;
  }
}

// The waiter blocks in WaitCommEvent, and the 50 ms sleep gives it time to block before the master
// closes.
TEST_F(TtyReasonsTest, AHangUpIsSaidOnceAsSoonAsItHappens) {
  DeviceHandle h = Open("COM4");
  ASSERT_NE(h, kInvalidHandle);
  ASSERT_TRUE(SetCommMask(h, kEvCts | kEvDsr));
  std::thread waiter([h] {
    uint32_t nMask = 0;
    EXPECT_FALSE(WaitCommEvent(h, &nMask));
  });
  std::this_thread::sleep_for(50ms);
  m_pty.CloseMaster();
  waiter.join();  // the wait ends on the hang-up, not at close
  std::vector<DeviceFailure> failures = m_log.Take();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].bGone);
  EXPECT_EQ(failures[0].operation, DeviceOperation::kWait);
  EXPECT_NE(failures[0].strReason.find("went away"), std::string::npos);

  // After the hang-up, read and write return 0 and log nothing new, while GetLastDeviceFailure
  // still holds the hang-up.
  uint8_t buffer[4];
  EXPECT_EQ(ReadPort(h, buffer, sizeof buffer), 0u);
  EXPECT_EQ(WritePort(h, "x", 1), 0u);
  EXPECT_TRUE(m_log.Take().empty());  // said once
  ASSERT_TRUE(GetLastDeviceFailure());
}

// A control request on a plain pty fails as kRequest, and the failure's target is the slave's
// path.
TEST_F(TtyReasonsTest, ABridgeRequestOnAPlainTtyHasNoDriverBehindIt) {
  DeviceHandle h = Open("COM4");
  ASSERT_NE(h, kInvalidHandle);
  uint8_t out[18];
  uint32_t nReturned = 1;
  EXPECT_FALSE(DeviceIoControl(h, 0x220000, nullptr, 0, out, sizeof out, &nReturned));
  std::vector<DeviceFailure> failures = m_log.Take();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].operation, DeviceOperation::kRequest);
  EXPECT_NE(failures[0].strReason.find("no bridge driver behind it"), std::string::npos);
  EXPECT_EQ(failures[0].strTarget, m_pty.SlavePath());
}

// Closing the handle from this thread ends the wait, and unlike a hang-up it logs nothing.
TEST_F(TtyReasonsTest, APlainCloseEndsTheWaitWithoutAFailure) {
  DeviceHandle h = Open("COM4");
  ASSERT_NE(h, kInvalidHandle);
  std::thread waiter([h] {
    uint32_t nMask = 0;
    WaitCommEvent(h, &nMask);
  });
  std::this_thread::sleep_for(30ms);
  CloseDevice(h);
  m_handles.clear();
  waiter.join();
  EXPECT_TRUE(m_log.Take().empty());
}

}  // namespace
}  // namespace qb
