#include "device/com_names.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "testing/special_files.h"

namespace qb {
namespace {

FoundTty Adapter(const std::string& strTty, const std::string& strIdentity) {
  FoundTty tty;
  tty.strTty = strTty;
  tty.strDevPath = "/dev/" + strTty;
  tty.kind = TtyKind::kUsbSerial;
  tty.strIdentity = strIdentity;
  return tty;
}

using qb::testing::kSpecialFiles;
using qb::testing::MakeSpecialFile;
using qb::testing::RunInChildWithin;
using qb::testing::SpecialFile;
using qb::testing::SpecialFileName;

// A bound far above the second the lock is waited for: only a hang reaches it.
constexpr int kHangMs = 20000;

// The names a map gives and the problems it notes, one a line, as a child process reports them.
std::string Outcome(const CDeviceMap& map) {
  std::string s;
  for (const auto& [name, target] : map.Entries()) s += name + " " + target + "\n";
  for (const std::string& line : map.NamingProblems()) s += "! " + line + "\n";
  return s;
}

// A second process that takes the lock file's flock and keeps it, running or stopped as
// Ctrl-Z stops it, until the holder goes (it is killed and reaped then).
class CLockHolder {
 public:
  CLockHolder(const std::string& strLockFile, bool bStopped) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(fds[0]);
      const int hFd = ::open(strLockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (hFd < 0 || ::flock(hFd, LOCK_EX) != 0) ::_exit(1);
      if (::write(fds[1], "L", 1) != 1) ::_exit(1);
      if (bStopped) ::raise(SIGSTOP);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    pollfd pfd{fds[0], POLLIN, 0};
    char c = 0;
    m_bHolding = m_pid > 0 && ::poll(&pfd, 1, kHangMs) == 1 && ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    int nStatus = 0;
    if (m_bHolding && bStopped) {
      m_bHolding = ::waitpid(m_pid, &nStatus, WUNTRACED) == m_pid && WIFSTOPPED(nStatus);
    }
  }
  ~CLockHolder() { Release(); }
  CLockHolder(const CLockHolder&) = delete;
  CLockHolder& operator=(const CLockHolder&) = delete;
  bool IsHolding() const { return m_bHolding; }
  void Release() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_bHolding = false;
};

void OnAlarm(int) {}

class ComNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = ::testing::TempDir() + "com_names_XXXXXX";
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strDir = strTemplate;
    m_strState = m_strDir + "/state/com-names";
  }
  void TearDown() override { std::filesystem::remove_all(m_strDir); }

  CDeviceMap Assign(const std::string& strMapText, std::vector<FoundTty> ttys) {
    CDeviceMap map = CDeviceMap::FromText(strMapText);
    AssignComNames(&map, std::move(ttys), m_strState);
    return map;
  }
  // Assigns in a child process, so that a wait that never ends fails the test instead of
  // stopping it; with bSignals the child gets a SIGALRM every 5 ms meanwhile, its handler
  // installed with SA_RESTART as the programs install theirs.
  std::optional<std::string> AssignWithin(const std::string& strMapText, std::vector<FoundTty> ttys,
                                          bool bSignals = false) {
    return RunInChildWithin(kHangMs, [&] {
      if (bSignals) {
        struct sigaction action {};
        action.sa_handler = OnAlarm;
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGALRM, &action, nullptr);
        const itimerval every5ms{{0, 5000}, {0, 5000}};
        ::setitimer(ITIMER_REAL, &every5ms, nullptr);
      }
      return Outcome(Assign(strMapText, ttys));
    });
  }
  void WriteState(const std::string& strText) {
    std::filesystem::create_directories(m_strDir + "/state");
    std::ofstream(m_strState, std::ios::binary | std::ios::trunc) << strText;
  }
  std::string StateText() const {
    std::ifstream in(m_strState);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string m_strDir;
  std::string m_strState;
};

TEST_F(ComNamesTest, NumbersStartAfterTheMapAndTheEmulatedChip) {
  CDeviceMap map = Assign("[devices]\nCOM3 = emulated\nCOM4 = /dev/ttyS0\nCOM6 = emulated\n",
                          {Adapter("ttyUSB0", "id-a"), Adapter("ttyUSB1", "id-b")});
  EXPECT_EQ(map.Resolve("COM5"), "/dev/ttyUSB0");
  EXPECT_EQ(map.Resolve("COM7"), "/dev/ttyUSB1");
  EXPECT_EQ(map.Resolve("COM4"), "/dev/ttyS0");
  EXPECT_EQ(StateText(), "COM5 id-a\nCOM7 id-b\n");
  // COM3 is the emulated chip's even when the map does not name it.
  CDeviceMap empty = Assign("[devices]\n", {Adapter("ttyUSB0", "id-c")});
  EXPECT_EQ(empty.Resolve("COM3"), std::nullopt);
  EXPECT_EQ(empty.Resolve("COM4"), "/dev/ttyUSB0");
  CDeviceMap more = Assign("[devices]\n", {Adapter("ttyUSB1", "id-d")});
  EXPECT_EQ(more.Resolve("COM6"), "/dev/ttyUSB1");  // COM4, COM5 and COM7 stay remembered
}

