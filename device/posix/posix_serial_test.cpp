/*
 * Tests the POSIX serial backend through the public device-handle calls. Each PosixSerialTest case
 * maps COM4 to the slave side of a fresh pseudo-terminal pair, opens it and reads or writes the
 * master end directly to see what really crossed the tty. Locking between processes is checked by
 * two means: the probe executable, which takes the lock, and a forked child, which opens the tty
 * without any lock. The peer tests need socat, and one also needs pyserial; they skip when these
 * are not installed. The loop test relies on CPtyLoopBack to echo everything the port writes.
 */
#include "device/posix/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "device/device_api.h"
#include "testing/pty_loop_back.h"
#include "testing/pty_test_support.h"
#include "testing/read_port_until.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

// Time-outs for plain data exchange. Its last field is the fixed limit on a write, as the time-out
// tests below show with 300 and 0.
constexpr CommTimeouts kConsoleTimeouts{0xFFFFFFFF, 0, 0, 5, 1000};

// Replaces the whole device map with this one entry, so any earlier mapping is dropped. TearDown
// or the test itself puts the defaults back.
void MapDevice(const std::string& strName, const std::string& strPath) {
  SetDeviceMap(CDeviceMap::FromText("[devices]\n" + strName + " = " + strPath + "\n"));
}

// The term i*31 alone repeats every 256 bytes, because 31 is odd. Flipping bits with i>>9 makes
// later stretches differ: byte 0 is 0, byte 512 is 1. A lost or repeated chunk of 256 bytes is
// therefore caught over much of a block.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
  return bytes;
}

// Runs the backend in a second process; true when that process could open the tty.
bool SecondProcessOpens(const std::string& strPath, const char* pszMode) {
  CChildProcess probe;
  EXPECT_TRUE(probe.Start({QB_POSIX_SERIAL_PROBE, strPath, pszMode}, false));
  int nStatus = probe.Wait(10000);
  // Any other status fails the test instead of counting as a refusal. That covers 2 for bad
  // arguments and any status Wait gives for a child that did not exit normally.
  EXPECT_TRUE(nStatus == 0 || nStatus == 1) << nStatus;
  return nStatus == 0;
}

// Opens strPath directly in a child process that runs without root's rights (so TIOCEXCL
// applies to it). Returns 0 when it opened, else the errno.
int UnprivilegedOpen(const std::string& strPath) {
  ::chmod(strPath.c_str(), 0666);
  std::fflush(nullptr);  // the child must not write out the parent's buffered output again
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only root drops its rights. The groups and gid have to go before the uid, because after
    // setuid the child could no longer change them.
    if (::geteuid() == 0) {
      ::syscall(SYS_setgroups, 0, nullptr);
      ::syscall(SYS_setgid, 65534);
      ::syscall(SYS_setuid, 65534);
    }
    // Without the chmod above, a child with dropped rights would fail with EACCES, not EBUSY, and
    // the lock check would mean nothing. O_NONBLOCK keeps the open from waiting on the line.
    int hFd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::_exit(hFd >= 0 ? 0 : errno);
  }
  // A child killed by a signal yields -1, which matches neither 0 nor EBUSY.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A unique directory under /tmp for socat's links. Every path handed out by File is unlinked on
// destruction, before rmdir, which only succeeds on an empty directory.
class CTempDir {
 public:
  CTempDir() {
    char name[] = "/tmp/qb-posix-serial-XXXXXX";
    if (::mkdtemp(name) != nullptr) m_strPath = name;
  }
  ~CTempDir() {
    for (const std::string& s : m_files) ::unlink(s.c_str());
    if (!m_strPath.empty()) ::rmdir(m_strPath.c_str());
  }
  // Creates nothing; it only records the path so that whatever another program makes there is
  // removed later.
  std::string File(const std::string& strName) {
    m_files.push_back(m_strPath + "/" + strName);
    return m_files.back();
  }

 private:
  std::string m_strPath;
  std::vector<std::string> m_files;
};

