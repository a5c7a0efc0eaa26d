// "Loop Check": send a block, give it 100 ms to come back through the loop-back plug while
// the dialog keeps answering, read it and compare; repeat until the count is done or a cycle
// fails.
#include <algorithm>
#include <vector>

#include "base/clock.h"
#include "base/numbers.h"
#include "console/datatests/data_counts.h"
#include "console/datatests/pane_format.h"
#include "console/datatests/port_block.h"
#include "console/datatests/test_pattern.h"
#include "console/shell/console_dlg.h"

namespace qb {
namespace {

constexpr uint32_t kPauseMs = 100;
// Received bytes shown before and after the first bad position.
constexpr int32_t kDumpBefore = 5;
constexpr int32_t kDumpAfter = 4;

// Dispatches the dialog's messages until more than nMs have passed, blocking between them
// rather than polling. False, at once, when the dialog has ended (its window was closed, or a
// signal asked the program to end). Escape does not cut the pause: the block it waits for is
// read and compared, and the check stops after that cycle.
bool PauseWithMessages(CConsoleDlg& dlg, uint32_t nMs) {
  const uint32_t nStart = GetTickCount();
  if (!dlg.PumpWaitingMessages()) return false;
  for (;;) {
    const uint32_t nElapsed = GetTickCount() - nStart;
    if (nElapsed > nMs) return true;
    dlg.WaitForMessage(nMs + 1 - nElapsed);
    if (!dlg.PumpWaitingMessages()) return false;
  }
}

struct LoopCycle {
  int32_t nLength;
  int32_t nNumber;  // counted from 1
  bool bLast;
};

enum class CycleResult { kPassed, kFailed, kWindowClosed };

// Runs one cycle with its lines.
CycleResult RunLoopCycle(CConsoleDlg& dlg, const LoopCycle& cycle,
                         const TestPatternSettings& settings) {
  const int32_t nLength = cycle.nLength;
  const uint32_t nCount = static_cast<uint32_t>(nLength);
  std::vector<uint8_t> block(nCount);
  FillTestPattern(block.data(), nLength, settings);
  const std::vector<uint8_t> expected = block;

  uint32_t nWritten = 0;
  if (!WritePortBlockAnswering(dlg, block.data(), nCount, &nWritten)) {
    return CycleResult::kWindowClosed;
  }
  if (cycle.bLast) {
    dlg.AppendResponseLine(
        FormatLine("WRITE %ld bytes Successfully!", static_cast<long>(nWritten)));
  } else {
    dlg.AppendResponseLine(FormatLine("Test times: %d", cycle.nNumber));
  }
  // The block becomes the receive buffer: what does not come back reads as 0x00.
  std::fill(block.begin(), block.end(), uint8_t{0});

  if (!PauseWithMessages(dlg, kPauseMs)) return CycleResult::kWindowClosed;

  if (cycle.bLast) dlg.AppendResponseLine("Comparing data...");
  // The port is taken afresh: a command run during the pause may have closed it.
  const uint32_t nRead = ReadPortBlock(dlg.m_hComPort, block.data(), nCount);
  bool bFailed = false;
  if (nRead != nCount) {
    dlg.AppendResponseLine(FormatLine("Read FAILED! expected read %ld bytes, only read %ld bytes",
                                      static_cast<long>(nLength), static_cast<long>(nRead)));
    bFailed = true;
  }
  int32_t nFirstBad = -1;
  for (int32_t p = 0; p < nLength; ++p) {
    const size_t i = static_cast<size_t>(p);
    if (block[i] == expected[i]) continue;
    dlg.AppendResponseLine(
        FormatLine("COMPARE FAILED! expected: 0x%02X - received: 0x%02X - count: %d", expected[i],
                   block[i], p));
    bFailed = true;
    if (nFirstBad < 0) nFirstBad = p;
  }
  if (bFailed) {
    const int32_t nCenter = std::max(nFirstBad, 0);
    const int32_t nLastShown = std::min(nCenter + kDumpAfter, nLength - 1);
    for (int32_t p = std::max(nCenter - kDumpBefore, 0); p <= nLastShown; ++p) {
      dlg.AppendResultLine(FormatLine("Data%3d: 0x%02X", p, block[static_cast<size_t>(p)]));
    }
  }
  return bFailed ? CycleResult::kFailed : CycleResult::kPassed;
}

}  // namespace

void CConsoleDlg::OnLoopCheck() {
  UpdateData(true);
  if (m_hComPort == kInvalidHandle) {
    AppendResponseLine("Choose a COM port to write data.");
    return;
  }
  // Read once: what is typed during the pauses does not change a running check.
  const int32_t nLength = ReadDec32(m_strLen);
  const int32_t nTimes = ReadDec32(m_strLoopTimes);
  if (!IsAcceptedDataLength(nLength)) {
    AppendResponseLine(kDataLengthRefused);
    return;
  }
  if (!IsAcceptedLoopTimes(nTimes)) {
    AppendResponseLine(kLoopTimesRefused);
    return;
  }
  const TestPatternSettings settings{m_bRand, m_bFix, ReadFixByte(m_strFixByte)};

  int32_t nRemaining = nTimes;
  while (nRemaining > 0) {
    --nRemaining;
    const LoopCycle cycle{nLength, nTimes - nRemaining, nRemaining == 0};
    const CycleResult result = RunLoopCycle(*this, cycle, settings);
    if (result == CycleResult::kWindowClosed) return;  // the closing window ends the check
    if (result == CycleResult::kFailed) {
      if (!cycle.bLast) {
        AppendResponseLine(
            FormatLine("Loop Check Failed - times: %ld", static_cast<long>(cycle.nNumber)));
      }
      break;
    }
    if (nRemaining > 0 && StopRequested()) {
      if (IsEnded()) return;
      NoteCommandStopped(
          FormatLine("Loop Check stopped after cycle %d of %d", cycle.nNumber, nTimes));
      return;
    }
  }
  AppendResponseLine("Compare data Finished!");
}

}  // namespace qb
