// The loop check on a real tty: a pseudo-terminal whose far end sends every byte back.
// Blocks larger than one read() of a tty hands over come back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "device/posix/posix_serial.h"
#include "testing/pty_loop_back.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

constexpr int kCom7 = 6;  // the item of "COM7" in the port list

TEST(LoopCheckOnTtyTest, BlocksLargerThanOneTtyReadPass) {
  CPtyLoopBack loop;
  ASSERT_TRUE(loop.IsRunning());
  RegisterPosixSerialBackend();
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM7 = " + loop.SlavePath() + "\n"));
  CRecordingHost host;
  CConsoleDlg dlg;
  dlg.Create();
  dlg.SelectItem(IDC_COM_PORT, kCom7);
  ASSERT_EQ(dlg.GetItemText(IDC_COM_PORT, kCom7), "COM7");
  dlg.Click(IDC_OPEN_PORT);
  ASSERT_NE(dlg.m_hComPort, kInvalidHandle);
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
  dlg.Click(IDC_CLOSE_PORT);
  dlg.Destroy();
  SetDeviceMap(CDeviceMap::Defaults());
}

}  // namespace
}  // namespace qb
