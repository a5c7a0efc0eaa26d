/*
 * Drives the console dialog through a fixture with fake devices, once for each Windows family. On
 * the NT family the driver handle must be the open COM port's own handle, and closing the driver
 * must leave the port open. On the 9x family the dialog opens and closes a separate handle on the
 * device named in "Driver Name". Handle and file-descriptor counts taken around each step check
 * that nothing is left open and that nothing reaches the file system.
 */
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/bridge_requests.h"
#include "testing/console_test_fixture.h"
#include "testing/process_stats.h"

namespace qb {
namespace {

using DriverConnectionNtTest = ConsoleTest;
using DriverConnection9xTest = ConsoleTest;

// The first press comes before any port is open, so it must fail and leave no handle.
TEST_P(DriverConnectionNtTest, BorrowsTheComPortsHandleAndNeverClosesIt) {
  m_dlg.Click(IDC_OPEN_DRV);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("Open COM port first!")});
  EXPECT_EQ(m_dlg.m_hDriver, kInvalidHandle);

  OpenCom3();
  // Opening COM3 already makes the driver handle the port's handle, and pressing the button
  // afterwards keeps it that way.
  EXPECT_EQ(m_dlg.m_hDriver, m_dlg.m_hComPort);
  m_dlg.Click(IDC_OPEN_DRV);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("Open USB port successfully!")});
  EXPECT_EQ(m_dlg.m_hDriver, m_dlg.m_hComPort);
  m_dlg.Click(IDC_GET_PORT_STATUS);
  EXPECT_EQ(Take().size(), 5u) << "the port stays open and usable";

  // On NT, closing prints nothing and only forgets the handle. The port stays open, yet requests
  // that need the driver are then refused.
  m_dlg.Click(IDC_CLOSE_DRV);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(m_dlg.m_hDriver, kInvalidHandle);
  EXPECT_NE(m_dlg.m_hComPort, kInvalidHandle);
  EXPECT_FALSE(m_devices.Port("COM3")->IsClosed());
  m_dlg.Click(IDC_FEATURE_GET);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("USB port is not opened.")});
}

TEST_P(DriverConnectionNtTest, RequestsTravelOnTheComPort) {
  OpenCom3();
  m_dlg.TypeText(IDC_FEATURE, "1");
  m_dlg.Click(IDC_FEATURE_SET);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("SET feature Successfully!")});
  const auto requests = m_devices.Bridge("COM3")->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].nCode, IOCTL_BRIDGE_SET_FEATURE);
}

TEST_P(DriverConnection9xTest, OpensItsOwnHandleOnTheNamedDevice) {
  // The counts taken around each press show that exactly one handle is held at a time.
  const size_t nHandles = CountOpenHandlesForLeakCheck();
  m_dlg.Click(IDC_OPEN_DRV);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("OPEN USB driver Successfully!")});
  const DeviceHandle hFirst = m_dlg.m_hDriver;
  ASSERT_NE(hFirst, kInvalidHandle);
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandles + 1);

  // A second press lets the first handle go before it opens again.
  m_dlg.Click(IDC_OPEN_DRV);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("OPEN USB driver Successfully!")});
  EXPECT_NE(m_dlg.m_hDriver, hFirst);
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandles + 1);

  m_dlg.TypeText(IDC_FEATURE, "1");
  m_dlg.Click(IDC_FEATURE_SET);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("SET feature Successfully!")});
  EXPECT_EQ(m_devices.Bridge("COM3")->Requests().size(), 1u) << "USBCOM-1 is COM3's driver";

  m_dlg.Click(IDC_CLOSE_DRV);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("Close USB port Successfully!")});
  EXPECT_EQ(m_dlg.m_hDriver, kInvalidHandle);
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandles);
  // A second close with no handle open prints nothing.
  m_dlg.Click(IDC_CLOSE_DRV);
  EXPECT_TRUE(Take().empty());
}

// "Driver Name" reaches a device only through the device map: a typed name that is not in it
// fails, whatever it looks like, and nothing is opened on the file system.
TEST_P(DriverConnection9xTest, ATypedNameNeverBecomesAPath) {
  // A real file is created at this path, so a lookup that fell through to the file system would
  // find something to open.
  const std::string strFile = ::testing::TempDir() + "qb_driver_name_probe";
  if (FILE* f = std::fopen(strFile.c_str(), "w")) std::fclose(f);
  struct Case {
    std::string strName;
    bool bOpens;
  };
  const Case cases[] = {
      {"usbcom-1", true},  // names match without regard to case
      {"USBCOM-2", false},
      {"", false},
      {" USBCOM-1", false},
      {strFile, false},
      {"/dev/null", false},
      {"/dev/tty", false},
      {"..\\..\\USBCOM-1", false},
      {"\\\\.\\USBCOM-1", false},
      {"COM9", false},
  };
  // Each case ends with a close whose responses are discarded, so every open starts with no handle
  // held, and the descriptor count must be unchanged after every case.
  const size_t nFds = CountOpenFileDescriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    m_dlg.SetDlgItemText(IDC_DRIVER_NAME, c.strName);
    m_dlg.Click(IDC_OPEN_DRV);
    EXPECT_EQ(Take(), std::vector<std::string>{Response(std::string("OPEN USB driver ") +
                                                        (c.bOpens ? "Successfully!" : "FAILED."))});
    EXPECT_EQ(m_dlg.m_hDriver != kInvalidHandle, c.bOpens);
    EXPECT_EQ(CountOpenFileDescriptors(), nFds);
    m_dlg.Click(IDC_CLOSE_DRV);
    Take();
  }
  std::remove(strFile.c_str());
}

// With the port already open, naming it as the driver fails and leaves no handle.
TEST_P(DriverConnection9xTest, TheComPortItselfCannotBeTheDriverWhileItIsOpen) {
  OpenCom3();
  m_dlg.SetDlgItemText(IDC_DRIVER_NAME, "COM3");
  m_dlg.Click(IDC_OPEN_DRV);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("OPEN USB driver FAILED.")});
  EXPECT_EQ(m_dlg.m_hDriver, kInvalidHandle);
  m_dlg.Click(IDC_CLOSE_PORT);
  std::vector<std::string> closing = CloseLines();
  closing.pop_back();  // no driver open, so no driver line
  EXPECT_EQ(Take(), closing);
}

// Each fixture alias is instantiated with only its own family, so the NT tests never run as 9x and
// the reverse.
INSTANTIATE_TEST_SUITE_P(Nt, DriverConnectionNtTest, ::testing::Values(Family::kNt), FamilyName);
INSTANTIATE_TEST_SUITE_P(Win9x, DriverConnection9xTest, ::testing::Values(Family::k9x), FamilyName);

}  // namespace
}  // namespace qb
