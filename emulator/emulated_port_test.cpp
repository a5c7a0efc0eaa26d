/*
 * Drives one emulated chip, found as COM3 by the emulator fixture, through the platform's serial
 * calls and checks its line settings, wire timing, flow control, modem lines, line errors and
 * event waits. Most tests move the fixture's virtual clock m_clock with Sleep, so byte counts at
 * given instants can be checked exactly. The wait tests add real threads and steady_clock
 * deadlines. The chip's own controls (SetPlug, SetInputLines, InjectError, SendBreak,
 * ReceiveFromFarEnd, TakeFarEndBytes) play the far end of the cable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "driver/bridge_requests.h"
#include "emulator/emulated_device.h"
#include "testing/emulator_fixture.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;
// The event mask the wait tests set when every event they check should be reported.
constexpr uint32_t kConsoleMask = 0x01FA;

// Each test runs on the fixture's emulator and holds the chip behind COM3; TearDown drops that
// reference before the fixture's own teardown.
class EmulatedPortTest : public CEmulatorTest {
 protected:
  void SetUp() override {
    CEmulatorTest::SetUp();
    m_pChip = FindEmulatedChip("COM3");
    ASSERT_NE(m_pChip, nullptr);
  }
  void TearDown() override {
    m_pChip.reset();
    CEmulatorTest::TearDown();
  }

  // Read-modify-write of the flag word: bits in nClear go, bits in nSet come, so one control mode
  // changes and the rest stay.
  static void SetFlags(DeviceHandle h, uint32_t nClear, uint32_t nSet) {
    CommState state;
    ASSERT_TRUE(GetCommState(h, &state));
    state.Flags = (state.Flags & ~nClear) | nSet;
    ASSERT_TRUE(SetCommState(h, state));
  }

  // Write fields as given and an all-ones read interval; the chip turns the write fields into a
  // deadline of multiplier times count plus constant.
  static void SetWriteTimeouts(DeviceHandle h, uint32_t nMultiplier, uint32_t nConstant) {
    CommTimeouts t;
    t.ReadIntervalTimeout = 0xFFFFFFFF;
    t.WriteTotalTimeoutMultiplier = nMultiplier;
    t.WriteTotalTimeoutConstant = nConstant;
    ASSERT_TRUE(SetCommTimeouts(h, t));
  }

  // Byte i is i*7 + i/256 cut to 8 bits, so successive 256-byte runs differ: byte 1 is 7, byte 257
  // is 1800 mod 256 = 8.
  static Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return b;
  }

  std::shared_ptr<CEmulatedChip> m_pChip;
};

// Each case writes all line fields at once and expects either acceptance with a readback equal to
// what was written, or refusal with the earlier state untouched. In this table stop code 1 passes
// only with 5 data bits, DTR control value 3 fails, and RTS toggle fails.
TEST_F(EmulatedPortTest, LineSettingsWithinTheUartsLimitsOnly) {
  struct Case {
    uint32_t nRate;
    uint8_t nSize;
    uint8_t nParity;
    uint8_t nStop;
    uint32_t nFlags;
    bool bOk;
  };
  const uint32_t kDtrHandshake = kDtrControlHandshake << kDtrControlShift;
  const Case cases[] = {
      {0, 8, 0, 0, 1, false},
      {1, 8, 0, 0, 1, true},
      {6000000, 8, 0, 0, 1, true},
      {6000001, 8, 0, 0, 1, false},
      {0xFFFFFFFF, 8, 0, 0, 1, false},
      {115200, 4, 0, 0, 1, false},
      {115200, 16, 0, 0, 1, false},
      {115200, 5, 0, 0, 1, true},
      {115200, 5, 0, 1, 1, true},
      {115200, 5, 0, 2, 1, true},
      {115200, 6, 0, 1, 1, false},
      {115200, 8, 0, 1, 1, false},
      {115200, 8, 0, 2, 1, true},
      {115200, 7, 4, 2, 1, true},
      {115200, 8, 5, 0, 1, false},
      {115200, 8, 0, 3, 1, false},
      {115200, 8, 0, 0, 1 | kDtrHandshake | 0x2000 | 0x030C, true},
      {115200, 8, 0, 0, 1 | (3 << kDtrControlShift), false},
      {115200, 8, 0, 0, 1 | (kRtsControlToggle << kRtsControlShift), false},
  };
  DeviceHandle h = OpenCom();
  for (const Case& c : cases) {
    CommState before;
    ASSERT_TRUE(GetCommState(h, &before));
    CommState state = before;
    state.BaudRate = c.nRate;
    state.ByteSize = c.nSize;
    state.Parity = c.nParity;
    state.StopBits = c.nStop;
    state.Flags = c.nFlags;
    EXPECT_EQ(SetCommState(h, state), c.bOk)
        << c.nRate << " " << int{c.nSize} << " " << int{c.nParity} << " " << int{c.nStop} << " "
        << std::hex << c.nFlags;
    CommState after;
    ASSERT_TRUE(GetCommState(h, &after));
    EXPECT_EQ(after, c.bOk ? state : before);  // kept as written, or left alone
  }
  CommState state;
  ASSERT_TRUE(GetCommState(h, &state));
  state.Flags |= kFlagOutX;
  state.XonChar = state.XoffChar;
  // Output XON/XOFF with equal XON and XOFF characters is refused.
  EXPECT_FALSE(SetCommState(h, state));
  CloseDevice(h);
}

// The buffer takes 512 bytes without moving the clock. About 256 have arrived at half the block
// time, 511 half a frame before the end, and all 512 one frame later. Example: 9600 8N1 is 10
// bits, 1041.7 us a frame, 533333 us a block.
TEST_F(EmulatedPortTest, BlockTakesItsTimeOnTheWire) {
  struct Case {
    uint32_t nRate;
    uint8_t nSize;
    uint8_t nParity;
    uint8_t nStop;
    double dBits;  // per frame
  };
  const Case cases[] = {
      {9600, 8, kNoParity, kOneStopBit, 10},    {115200, 8, kNoParity, kOneStopBit, 10},
      {9600, 7, kEvenParity, kTwoStopBits, 11}, {9600, 5, kNoParity, kOne5StopBits, 7.5},
      {300, 6, kMarkParity, kOneStopBit, 9},    {6000000, 8, kOddParity, kTwoStopBits, 12},
  };
  for (const Case& c : cases) {
    DeviceHandle h = OpenCom(c.nRate, c.nSize, c.nParity, c.nStop);
    const double dFrameUs = c.dBits * 1e6 / c.nRate;
    const auto nBlockUs = static_cast<uint64_t>(512 * dFrameUs);
    Bytes sent = Pattern(512);
    // Masks each byte to the data size so that 5 to 7 bit frames carry it unchanged; at 5 bits the
    // mask is 0x1F.
    for (auto& n : sent) n &= static_cast<uint8_t>((1u << c.nSize) - 1);
    uint64_t nStartUs = m_clock.GetMicroseconds();
    ASSERT_EQ(WritePort(h, sent.data(), 512), 512u) << c.nRate;
    EXPECT_EQ(m_clock.GetMicroseconds(), nStartUs) << "the buffer takes the block at once";

    m_clock.SleepMicroseconds(nBlockUs / 2);
    Bytes received = ReadAll(h);
    EXPECT_NEAR(static_cast<double>(received.size()), 256, 1) << c.nRate;
    m_clock.SleepMicroseconds(nBlockUs / 2 - static_cast<uint64_t>(dFrameUs / 2));
    Bytes more = ReadAll(h);
    received.insert(received.end(), more.begin(), more.end());
    EXPECT_EQ(received.size(), 511u) << "half a frame before the end, " << c.nRate;
    m_clock.SleepMicroseconds(static_cast<uint64_t>(dFrameUs));
    more = ReadAll(h);
    received.insert(received.end(), more.begin(), more.end());
    EXPECT_EQ(received, sent) << c.nRate;
    CloseDevice(h);
  }
}

TEST_F(EmulatedPortTest, ConsoleBlocksArriveOnTime) {
  // 512 bytes at 9600 bit/s arrive over about 533 ms; at 115200 bit/s within 45 ms.
  struct Case {
    uint32_t nRate;
    uint32_t nNotYetMs;
    uint32_t nAllMs;
  };
  // 512 frames take 533333 us at 9600, past 533 ms but not 534, and 44444 us at 115200, past 44 ms
  // but not 45.
  for (const Case& c : {Case{9600, 533, 534}, Case{115200, 44, 45}}) {
    DeviceHandle h = OpenCom(c.nRate);
    Bytes sent = Pattern(512);
    ASSERT_EQ(WritePort(h, sent.data(), 512), 512u);
    m_clock.Sleep(c.nNotYetMs);
    Bytes received = ReadAll(h);
    EXPECT_LT(received.size(), 512u) << c.nRate;
    m_clock.Sleep(c.nAllMs - c.nNotYetMs);
    Bytes rest = ReadAll(h);
    EXPECT_EQ(received.size() + rest.size(), 512u) << c.nRate;
    CloseDevice(h);
  }
}

// 10000 bytes with a 4096-byte buffer: the writer sleeps on the virtual clock until 5904 bytes
// have left, 5904 × 86.8 us ≈ 512.5 ms at 115200; the upper bound allows for the sleep slices
// overshooting.
TEST_F(EmulatedPortTest, LargerBlockWaitsForRoomOnTheClock) {
  DeviceHandle h = OpenCom(115200);
  SetWriteTimeouts(h, 5, 1000);
  Bytes sent = Pattern(10000);
  uint64_t nStartUs = m_clock.GetMicroseconds();
  ASSERT_EQ(WritePort(h, sent.data(), 10000), 10000u);
  // The last byte finds room once 10000 - 4096 bytes have left, about 512 ms later.
  uint64_t nTookUs = m_clock.GetMicroseconds() - nStartUs;
  EXPECT_GE(nTookUs, 512000u);
  EXPECT_LE(nTookUs, 525000u);
  // The 4096 bytes still buffered need about 356 ms, within the 400 ms.
  m_clock.Sleep(400);
  EXPECT_EQ(ReadAll(h), sent);
  CloseDevice(h);
}

// With CTS low no frame leaves, so each write takes one buffer, 4096 of 5000 bytes, and the clock
// moves exactly to the deadline: 5 × 5000 + 1000 = 26000 ms, a bare 100 ms, or the 5 s stall
// limit.
TEST_F(EmulatedPortTest, HeldWriteEndsAtItsTimeOut) {
  m_pChip->SetPlug(false);  // CTS stays low: nothing leaves
  struct Case {
    uint32_t nMultiplier;
    uint32_t nConstant;
    uint64_t nTookUs;
  };
  // 5 ms per byte + 1000 ms; a bare constant; no time-out at all (the line stood still 5 s).
  for (const Case& c : {Case{5, 1000, 26000000}, Case{0, 100, 100000}, Case{0, 0, 5000000}}) {
    DeviceHandle h = OpenCom(115200);
    // Turns on CTS output flow control, so that low CTS holds the transmitter.
    SetFlags(h, 0, kFlagOutxCtsFlow);
    SetWriteTimeouts(h, c.nMultiplier, c.nConstant);
    Bytes sent = Pattern(5000);
    uint64_t nStartUs = m_clock.GetMicroseconds();
    EXPECT_EQ(WritePort(h, sent.data(), 5000), 4096u) << c.nConstant;
    EXPECT_EQ(m_clock.GetMicroseconds() - nStartUs, c.nTookUs) << c.nConstant;
    EXPECT_TRUE(m_pChip->TakeFarEndBytes().empty());
    CloseDevice(h);
  }
}

// A second thread writes while this one polls. Once the buffer is full (nTaken 4096), nLeftMs must
// lie between the time-out minus the ms elapsed after and before the poll, plus 1 for rounding up,
// and must never grow between samples.
TEST_F(EmulatedPortTest, HeldWriteTellsItsProgressOnTheClock) {
  m_pChip->SetPlug(false);  // CTS stays low: nothing leaves until the test raises it
  DeviceHandle h = OpenCom(115200);
  SetFlags(h, 0, kFlagOutxCtsFlow);
  // Far beyond the test: the write ends when CTS rises, not at its time-out.
  constexpr uint32_t kTimeOutMs = 0xFFFFFFF0;
  SetWriteTimeouts(h, 0, kTimeOutMs);
  WriteProgress progress;
  // No Write runs yet, so there is no progress to read.
  EXPECT_FALSE(GetWriteProgress(h, &progress));
  const Bytes sent = Pattern(5000);
  const uint64_t nStartMs = m_clock.GetMicroseconds() / 1000;
  uint32_t nWritten = 0;
  std::thread writer([&] { nWritten = WritePort(h, sent.data(), 5000); });

  // The writer sleeps on the virtual clock, which it moves itself; the time left must follow.
  std::vector<uint32_t> lefts;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lefts.size() < 3 && std::chrono::steady_clock::now() < giveUp) {
    const uint64_t nBeforeMs = m_clock.GetMicroseconds() / 1000;
    const bool bWriting = GetWriteProgress(h, &progress);
    const uint64_t nAfterMs = m_clock.GetMicroseconds() / 1000;
    if (bWriting && progress.nTaken == CEmulatedUart::kTxBufferSize) {
      EXPECT_EQ(progress.nTotal, 5000u);
      EXPECT_TRUE(progress.bHasDeadline);
      EXPECT_GE(progress.nLeftMs, kTimeOutMs - (nAfterMs - nStartMs));
      EXPECT_LE(progress.nLeftMs, kTimeOutMs - (nBeforeMs - nStartMs) + 1);
      lefts.push_back(progress.nLeftMs);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(lefts.size(), 3u);
  // Ascending in reverse means the samples never increase.
  EXPECT_TRUE(std::is_sorted(lefts.rbegin(), lefts.rend()));
  EXPECT_TRUE(m_pChip->TakeFarEndBytes().empty());
  // Raising CTS lets the held bytes leave, so the writer ends with all 5000 taken rather than at
  // its time-out.
  m_pChip->SetInputLines(1, -1, -1, -1);
  writer.join();
  EXPECT_EQ(nWritten, 5000u);
  // The write has returned, so progress is gone again.
  EXPECT_FALSE(GetWriteProgress(h, &progress));
  CloseDevice(h);
}

// At 9600 a frame takes about 1.04 ms, so after 1.5 ms frame one has arrived and frame two is on
// the wire. Lowering the line lets that frame finish, and nothing else leaves in 100 ms; raising
// it sends the other 8 bytes in about 8.3 ms, within 9.
TEST_F(EmulatedPortTest, OutputFlowControlHoldsTransmission) {
  m_pChip->SetPlug(false);
  struct Case {
    const char* pszLine;
    uint32_t nFlag;
    int nCts;
    int nDsr;
  };
  for (const Case& c : {Case{"CTS", kFlagOutxCtsFlow, 0, 1}, Case{"DSR", kFlagOutxDsrFlow, 1, 0}}) {
    // Both lines high before the open, so each case starts unheld.
    m_pChip->SetInputLines(1, 1, -1, -1);
    DeviceHandle h = OpenCom(9600);
    SetFlags(h, 0, c.nFlag);
    Bytes sent = Pattern(10);
    ASSERT_EQ(WritePort(h, sent.data(), 10), 10u);
    m_clock.SleepMicroseconds(1500);  // the first frame is done, the second on the wire
    m_pChip->SetInputLines(c.nCts, c.nDsr, -1, -1);
    m_clock.Sleep(100);
    EXPECT_EQ(m_pChip->TakeFarEndBytes(), Bytes(sent.begin(), sent.begin() + 2))
        << c.pszLine << " low: the frame on the wire finishes, no other starts";
    m_pChip->SetInputLines(1, 1, -1, -1);
    m_clock.Sleep(9);
    EXPECT_EQ(m_pChip->TakeFarEndBytes(), Bytes(sent.begin() + 2, sent.end())) << c.pszLine;
    CloseDevice(h);
  }
}

// With output XON/XOFF on, the far end's XOFF holds our output and XON releases it; both are
// removed from received data, so only 0x41 is read.
TEST_F(EmulatedPortTest, XoffFromTheFarEndHoldsOutputUntilXon) {
  m_pChip->SetPlug(false);
  DeviceHandle h = OpenCom(115200);
  SetFlags(h, 0, kFlagOutX);
  m_pChip->ReceiveFromFarEnd({0x13});
  m_clock.Sleep(1);
  Bytes sent = Pattern(20);
  ASSERT_EQ(WritePort(h, sent.data(), 20), 20u);
  m_clock.Sleep(10);
  EXPECT_TRUE(m_pChip->TakeFarEndBytes().empty());
  m_pChip->ReceiveFromFarEnd({0x11, 0x41});
  m_clock.Sleep(10);
  EXPECT_EQ(m_pChip->TakeFarEndBytes(), sent);
  EXPECT_EQ(ReadAll(h), Bytes{0x41}) << "XON and XOFF are taken out of the data";

  // The line command does the same, and without XON/XOFF control the characters are data.
  ASSERT_TRUE(EscapeCommFunction(h, kSetXoff));
  ASSERT_EQ(WritePort(h, sent.data(), 20), 20u);
  m_clock.Sleep(10);
  EXPECT_TRUE(m_pChip->TakeFarEndBytes().empty());
  ASSERT_TRUE(EscapeCommFunction(h, kSetXon));
  m_clock.Sleep(10);
  EXPECT_EQ(m_pChip->TakeFarEndBytes(), sent);
  // Output XON/XOFF off: the same two bytes now arrive as data.
  SetFlags(h, kFlagOutX, 0);
  m_pChip->ReceiveFromFarEnd({0x13, 0x11});
  m_clock.Sleep(1);
  EXPECT_EQ(ReadAll(h), (Bytes{0x13, 0x11}));
  CloseDevice(h);
}

// 20000 bytes at 115200 take about 1.74 s, so after 2 s the receive buffer is full and the rest
// has overflowed: an error event is pending, the interrupt packet flags it, and reading gives
// exactly the first kRxBufferSize bytes.
TEST_F(EmulatedPortTest, ReceiveOverflowIsAnOverrunAndNeverGrowsTheBuffer) {
  m_pChip->SetPlug(false);
  DeviceHandle h = OpenCom(115200);
  ASSERT_TRUE(SetCommMask(h, kEvErr));
  Bytes sent = Pattern(20000);
  m_pChip->ReceiveFromFarEnd(sent);
  m_clock.Sleep(2000);
  uint32_t nMask = 0;
  ASSERT_TRUE(WaitCommEvent(h, &nMask));  // pending, so it returns at once
  EXPECT_EQ(nMask, kEvErr);
  uint8_t packet[10];
  ASSERT_TRUE(BridgeReadInterrupt(h, packet));
  // The same bit that the flow-control test expects clear with its message saying there is no
  // overrun.
  EXPECT_EQ(packet[8] & 0x40, 0x40);
  EXPECT_EQ(ReadAll(h), Bytes(sent.begin(), sent.begin() + CEmulatedUart::kRxBufferSize));
  CloseDevice(h);
}

// The loop-back plug echoes 18000 bytes into the receive buffer; each flow-control mode must stop
// the echo before overflow and release it once reading makes room.
TEST_F(EmulatedPortTest, InputFlowControlStopsTheLoopBackBeforeAnOverrun) {
  struct Case {
    const char* pszMode;
    uint32_t nFlags;
  };
  const uint32_t kHardware = kFlagOutxCtsFlow | kFlagOutxDsrFlow |
                             (kDtrControlHandshake << kDtrControlShift) |
                             (kRtsControlHandshake << kRtsControlShift);
  for (const Case& c : {Case{"hardware", kHardware}, Case{"XON/XOFF", kFlagOutX | kFlagInX}}) {
    DeviceHandle h = OpenCom(115200);
    // Clears every flow-control flag a previous case set, then raises DTR and RTS so that the
    // plug's CTS and DSR start high before the new mode takes over.
    SetFlags(h, kHardware | kFlagOutX | kFlagInX, 0);  // the port keeps its settings
    ASSERT_TRUE(EscapeCommFunction(h, kSetDtr));
    ASSERT_TRUE(EscapeCommFunction(h, kSetRts));
    SetFlags(h, 0, c.nFlags);
    ASSERT_TRUE(SetCommMask(h, kEvErr));
    SetWriteTimeouts(h, 5, 1000);
    Bytes sent = Pattern(18000);
    // Replaces 0x11 and 0x13 with spaces, so the XON/XOFF case sends no control characters as
    // data.
    for (auto& n : sent) n = n == 0x11 || n == 0x13 ? 0x20 : n;
    ASSERT_EQ(WritePort(h, sent.data(), 18000), 18000u) << c.pszMode;
    m_clock.Sleep(3000);
    // Stopped with fewer than XoffLim (512) bytes of room left, and no byte lost.
    Bytes received(20000);
    uint32_t nGot = ReadPort(h, received.data(), 20000);
    EXPECT_GT(nGot, CEmulatedUart::kRxBufferSize - 512 - 4) << c.pszMode;
    EXPECT_LT(nGot, 18000u) << c.pszMode;
    m_clock.Sleep(3000);  // reading emptied the buffer: the rest comes
    nGot += ReadPort(h, received.data() + nGot, 20000 - nGot);
    received.resize(nGot);
    EXPECT_EQ(received, sent) << c.pszMode;
    uint8_t packet[10];
    ASSERT_TRUE(BridgeReadInterrupt(h, packet));
    EXPECT_EQ(packet[8] & 0x40, 0) << c.pszMode << ": no overrun";
    CloseDevice(h);
  }
}

// Rewriting the same mode leaves a commanded level, switching modes drives the line, and under
// handshake both line commands and the unknown code 99 fail.
TEST_F(EmulatedPortTest, DtrAndRtsFollowLineCommandsAndControlModes) {
  DeviceHandle h = OpenCom();
  auto dtr = [this] { return m_pChip->Lines().bDtr; };
  EXPECT_FALSE(dtr());
  ASSERT_TRUE(EscapeCommFunction(h, kSetDtr));
  EXPECT_TRUE(dtr());
  // Through the plug DTR also raises DSR and DCD.
  EXPECT_TRUE(m_pChip->Lines().bDsr);
  EXPECT_TRUE(m_pChip->Lines().bDcd);
  SetFlags(h, 0, 0);  // the same (disable) mode written again leaves the line alone
  EXPECT_TRUE(dtr());
  SetFlags(h, kFlagDtrControlMask, kDtrControlEnable << kDtrControlShift);
  EXPECT_TRUE(dtr());
  ASSERT_TRUE(EscapeCommFunction(h, kClrDtr));
  EXPECT_FALSE(dtr());
  SetFlags(h, kFlagDtrControlMask, kDtrControlDisable << kDtrControlShift);
  EXPECT_FALSE(dtr());
  SetFlags(h, kFlagDtrControlMask, kDtrControlEnable << kDtrControlShift);
  EXPECT_TRUE(dtr());
  SetFlags(h, kFlagDtrControlMask, kDtrControlDisable << kDtrControlShift);
  EXPECT_FALSE(dtr());
  SetFlags(h, kFlagDtrControlMask | kFlagRtsControlMask,
           (kDtrControlHandshake << kDtrControlShift) | (kRtsControlHandshake << kRtsControlShift));
  EXPECT_TRUE(dtr()) << "handshake: up while the receive buffer has room";
  EXPECT_TRUE(m_pChip->Lines().bCts);
  EXPECT_FALSE(EscapeCommFunction(h, kClrDtr));
  EXPECT_FALSE(EscapeCommFunction(h, kSetRts));
  EXPECT_FALSE(EscapeCommFunction(h, 99));
  CloseDevice(h);
}

TEST_F(EmulatedPortTest, ModemStatusReadsDrivenAndWiredLines) {
  DeviceHandle h = OpenCom();
  uint32_t nStatus = 0xFFFF;
  ASSERT_TRUE(GetCommModemStatus(h, &nStatus));
  EXPECT_EQ(nStatus, 0u) << "a port opens with every line low";
  // The loop-back plug: RTS to CTS, DTR to DSR and DCD; RI follows its driven level.
  ASSERT_TRUE(EscapeCommFunction(h, kSetRts));
  ASSERT_TRUE(GetCommModemStatus(h, &nStatus));
  EXPECT_EQ(nStatus, kModemRtsOn | kModemCtsOn);
  ASSERT_TRUE(EscapeCommFunction(h, kSetDtr));
  m_pChip->SetInputLines(-1, -1, -1, 1);
  ASSERT_TRUE(GetCommModemStatus(h, &nStatus));
  EXPECT_EQ(nStatus,
            kModemDtrOn | kModemRtsOn | kModemCtsOn | kModemDsrOn | kModemRlsdOn | kModemRingOn);
  // Without a plug every input is what the far end drives.
  m_pChip->SetPlug(false);
  m_pChip->SetInputLines(0, 1, 0, 0);
  ASSERT_TRUE(GetCommModemStatus(h, &nStatus));
  // CTS follows the driven 0 even though RTS is still set, and DSR follows the driven 1.
  EXPECT_EQ(nStatus, kModemDtrOn | kModemRtsOn | kModemDsrOn);
  CloseDevice(h);
  EXPECT_FALSE(GetCommModemStatus(h, &nStatus)) << "a closed handle reads nothing";
}

// Each cause must appear in exactly one TakeCommErrors and be gone on the next; kClrBreak after
// each case drops the break that the fifth case leaves set.
TEST_F(EmulatedPortTest, LineErrorsAreTakenOnceAndKeptApartFromTheNotification) {
  DeviceHandle h = OpenCom();
  uint32_t nErrors = 0xFFFF;
  ASSERT_TRUE(TakeCommErrors(h, &nErrors));
  EXPECT_EQ(nErrors, 0u);
  const struct {
    const char* pszWhat;
    std::function<void()> cause;
    uint32_t nExpected;
  } cases[] = {
      {"framing", [this] { m_pChip->InjectError(LineError::kFraming); }, kLineErrorFraming},
      {"parity", [this] { m_pChip->InjectError(LineError::kParity); }, kLineErrorParity},
      {"overrun", [this] { m_pChip->InjectError(LineError::kOverrun); }, kLineErrorOverrun},
      {"break", [this] { m_pChip->SendBreak(); }, kLineErrorBreak},
      {"our break through the plug", [h] { ASSERT_TRUE(EscapeCommFunction(h, kSetBreak)); },
       kLineErrorBreak},
      {"two at once",
       [this] {
         m_pChip->InjectError(LineError::kParity);
         m_pChip->InjectError(LineError::kFraming);
       },
       kLineErrorParity | kLineErrorFraming},
  };
  for (const auto& c : cases) {
    c.cause();
    ASSERT_TRUE(TakeCommErrors(h, &nErrors)) << c.pszWhat;
    EXPECT_EQ(nErrors, c.nExpected) << c.pszWhat;
    ASSERT_TRUE(TakeCommErrors(h, &nErrors)) << c.pszWhat;
    EXPECT_EQ(nErrors, 0u) << c.pszWhat << ": taken once";
    ASSERT_TRUE(EscapeCommFunction(h, kClrBreak));
  }
  // Taking the port's errors leaves the interrupt notification its own.
  m_pChip->InjectError(LineError::kOverrun);
  ASSERT_TRUE(TakeCommErrors(h, &nErrors));
  uint8_t packet[10];
  ASSERT_TRUE(BridgeReadInterrupt(h, packet));
  EXPECT_EQ(packet[8] & 0x40, 0x40);
  // Errors from before an open are not the new port's.
  m_pChip->InjectError(LineError::kParity);
  CloseDevice(h);
  // The first open of the port purges, so the parity error from before does not appear.
  h = OpenCom();
  ASSERT_TRUE(TakeCommErrors(h, &nErrors));
  EXPECT_EQ(nErrors, 0u);
  CloseDevice(h);
}

// A settle after each line command makes each change complete its own wait: through the plug, DTR
// gives DSR and RLSD together, and RTS gives CTS.
TEST_F(EmulatedPortTest, LineChangesCompleteOneWaitEach) {
  DeviceHandle h = OpenCom();
  ASSERT_TRUE(SetCommMask(h, kConsoleMask));
  CEventRecorder recorder(h);
  for (uint32_t nCode : {kSetDtr, kSetRts, kClrDtr, kClrRts}) {
    ASSERT_TRUE(EscapeCommFunction(h, nCode));
    ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  }
  EXPECT_EQ(recorder.Masks(),
            (std::vector<uint32_t>{kEvDsr | kEvRlsd, kEvCts, kEvDsr | kEvRlsd, kEvCts}));
  // The far end's own events: a break, a line error, the ring indicator.
  m_pChip->SendBreak();
  ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  m_pChip->InjectError(LineError::kFraming);
  ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  m_pChip->SetInputLines(1, 1, 1, 1);  // the plug's wiring wins; RI is not wired
  ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  ASSERT_TRUE(EscapeCommFunction(h, kSetBreak));  // our break comes back through the plug
  ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  m_pChip->SetPlug(false);  // now the driven levels count: CTS, DSR, DCD rise at once
  ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  CloseDevice(h);
  // Close ends the recorder's pending wait, so its thread can be joined.
  recorder.Join();
  EXPECT_EQ(recorder.Masks(),
            (std::vector<uint32_t>{kEvDsr | kEvRlsd, kEvCts, kEvDsr | kEvRlsd, kEvCts, kEvBreak,
                                   kEvErr, kEvRing, kEvBreak, kEvCts | kEvDsr | kEvRlsd}));
}

// Changes made with no waiter are OR-ed and filtered by the mask; the first wait returns them at
// once.
TEST_F(EmulatedPortTest, EventsWithoutAWaiterAreKeptAndMasked) {
  DeviceHandle h = OpenCom();
  ASSERT_TRUE(SetCommMask(h, kEvCts | kEvRlsd));
  ASSERT_TRUE(EscapeCommFunction(h, kSetDtr));
  ASSERT_TRUE(EscapeCommFunction(h, kSetRts));
  EXPECT_FALSE(SettleLineEventsForScriptedRun(50)) << "nobody has taken them";
  uint32_t nMask = 0;
  ASSERT_TRUE(WaitCommEvent(h, &nMask));
  EXPECT_EQ(nMask, kEvCts | kEvRlsd);  // DSR is not in the mask

  // A new mask ends a pending wait with no events.
  CEventRecorder recorder(h);
  ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  ASSERT_TRUE(SetCommMask(h, kConsoleMask));
  ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  CloseDevice(h);
  recorder.Join();
  EXPECT_EQ(recorder.Masks(), std::vector<uint32_t>{0});
}

// Runs once closing and once unplugging while a thread waits. The waiter must return false within
// a second, and every later call on the port must fail or take nothing.
TEST_F(EmulatedPortTest, CloseAndUnplugEndAPendingWait) {
  for (bool bUnplug : {false, true}) {
    auto pSession = m_pChip->Open(CEmulatedChip::Endpoint::kComPort, ShareMode::kExclusive);
    ASSERT_NE(pSession, nullptr);
    CEmulatedPort port(m_pChip, pSession);
    ASSERT_TRUE(port.SetEventMask(kConsoleMask));
    std::atomic<int> nResult{-1};
    std::thread waiter([&] {
      uint32_t nMask = 0;
      nResult = port.WaitEvent(&nMask) ? 1 : 0;
    });
    ASSERT_TRUE(port.SettleEventsForScriptedRun(2000));  // the waiter is blocked
    auto start = std::chrono::steady_clock::now();
    if (bUnplug) {
      m_pChip->Unplug();
    } else {
      port.Close();
    }
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(nResult.load(), 0) << (bUnplug ? "unplug" : "close");
    CommState state;
    uint8_t n = 0;
    uint32_t nMask = 0;
    EXPECT_FALSE(port.GetState(&state));
    EXPECT_FALSE(port.EscapeFunction(kSetDtr));
    EXPECT_FALSE(port.WaitEvent(&nMask));
    EXPECT_EQ(port.Write(&n, 1), 0u);
    EXPECT_EQ(port.Read(&n, 1), 0u);
    // Settling on a dead session returns true at once.
    EXPECT_TRUE(port.SettleEventsForScriptedRun(0));
    port.Close();
    // After Unplug this powers the chip on for the next pass; after a close the chip is still
    // plugged and it returns at once.
    m_pChip->Replug();
  }
}

// The event character must be reported although the only thing that plays the wire after the write
// is the waiter's own poll.
TEST_F(EmulatedPortTest, WaiterSeesEventsOfBytesStillOnTheWire) {
  // Nobody but the waiter touches the chip after the write: it plays the wire itself.
  DeviceHandle h = OpenCom(9600);
  CommState state;
  ASSERT_TRUE(GetCommState(h, &state));
  state.EvtChar = 0x7E;
  ASSERT_TRUE(SetCommState(h, state));
  ASSERT_TRUE(SetCommMask(h, kConsoleMask));
  CEventRecorder recorder(h);
  ASSERT_TRUE(SettleLineEventsForScriptedRun(2000));
  const uint8_t flag = 0x7E;
  ASSERT_EQ(WritePort(h, &flag, 1), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the waiter is settled again
  // 2 ms covers the single frame of about 1.04 ms at 9600; the waiter's next poll finds it ended.
  m_clock.Sleep(2);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (recorder.Masks().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(recorder.Masks(), std::vector<uint32_t>{kEvRxFlag});
  CloseDevice(h);
}

}  // namespace
}  // namespace qb