TEST_F(ComNamesTest, AnAdapterKeepsItsNameWhilePluggedOutAndIn) {
  Assign("", {Adapter("ttyUSB0", "id-a"), Adapter("ttyUSB1", "id-b")});
  // Only b is plugged in, now as ttyUSB0: it keeps COM5, and a newcomer does not take COM4.
  CDeviceMap map = Assign("", {Adapter("ttyUSB0", "id-b"), Adapter("ttyUSB1", "id-c")});
  EXPECT_EQ(map.Resolve("COM5"), "/dev/ttyUSB0");
  EXPECT_EQ(map.Resolve("COM6"), "/dev/ttyUSB1");
  EXPECT_EQ(map.Resolve("COM4"), std::nullopt);
  // a comes back: COM4 again.
  map = Assign("", {Adapter("ttyUSB2", "id-a")});
  EXPECT_EQ(map.Resolve("COM4"), "/dev/ttyUSB2");
}

TEST_F(ComNamesTest, TheMapWins) {
  Assign("", {Adapter("ttyUSB0", "id-a")});  // a remembered as COM4
  // The map now gives COM4 to something else: a gets a new name, remembered from then on.
  CDeviceMap map = Assign("[devices]\nCOM4 = emulated\n", {Adapter("ttyUSB0", "id-a")});
  EXPECT_EQ(map.Resolve("COM4"), "emulated");
  EXPECT_EQ(map.Resolve("COM5"), "/dev/ttyUSB0");
  EXPECT_EQ(StateText(), "COM5 id-a\n");
  // A tty the map names by path or by link gets no second name.
  FoundTty linked = Adapter("ttyUSB1", "id-b");
  linked.strByIdPath = "/dev/serial/by-id/usb-b";
  map = Assign("[devices]\nCOM9 = /dev/ttyUSB0\nCOM8 = /dev/serial/by-id/usb-b\n",
               {Adapter("ttyUSB0", "id-a"), linked});
  EXPECT_EQ(map.Entries().size(), 2u);
}

TEST_F(ComNamesTest, PlatformUartsAreOnlyDescribed) {
  FoundTty uart;
  uart.strTty = "ttyS0";
  uart.strDevPath = "/dev/ttyS0";
  CDeviceMap map = Assign("", {uart});
  EXPECT_TRUE(map.Entries().empty());
  ASSERT_EQ(map.FoundTtys().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(m_strState));
}

TEST_F(ComNamesTest, ABrokenOrUnwritableStateFileStillGivesNames) {
  std::filesystem::create_directories(m_strDir + "/state");
  std::ofstream(m_strState) << "garbage\nCOM0 x\nCOMX y\nCOM12\n\nCOM9 id-a\n";
  CDeviceMap map = Assign("", {Adapter("ttyUSB0", "id-a"), Adapter("ttyUSB1", "id-b")});
  EXPECT_EQ(map.Resolve("COM9"), "/dev/ttyUSB0");
  EXPECT_EQ(map.Resolve("COM4"), "/dev/ttyUSB1");

  std::string strBadState = m_strDir + "/file/com-names";  // its folder is a file
  std::ofstream(m_strDir + "/file") << "x";
  CDeviceMap other = CDeviceMap::FromText("");
  AssignComNames(&other, {Adapter("ttyUSB0", "id-a")}, strBadState);
  EXPECT_EQ(other.Resolve("COM4"), "/dev/ttyUSB0");
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

TEST_F(ComNamesTest, ALockHeldElsewhereGivesOnlyTheRememberedNames) {
  struct Case {
    const char* what;
    bool bStopped;
    bool bSignals;
    const char* pszWhy;
  };
  const Case cases[] = {
      {"a running holder", false, false, "held by another process for over 1 s"},
      {"a holder stopped with Ctrl-Z", true, false, "held by another process for over 1 s"},
      {"a signal while waiting", false, true,
       "held by another process, and the wait for it was interrupted"},
  };
  const std::string strLock = m_strState + ".lock";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteState("COM4 id-a\n");
    CLockHolder holder(strLock, c.bStopped);
    ASSERT_TRUE(holder.IsHolding());
    auto outcome =
        AssignWithin("", {Adapter("ttyUSB0", "id-a"), Adapter("ttyUSB1", "id-b")}, c.bSignals);
    ASSERT_TRUE(outcome.has_value()) << "start-up waited for the lock";
    EXPECT_EQ(*outcome, "COM4 /dev/ttyUSB0\n! " + strLock + ": " + c.pszWhy + "; only the names " +
                            m_strState + " gives are used; no COM name for ttyUSB1 until it " +
                            "is free\n");
    EXPECT_EQ(StateText(), "COM4 id-a\n");  // not written without the lock

    holder.Release();
    CDeviceMap map = Assign("", {Adapter("ttyUSB0", "id-a"), Adapter("ttyUSB1", "id-b")});
    EXPECT_EQ(map.Resolve("COM5"), "/dev/ttyUSB1");
    EXPECT_TRUE(map.NamingProblems().empty());
    EXPECT_EQ(StateText(), "COM4 id-a\nCOM5 id-b\n");
  }
}