// Each test gets its own pseudo-terminal pair. A test that closes m_h itself must reset it to
// kInvalidHandle so that TearDown does not close it twice.
class PosixSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPosixSerialBackend();
    ASSERT_TRUE(m_pty.IsOpen());
    MapDevice("COM4", m_pty.SlavePath());
  }
  void TearDown() override {
    if (m_h != kInvalidHandle) CloseDevice(m_h);
    SetDeviceMap(CDeviceMap::Defaults());
  }
  // Uses the device-namespace form of the name, while other tests use the bare name; both must
  // reach the map's COM4 entry.
  DeviceHandle Open(ShareMode mode = ShareMode::kExclusive) {
    return OpenDeviceHandle("\\\\.\\COM4", mode);
  }
  void OpenPort() {
    m_h = Open();
    ASSERT_NE(m_h, kInvalidHandle);
  }

  CPtyPair m_pty;
  DeviceHandle m_h = kInvalidHandle;
};

TEST_F(PosixSerialTest, OnlyTtysOpenAndTheyAnswerNoControlRequest) {
  struct Case {
    std::string strPath;
    bool bOpens;
  };
  // /dev/null exists but is not a tty, so only the pseudo-terminal slave may open.
  const Case cases[] = {
      {"/dev/null", false},
      {"/nonexistent/ttyQB0", false},
      {m_pty.SlavePath(), true},
  };
  for (const Case& c : cases) {
    MapDevice("COM4", c.strPath);
    DeviceHandle h = Open();
    EXPECT_EQ(h != kInvalidHandle, c.bOpens) << c.strPath;
    if (h == kInvalidHandle) continue;
    uint8_t out[18];
    // Starts at 99 so the check shows that the failing call really writes zero.
    uint32_t nReturned = 99;
    EXPECT_FALSE(DeviceIoControl(h, 0x222000, nullptr, 0, out, sizeof out, &nReturned));
    EXPECT_EQ(nReturned, 0u);
    EXPECT_TRUE(CloseDevice(h));
  }
}

TEST_F(PosixSerialTest, AnExclusiveOpenKeepsEveryoneElseOutUntilClosed) {
  OpenPort();
  EXPECT_EQ(Open(ShareMode::kExclusive), kInvalidHandle);
  // A shared open is refused while an exclusive one holds the tty, in this process as well as in
  // the probe process.
  EXPECT_EQ(Open(ShareMode::kShared), kInvalidHandle);
  EXPECT_FALSE(SecondProcessOpens(m_pty.SlavePath(), "exclusive"));
  EXPECT_FALSE(SecondProcessOpens(m_pty.SlavePath(), "shared"));
  EXPECT_EQ(UnprivilegedOpen(m_pty.SlavePath()), EBUSY);  // a program that takes no lock

  // m_h is cleared right after the close, so TearDown does not close the handle again.
  ASSERT_TRUE(CloseDevice(m_h));
  m_h = kInvalidHandle;
  EXPECT_TRUE(SecondProcessOpens(m_pty.SlavePath(), "exclusive"));
  EXPECT_EQ(UnprivilegedOpen(m_pty.SlavePath()), 0);
}

TEST_F(PosixSerialTest, SharedOpensShareTheTtyButKeepAnExclusiveOneOut) {
  // These handles are not kept in m_h, so the test closes them itself.
  DeviceHandle h1 = Open(ShareMode::kShared);
  DeviceHandle h2 = Open(ShareMode::kShared);
  EXPECT_NE(h1, kInvalidHandle);
  EXPECT_NE(h2, kInvalidHandle);
  EXPECT_EQ(Open(ShareMode::kExclusive), kInvalidHandle);
  EXPECT_TRUE(SecondProcessOpens(m_pty.SlavePath(), "shared"));
  EXPECT_FALSE(SecondProcessOpens(m_pty.SlavePath(), "exclusive"));
  CloseDevice(h1);
  CloseDevice(h2);
}

