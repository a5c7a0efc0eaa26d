#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/quit_request.h"
#include "console/datatests/data_file.h"
#include "testing/datatests_fixture.h"
#include "testing/special_files.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Each case gets a home directory of its own, so that cases never share a data file.
class TextSenderTest : public DataTestsFixture {
 protected:
  void SetUp() override {
    const char* pHome = std::getenv("HOME");
    m_strOldHome = pHome != nullptr ? pHome : "";
    char tmpl[] = "/tmp/qb_datatests_home_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_strHome = tmpl;
    setenv("HOME", m_strHome.c_str(), 1);
    DataTestsFixture::SetUp();
  }
  void TearDown() override {
    DataTestsFixture::TearDown();
    setenv("HOME", m_strOldHome.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(m_strHome, ec);
  }

  std::string DataPath() const { return m_strHome + "/DATA.TXT"; }
  void WriteDataFile(const std::string& strContent) {
    std::ofstream(DataPath(), std::ios::binary | std::ios::trunc) << strContent;
  }
  std::string ReadDataFile() const {
    std::ifstream in(DataPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string m_strOldHome;
  std::string m_strHome;
};

std::string WriteLine(size_t n) {
  return "WRITE " + std::to_string(n) + " bytes Successfully!";
}

TEST_F(TextSenderTest, SendsEachLineAsOneWrite) {
  std::string s600;
  for (int i = 0; i < 200; ++i) s600 += "01,";
  Bytes b600(171, 0x01);
  b600[170] = 0x00;  // the 511th character, '0', stands alone
  b600.insert(b600.end(), 30, 0x01);
  struct Case {
    const char* name;
    std::string file;
    Bytes sent;
    Lines lines;
  };
  const Case cases[] = {
      {"one line", "01 02 03\n", {1, 2, 3}, {WriteLine(3)}},
      {"no line end", "01 02 03", {1, 2, 3}, {WriteLine(3)}},
      {"two lines in order", "01 02\n0a FF\n", {1, 2, 0x0A, 0xFF}, {WriteLine(2), WriteLine(2)}},
      {"CR LF line ends", "01 02\r\n03\r\n", {1, 2, 3}, {WriteLine(2), WriteLine(1)}},
      {"empty line sends 0x00",
       "01\n\n02\n",
       {1, 0, 2},
       {WriteLine(1), WriteLine(1), WriteLine(1)}},
      {"600 characters", s600 + "\n", b600, {WriteLine(171), WriteLine(30)}},
      {"empty file", "", {}, {}},
      {"format error in line 3",
       "01\n02\n03  04\n05\n",
       {1, 2},
       {WriteLine(1), WriteLine(1), "Data Format ERROR!"}},
      {"line starting with a blank", " 01\n", {}, {"Data Format ERROR!"}},
  };
  for (const auto& c : cases) {
    ClosePort();
    OpenPort();
    m_host.Take();
    WriteDataFile(c.file);
    m_dlg.Click(IDC_SEND_TXT);
    EXPECT_EQ(m_pPort->Written(), c.sent) << c.name;
    EXPECT_EQ(Response(), c.lines) << c.name;
  }
}

TEST_F(TextSenderTest, PausesTenMillisecondsAfterEachLine) {
  WriteDataFile("01\n02\n03\n");
  const uint32_t nStart = m_clock.GetTickCount();
  m_dlg.Click(IDC_SEND_TXT);
  // On the virtual clock only sleeping moves time: a spinning wait would never end.
  EXPECT_EQ(m_clock.GetTickCount() - nStart, 30u);
  EXPECT_EQ(m_host.m_nPumps, 0) << "sending pumps no messages";
}

// Escape stops the sending after the line being sent, and says so in the status bar instead of
// a pane; a signal ends the window as its close box would. Either is seen at once, whatever the
// speed of the writes.
TEST_F(TextSenderTest, EscapeOrASignalStopsTheSendingAfterTheLineInHand) {
  struct Case {
    const char* name;
    bool bSignal;
  };
  for (const Case& c : {Case{"Escape", false}, Case{"SIGTERM", true}}) {
    SCOPED_TRACE(c.name);
    InstallQuitSignalHandlers();
    std::string strData;
    for (int i = 0; i < 50; ++i) strData += "01 02\n";
    WriteDataFile(strData);
    m_host.Take();
    bool bActed = false;
    // In the pause after line 5 (a slow write may let the window answer during it as well).
    m_host.m_onBlockingPump = [this, &c, &bActed] {
      if (bActed || Response().size() != 5) return;
      bActed = true;
      if (c.bSignal) {
        ::raise(SIGTERM);
      } else {
        m_dlg.PressEscape();
      }
    };
    m_dlg.Click(IDC_SEND_TXT);
    m_host.m_onBlockingPump = nullptr;
    EXPECT_EQ(Response(), std::vector<std::string>(5, WriteLine(2)));
    EXPECT_EQ(m_dlg.IsEnded(), c.bSignal);
    if (!c.bSignal) {
      ASSERT_GE(m_dlg.StatusFields().size(), 2u);
      EXPECT_EQ(m_dlg.StatusFields()[1], "Send TXT stopped after line 5");
      EXPECT_NE(m_dlg.m_hComPort, kInvalidHandle) << "the port stays open";
    }
    ClearQuitRequest();
  }
}

TEST_F(TextSenderTest, ShortWriteIsReportedAndSendingGoesOn) {
  m_pPort->SetWriteLimit(1);
  WriteDataFile("01 02\n03 04\n");
  m_dlg.Click(IDC_SEND_TXT);
  EXPECT_EQ(Response(), (Lines{WriteLine(1), WriteLine(1)}));
  EXPECT_EQ(m_pPort->Written(), (Bytes{1, 3}));
}

TEST_F(TextSenderTest, MissingFileIsReported) {
  m_dlg.Click(IDC_SEND_TXT);
  EXPECT_EQ(Response(), Lines{"ERROR: DATA.TXT not exist."});
  EXPECT_FALSE(std::filesystem::exists(DataPath())) << "sending never creates the file";
}

// Anything but a regular file of at most kMaxDataFileBytes is a file that cannot be opened:
// nothing is sent and nothing blocks.
TEST_F(TextSenderTest, SpecialAndOversizedDataFilesAreNotSent) {
  for (qb::testing::SpecialFile kind : qb::testing::kSpecialFiles) {
    ASSERT_TRUE(qb::testing::MakeSpecialFile(kind, DataPath())) << SpecialFileName(kind);
    auto result = qb::testing::RunInChildWithin(5000, [&] {
      m_dlg.Click(IDC_SEND_TXT);
      m_dlg.Click(IDC_OPEN_TXT);
      std::string strLines;
      for (const std::string& strLine : m_host.Take()) strLines += strLine + "\n";
      return strLines + std::to_string(m_pPort->Written().size()) + " bytes";
    });
    ASSERT_TRUE(result.has_value()) << SpecialFileName(kind) << ": did not end in time";
    EXPECT_EQ(*result, "1001| ERROR: DATA.TXT not exist.\nopen| " + DataPath() + "\n0 bytes")
        << SpecialFileName(kind);
    std::error_code ec;
    std::filesystem::remove(DataPath(), ec);
  }
  WriteDataFile(std::string(kMaxDataFileBytes + 1, '1'));
  m_dlg.Click(IDC_SEND_TXT);
  EXPECT_EQ(Response(), Lines{"ERROR: DATA.TXT not exist."});
  EXPECT_TRUE(m_pPort->Written().empty());
}

// The pane keeps its one line whatever kept the file from being sent; the status bar (and,
// through the same report, standard error) says what it was.
TEST_F(TextSenderTest, AFileThatIsNotSentSaysWhyOutsideThePane) {
  const struct {
    const char* pszName;
    std::function<void()> fnMake;
    std::string strReason;
  } kCases[] = {
      {"missing", [] {}, "no such file (Open TXT makes an empty one)"},
      {"too large", [this] { WriteDataFile(std::string(kMaxDataFileBytes + 1, '1')); },
       "larger than 16 MiB, the most a data file may hold; split it into smaller files"},
      {"FIFO", [this] { ::mkfifo(DataPath().c_str(), 0600); }, "not a regular file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszName);
    c.fnMake();
    m_host.Take();
    m_dlg.Click(IDC_SEND_TXT);
    EXPECT_EQ(Response(), Lines{"ERROR: DATA.TXT not exist."});
    ASSERT_GE(m_dlg.StatusFields().size(), 2u);
    EXPECT_EQ(m_dlg.StatusFields()[1], DataPath() + ": cannot read: " + c.strReason);
    std::error_code ec;
    std::filesystem::remove(DataPath(), ec);
  }
}

TEST_F(TextSenderTest, OpenTxtCreatesAMissingFileAndHandsItToTheDesktop) {
  ClosePort();  // needs no port
  m_dlg.Click(IDC_OPEN_TXT);
  EXPECT_EQ(m_host.Take(), Lines{"open| " + DataPath()});
  EXPECT_TRUE(std::filesystem::exists(DataPath()));
  EXPECT_EQ(ReadDataFile(), "");
}

TEST_F(TextSenderTest, OpenTxtLeavesAnExistingFileAsItIs) {
  WriteDataFile("01 02\n");
  m_dlg.Click(IDC_OPEN_TXT);
  EXPECT_EQ(ReadDataFile(), "01 02\n");
  EXPECT_EQ(m_host.Take(), Lines{"open| " + DataPath()});

  // Unreadable: never emptied, still handed over.
  chmod(DataPath().c_str(), 0200);
  m_dlg.Click(IDC_OPEN_TXT);
  chmod(DataPath().c_str(), 0600);
  EXPECT_EQ(ReadDataFile(), "01 02\n");
  EXPECT_EQ(m_host.Take(), Lines{"open| " + DataPath()});
}

}  // namespace
}  // namespace qb
