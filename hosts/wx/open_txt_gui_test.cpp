// Open TXT as a person meets it: the data file handed to the desktop's opener, and a warning
// naming the file when the opener is missing or fails; a stand-in opener plays each part.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "console/datatests/data_file.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/message_box_probe.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/wx_text.h"

namespace qb {
namespace {

using gui_test::CAnswerBox;
using gui_test::Click;
using gui_test::ExpectIconOfKind;
using gui_test::RunDialog;
using gui_test::ShownMessageBox;
using gui_test::WaitUntil;
using gui_test::Widget;

// Open TXT with a stand-in for the desktop's opener.
class OpenTxtTest : public ::testing::Test {
 protected:
  OpenTxtTest() { SetDialogHost(&m_host); }
  ~OpenTxtTest() override {
    ::unsetenv("QB7140_OPENER");
    SetDialogHost(nullptr);
  }
  // A stand-in opener in HOME: a script with this body.
  static std::string Opener(const std::string& strName, const std::string& strBody) {
    const std::string strPath = std::string(std::getenv("HOME")) + "/" + strName;
    std::ofstream(strPath) << "#!/bin/sh\n" << strBody << "\n";
    ::chmod(strPath.c_str(), 0755);
    return strPath;
  }
  static std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  CWxHost m_host{ConsoleIcons()};
  CConsoleDlg m_dlg;
};

TEST_F(OpenTxtTest, AnOpenerThatIsMissingOrFailsGetsAWarningNamingTheFile) {
  struct Case {
    const char* pszName;
    std::string strOpener;
    std::string strWhy;
  };
  const std::string strMissing = std::string(std::getenv("HOME")) + "/no-opener";
  const std::string strFailing = Opener("failing-opener", "exit 1");
  const Case cases[] = {
      {"missing", strMissing, strMissing + " was not found"},
      {"exits 1", strFailing, strFailing + " ended with status 1"},
  };
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pszName);
      ::setenv("QB7140_OPENER", c.strOpener.c_str(), 1);
      CAnswerBox answer;
      Click(Widget(window, IDC_OPEN_TXT));
      ASSERT_TRUE(answer.WaitForIt());
      EXPECT_EQ(answer.Seen().strTitle, FromUtf8(GetAppName()));
      EXPECT_EQ(answer.Seen().strText, FromUtf8("The file could not be shown: " + c.strWhy +
                                                ".\n\nOpen it by hand:\n" + DataFilePath()));
      ExpectIconOfKind(answer.Seen(), MessageIcon::kWarning);
    }
    gui_test::EndByClosing(window, m_dlg);
  });
}

TEST_F(OpenTxtTest, AnOpenerThatWorksGetsTheFileAndNoBoxFollows) {
  const std::string strRecord = std::string(std::getenv("HOME")) + "/opened";
  ::setenv("QB7140_OPENER", Opener("opener", "printf '%s' \"$1\" > '" + strRecord + "'").c_str(),
           1);
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    const int nEndedBefore = m_host.GetOpenersEnded();
    Click(Widget(window, IDC_OPEN_TXT));
    ASSERT_TRUE(WaitUntil([&] { return m_host.GetOpenersEnded() == nEndedBefore + 1; }));
    gui_test::Settle(300);  // a failure's box would be queued by now
    EXPECT_EQ(ShownMessageBox(), nullptr);
    EXPECT_EQ(ReadFile(strRecord), DataFilePath());
    gui_test::EndByClosing(window, m_dlg);
  });
}

}  // namespace
}  // namespace qb