TEST_F(PosixSerialTest, AnyRateUpToSixMegabitIsSetExactly) {
  OpenPort();
  CommState s;
  ASSERT_TRUE(GetCommState(m_h, &s));
  // Mixes rates that have a fixed code (50, 110, 134) with rates that have none (31250, 1234567,
  // 5999999), which go through BOTHER. Every one must read back unchanged.
  for (uint32_t nRate : {50u, 110u, 134u, 31250u, 250000u, 1234567u, 3686400u, 5999999u}) {
    EXPECT_TRUE(SetCommState(m_h, With8N1(s, nRate))) << nRate;
    CommState got;
    ASSERT_TRUE(GetCommState(m_h, &got));
    EXPECT_EQ(got.BaudRate, nRate);
  }
}

TEST_F(PosixSerialTest, SettingsTheTtyDoesNotKeepAreRefusedAndUndone) {
  // A pseudo-terminal silently turns every size into 8 data bits and drops parity.
  OpenPort();
  CommState start;
  ASSERT_TRUE(GetCommState(m_h, &start));
  // Starts from a setting the pseudo-terminal keeps, so that before is a state it can restore.
  ASSERT_TRUE(SetCommState(m_h, With8N1(start, 9600)));
  CommState before;
  ASSERT_TRUE(GetCommState(m_h, &before));
  struct Case {
    uint8_t nByteSize;
    uint8_t nParity;
    uint8_t nStopBits;
  };
  const Case cases[] = {
      {7, kNoParity, kOneStopBit},    {8, kOddParity, kOneStopBit},   {8, kEvenParity, kOneStopBit},
      {8, kMarkParity, kTwoStopBits}, {8, kSpaceParity, kOneStopBit}, {5, kNoParity, kOne5StopBits},
      {6, kNoParity, kTwoStopBits},
  };
  for (const Case& c : cases) {
    // Also changes the rate from 9600, so a refused record must undo the rate as well as the
    // frame.
    CommState wanted = With8N1(before, 57600);
    wanted.ByteSize = c.nByteSize;
    wanted.Parity = c.nParity;
    wanted.StopBits = c.nStopBits;
    EXPECT_FALSE(SetCommState(m_h, wanted))
        << int{c.nByteSize} << " bits, parity " << int{c.nParity};
    CommState after;
    ASSERT_TRUE(GetCommState(m_h, &after));
    EXPECT_EQ(after, before) << int{c.nByteSize} << " bits, parity " << int{c.nParity};
  }
}

TEST_F(PosixSerialTest, ABoundedWriteToAPeerThatNeverReadsEndsAtItsTimeOut) {
  OpenPort();
  const uint32_t nLimitMs = 300;
  ASSERT_TRUE(SetCommTimeouts(m_h, {0xFFFFFFFF, 0, 0, 0, nLimitMs}));
  // One MiB is far more than the pseudo-terminal buffers. The write therefore stalls once the
  // buffer is full, and ends only at the 300 ms limit.
  std::vector<uint8_t> block = Pattern(1 << 20);
  auto start = std::chrono::steady_clock::now();
  uint32_t n = WritePort(m_h, block.data(), static_cast<uint32_t>(block.size()));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, block.size());
  EXPECT_GE(elapsed, std::chrono::milliseconds(nLimitMs));
  // Allows two seconds of scheduling slack above the limit.
  EXPECT_LT(elapsed, std::chrono::milliseconds(nLimitMs + 2000));
  // The count is what really went: the peer finds exactly those bytes.
  std::vector<uint8_t> got = ReadFor(m_pty.Master(), n + 1, 500);
  EXPECT_EQ(got, std::vector<uint8_t>(block.begin(), block.begin() + n));
}