TEST_F(ComNamesTest, ASpecialFileInPlaceOfTheNamesIsNeitherWaitedOnNorReplaced) {
  for (SpecialFile kind : kSpecialFiles) {
    SCOPED_TRACE(SpecialFileName(kind));
    std::filesystem::remove_all(m_strDir + "/state");
    std::filesystem::create_directories(m_strDir + "/state");
    ASSERT_TRUE(MakeSpecialFile(kind, m_strState));
    struct stat before {};
    ASSERT_EQ(::lstat(m_strState.c_str(), &before), 0);
    auto outcome = AssignWithin("", {Adapter("ttyUSB0", "id-a")});
    ASSERT_TRUE(outcome.has_value()) << "start-up waited on the names file";
    if (kind == SpecialFile::kDanglingLink) {  // no file: names are given and remembered
      EXPECT_EQ(*outcome, "COM4 /dev/ttyUSB0\n");
      EXPECT_EQ(StateText(), "COM4 id-a\n");
      continue;
    }
    EXPECT_EQ(*outcome, "! " + m_strState + ": not a regular file; it is left as it is, and " +
                            "only the names it gives are used; no COM name for ttyUSB0\n");
    struct stat after {};
    ASSERT_EQ(::lstat(m_strState.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }

  // The lock file as a FIFO: names are given, but nothing is remembered without the lock.
  std::filesystem::remove_all(m_strDir + "/state");
  std::filesystem::create_directories(m_strDir + "/state");
  ASSERT_TRUE(MakeSpecialFile(SpecialFile::kFifo, m_strState + ".lock"));
  auto outcome = AssignWithin("", {Adapter("ttyUSB0", "id-a")});
  ASSERT_TRUE(outcome.has_value()) << "start-up waited on the lock file";
  EXPECT_EQ(*outcome, "COM4 /dev/ttyUSB0\n! " + m_strState +
                          ".lock: not a regular file; the names given now are not remembered\n");
  EXPECT_FALSE(std::filesystem::exists(m_strState));
}

TEST_F(ComNamesTest, ALongNamesFileIsReadWholeOrNeverRewritten) {
  // Lines the reader skips fill the file past 64 KB; the names after them still count.
  std::string strFiller;
  while (strFiller.size() < 70 * 1024) strFiller += "a line of another program's making\n";
  WriteState("COM5 id-early\n" + strFiller + "COM9 id-late\n");
  CDeviceMap map = Assign("", {Adapter("ttyUSB0", "id-late"), Adapter("ttyUSB1", "id-new")});
  EXPECT_EQ(map.Resolve("COM9"), "/dev/ttyUSB0");
  EXPECT_EQ(map.Resolve("COM4"), "/dev/ttyUSB1");
  EXPECT_EQ(StateText(), "COM4 id-new\nCOM5 id-early\nCOM9 id-late\n");

  // Past the bound kept for safety: the part read counts, nothing new is given, and the file
  // stays as it is.
  strFiller.clear();
  while (strFiller.size() < 4 * 1024 * 1024) strFiller += "a line of another program's making\n";
  const std::string strHuge = "COM5 id-early\n" + strFiller + "COM9 id-late\n";
  WriteState(strHuge);
  map = Assign("", {Adapter("ttyUSB0", "id-early"), Adapter("ttyUSB1", "id-late")});
  EXPECT_EQ(map.Resolve("COM5"), "/dev/ttyUSB0");
  EXPECT_EQ(map.Entries().size(), 1u);
  ASSERT_EQ(map.NamingProblems().size(), 1u);
  EXPECT_EQ(map.NamingProblems()[0], m_strState + ": over 4194304 bytes, read only in part; it " +
                                         "is left as it is, and only the names it gives are " +
                                         "used; no COM name for ttyUSB1");
  EXPECT_TRUE(StateText() == strHuge);
}

}  // namespace
}  // namespace qb
