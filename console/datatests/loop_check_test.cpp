/*
 * Tests for Loop Check that type the length and count into the dialog, click the button, and
 * compare the lines in the response and result panes with the bytes the port recorded.
 * LoopCheckTest runs on a fake port that loops back by default. EchoWithDamage swaps the loop-back
 * for an echo done in the host's pump hook, so the bytes of one chosen cycle come back damaged.
 * LoopCheckOnTheWireTest uses the emulated bridge on COM3 with a virtual clock, so the baud rate
 * decides how much of a block is back when the 100 ms pause ends. Loops over cases reopen the port
 * and Take the host's lines before each run, since the fixture persists between them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "console/datatests/data_counts.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "testing/datatests_fixture.h"
#include "testing/fake_serial_port.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

class LoopCheckTest : public DataTestsFixture {
 protected:
  void SetUp() override {
    DataTestsFixture::SetUp();
    // With loop-back on, each written block is waiting to be read when the pause ends, so every
    // cycle passes unless a test changes this.
    m_pPort->SetLoopBack(true);
  }

  void Run(const char* len, const char* times) {
    m_dlg.SetDlgItemText(IDC_LEN, len);
    m_dlg.SetDlgItemText(IDC_LOOP_TIMES, times);
    // The check reads both fields once at the click, so later edits to them do not affect a check
    // that is running.
    m_dlg.Click(IDC_LOOP_CHECK);
  }

  // Instead of the plug, the test echoes each block during the pause, with the bytes of
  // cycle nCycle at the given positions inverted.
  void EchoWithDamage(int nCycle, std::set<size_t> bad) {
    // Loop-back off: from here on, only the echo below puts bytes on the receive side.
    m_pPort->SetLoopBack(false);
    m_host.m_onPump = [this, nCycle, bad] {
      const Bytes written = m_pPort->Written();
      // Several pumps happen in each pause, so a pump with nothing newly written returns early and
      // no block is echoed twice.
      if (written.size() == m_nEchoed) return;
      // Takes only the bytes written since the last echo, which is the block of one cycle.
      Bytes block(written.begin() + static_cast<std::ptrdiff_t>(m_nEchoed), written.end());
      m_nEchoed = written.size();
      // m_nCycle counts echoed blocks from 1, the same way as the Test times numbers, so nCycle
      // picks that cycle.
      if (++m_nCycle == nCycle) {
        // With the counting pattern, the byte at position p is p & 0xFF, so a damaged position
        // reads back as ~p & 0xFF.
        for (size_t p : bad) block[p] = static_cast<uint8_t>(~block[p]);
      }
      m_pPort->Receive(block);
    };
  }

  // Both counters belong to the hook, so a loop over cases must reset them before calling
  // EchoWithDamage again.
  size_t m_nEchoed = 0;
  int m_nCycle = 0;
};

TEST_F(LoopCheckTest, PassingChecks) {
  struct Case {
    const char* len;
    const char* times;
    Lines lines;
    size_t nSent;
  };
  const Case cases[] = {
      {"512",
       "3",
       {"Test times: 1", "Test times: 2", "WRITE 512 bytes Successfully!", "Comparing data...",
        "Compare data Finished!"},
       3 * 512},
      {"512",
       "1",
       {"WRITE 512 bytes Successfully!", "Comparing data...", "Compare data Finished!"},
       512},
      {"",
       "2",
       {"Test times: 1", "WRITE 0 bytes Successfully!", "Comparing data...",
        "Compare data Finished!"},
       0},
      {"512", "0", {"Compare data Finished!"}, 0},
      {"512", "", {"Compare data Finished!"}, 0},
      {"512", "x", {"Compare data Finished!"}, 0},
  };
  // Each case gets a new port, so loop-back must be set again, and Take empties the lines left by
  // the previous case.
  for (const auto& c : cases) {
    ClosePort();
    OpenPort();
    m_pPort->SetLoopBack(true);
    m_host.Take();
    Run(c.len, c.times);
    EXPECT_EQ(Response(), c.lines) << c.len << "/" << c.times;
    EXPECT_EQ(Result(), Lines{}) << c.len << "/" << c.times;
    // nSent is the length times the number of cycles. A count of "0", "" or "x" runs no cycle, so
    // only the closing line appears. An empty length writes 0 bytes, and those cycles still pass.
    EXPECT_EQ(m_pPort->Written().size(), c.nSent) << c.len << "/" << c.times;
  }
}

// With two cycles of 4 bytes, the second block carries on the random sequence and does not restart
// it.
TEST_F(LoopCheckTest, BlocksFollowThePatternAndTheRandomSequenceContinues) {
  m_dlg.CheckDlgButton(IDC_RAND, 1);
  Run("4", "2");
  EXPECT_EQ(m_pPort->Written(), (Bytes{0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE}));

  m_dlg.SetDlgItemText(IDC_LEN, "4");
  m_dlg.Click(IDC_WRITE_DATA);  // Write Data draws from the same sequence
  const Bytes written = m_pPort->Written();
  EXPECT_EQ(written.size(), 12u);
  // The Write Data block differs from the first loop block, which shows it took the next draws and
  // not a restarted sequence.
  EXPECT_NE(Bytes(written.begin() + 8, written.end()), Bytes(written.begin(), written.begin() + 4));

  ClosePort();
  OpenPort();
  m_pPort->SetLoopBack(true);
  m_dlg.CheckDlgButton(IDC_RAND, 0);
  m_dlg.CheckDlgButton(IDC_FIX, 1);
  m_dlg.SetDlgItemText(IDC_FIX_BYTE, "13");
  Run("3", "1");
  // The fixed byte field "13" comes out as bytes of 0x13.
  EXPECT_EQ(m_pPort->Written(), (Bytes{0x13, 0x13, 0x13}));
}

// No bytes come back and the buffer was zeroed, so position 0, whose expected byte is 0x00,
// matches. Positions 1 to 9 fail. The first bad position is 1, so the dump covers max(1-5,0)=0
// through min(1+4,9)=5. The last cycle prints no "Loop Check Failed" line, only the closing line.
TEST_F(LoopCheckTest, NoPlugFailsWithReadAndCompareLines) {
  m_pPort->SetLoopBack(false);
  Run("10", "1");
  Lines expected{"WRITE 10 bytes Successfully!", "Comparing data...",
                 "Read FAILED! expected read 10 bytes, only read 0 bytes"};
  for (int p = 1; p <= 9; ++p) {
    char line[80];
    std::snprintf(line, sizeof line,
                  "COMPARE FAILED! expected: 0x%02X - received: 0x00 - count: %d", p, p);
    expected.push_back(line);
  }
  expected.push_back("Compare data Finished!");
  EXPECT_EQ(Response(), expected);
  EXPECT_EQ(Result(), (Lines{"Data  0: 0x00", "Data  1: 0x00", "Data  2: 0x00", "Data  3: 0x00",
                             "Data  4: 0x00", "Data  5: 0x00"}));
}

// The port accepts only 6 bytes, so only 6 loop back. Positions 6 to 9 fail, and the dump runs
// from 6-5=1 to min(6+4,9)=9.
TEST_F(LoopCheckTest, ShortReadComparesTheMissingBytesAsZero) {
  m_pPort->SetWriteLimit(6);
  Run("10", "1");
  EXPECT_EQ(Response(), (Lines{"WRITE 6 bytes Successfully!", "Comparing data...",
                               "Read FAILED! expected read 10 bytes, only read 6 bytes",
                               "COMPARE FAILED! expected: 0x06 - received: 0x00 - count: 6",
                               "COMPARE FAILED! expected: 0x07 - received: 0x00 - count: 7",
                               "COMPARE FAILED! expected: 0x08 - received: 0x00 - count: 8",
                               "COMPARE FAILED! expected: 0x09 - received: 0x00 - count: 9",
                               "Compare data Finished!"}));
  EXPECT_EQ(Result(), (Lines{"Data  1: 0x01", "Data  2: 0x02", "Data  3: 0x03", "Data  4: 0x04",
                             "Data  5: 0x05", "Data  6: 0x00", "Data  7: 0x00", "Data  8: 0x00",
                             "Data  9: 0x00"}));
}

TEST_F(LoopCheckTest, MismatchesListTheReceivedBytesAroundTheFirst) {
  struct Case {
    std::set<size_t> bad;
    size_t nFirstShown;
    size_t nLastShown;
  };
  // Dump bounds traced: bad 7 gives 2 to 11. Bad 509 gives 504, with 513 clipped to 511. With
  // {0,7} the first bad is 0, giving 0 to 4. With {3,400} the first bad is 3, giving 0 to 7,
  // because only the first mismatch centres the dump.
  const Case cases[] = {
      {{7}, 2, 11}, {{509}, 504, 511}, {{0, 7}, 0, 4}, {{3, 400}, 0, 7}, {{511}, 506, 511},
  };
  for (const auto& c : cases) {
    ClosePort();
    OpenPort();
    m_host.Take();
    m_nEchoed = 0;
    m_nCycle = 0;
    // Only cycle 1 is damaged. The set holds positions below 512, so each is a valid index.
    EchoWithDamage(1, c.bad);
    Run("512", "1");

    Lines expected{"WRITE 512 bytes Successfully!", "Comparing data..."};
    for (size_t p : c.bad) {
      char line[80];
      std::snprintf(
          line, sizeof line, "COMPARE FAILED! expected: 0x%02X - received: 0x%02X - count: %d",
          static_cast<unsigned>(p & 0xFF), static_cast<unsigned>(~p & 0xFF), static_cast<int>(p));
      expected.push_back(line);
    }
    expected.push_back("Compare data Finished!");
    EXPECT_EQ(Response(), expected) << *c.bad.begin();

    Lines dump;
    for (size_t p = c.nFirstShown; p <= c.nLastShown; ++p) {
      // Positions not damaged came back as their own counting byte. Damaged ones show the inverted
      // byte.
      const uint8_t b = c.bad.count(p) ? static_cast<uint8_t>(~p & 0xFF) : static_cast<uint8_t>(p);
      char line[40];
      std::snprintf(line, sizeof line, "Data%3d: 0x%02X", static_cast<int>(p), b);
      dump.push_back(line);
    }
    EXPECT_EQ(Result(), dump) << *c.bad.begin();
  }
}

// Cycle 2 has byte 0 inverted (expected 0x00, received 0xFF). Because this is not the last cycle,
// "Loop Check Failed" is printed, and cycles 3 to 5 never write, which leaves 2 × 8 bytes.
TEST_F(LoopCheckTest, FailureInAMiddleCycleEndsTheCheck) {
  EchoWithDamage(2, {0});
  Run("8", "5");
  EXPECT_EQ(Response(), (Lines{"Test times: 1", "Test times: 2",
                               "COMPARE FAILED! expected: 0x00 - received: 0xFF - count: 0",
                               "Loop Check Failed - times: 2", "Compare data Finished!"}));
  EXPECT_EQ(Result(), (Lines{"Data  0: 0xFF", "Data  1: 0x01", "Data  2: 0x02", "Data  3: 0x03",
                             "Data  4: 0x04"}));
  EXPECT_EQ(m_pPort->Written().size(), 16u) << "cycles 3 to 5 do not run";
}

TEST_F(LoopCheckTest, PauseBlocksUntilMoreThanAHundredMillisecondsHavePassed) {
  // Each wait asks for the rest of the pause; a message that arrives early is dispatched and
  // the wait resumes for what is left.
  struct Case {
    // After how many ms each wait ends early. UINT32_MAX means no early end.
    uint32_t nWakeAfterMs;
    std::vector<uint32_t> waits;
    uint32_t nElapsed;
  };
  // Traced: a pause first waits 100+1-0=101. Waking every 30 ms, the waits are 101-30=71, then 41,
  // then 11, and the pause ends at 101. Waking at 50 and 100 leaves 100 elapsed, which is not more
  // than 100, so one more wait of 1 follows.
  const Case cases[] = {
      {UINT32_MAX, {101}, 101},
      {30, {101, 71, 41, 11}, 101},
      {50, {101, 51, 1}, 101},  // exactly 100 ms is not yet more than 100
  };
  for (const auto& c : cases) {
    m_host.m_waits.clear();
    m_host.m_nPumps = 0;
    m_host.m_nWakeAfterMs = c.nWakeAfterMs;
    const uint32_t nStart = m_clock.GetTickCount();
    Run("4", "2");
    std::vector<uint32_t> twoPauses = c.waits;
    twoPauses.insert(twoPauses.end(), c.waits.begin(), c.waits.end());
    EXPECT_EQ(m_host.m_waits, twoPauses) << c.nWakeAfterMs;
    // Each pause pumps once before its first wait and once after each wait, which gives waits+1
    // per pause and +2 for the two pauses.
    EXPECT_EQ(m_host.m_nPumps, static_cast<int>(twoPauses.size() + 2)) << c.nWakeAfterMs;
    EXPECT_EQ(m_clock.GetTickCount() - nStart, 2 * c.nElapsed) << c.nWakeAfterMs;
  }
}

// Escape during a cycle lets that cycle read and compare its block, then stops the check; the
// status bar says after which cycle, the panes get no line, and the port stays open.
TEST_F(LoopCheckTest, EscapeStopsTheCheckAfterTheCycleInHand) {
  bool bPressed = false;
  m_host.m_onPump = [this, &bPressed] {
    // The 12th line is "Test times: 12", written before cycle 12's pause, so Escape arrives during
    // that pause.
    if (!bPressed && Response().size() == 12) {
      bPressed = true;
      m_dlg.PressEscape();
    }
  };
  Run("16", "100");
  m_host.m_onPump = nullptr;
  ASSERT_EQ(Response().size(), 12u);
  EXPECT_EQ(Response().back(), "Test times: 12");
  // Cycle 12 still reads and compares its block. The stop is checked only between cycles, so 12
  // blocks of 16 bytes are sent.
  EXPECT_EQ(m_pPort->Written().size(), 12u * 16) << "cycle 13 does not start";
  ASSERT_GE(m_dlg.StatusFields().size(), 2u);
  EXPECT_EQ(m_dlg.StatusFields()[1], "Loop Check stopped after cycle 12 of 100");
  EXPECT_FALSE(m_dlg.IsEnded());
  EXPECT_NE(m_dlg.m_hComPort, kInvalidHandle);
  // The next check runs whole.
  m_host.Take();
  // The stop request does not carry over: a fresh check runs both of its cycles.
  Run("16", "2");
  EXPECT_EQ(Response(), (Lines{"Test times: 1", "WRITE 16 bytes Successfully!", "Comparing data...",
                               "Compare data Finished!"}));
}

TEST_F(LoopCheckTest, TheCheckEndsAtItsFirstPauseWhenTheApplicationQuits) {
  // The first pump already reports the end, so the pause returns before any wait, the clock does
  // not move, and the check returns without the closing line.
  m_host.m_bQuitting = true;
  const uint32_t nStart = m_clock.GetTickCount();
  Run("4", "2");
  EXPECT_TRUE(m_host.m_waits.empty());
  EXPECT_EQ(m_clock.GetTickCount(), nStart);
  EXPECT_EQ(m_host.m_nPumps, 1) << "no later cycle runs";
  EXPECT_EQ(Response(), (std::vector<std::string>{"Test times: 1"}));
}

TEST_F(LoopCheckTest, OtherCommandsRunInsideThePause) {
  bool bDone = false;
  m_host.m_onPump = [this, &bDone] {
    if (bDone) return;
    bDone = true;
    // The check has already read its length of 4, so only Write Data uses 2.
    m_dlg.SetDlgItemText(IDC_LEN, "2");  // the running check keeps its own length
    m_dlg.Click(IDC_WRITE_DATA);
  };
  // The read takes the first 4 looped-back bytes (0 to 3), so the check passes even though Write
  // Data's 0 and 1 are queued behind them.
  Run("4", "1");
  EXPECT_EQ(Response(), (Lines{"WRITE 4 bytes Successfully!", "WRITE 2 bytes Successfully!",
                               "Comparing data...", "Compare data Finished!"}));
  EXPECT_EQ(m_pPort->Written(), (Bytes{0, 1, 2, 3, 0, 1}));
}

TEST_F(LoopCheckTest, PortClosedDuringThePauseFailsTheCycle) {
  // The port is closed in the first pause, so the read gets 0 bytes. Position 0 matches its zeroed
  // byte, 1 and 2 fail, and cycle 1 of 4 fails.
  m_host.m_onPump = [this] { ClosePort(); };
  Run("3", "4");
  EXPECT_EQ(Response(),
            (Lines{"Test times: 1", "Read FAILED! expected read 3 bytes, only read 0 bytes",
                   "COMPARE FAILED! expected: 0x01 - received: 0x00 - count: 1",
                   "COMPARE FAILED! expected: 0x02 - received: 0x00 - count: 2",
                   "Loop Check Failed - times: 1", "Compare data Finished!"}));
}

TEST_F(LoopCheckTest, CountsOutOfRangeAreRefusedWithOneLine) {
  struct Case {
    const char* len;
    const char* times;
    const char* line;
  };
  // When both values are out of range, the length is checked first, so only its line appears. The
  // largest accepted length is 1048576.
  const Case cases[] = {
      {"-1", "1", kDataLengthRefused},         {"1048577", "1", kDataLengthRefused},
      {"-1", "-1", kDataLengthRefused},        {"4", "-1", kLoopTimesRefused},
      {"4", "-2147483648", kLoopTimesRefused},
  };
  for (const auto& c : cases) {
    m_host.Take();
    Run(c.len, c.times);
    // Take returns every line recorded since the previous Take, so exactly one line was added per
    // case.
    EXPECT_EQ(m_host.Take(), Lines{std::string("1001| ") + c.line}) << c.len << "/" << c.times;
  }
  EXPECT_TRUE(m_pPort->Written().empty());
  // Refusal happens before any cycle: nothing is written and nothing is pumped.
  EXPECT_EQ(m_host.m_nPumps, 0);
}

TEST_F(LoopCheckTest, LargestLengthIsAccepted) {
  Run("1048576", "1");
  EXPECT_EQ(Response(), (Lines{"WRITE 1048576 bytes Successfully!", "Comparing data...",
                               "Compare data Finished!"}));
}

// On the emulated bridge bytes take their time on the wire: at 9600 bit/s a 512-byte block
// needs about 533 ms, so after the 100 ms pause only part of it has come back.
class LoopCheckOnTheWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pPreviousClock = SetClock(&m_clock);
    RegisterEmulatedBridge();
    SetDeviceMap(CDeviceMap::Defaults());
    ResetEmulatedChips();
    // The plug on COM3 sends what is written back to the same port.
    FindEmulatedChip("COM3")->SetPlug(true);
    m_dlg.Create();
    m_dlg.m_hComPort = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
    ASSERT_NE(m_dlg.m_hComPort, kInvalidHandle);
    CommTimeouts timeouts;
    // These time-outs make a read return at once with whatever has arrived, and let a write wait 5
    // ms per byte plus 1 s.
    timeouts.ReadIntervalTimeout = 0xFFFFFFFFu;
    timeouts.WriteTotalTimeoutMultiplier = 5;
    timeouts.WriteTotalTimeoutConstant = 1000;
    ASSERT_TRUE(SetCommTimeouts(m_dlg.m_hComPort, timeouts));
  }
  // The port is closed before the dialog is destroyed, and the clock is restored last.
  void TearDown() override {
    if (m_dlg.m_hComPort != kInvalidHandle) CloseDevice(m_dlg.m_hComPort);
    m_dlg.m_hComPort = kInvalidHandle;
    m_dlg.Destroy();
    ResetEmulatedChips();
    SetClock(m_pPreviousClock);
  }
  // 8 data bits with no parity, sent with start and stop bits, make 10 bits per byte, so 9600
  // bit/s is 960 bytes/s.
  void SetRate(uint32_t nRate) {
    CommState state;
    ASSERT_TRUE(GetCommState(m_dlg.m_hComPort, &state));
    state.BaudRate = nRate;
    state.ByteSize = 8;
    state.Parity = 0;
    state.StopBits = 0;
    ASSERT_TRUE(SetCommState(m_dlg.m_hComPort, state));
  }
  void Run(const char* len, const char* times) {
    m_dlg.SetDlgItemText(IDC_LEN, len);
    m_dlg.SetDlgItemText(IDC_LOOP_TIMES, times);
    m_dlg.Click(IDC_LOOP_CHECK);
  }

  CVirtualClock m_clock;
  IClock* m_pPreviousClock = nullptr;
  CRecordingHost m_host;
  CConsoleDlg m_dlg;
};

// At 6,000,000 bit/s, 512 bytes need well under 1 ms, so each block is back within the pause.
TEST_F(LoopCheckOnTheWireTest, FastRatePasses) {
  SetRate(6000000);
  Run("512", "3");
  EXPECT_EQ(m_host.Lines(IDC_RESPONSE_PANE),
            (Lines{"Test times: 1", "Test times: 2", "WRITE 512 bytes Successfully!",
                   "Comparing data...", "Compare data Finished!"}));
}

TEST_F(LoopCheckOnTheWireTest, LowRateBlockComesBackLateAndFails) {
  SetRate(9600);
  Run("512", "2");
  const Lines response = m_host.Lines(IDC_RESPONSE_PANE);
  ASSERT_GE(response.size(), 4u);
  EXPECT_EQ(response[0], "Test times: 1");
  int nBack = -1;
  char szTail[8] = {};
  // The "byte%7s" tail checks the plural ending as well as the count.
  ASSERT_EQ(
      std::sscanf(response[1].c_str(), "Read FAILED! expected read 512 bytes, only read %d byte%7s",
                  &nBack, szTail),
      2)
      << response[1];
  ASSERT_STREQ(szTail, "s") << response[1];
  // 101 ms at 960 bytes/s: about 96 bytes are back.
  EXPECT_GE(nBack, 90);
  EXPECT_LE(nBack, 100);
  // Every position not yet back mismatches (the counting pattern holds no 0x00 there but at
  // multiples of 256), and the dump is built around the first of them.
  size_t nCompare = 0;
  for (const auto& line : response) nCompare += line.rfind("COMPARE FAILED!", 0) == 0;
  // Positions nBack to 511 read 0x00. The only one among them that expects 0x00 is 256, since
  // nBack is below 256, which gives 512 - nBack - 1 mismatches.
  EXPECT_EQ(nCompare, static_cast<size_t>(512 - nBack - 1));
  char first[80];
  std::snprintf(first, sizeof first,
                "COMPARE FAILED! expected: 0x%02X - received: 0x00 - count: %d", nBack, nBack);
  EXPECT_EQ(response[2], first);
  EXPECT_EQ(response[response.size() - 2], "Loop Check Failed - times: 1");
  EXPECT_EQ(response.back(), "Compare data Finished!");
  const Lines result = m_host.Lines(IDC_RESULT_PANE);
  ASSERT_EQ(result.size(), 10u);
  char dump[40];
  // The dump spans nBack-5 to nBack+4. Its first entry came back, so it holds its own counting
  // byte, and its last is still missing, so it is 0x00.
  std::snprintf(dump, sizeof dump, "Data%3d: 0x%02X", nBack - 5, nBack - 5);
  EXPECT_EQ(result.front(), dump);
  std::snprintf(dump, sizeof dump, "Data%3d: 0x00", nBack + 4);
  EXPECT_EQ(result.back(), dump);

  // The rest of the block is still on its way and arrives later.
  m_host.Take();
  // The clock is moved far beyond the transfer time, so the rest of the block is in. The failure
  // stopped the check after cycle 1, so no second block follows it.
  m_clock.Advance(1000 * 1000);
  m_dlg.SetDlgItemText(IDC_LEN, "1024");
  m_dlg.Click(IDC_READ_DATA);
  EXPECT_EQ(m_host.Lines(IDC_RESPONSE_PANE),
            Lines{"READ " + std::to_string(512 - nBack) + " bytes Successfully!"});
}

}  // namespace
}  // namespace qb
