// A data write whose far end takes nothing more: the port field of the status bar says how
// much the port took and how long until the write time-out, and says nothing of it once the
// write has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "testing/console_on_tty.h"
#include "testing/datatests_fixture.h"
#include "testing/pty_test_support.h"

namespace qb {
namespace {

using Lines = std::vector<std::string>;

// The write note of the port field, empty when there is none.
std::string WriteNote(const CDialog& dlg) {
  if (dlg.StatusFields().empty()) return {};
  const std::string& strPort = dlg.StatusFields()[0];
  const size_t nAt = strPort.find("writing ");
  return nAt == std::string::npos ? std::string() : strPort.substr(nAt);
}

// The port field as it stands without its write note.
std::string PortFieldWithoutNote(const CDialog& dlg) {
  const std::string strNote = WriteNote(dlg);
  const std::string& strPort = dlg.StatusFields()[0];
  return strNote.empty() ? strPort
                         : strPort.substr(0, strPort.size() - strNote.size() -
                                                 std::string_view(" \u00B7 ").size());
}

// Keeps each write note the status bar shows while a blocking step runs, once per change, and
// the port field without it as last seen.
void CollectWriteNotes(CPumpHookHost& host, const CDialog& dlg, Lines* pNotes,
                       std::string* pPortWithout, std::function<void()> onNewNote = {}) {
  host.m_onBlockingPump = [&dlg, pNotes, pPortWithout, onNewNote] {
    const std::string strNote = WriteNote(dlg);
    if (strNote.empty() || (!pNotes->empty() && pNotes->back() == strNote)) return;
    pNotes->push_back(strNote);
    *pPortWithout = PortFieldWithoutNote(dlg);
    if (onNewNote) onNewNote();
  };
}

class StalledWriteTest : public DataTestsFixture {};

TEST_F(StalledWriteTest, PortFieldCountsDownOnThePortsClockUntilTheWriteEnds) {
  // The console's own time-outs: 5 ms a byte plus 1 s, 201 s for 40,000 bytes.
  CommTimeouts timeouts;
  timeouts.WriteTotalTimeoutMultiplier = 5;
  timeouts.WriteTotalTimeoutConstant = 1000;
  ASSERT_TRUE(SetCommTimeouts(m_dlg.m_hComPort, timeouts));
  m_pPort->SetWriteLimit(4096);
  m_pPort->SetWriteStall(true);
  Lines notes;
  std::string strPortWithout;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  CollectWriteNotes(m_host, m_dlg, &notes, &strPortWithout, [&] {
    if (notes.size() == 1) {
      m_clock.Advance(60'000'000);  // a minute passes for the port
    } else {
      m_pPort->SetWriteStall(false);
    }
  });
  auto onNote = m_host.m_onBlockingPump;
  m_host.m_onBlockingPump = [&] {
    onNote();
    if (std::chrono::steady_clock::now() > giveUp) m_pPort->SetWriteStall(false);
  };
  m_dlg.SetDlgItemText(IDC_LEN, "40000");
  m_dlg.Click(IDC_WRITE_DATA);
  EXPECT_EQ(notes, (Lines{"writing 4,096 of 40,000 bytes \u00B7 3:21 left",
                          "writing 4,096 of 40,000 bytes \u00B7 2:21 left"}));
  EXPECT_EQ(Response(), Lines{"WRITE 4096 bytes Successfully!"});
  EXPECT_EQ(m_dlg.StatusFields()[0], strPortWithout);
  EXPECT_EQ(strPortWithout, "COM3 \u2192 fake \u00B7 settings not read yet");
}

TEST_F(StalledWriteTest, WriteThatEndsAtOnceShowsNoNote) {
  Lines notes;
  std::string strPortWithout;
  CollectWriteNotes(m_host, m_dlg, &notes, &strPortWithout);
  m_dlg.SetDlgItemText(IDC_LEN, "40000");
  m_dlg.Click(IDC_WRITE_DATA);
  EXPECT_EQ(Response(), Lines{"WRITE 40000 bytes Successfully!"});
  EXPECT_EQ(notes, Lines{});
}

TEST_F(StalledWriteTest, ClosingTheWindowEndsTheStalledWrite) {
  m_pPort->SetWriteLimit(100);
  m_pPort->SetWriteStall(true);
  Lines notes;
  std::string strPortWithout;
  CollectWriteNotes(m_host, m_dlg, &notes, &strPortWithout, [&] { m_dlg.CloseBox(); });
  m_dlg.SetDlgItemText(IDC_LEN, "1000");
  m_dlg.Click(IDC_WRITE_DATA);
  EXPECT_EQ(notes, Lines{"writing 100 of 1,000 bytes"});  // the fake has no time-outs set
  EXPECT_TRUE(m_dlg.IsEnded());
  EXPECT_TRUE(m_pPort->IsClosed());
  EXPECT_EQ(m_dlg.m_hComPort, kInvalidHandle);
}

// A pseudo-terminal whose far end reads nothing: the port takes what the tty's buffers hold
// and then waits out its time-out, here cut to 3 s of real time.
TEST(StalledWriteOnTtyTest, NoteShowsWhatTheFarEndCanReadAndTheTimeLeft) {
  constexpr uint32_t kLength = 40000;
  CPtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  CPumpHookHost host;
  CConsoleOnTty console(pty.SlavePath());
  ASSERT_TRUE(console.IsOpen());
  CConsoleDlg& dlg = console.Dlg();
  CommTimeouts timeouts;
  ASSERT_TRUE(GetCommTimeouts(dlg.m_hComPort, &timeouts));
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 3000;
  ASSERT_TRUE(SetCommTimeouts(dlg.m_hComPort, timeouts));

  Lines notes;
  std::string strPortWithout;
  CollectWriteNotes(host, dlg, &notes, &strPortWithout);
  host.Take();
  dlg.SetDlgItemText(IDC_LEN, std::to_string(kLength));
  dlg.Click(IDC_WRITE_DATA);
  const Lines response = host.Lines(IDC_RESPONSE_PANE);
  const std::vector<uint8_t> farEnd = ReadFor(pty.Master(), kLength, 500);

  ::testing::Test::RecordProperty("notes", ::testing::PrintToString(notes));
  ::testing::Test::RecordProperty("far_end_bytes", static_cast<int>(farEnd.size()));
  // Every note is "writing N of 40,000 bytes · 0:0S left"; the seconds never go up.
  constexpr std::string_view kHead = "writing ";
  constexpr std::string_view kMiddle = " of 40,000 bytes \u00B7 0:0";
  constexpr std::string_view kTail = " left";
  ASSERT_GE(notes.size(), 2u) << ::testing::PrintToString(notes);
  std::vector<size_t> counts;
  std::vector<int> seconds;
  for (const std::string& strNote : notes) {
    const std::string_view text(strNote);
    const size_t nMiddle = text.find(kMiddle);
    ASSERT_TRUE(text.starts_with(kHead) && nMiddle != std::string_view::npos &&
                text.size() == nMiddle + kMiddle.size() + 1 + kTail.size() && text.ends_with(kTail))
        << strNote;
    std::string strCount(text.substr(kHead.size(), nMiddle - kHead.size()));
    const char chSecond = text[nMiddle + kMiddle.size()];
    ASSERT_TRUE(!strCount.empty() &&
                strCount.find_first_not_of("0123456789,") == std::string::npos && chSecond >= '0' &&
                chSecond <= '3')
        << strNote;
    strCount.erase(std::remove(strCount.begin(), strCount.end(), ','), strCount.end());
    counts.push_back(std::stoul(strCount));
    seconds.push_back(chSecond - '0');
  }
  EXPECT_TRUE(std::is_sorted(seconds.rbegin(), seconds.rend())) << ::testing::PrintToString(notes);
  EXPECT_GT(seconds.front(), seconds.back()) << ::testing::PrintToString(notes);
  // What the port took all reached the far end: a count shown is never more than that. The
  // count can still grow late in the stall, when the tty moves its buffers on its own time.
  ASSERT_GT(farEnd.size(), 0u);
  ASSERT_LT(farEnd.size(), kLength);
  EXPECT_EQ(farEnd, CountingBytes(farEnd.size()));
  EXPECT_EQ(response, Lines{"WRITE " + std::to_string(farEnd.size()) + " bytes Successfully!"});
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << ::testing::PrintToString(notes);
  EXPECT_GT(counts.front(), 0u);
  EXPECT_LE(counts.back(), farEnd.size()) << ::testing::PrintToString(notes);
  EXPECT_EQ(dlg.StatusFields()[0], strPortWithout);
  EXPECT_EQ(strPortWithout.rfind("COM7", 0), 0u) << strPortWithout;
}

}  // namespace
}  // namespace qb
