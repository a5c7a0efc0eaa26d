/*
 * Drives the console dialog's Write Data and Read Data buttons against a fake port, and checks
 * three things: the bytes written, the per-byte listing in the result pane and the one-line
 * response. Each test sets the length text, clicks, then compares m_pPort's record with Response()
 * and Result(). m_host.Take() empties the gathered pane lines between steps, so each check sees
 * only its own click.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "base/quit_request.h"
#include "console/datatests/data_counts.h"
#include "testing/datatests_fixture.h"

namespace qb {
namespace {

using Lines = std::vector<std::string>;

class WriteReadDataTest : public DataTestsFixture {};

TEST_F(WriteReadDataTest, LenTextGivesTheBlockSize) {
  struct Case {
    const char* len;
    size_t nSent;
  };
  const Case cases[] = {
      {"512", 512}, {"12ab", 12}, {"abc", 0}, {"0", 0}, {" ", 0}, {"  +7", 7}, {"1048576", 1048576},
  };
  // Reopening the port per case keeps Written() to this case's bytes. The cases show how the
  // length is parsed: leading spaces and a sign are skipped, digits stop at the first non-digit
  // ("12ab" gives 12), and text with no digits gives 0. A length of 0 still writes and reports
  // success.
  for (const auto& c : cases) {
    ClosePort();
    OpenPort();
    m_host.Take();
    m_dlg.SetDlgItemText(IDC_LEN, c.len);
    m_dlg.Click(IDC_WRITE_DATA);
    EXPECT_EQ(m_pPort->Written(), CountingBytes(c.nSent)) << c.len;
    EXPECT_EQ(Response(), Lines{"WRITE " + std::to_string(c.nSent) + " bytes Successfully!"})
        << c.len;
  }
}

TEST_F(WriteReadDataTest, RandomBlocksFollowTheSequenceFromStart) {
  m_dlg.SetDlgItemText(IDC_LEN, "4");
  m_dlg.CheckDlgButton(IDC_RAND, 1);
  m_dlg.CheckDlgButton(IDC_FIX, 1);  // ignored while Rand is on
  m_dlg.Click(IDC_WRITE_DATA);
  // The second click continues the random sequence rather than repeating the first four bytes.
  m_dlg.Click(IDC_WRITE_DATA);
  EXPECT_EQ(m_pPort->Written(),
            (std::vector<uint8_t>{0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE}));
}

TEST_F(WriteReadDataTest, FixedByteComesFromTheFixTextThroughDataExchange) {
  m_dlg.SetDlgItemText(IDC_LEN, "3");
  m_dlg.CheckDlgButton(IDC_FIX, 1);
  m_dlg.TypeText(IDC_FIX_BYTE, "1ff");  // the edit forces upper case
  m_dlg.Click(IDC_WRITE_DATA);
  EXPECT_EQ(m_pPort->Written(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST_F(WriteReadDataTest, ShortWriteReportsTheCountTaken) {
  // The port takes at most 100 bytes, so the response reports the count taken rather than the
  // length asked for.
  m_pPort->SetWriteLimit(100);
  m_dlg.Click(IDC_WRITE_DATA);
  EXPECT_EQ(Response(), Lines{"WRITE 100 bytes Successfully!"});
}

TEST_F(WriteReadDataTest, ReadListsWhatHasArrivedAndLeavesTheSurplus) {
  m_pPort->Receive({0x0A, 0xFF, 0x00});
  m_dlg.SetDlgItemText(IDC_LEN, "2");
  m_dlg.Click(IDC_READ_DATA);
  EXPECT_EQ(Result(), (Lines{"Data1: 0x0A", "Data2: 0xFF"}));
  EXPECT_EQ(Response(), Lines{"READ 2 bytes Successfully!"});

  // Two of the three bytes were read and the surplus byte stays queued. A read asking for 512 then
  // returns the one available byte as a success.
  m_host.Take();
  m_dlg.SetDlgItemText(IDC_LEN, "512");
  m_dlg.Click(IDC_READ_DATA);
  EXPECT_EQ(Result(), Lines{"Data1: 0x00"});
  EXPECT_EQ(Response(), Lines{"READ 1 bytes Successfully!"});
}

// A large read lists a line per byte; a signal during the listing ends it within a few thousand
// lines, with the window's close handling.
TEST_F(WriteReadDataTest, ASignalCutsALongListingShort) {
  m_pPort->Receive(std::vector<uint8_t>(20000, 0x55));
  m_dlg.SetDlgItemText(IDC_LEN, "20000");
  InstallQuitSignalHandlers();
  RequestQuit(SIGTERM);
  m_dlg.Click(IDC_READ_DATA);
  // Cleared at once so the pending quit does not reach later tests.
  ClearQuitRequest();
  // The quit was requested before the click, yet exactly 4096 lines are listed: the request cuts
  // the listing there, not before the first line, and the dialog ends without a response line.
  EXPECT_EQ(Result().size(), 4096u);
  EXPECT_TRUE(Response().empty());
  EXPECT_TRUE(m_dlg.IsEnded());
}

TEST_F(WriteReadDataTest, ReadOfNothingFails) {
  for (const char* len : {"512", "0"}) {
    m_host.Take();
    // A length of 0 fails even with two bytes waiting; 512 fails on an empty port.
    if (std::string(len) == "0") m_pPort->Receive({1, 2});
    m_dlg.SetDlgItemText(IDC_LEN, len);
    m_dlg.Click(IDC_READ_DATA);
    EXPECT_EQ(Result(), Lines{}) << len;
    EXPECT_EQ(Response(), Lines{"READ data FAILED."}) << len;
  }
}

TEST_F(WriteReadDataTest, EmptyLenIsRefusedByBoth) {
  m_pPort->Receive({1});
  m_dlg.SetDlgItemText(IDC_LEN, "");
  m_dlg.Click(IDC_WRITE_DATA);
  m_dlg.Click(IDC_READ_DATA);
  EXPECT_EQ(Response(), (Lines{"Please fill in data length.", "Please fill in data length."}));
  EXPECT_TRUE(m_pPort->Written().empty());
  EXPECT_EQ(Result(), Lines{});
}

TEST_F(WriteReadDataTest, CountsOutOfRangeAreRefusedWithOneLine) {
  m_pPort->Receive({1, 2, 3});
  // 1048576 is accepted in the first test, so 1048577 is the first refused count; the last case
  // lies beyond 32 bits.
  for (const char* len : {"-1", "-2147483648", "1048577", "99999999999"}) {
    for (int nId : {IDC_WRITE_DATA, IDC_READ_DATA}) {
      m_host.Take();
      m_dlg.SetDlgItemText(IDC_LEN, len);
      m_dlg.Click(nId);
      EXPECT_EQ(Response(), Lines{kDataLengthRefused}) << len << " " << nId;
      EXPECT_EQ(Result(), Lines{}) << len << " " << nId;
    }
  }
  EXPECT_TRUE(m_pPort->Written().empty());
  m_dlg.SetDlgItemText(IDC_LEN, "3");
  m_dlg.Click(IDC_READ_DATA);
  EXPECT_EQ(Result().size(), 3u) << "the refused reads took nothing from the port";
}

TEST_F(WriteReadDataTest, WithoutAPortEachCommandAddsItsOneLine) {
  ClosePort();
  m_dlg.SetDlgItemText(IDC_LEN, "");  // not looked at
  struct Case {
    int nId;
    const char* line;
  };
  // The length is not looked at, and Send Text and the loop check share the write message.
  const Case cases[] = {
      {IDC_WRITE_DATA, "Choose a COM port to write data."},
      {IDC_READ_DATA, "Choose a COM port to read data."},
      {IDC_SEND_TXT, "Choose a COM port to write data."},
      {IDC_LOOP_CHECK, "Choose a COM port to write data."},
  };
  for (const auto& c : cases) {
    m_host.Take();
    m_dlg.Click(c.nId);
    EXPECT_EQ(m_host.Take(), Lines{std::string("1001| ") + c.line}) << c.nId;
  }
}

}  // namespace
}  // namespace qb
