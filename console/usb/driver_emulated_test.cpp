// The driver connection and control commands end to end on the emulated bridge.
#include <string>
#include <vector>

#include "driver/bridge_requests.h"
#include "testing/emulated_console_test.h"

namespace qb {
namespace {

using DriverOnEmulatedBridgeTest = EmulatedConsoleTest;

// Vendor set with parameter 3 is read back as "Response: 0x03". Feature 1 is set, read, cleared
// and read as 0x0000, and the later set of feature 2 is expected to fail.
TEST_P(DriverOnEmulatedBridgeTest, VendorRegistersAndFeatureRoundTrip) {
  ConnectDriver();
  Fill(IDC_COMMAND, "5");
  Fill(IDC_PARAMETERS, "3");
  m_pDlg->Click(IDC_VENDOR_SET);
  m_pDlg->Click(IDC_VENDOR_GET);
  Fill(IDC_FEATURE, "1");
  m_pDlg->Click(IDC_FEATURE_SET);
  m_pDlg->Click(IDC_FEATURE_GET);
  m_pDlg->Click(IDC_FEATURE_CLEAR);
  m_pDlg->Click(IDC_FEATURE_GET);
  Fill(IDC_FEATURE, "2");
  m_pDlg->Click(IDC_FEATURE_SET);
  EXPECT_EQ(Take(),
            (std::vector<std::string>{
                Response("Set command Successfully!"), Response("Get command Successfully!"),
                Result("Response: 0x03"), Response("SET feature Successfully!"),
                Response("Get feature: 0x0002"), Response("Clear feature successfully."),
                Response("Get feature: 0x0000"), Response("SET feature FAILED.")}));
}

TEST_P(DriverOnEmulatedBridgeTest, AFailingRequestGivesItsFailedLineOnce) {
  ConnectDriver();
  // Only one request is made to fail, so the second identical click must succeed. This shows that
  // a failure is reported once and does not stick.
  m_pChip->FailNextRequests(IOCTL_BRIDGE_SET_CONTROL_STATE, 1);
  Fill(IDC_SET_LINE, "0");
  m_pDlg->Click(IDC_SET_LINE_SET);
  m_pDlg->Click(IDC_SET_LINE_SET);
  EXPECT_EQ(Take(), Responses({"SEND Ctrl State FAILED.", "SEND Ctrl State Successfully!"}));
}

// The line-state request drives DTR and RTS on the chip; on the loop-back plug the monitor
// reports them like the buttons' line commands.
TEST_P(DriverOnEmulatedBridgeTest, SetLineDrivesTheModemLines) {
  OpenCom3Unplugged();
  Fill(IDC_SET_LINE, "0");
  m_pDlg->Click(IDC_SET_LINE_SET);
  EXPECT_EQ(Take(), Responses({"SEND Ctrl State Successfully!"}));
  EXPECT_FALSE(m_pChip->Lines().bDtr);
  EXPECT_FALSE(m_pChip->Lines().bRts);
  // Plugging in the loop-back raises line changes of its own. Take() discards them, so the next
  // check sees only what the line-state request caused.
  m_pChip->SetPlug(true);
  Take();
  Fill(IDC_SET_LINE, "1");
  m_pDlg->Click(IDC_SET_LINE_SET);
  // With the loop-back plug in, setting DTR makes the monitor report DSR and DCD changes after the
  // success line.
  EXPECT_EQ(Take(), Responses({"SEND Ctrl State Successfully!", "DSR Changed!", "DCD Changed!"}));
  EXPECT_TRUE(m_pChip->Lines().bDtr);
}

TEST_P(DriverOnEmulatedBridgeTest, WithoutAConnection) {
  m_pDlg->Click(IDC_OPEN_DRV);
  // Without ConnectDriver the families differ: the NT family asks for the COM port first, while 9x
  // opens the driver.
  EXPECT_EQ(Take(), Responses({IsNt() ? "Open COM port first!" : "OPEN USB driver Successfully!"}));
  m_pDlg->Click(IDC_CLOSE_DRV);
  EXPECT_EQ(Take(),
            IsNt() ? std::vector<std::string>{} : Responses({"Close USB port Successfully!"}));
  Fill(IDC_COMMAND, "80");
  m_pDlg->Click(IDC_VENDOR_SET);
  m_pDlg->Click(IDC_FEATURE_GET);
  // With no open driver, the vendor set fails outright and the feature get reports that the port
  // is not opened.
  EXPECT_EQ(Take(), Responses({"Set command FAILED.", "USB port is not opened."}));
}

// Every test runs once for each family, kNt and k9x, named by FamilyName.
INSTANTIATE_TEST_SUITE_P(Families, DriverOnEmulatedBridgeTest,
                         ::testing::Values(Family::kNt, Family::k9x), FamilyName);

}  // namespace
}  // namespace qb
