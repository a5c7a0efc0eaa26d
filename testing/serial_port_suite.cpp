/*
 * Parameterized tests run against the serial port that the test parameter opens, together with a
 * far end that can send to it and receive from it. SetUp opens the port and TearDown closes it
 * unless a test has already done so. The tests cover baud rates, refused records leaving the
 * port's state unchanged, flow-control flag round trips, timeouts, reads that return at once,
 * whole block writes, line commands, and event waits ended by a new mask or by closing.
 */
#include "testing/serial_port_suite.h"

#include <chrono>
#include <future>
#include <thread>

#include "testing/read_port_until.h"

namespace qb {

void SerialPortSuite::SetUp() {
  m_port = GetParam().open();
  // A fatal failure here keeps the test body from running on an invalid handle.
  ASSERT_NE(m_port.h, kInvalidHandle);
}

void SerialPortSuite::TearDown() {
  if (m_port.h != kInvalidHandle) CloseDevice(m_port.h);
  m_port = {};
}

namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  // Byte i is 7i + i/251 taken mod 256, so it starts 0, 7, 14, and byte 251 is 1757 + 1 = 1758,
  // which is 222. Because of the step every 251 bytes, a 4096-byte block does not repeat every 256
  // bytes.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

}  // namespace

TEST_P(SerialPortSuite, EveryRateOfTheConsoleIsSetAndReadBack) {
  const uint32_t rates[] = {75,      150,     300,     600,     1200,    1800,   2400,   3600,
                            4800,    7200,    9600,    14400,   19200,   28800,  38400,  57600,
                            115200,  230400,  460800,  614400,  812500,  921600, 937500, 1228800,
                            1500000, 2457600, 2500000, 3000000, 4915200, 6000000};
  CommState start;
  ASSERT_TRUE(GetCommState(m_port.h, &start));
  for (uint32_t nRate : rates) {
    // Each rate is set from the same start state, and the readback checks the rate along with 8N1
    // framing.
    EXPECT_TRUE(SetCommState(m_port.h, With8N1(start, nRate))) << nRate;
    CommState got;
    ASSERT_TRUE(GetCommState(m_port.h, &got));
    EXPECT_EQ(got.BaudRate, nRate);
    EXPECT_EQ(got.ByteSize, 8);
    EXPECT_EQ(got.Parity, kNoParity);
    EXPECT_EQ(got.StopBits, kOneStopBit);
  }
}

TEST_P(SerialPortSuite, ARefusedRecordLeavesThePortAsItWas) {
  CommState start;
  ASSERT_TRUE(GetCommState(m_port.h, &start));
  // A known 19200 state comes first, so a refused 115200 record that was partly applied shows up
  // as a changed rate.
  ASSERT_TRUE(SetCommState(m_port.h, With8N1(start, 19200)));
  CommState before;
  ASSERT_TRUE(GetCommState(m_port.h, &before));
  struct Case {
    const char* pszWhat;
    uint8_t nByteSize;
    uint8_t nStopBits;
  };
  const Case cases[] = {
      {"16 data bits", 16, kOneStopBit},
      {"1.5 stop bits with 8 data bits", 8, kOne5StopBits},
      {"1.5 stop bits with 6 data bits", 6, kOne5StopBits},
  };
  for (const Case& c : cases) {
    CommState wanted = With8N1(before, 115200);
    wanted.ByteSize = c.nByteSize;
    wanted.StopBits = c.nStopBits;
    EXPECT_FALSE(SetCommState(m_port.h, wanted)) << c.pszWhat;
    CommState after;
    ASSERT_TRUE(GetCommState(m_port.h, &after));
    EXPECT_EQ(after, before) << c.pszWhat;
  }
}

TEST_P(SerialPortSuite, TheSixFlowControlFieldsSurviveARoundTrip) {
  // The console's three columns: hardware, software, none.
  struct Case {
    const char* pszWhat;
    uint32_t nClear;
    uint32_t nSet;
  };
  const Case cases[] = {
      {"HW", 0x1310, 0x202C},
      {"SW", 0x303C, 0x0300},
      {"N/F", 0x333C, 0},
      {"HW again", 0x1310, 0x202C},
  };
  for (const Case& c : cases) {
    CommState s;
    ASSERT_TRUE(GetCommState(m_port.h, &s));
    // Each case clears nClear and sets nSet. The read-back bits under 0x333C must equal nSet
    // exactly, and the whole record must match what was set; the last case checks the return to HW
    // after SW and N/F.
    s.Flags = (s.Flags & ~c.nClear) | c.nSet;
    ASSERT_TRUE(SetCommState(m_port.h, s)) << c.pszWhat;
    CommState got;
    ASSERT_TRUE(GetCommState(m_port.h, &got));
    EXPECT_EQ(got.Flags & 0x333Cu, c.nSet) << c.pszWhat;
    EXPECT_EQ(got, s) << c.pszWhat;
  }
}

TEST_P(SerialPortSuite, TimeOutsAreKept) {
  const CommTimeouts timeouts{0xFFFFFFFF, 0, 0, 5, 1000};
  ASSERT_TRUE(SetCommTimeouts(m_port.h, timeouts));
  CommTimeouts got;
  ASSERT_TRUE(GetCommTimeouts(m_port.h, &got));
  EXPECT_EQ(got, timeouts);
}

