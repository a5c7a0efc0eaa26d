// The loop check on a real tty: a pseudo-terminal whose far end sends every byte back.
// Blocks larger than one read() of a tty hands over come back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/shell/console_resource.h"
#include "testing/console_on_tty.h"
#include "testing/pty_loop_back.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

TEST(LoopCheckOnTtyTest, BlocksLargerThanOneTtyReadPass) {
  CPtyLoopBack loop;
  ASSERT_TRUE(loop.IsRunning());
  CRecordingHost host;
  CConsoleOnTty console(loop.SlavePath());
  ASSERT_TRUE(console.IsOpen());
  CConsoleDlg& dlg = console.Dlg();
  for (const char* pszLen : {"4096", "16384"}) {
    SCOPED_TRACE(pszLen);
    host.Take();
    dlg.SetDlgItemText(IDC_LEN, pszLen);
    dlg.SetDlgItemText(IDC_LOOP_TIMES, "2");
    dlg.Click(IDC_LOOP_CHECK);
    const std::vector<std::string> expected = {
        "Test times: 1", "WRITE " + std::string(pszLen) + " bytes Successfully!",
        "Comparing data...", "Compare data Finished!"};
    EXPECT_EQ(host.Lines(IDC_RESPONSE_PANE), expected);
  }
}

}  // namespace
}  // namespace qb