TEST_F(PosixSerialTest, AWriteWithoutTimeOutEndsWhenThePortIsClosed) {
  OpenPort();
  // All zeros leave the write unbounded, so only the close from this thread can end it.
  ASSERT_TRUE(SetCommTimeouts(m_h, {0xFFFFFFFF, 0, 0, 0, 0}));
  std::vector<uint8_t> block = Pattern(1 << 20);
  // The writer copies the handle, because m_h is cleared after the close.
  auto writer = std::async(std::launch::async, [h = m_h, &block] {
    return WritePort(h, block.data(), static_cast<uint32_t>(block.size()));
  });
  pollfd fd{m_pty.Master(), POLLIN, 0};
  // Bytes showing up on the master prove the writer is inside its write before the port is closed.
  ASSERT_EQ(::poll(&fd, 1, 5000), 1);  // the write is under way
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(CloseDevice(m_h));
  m_h = kInvalidHandle;
  ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
  uint32_t n = writer.get();
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, block.size());
}

TEST_F(PosixSerialTest, XoffHoldsOutputUntilXon) {
  OpenPort();
  ASSERT_TRUE(SetCommTimeouts(m_h, {0xFFFFFFFF, 0, 0, 0, 200}));
  std::vector<uint8_t> block = Pattern(16);
  ASSERT_TRUE(EscapeCommFunction(m_h, kSetXoff));
  // After kSetXoff the port holds its output. The 200 ms write therefore times out with nothing
  // sent, and the master sees nothing.
  EXPECT_EQ(WritePort(m_h, block.data(), 16), 0u);
  EXPECT_TRUE(ReadFor(m_pty.Master(), 1, 100).empty());
  ASSERT_TRUE(EscapeCommFunction(m_h, kSetXon));
  // After kSetXon the same write goes through in full.
  EXPECT_EQ(WritePort(m_h, block.data(), 16), 16u);
  EXPECT_EQ(ReadFor(m_pty.Master(), 16, 2000), block);
}

TEST_F(PosixSerialTest, BreakCommandsOnATtyWithoutLinesSucceedSilently) {
  OpenPort();
  // A pseudo-terminal has no break line, yet both commands must still report success.
  EXPECT_TRUE(EscapeCommFunction(m_h, kSetBreak));
  EXPECT_TRUE(EscapeCommFunction(m_h, kClrBreak));
}

TEST_F(PosixSerialTest, APseudoTerminalHasNoModemLinesOrErrorCountsToRead) {
  OpenPort();
  uint32_t nStatus = 0x1234;
  uint32_t nErrors = 0x1234;
  EXPECT_FALSE(GetCommModemStatus(m_h, &nStatus));
  EXPECT_FALSE(TakeCommErrors(m_h, &nErrors));
  EXPECT_EQ(nStatus, 0x1234u) << "a failed query leaves the answer alone";
  EXPECT_EQ(nErrors, 0x1234u);
  // The port works on as before.
  ASSERT_TRUE(SetCommTimeouts(m_h, kConsoleTimeouts));
  const uint8_t byte = 0x5A;
  EXPECT_EQ(WritePort(m_h, &byte, 1), 1u);
  EXPECT_EQ(ReadFor(m_pty.Master(), 1, 2000), std::vector<uint8_t>{0x5A});
  ASSERT_TRUE(CloseDevice(m_h));
  // Once closed, the stale handle answers no query.
  EXPECT_FALSE(GetCommModemStatus(m_h, &nStatus));
  m_h = kInvalidHandle;
}

TEST_F(PosixSerialTest, AHangUpEndsTheEventWaitAndTheDataCalls) {
  OpenPort();
  ASSERT_TRUE(SetCommMask(m_h, 0x01FA));
  auto waiter = std::async(std::launch::async, [&] {
    uint32_t nMask = 0;
    return WaitCommEvent(m_h, &nMask);
  });
  std::this_thread::sleep_for(50ms);
  // Closing the master is a hang-up of the slave the port holds.
  m_pty.CloseMaster();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(waiter.get());
  // The settle step of scripted runs finds nothing to wait for, instead of its time-out.
  EXPECT_TRUE(SettleLineEventsForScriptedRun(2000));
  uint8_t byte = 0x55;
  ASSERT_TRUE(SetCommTimeouts(m_h, kConsoleTimeouts));
  // After the hang-up, a write and a read each move nothing, and neither hangs.
  EXPECT_EQ(WritePort(m_h, &byte, 1), 0u);
  EXPECT_EQ(ReadPort(m_h, &byte, 1), 0u);
}