TEST_P(SerialPortSuite, AReadReturnsAtOnceWithWhatHasArrived) {
  // With these timeouts, a read with nothing sent must return 0 at once instead of waiting.
  ASSERT_TRUE(SetCommTimeouts(m_port.h, {0xFFFFFFFF, 0, 0, 5, 1000}));
  uint8_t buffer[512];
  EXPECT_EQ(ReadPort(m_port.h, buffer, sizeof buffer), 0u);

  m_port.pFarEnd->Send({0x41, 0x00, 0xFF});
  // ReadPortUntil gathers bytes that may arrive in parts; the plain read after it must find none
  // left.
  EXPECT_EQ(ReadPortUntil(m_port.h, 3, 5000), (std::vector<uint8_t>{0x41, 0x00, 0xFF}));
  EXPECT_EQ(ReadPort(m_port.h, buffer, sizeof buffer), 0u);

  // What is more than a read asks for stays for the next reads.
  std::vector<uint8_t> ten = Pattern(10);
  m_port.pFarEnd->Send(ten);
  std::vector<uint8_t> first = ReadPortUntil(m_port.h, 4, 5000);
  std::vector<uint8_t> rest = ReadPortUntil(m_port.h, 6, 5000);
  EXPECT_EQ(first, std::vector<uint8_t>(ten.begin(), ten.begin() + 4));
  EXPECT_EQ(rest, std::vector<uint8_t>(ten.begin() + 4, ten.end()));
}

TEST_P(SerialPortSuite, AWrittenBlockReachesTheFarEndWhole) {
  CommState s;
  ASSERT_TRUE(GetCommState(m_port.h, &s));
  ASSERT_TRUE(SetCommState(m_port.h, With8N1(s, 115200)));
  ASSERT_TRUE(SetCommTimeouts(m_port.h, {0xFFFFFFFF, 0, 0, 5, 1000}));
  std::vector<uint8_t> block = Pattern(4096);
  // All 4096 bytes must be accepted in one WritePort call and arrive at the far end in order
  // within 5 seconds.
  EXPECT_EQ(WritePort(m_port.h, block.data(), static_cast<uint32_t>(block.size())), block.size());
  EXPECT_EQ(m_port.pFarEnd->Receive(block.size(), 5000), block);
}

TEST_P(SerialPortSuite, DtrAndRtsCommandsAreTakenAndUnknownOnesRefused) {
  for (uint32_t nCode : {kSetDtr, kSetRts, kClrDtr, kClrRts, kSetDtr, kSetRts}) {
    EXPECT_TRUE(EscapeCommFunction(m_port.h, nCode)) << nCode;
  }
  for (uint32_t nCode : {0u, 7u, 99u}) EXPECT_FALSE(EscapeCommFunction(m_port.h, nCode)) << nCode;
}

TEST_P(SerialPortSuite, LineCommandsFailOnALineUnderHandshakeControl) {
  CommState s;
  ASSERT_TRUE(GetCommState(m_port.h, &s));
  s.Flags = (s.Flags & ~0x1310u) | 0x202Cu;  // hardware flow control
  ASSERT_TRUE(SetCommState(m_port.h, s));
  // Under the handshake setting all four line commands are refused; once the 0x333C bits are
  // cleared, the same four are taken.
  for (uint32_t nCode : {kSetDtr, kClrDtr, kSetRts, kClrRts}) {
    EXPECT_FALSE(EscapeCommFunction(m_port.h, nCode)) << nCode;
  }
  s.Flags &= ~0x333Cu;  // none
  ASSERT_TRUE(SetCommState(m_port.h, s));
  for (uint32_t nCode : {kSetDtr, kClrDtr, kSetRts, kClrRts}) {
    EXPECT_TRUE(EscapeCommFunction(m_port.h, nCode)) << nCode;
  }
}

TEST_P(SerialPortSuite, ANewEventMaskEndsAPendingWaitWithNoEvents) {
  ASSERT_TRUE(SetCommMask(m_port.h, 0x01FA));
  std::promise<void> started;
  // The promise only shows that the thread has started; the 50 ms sleep then gives WaitCommEvent
  // time to block.
  auto waiter = std::async(std::launch::async, [&] {
    started.set_value();
    uint32_t nMask = 0xFFFF;
    bool bOk = WaitCommEvent(m_port.h, &nMask);
    return std::make_pair(bOk, nMask);
  });
  started.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it block
  ASSERT_TRUE(SetCommMask(m_port.h, kEvCts | kEvDsr));
  // Closing the handle ends the blocked wait; without that, the std::async future's destructor
  // would wait on the thread forever.
  if (waiter.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    CloseDevice(m_port.h);  // free the waiter
    m_port.h = kInvalidHandle;
    FAIL() << "the wait went on under the new mask";
  }
  // A wait ended by a new mask succeeds and reports 0, replacing the waiter's preset 0xFFFF.
  EXPECT_EQ(waiter.get(), std::make_pair(true, 0u));
}

TEST_P(SerialPortSuite, ClosingFromAnotherThreadEndsAPendingEventWait) {
  ASSERT_TRUE(SetCommMask(m_port.h, 0x01FA));
  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [&] {
    started.set_value();
    uint32_t nMask = 0;
    return WaitCommEvent(m_port.h, &nMask);
  });
  started.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it block
  ASSERT_TRUE(CloseDevice(m_port.h));
  // Marking the handle invalid keeps TearDown from closing it a second time.
  m_port.h = kInvalidHandle;
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // A wait ended by closing reports failure.
  EXPECT_FALSE(waiter.get());
}

}  // namespace qb