TEST_F(PosixSerialTest, EventsCountAsTakenOnceTheWaiterIsBackWaiting) {
  OpenPort();
  ASSERT_TRUE(SetCommMask(m_h, 0x01FA));
  // With no waiter at all, a limit of zero is enough.
  EXPECT_TRUE(SettleLineEventsForScriptedRun(0));  // nobody watches the port
  // The waiter gets its own copy of the handle: the test clears m_h once the port is closed.
  auto waiter = std::async(std::launch::async, [h = m_h] {
    uint32_t nMask = 0;
    return WaitCommEvent(h, &nMask);
  });
  std::this_thread::sleep_for(50ms);  // let the waiter reach its wait, as a watcher would be
  // No event has been signalled, so settling succeeds without using its five seconds.
  EXPECT_TRUE(SettleLineEventsForScriptedRun(5000));
  ASSERT_TRUE(CloseDevice(m_h));
  m_h = kInvalidHandle;
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  // Closing the port ends the pending wait, which reports failure.
  EXPECT_FALSE(waiter.get());
}

// The console's loop check against a loop-back written by others: socat's pseudo-terminal
// with cat copying everything back.
TEST(PosixSerialPeerTest, ALoopBackPeerReturnsEveryBlock) {
  std::string strSocat = FindProgram("socat");
  if (strSocat.empty()) GTEST_SKIP() << "socat is not installed";
  CTempDir dir;
  std::string strLink = dir.File("loop");
  CChildProcess socat;
  // socat makes a raw pseudo-terminal reachable at strLink, and cat copies back whatever arrives.
  ASSERT_TRUE(socat.Start({strSocat, "PTY,link=" + strLink + ",raw,echo=0", "EXEC:cat"}, false));
  // socat creates the link some time after it starts, so the test waits for it.
  ASSERT_TRUE(WaitForPath(strLink, 5000));
  RegisterPosixSerialBackend();
  MapDevice("COM5", strLink);
  DeviceHandle h = OpenDeviceHandle("COM5", ShareMode::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  CommState s;
  ASSERT_TRUE(GetCommState(h, &s));
  ASSERT_TRUE(SetCommState(h, With8N1(s, 115200)));
  ASSERT_TRUE(SetCommTimeouts(h, kConsoleTimeouts));
  std::vector<uint8_t> all = Pattern(64 * 1024);
  // Each 1024-byte block is read back in full before the next is written, so the loop never fills
  // the pseudo-terminal.
  for (size_t nAt = 0; nAt < all.size(); nAt += 1024) {
    std::vector<uint8_t> block(all.begin() + nAt, all.begin() + nAt + 1024);
    ASSERT_EQ(WritePort(h, block.data(), 1024), 1024u);
    ASSERT_EQ(ReadPortUntil(h, 1024, 5000), block) << "block at " << nAt;
  }
  CloseDevice(h);
  SetDeviceMap(CDeviceMap::Defaults());
}

// A block written through the port, read on the other end by pyserial.
TEST(PosixSerialPeerTest, AnIndependentReaderReceivesTheWrittenBlock) {
  std::string strSocat = FindProgram("socat");
  const std::string strPython = "/usr/bin/python3";
  if (strSocat.empty()) GTEST_SKIP() << "socat is not installed";
  {
    CChildProcess check;
    // Running python3 with import serial checks for pyserial; a non-zero exit means it is missing.
    if (!check.Start({strPython, "-c", "import serial"}, false) || check.Wait(20000) != 0) {
      GTEST_SKIP() << "python3-serial is not installed";
    }
  }
  CTempDir dir;
  std::string strA = dir.File("a");
  std::string strB = dir.File("b");
  CChildProcess socat;
  ASSERT_TRUE(socat.Start(
      {strSocat, "PTY,link=" + strA + ",raw,echo=0", "PTY,link=" + strB + ",raw,echo=0"}, false));
  ASSERT_TRUE(WaitForPath(strA, 5000));
  ASSERT_TRUE(WaitForPath(strB, 5000));

  const size_t nCount = 256 * 1024;
  const char* pszReader =
      "import sys, serial\n"
      "port = serial.Serial(sys.argv[1], 115200, timeout=20)\n"
      "sys.stdout.write('ready\\n'); sys.stdout.flush()\n"
      "data = port.read(int(sys.argv[2]))\n"
      "sys.stdout.buffer.write(data); sys.stdout.flush()\n";
  CChildProcess reader;
  ASSERT_TRUE(reader.Start({strPython, "-c", pszReader, strB, std::to_string(nCount)}, true));
  // Waits for the reader's ready line, so b is open on the far side before the block goes.
  std::vector<uint8_t> ready = ReadFor(reader.OutputFd(), 6, 20000);
  ASSERT_EQ(std::string(ready.begin(), ready.end()), "ready\n");

  RegisterPosixSerialBackend();
  MapDevice("COM6", strA);
  DeviceHandle h = OpenDeviceHandle("COM6", ShareMode::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  ASSERT_TRUE(SetCommTimeouts(h, kConsoleTimeouts));
  std::vector<uint8_t> block = Pattern(nCount);
  // 256 KiB is more than a pseudo-terminal holds, so this write only finishes as the reader drains
  // b.
  EXPECT_EQ(WritePort(h, block.data(), static_cast<uint32_t>(nCount)), nCount);
  // The reader copies what it received to its standard output, which the test reads back here.
  std::vector<uint8_t> got = ReadFor(reader.OutputFd(), nCount, 30000);
  EXPECT_EQ(got.size(), nCount);
  EXPECT_TRUE(got == block);
  EXPECT_EQ(reader.Wait(10000), 0);
  CloseDevice(h);
  SetDeviceMap(CDeviceMap::Defaults());
}

// One read takes every byte that has come back, past the 4095 bytes one read() of a tty
// hands over; at 65536 most of the block is still held back by the full pseudo-terminal when
// the read starts and follows as the read drains it. Asking for more than came back ends the
// read with what there is.
TEST(PosixSerialLoopTest, OneReadTakesAllThatCameBack) {
  struct Case {
    uint32_t nSent;
    uint32_t nAsked;
  };
  // 8192 is more than one read() returns. 8292 asks for 100 bytes more than came back. 65536 is
  // more than the pseudo-terminal holds before the read starts.
  const Case cases[] = {{8192, 8192}, {8192, 8292}, {65536, 65536}};
  RegisterPosixSerialBackend();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nSent << " sent, " << c.nAsked << " asked");
    CPtyLoopBack loop;
    ASSERT_TRUE(loop.IsRunning());
    MapDevice("COM7", loop.SlavePath());
    DeviceHandle h = OpenDeviceHandle("COM7", ShareMode::kExclusive);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_TRUE(SetCommTimeouts(h, kConsoleTimeouts));
    const std::vector<uint8_t> block = Pattern(c.nSent);
    EXPECT_EQ(WritePort(h, block.data(), c.nSent), c.nSent);
    // As much as the pseudo-terminal holds has come back before the read starts.
    EXPECT_TRUE(loop.WaitUntilSentBack(std::min<size_t>(c.nSent, 8192), 10000));
    std::vector<uint8_t> got(c.nAsked);
    // Asking for 8292 still returns 8192: the read stops at what has arrived instead of waiting
    // for the rest.
    EXPECT_EQ(ReadPort(h, got.data(), c.nAsked), c.nSent);
    // Only the bytes that came back are compared.
    got.resize(c.nSent);
    EXPECT_TRUE(got == block);
    CloseDevice(h);
  }
  SetDeviceMap(CDeviceMap::Defaults());
}

}  // namespace
}  // namespace qb
