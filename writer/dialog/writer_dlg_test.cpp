/*
 * Tests CWriterDlg with three helpers: a recording host that logs each message box as a line, a
 * virtual clock that adds up the settle waits, and emulated chips behind recording bridges chosen
 * by a device map. A test starts the dialog with Start. It clicks through Click, which returns the
 * boxes shown and stores the virtual time taken. It then checks the requests each bridge received
 * and the chip's EEPROM bytes. Bridges can be told to fail a request, or to limit or garble reads.
 * Loops over cases call ForgetRules, ForgetRequests and Destroy to start each case clean.
 */
#include "writer/dialog/writer_dlg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>

#include <cstdio>
#include <fstream>

#include "base/clock.h"
#include "base/profile.h"
#include "base/text.h"
#include "device/device_failure.h"
#include "driver/bridge_requests.h"
#include "testing/recorded_chips.h"
#include "testing/recording_host.h"
#include "testing/writer_boxes.h"
#include "writer/dialog/writer_resource.h"
#include "writer/image/defaults_file.h"
#include "writer/image/form_conversions.h"

namespace qb {
namespace {

using Events = std::vector<std::string>;

// Records which dialogs ran modally besides the message boxes.
class CModalRecordingHost : public CRecordingHost {
 public:
  // Keeps the caption of each modal dialog and then lets the recording host run it. This is how
  // the about-box test sees which dialog opened.
  int RunModal(CDialog& dlg) override {
    m_modal.push_back(dlg.Template().strCaption);
    return CRecordingHost::RunModal(dlg);
  }
  std::vector<std::string> m_modal;
};

// Each test runs in a working directory of its own (for Kilnmark.ini), on the virtual clock,
// with emulated chips behind recording bridges under the device map it sets.
class WriterDlgTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX. Changing into the new directory gives each test its own
  // Kilnmark.ini, which TearDown removes. The map sends COM3 to a fake chip and USBCOM-1 to that
  // same chip, so both the NT probe and the 9x fixed name reach one chip.
  void SetUp() override {
    char dir[] = "/tmp/kilnmark_dlg_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_strDir = dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    m_strOldDir = old;
    ASSERT_EQ(chdir(dir), 0);
    // The previous clock is kept so TearDown can put it back.
    m_pOldClock = SetClock(&m_clock);
    UseDevices("[devices]\nCOM3 = fake\nUSBCOM-1 = fake:COM3\n", Family::kNt);
  }
  // The dialog is destroyed first so that the leak check sees every device handle closed. A
  // command that left its handle open fails here. The file is removed before rmdir, because rmdir
  // only removes an empty directory.
  void TearDown() override {
    if (m_pDlg) m_pDlg->Destroy();
    EXPECT_EQ(CountOpenHandlesForLeakCheck(), 0u);
    SetPlatformFamilyOverride(nullptr);
    SetDeviceMap(CDeviceMap::Defaults());
    SetClock(m_pOldClock);
    std::remove((m_strDir + "/Kilnmark.ini").c_str());
    EXPECT_EQ(chdir(m_strOldDir.c_str()), 0);
    rmdir(m_strDir.c_str());
  }

  // Takes effect at the next FindDevice, which reads the map and the platform family each time a
  // command runs.
  void UseDevices(const std::string& strMap, Family family) {
    SetDeviceMap(CDeviceMap::FromText(strMap));
    SetPlatformFamilyOverride(&family);
  }
  // Binary mode writes the bytes exactly as given, which the UTF-16 file with its mark needs.
  void WriteDefaults(const std::string& strText) {
    std::ofstream("Kilnmark.ini", std::ios::binary) << strText;
  }
  // Create runs OnInitDialog, which loads the defaults. Take then drops the start-up boxes, so the
  // first Click sees only its own.
  CWriterDlg& Start() {
    m_pDlg = std::make_unique<CWriterDlg>();
    m_pDlg->Create();
    m_host.Take();
    return *m_pDlg;
  }
  // Clicks and returns the message boxes and the virtual time the command took.
  Events Click(int nId) {
    // Drops boxes left from earlier steps. The elapsed time counts each 1000 ms settle wait plus
    // the chip's write cycle.
    m_host.Take();
    m_nStartMs = m_clock.GetTickCount();
    m_pDlg->Click(nId);
    m_nElapsedMs = m_clock.GetTickCount() - m_nStartMs;
    return m_host.Take();
  }
  std::shared_ptr<CRecordingBridge> Com3() { return m_chips.Bridge("COM3"); }
  // Bytes [nFrom, nTo) of the COM3 chip's EEPROM as it is now.
  std::vector<uint8_t> Eeprom(size_t nFrom, size_t nTo) {
    const std::vector<uint8_t> eeprom = m_chips.Chip("COM3")->DumpEeprom();
    return {eeprom.begin() + static_cast<std::ptrdiff_t>(nFrom),
            eeprom.begin() + static_cast<std::ptrdiff_t>(nTo)};
  }
  // Writes bytes straight into the chip from nOffset, without any bridge request.
  void Preload(const std::vector<uint8_t>& bytes, uint32_t nOffset = 0) {
    ASSERT_TRUE(m_chips.Chip("COM3")->PreloadEeprom(nOffset, bytes));
  }
  // EEPROM reads give at most nLimit bytes.
  void LimitReads(uint32_t nLimit) {
    // Lets the real read run and then caps the count reported. A limit of 29, one below the
    // 30-byte image, makes ReadImage fail; 256 leaves the read whole.
    Com3()->AnswerWith(IOCTL_BRIDGE_EEPROM_READ,
                       [nLimit](CRecordingBridge& bridge, const CRecordingBridge::Request& r,
                                uint8_t* pOut, uint32_t nOut, uint32_t* pReturned) {
                         const bool bOk = bridge.AskInner(r, pOut, nOut, pReturned);
                         *pReturned = std::min(*pReturned, nLimit);
                         return bOk;
                       });
  }
  // EEPROM reads give byte 5 inverted.
  void GarbleReads() {
    // The count stays whole and only byte 5 is inverted, so the read-back succeeds but no longer
    // equals the written image.
    Com3()->AnswerWith(IOCTL_BRIDGE_EEPROM_READ,
                       [](CRecordingBridge& bridge, const CRecordingBridge::Request& r,
                          uint8_t* pOut, uint32_t nOut, uint32_t* pReturned) {
                         const bool bOk = bridge.AskInner(r, pOut, nOut, pReturned);
                         if (*pReturned > 5) pOut[5] = static_cast<uint8_t>(~pOut[5]);
                         return bOk;
                       });
  }
  // Goes through the check box, so OnUseSerialNumber toggles the member and enables the edit.
  void SwitchSerialOn() { m_pDlg->Click(IDC_USE_SERIAL_NUMBER); }

  // A read-back that reaches the chip waits out its write cycle first: 5 ms for each of the
  // two 16-byte pages the 30-byte image touches.
  static constexpr uint32_t kImageWriteCycleMs = 10;

  CVirtualClock m_clock;
  IClock* m_pOldClock = nullptr;
  CModalRecordingHost m_host;
  CRecordedChips m_chips;
  std::unique_ptr<CWriterDlg> m_pDlg;
  std::string m_strDir;
  std::string m_strOldDir;
  uint32_t m_nStartMs = 0;
  uint32_t m_nElapsedMs = 0;
};

// ---- start-up, form controls, about box ----

TEST_F(WriterDlgTest, StartsWithTheBuiltInDefaultsWithoutTouchingADevice) {
  // Checks the built-in values with no defaults file present. The last check shows that start-up
  // sends no request to any bridge.
  CWriterDlg& dlg = Start();
  EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "0E3C");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PRODUCT_ID), "7140");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_RELEASE_NO), "0300");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000001");
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_USE_SERIAL_NUMBER), 0);
  EXPECT_FALSE(dlg.IsDlgItemEnabled(IDC_SERIAL_NUMBER));
  EXPECT_FALSE(dlg.m_bUseSerialNumber);
  for (int nId :
       {IDC_NO_FLOW, IDC_PIN_LOW_SUSPEND, IDC_OUTPUT_DISABLE, IDC_LIGHT_LOAD, IDC_WAKE_RI}) {
    EXPECT_EQ(dlg.IsDlgButtonChecked(nId), 1) << nId;
  }
  for (int nId :
       {IDC_HW_FLOW, IDC_SW_FLOW, IDC_PIN_HIGH, IDC_PIN_LOW, IDC_PIN_HIGH_SUSPEND, IDC_OUTPUT_HIGH,
        IDC_HEAVY_LOAD, IDC_WAKE_RXD, IDC_WAKE_DSR, IDC_WAKE_DCD, IDC_WAKE_CTS}) {
    EXPECT_EQ(dlg.IsDlgButtonChecked(nId), 0) << nId;
  }
  // DCR0 01, DCR1 00, DCR2 44 in the hidden raw bit fields.
  for (int i = 0; i < kRawBitCount; ++i) {
    // DCR0 holds bits 0-7, DCR1 bits 8-15 and DCR2 bits 16-23. DCR0 01 sets bit 0. DCR2 0x44 has
    // bits 2 and 6 set, which gives raw bits 16+2=18 and 16+6=22.
    const bool bSet = i == 0 || i == 18 || i == 22;
    EXPECT_EQ(dlg.GetDlgItemText(IDC_RAW_BIT0 + i), bSet ? "1" : "0") << i;
    EXPECT_FALSE(dlg.IsDlgItemVisible(IDC_RAW_BIT0 + i)) << i;
  }
  EXPECT_EQ(dlg.m_hDevice, kInvalidHandle);
  EXPECT_TRUE(Com3()->Requests().empty());
}

TEST_F(WriterDlgTest, StartsFromTheFileInTheWorkingDirectoryWithTheSwitchOff) {
  // The file names no serial switch, so the switch starts off even though a serial number is
  // given.
  WriteDefaults(
      "[Application]\nVendorID=1234\nProductID=5678\nReleaseNO=0102\nDCR0=62\nDCR1=00\n"
      "DCR2=B9\nSerialNumber=0000ABCD\n");
  CWriterDlg& dlg = Start();
  EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "1234");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PRODUCT_ID), "5678");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_RELEASE_NO), "0102");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "0000ABCD");
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_USE_SERIAL_NUMBER), 0);
  EXPECT_FALSE(dlg.IsDlgItemEnabled(IDC_SERIAL_NUMBER));
  for (int nId : {IDC_HW_FLOW, IDC_PIN_LOW, IDC_OUTPUT_HIGH, IDC_HEAVY_LOAD, IDC_WAKE_RXD,
                  IDC_WAKE_DSR, IDC_WAKE_CTS}) {
    EXPECT_EQ(dlg.IsDlgButtonChecked(nId), 1) << nId;
  }
}

TEST_F(WriterDlgTest, SerialSwitchFollowsItsCheckBox) {
  CWriterDlg& dlg = Start();
  // Four clicks move the member, the check mark and the edit's enabled state together: on, off,
  // on, off.
  for (bool bOn : {true, false, true, false}) {
    dlg.Click(IDC_USE_SERIAL_NUMBER);
    EXPECT_EQ(dlg.m_bUseSerialNumber, bOn);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_USE_SERIAL_NUMBER), bOn ? 1 : 0);
    EXPECT_EQ(dlg.IsDlgItemEnabled(IDC_SERIAL_NUMBER), bOn);
  }
}

TEST_F(WriterDlgTest, RadioGroupsAreIndependentAndEditsTakeUpperCaseWithinTheirLimits) {
  CWriterDlg& dlg = Start();
  // One click in each of four radio groups. Each group keeps its own choice, and the other buttons
  // of the flow group go unchecked.
  dlg.Click(IDC_SW_FLOW);
  dlg.Click(IDC_PIN_HIGH);
  dlg.Click(IDC_OUTPUT_HIGH);
  dlg.Click(IDC_HEAVY_LOAD);
  const WriterForm form = dlg.GetForm();
  EXPECT_EQ(form.nFlowControl, kDcr0FlowSoftware);
  EXPECT_EQ(form.nShutdownPin, kDcr0ShutdownHigh);
  EXPECT_EQ(form.nSerialOutput, kDcr2OutputHigh);
  EXPECT_EQ(form.nUsbLoad, kDcr2HeavyLoad);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_NO_FLOW) + dlg.IsDlgButtonChecked(IDC_HW_FLOW), 0);

  // Typing upper-cases the text and stops at the field's limit: 4 for an ID and 8 for the serial
  // number.
  dlg.TypeText(IDC_VENDOR_ID, "abcdef");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "ABCD");
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  dlg.TypeText(IDC_SERIAL_NUMBER, "12345678ab");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "12345678");
  dlg.TypeText(IDC_PRODUCT_ID, "1");
  EXPECT_EQ(dlg.m_strProductID, "7140");  // typing reaches the member only through a command
}

TEST_F(WriterDlgTest, TextColours) {
  CWriterDlg& dlg = Start();
  struct Case {
    int nId;
    std::optional<uint32_t> colour;
  };
  // IDC_RAW_BIT0 + 23 is the last coloured raw bit; + 24 and the buttons get no colour.
  const Case cases[] = {
      {IDC_VENDOR_ID, 0x0000FF},     {IDC_RELEASE_NO, 0x0000FF},
      {IDC_RAW_BIT0, 0x0000FF},      {IDC_RAW_BIT0 + 23, 0x0000FF},
      {IDC_SERIAL_NUMBER, 0xFF0000}, {IDC_RAW_BIT0 + 24, {}},
      {IDC_WRITE_EEPROM, {}},        {IDC_NO_FLOW, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dlg.GetControlTextColor(c.nId), c.colour) << c.nId;
}

TEST_F(WriterDlgTest, AboutItemOfTheWindowMenuRunsTheAboutBox) {
  CWriterDlg& dlg = Start();
  const auto& items = dlg.SystemMenuItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].nCommand, 0);  // separator
  EXPECT_EQ(items[1].nCommand, IDM_ABOUTBOX);
  EXPECT_EQ(items[1].strText, "關於 Kilnmark(&A)...");
  dlg.SysCommand(0xF060);  // another system command: not the about box
  EXPECT_TRUE(m_host.m_modal.empty());
  dlg.SysCommand(IDM_ABOUTBOX | 0x3);  // the system may use the low four bits
  // The about box's caption is what RunModal recorded.
  EXPECT_EQ(m_host.m_modal, (std::vector<std::string>{"關於 Kilnmark"}));
}

TEST_F(WriterDlgTest, ExitAndCloseEndTheDialogWhileEnterAndEscapeInAnEditDoNot) {
  struct Case {
    const char* pszAction;
    std::function<void(CWriterDlg&)> fnAction;
    bool bEnded;
    int nResult;
    const char* pszVendorId;  // the member after the action
  };
  // Exit, by click or by Enter, ends with kIdOk after the data exchange, so the member takes "AB".
  // The close box ends with kIdCancel and leaves the member as it was. Enter in an edit and Escape
  // do not end the dialog. In every case the edit still shows "AB".
  const Case kCases[] = {
      {"Exit", [](CWriterDlg& dlg) { dlg.Click(IDC_EXIT); }, true, kIdOk, "AB"},
      {"Enter on Exit", [](CWriterDlg& dlg) { dlg.PressEnter(IDC_EXIT); }, true, kIdOk, "AB"},
      {"close box", [](CWriterDlg& dlg) { dlg.CloseBox(); }, true, kIdCancel, "0E3C"},
      {"Enter in an edit", [](CWriterDlg& dlg) { dlg.PressEnter(IDC_VENDOR_ID); }, false, 0,
       "0E3C"},
      {"Escape", [](CWriterDlg& dlg) { dlg.PressEscape(); }, false, 0, "0E3C"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszAction);
    CWriterDlg& dlg = Start();
    dlg.TypeText(IDC_VENDOR_ID, "AB");
    c.fnAction(dlg);
    EXPECT_EQ(dlg.IsEnded(), c.bEnded);
    if (c.bEnded) {
      EXPECT_EQ(dlg.Result(), c.nResult);
    }
    EXPECT_EQ(dlg.m_strVendorID, c.pszVendorId);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "AB");
  }
}

// ---- device discovery ----

TEST_F(WriterDlgTest, DiscoveryOnTheNtFamilyTakesTheFirstComPortThatAnswers) {
  struct Case {
    const char* name;
    const char* map;
    const char* path;  // chosen device; its chip takes the read
  };
  // "fake-port" is a port with no bridge behind it: its descriptor request gets no answer and it
  // is skipped. COM12 lies past COM10, the last port probed.
  const Case cases[] = {
      {"bridges on COM2 and COM5", "COM2 = fake\nCOM5 = fake\n", "COM2"},
      {"a port without a bridge is skipped", "COM1 = fake-port\nCOM4 = fake\n", "COM4"},
      {"COM10 is the last probed", "COM10 = fake\nCOM11 = fake\n", "COM10"},
      {"COM12 is never probed", "COM12 = fake\n", ""},
  };
  for (const Case& c : cases) {
    UseDevices(std::string("[devices]\n") + c.map, Family::kNt);
    CWriterDlg& dlg = Start();
    const Events events = Click(IDC_READ_EEPROM);
    EXPECT_EQ(dlg.m_strDevicePath, c.path) << c.name;
    EXPECT_FALSE(dlg.m_bWin9x) << c.name;
    // An empty path means no port answered. OpenDevice then shows the no-cable box without trying
    // to open, and the COM12 bridge receives nothing.
    if (*c.path != '\0') {
      EXPECT_EQ(m_chips.Bridge(c.path)->RequestsWithCode(IOCTL_BRIDGE_EEPROM_READ).size(), 1u)
          << c.name;
    } else {
      EXPECT_EQ(events, (Events{kNoCableBox.Line()})) << c.name;
      EXPECT_TRUE(m_chips.Bridge("COM12")->Requests().empty()) << c.name;
    }
    m_pDlg->Destroy();
  }
}

TEST_F(WriterDlgTest, ProbeFailureSkipsThePort) {
  UseDevices("[devices]\nCOM1 = fake\nCOM2 = fake\n", Family::kNt);
  // COM1 fails one descriptor request, so the probe moves on to COM2, and the reset goes there.
  m_chips.Bridge("COM1")->Fail(IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, 0, 1);
  CWriterDlg& dlg = Start();
  Click(IDC_RESET_EEPROM);
  EXPECT_EQ(dlg.m_strDevicePath, "COM2");
  EXPECT_EQ(m_chips.Bridge("COM2")->RequestsWithCode(IOCTL_BRIDGE_EEPROM_WRITE).size(), 1u);
  EXPECT_TRUE(m_chips.Bridge("COM1")->RequestsWithCode(IOCTL_BRIDGE_EEPROM_WRITE).empty());
}

// On the 9x family no descriptor is asked for; the fixed path reaches COM3's chip through the map.
TEST_F(WriterDlgTest, The9xFamilyUsesTheFixedNameWithoutAProbe) {
  UseDevices("[devices]\nCOM3 = fake\nUSBCOM-1 = fake:COM3\n", Family::k9x);
  CWriterDlg& dlg = Start();
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkBox.Line()}));
  EXPECT_TRUE(dlg.m_bWin9x);
  EXPECT_EQ(dlg.m_strDevicePath, "\\\\.\\USBCOM-1");
  EXPECT_TRUE(Com3()->RequestsWithCode(IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR).empty());
  EXPECT_EQ(Eeprom(0, 2), (std::vector<uint8_t>{0x3C, 0x0E}));

  // Without a USBCOM-1 entry the fixed name opens nothing, and the read stops at the no-cable box.
  UseDevices("[devices]\nCOM3 = fake\n", Family::k9x);
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kNoCableBox.Line()}));
}

TEST_F(WriterDlgTest, AnUnpluggedBridgeKeepsItsPathAndFailsAtTheOpen) {
  CWriterDlg& dlg = Start();
  EXPECT_EQ(Click(IDC_RESET_EEPROM), (Events{kResetOkBox.Line()}));
  // After the unplug the probe finds nothing, so the path found earlier stays. Every command,
  // Writer Default included, then stops at OpenDevice with no request and no wait.
  m_chips.Chip("COM3")->Unplug();
  const size_t nRequests = Com3()->Requests().size();
  for (int nId : {IDC_READ_EEPROM, IDC_WRITE_EEPROM, IDC_RESET_EEPROM, IDC_WRITER_DEFAULT}) {
    EXPECT_EQ(Click(nId), (Events{kNoCableBox.Line()})) << nId;
    EXPECT_EQ(dlg.m_strDevicePath, "COM3");
    EXPECT_EQ(m_nElapsedMs, 0u) << nId;
  }
  EXPECT_EQ(Com3()->Requests().size(), nRequests);
}

// ---- read ----

TEST_F(WriterDlgTest, ReadFillsTheFormIncludingTheSerialNumber) {
  // Bytes 2-7 hold VID, PID and release with the low byte first, so 01 02 shows as "0201". Bytes
  // 12 onward hold the serial number as UTF-16LE units: 'S',0,'7',0 reads as "S7".
  Preload({0x3C, 0x0E, 0x34, 0x12, 0x78, 0x56, 0x01, 0x02, 0xC3, 0x5A, 0x9F, 0x69, 'S', 0, '7', 0});
  CWriterDlg& dlg = Start();
  dlg.TypeText(IDC_VENDOR_ID, "FFFF");  // typed and not written: replaced
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kReadOkBox.Line()}));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "1234");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PRODUCT_ID), "5678");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_RELEASE_NO), "0201");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "S7");
  // The read turns the serial switch on from the chip's flag byte 11, which holds 0x69 here.
  EXPECT_TRUE(dlg.m_bUseSerialNumber);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_USE_SERIAL_NUMBER), 1);
  EXPECT_TRUE(dlg.IsDlgItemEnabled(IDC_SERIAL_NUMBER));
  for (int nId : {IDC_SW_FLOW, IDC_PIN_HIGH_SUSPEND, IDC_OUTPUT_HIGH, IDC_LIGHT_LOAD, IDC_WAKE_RXD,
                  IDC_WAKE_DSR, IDC_WAKE_RI, IDC_WAKE_DCD, IDC_WAKE_CTS}) {
    EXPECT_EQ(dlg.IsDlgButtonChecked(nId), 1) << nId;
  }
  EXPECT_EQ(dlg.GetDlgItemText(IDC_RAW_BIT0 + 9), "1");  // DCR1 0x5A bit 1
  const auto reads = Com3()->RequestsWithCode(IOCTL_BRIDGE_EEPROM_READ);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].input, (std::vector<uint8_t>{0, 0}));

  // Without the flag the switch goes off and the text empties.
  Preload({0x68}, 11);
  // Only byte 11 changed, from 0x69 to 0x68. That is enough to turn the switch off and empty the
  // serial text.
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kReadOkBox.Line()}));
  EXPECT_FALSE(dlg.m_bUseSerialNumber);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_USE_SERIAL_NUMBER), 0);
  EXPECT_FALSE(dlg.IsDlgItemEnabled(IDC_SERIAL_NUMBER));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "");
}

TEST_F(WriterDlgTest, ReadThatFailsOrFindsNoImageLeavesTheForm) {
  struct Case {
    const char* name;
    int nFailReads;
    uint32_t nReadLimit;
    bool bReset;  // reset the EEPROM first
    Events events;
  };
  // After a reset the image reads whole but is not programmed. A failed request, a 29-byte read
  // and a 0-byte read all fail ReadImage. In every case the form keeps what it held, including the
  // HW_FLOW choice clicked just before.
  const Case cases[] = {
      {"after a reset", 0, 256, true, {kNotProgrammedBox.Line()}},
      {"failed request", 1, 256, false, {kReadFailedBox.Line()}},
      {"short read", 0, 29, false, {kReadFailedBox.Line()}},
      {"nothing returned", 0, 0, false, {kReadFailedBox.Line()}},
  };
  for (const Case& c : cases) {
    Preload({0x3C, 0x0E, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0xC0, 0, 0x80, 0x69, '9', 0});
    CWriterDlg& dlg = Start();
    if (c.bReset) Click(IDC_RESET_EEPROM);
    dlg.Click(IDC_HW_FLOW);
    const WriterForm before = dlg.GetForm();
    LimitReads(c.nReadLimit);
    Com3()->Fail(IOCTL_BRIDGE_EEPROM_READ, 0, c.nFailReads);
    EXPECT_EQ(Click(IDC_READ_EEPROM), c.events) << c.name;
    const WriterForm after = dlg.GetForm();
    EXPECT_EQ(after.strVendorID, before.strVendorID) << c.name;
    // The edit still shows the start-up value; nothing from the chip reached it.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "0E3C") << c.name;
    EXPECT_EQ(after.strSerialNumber, before.strSerialNumber) << c.name;
    EXPECT_EQ(after.bUseSerialNumber, false) << c.name;
    EXPECT_EQ(after.nFlowControl, kDcr0FlowHardware) << c.name;
    EXPECT_EQ(after.rawBits, before.rawBits) << c.name;
    // Drops the read rules so the next case reads plainly.
    Com3()->ForgetRules();
    m_pDlg->Destroy();
  }
}

// ---- write ----

TEST_F(WriterDlgTest, WriteSendsTheImageReadsItBackAndWaitsTwice) {
  CWriterDlg& dlg = Start();
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkBox.Line()}));
  // Two settle waits of 1000 ms, one before the write and one after the read-back, plus the 10 ms
  // write cycle.
  EXPECT_EQ(m_nElapsedMs, 2000u + kImageWriteCycleMs);
  const auto writes = Com3()->RequestsWithCode(IOCTL_BRIDGE_EEPROM_WRITE);
  ASSERT_EQ(writes.size(), 1u);
  // Byte 0 is the start offset, then the 30-byte image. It holds 3C 0E, then VID 0E3C as 3C 0E,
  // PID 7140 as 40 71, release 0300 as 00 03, and DCR0-2 as 01 00 44. The remaining bytes up to 31
  // are zero.
  std::vector<uint8_t> expected = {0x00, 0x3C, 0x0E, 0x3C, 0x0E, 0x40,
                                   0x71, 0x00, 0x03, 0x01, 0x00, 0x44};
  expected.resize(31, 0);
  EXPECT_EQ(writes[0].input, expected);
  EXPECT_EQ(Com3()->RequestsWithCode(IOCTL_BRIDGE_EEPROM_READ).size(), 1u);
  EXPECT_EQ(dlg.m_lastImage.bytes[kOffsetDcr0 + 2], 0x44);
  // Switch off: the serial text stays, the flag and serial area are zero.
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000001");
  // With the switch off, the flag byte 11 and the serial area up to byte 29 are written as zero.
  EXPECT_EQ(Eeprom(11, 30), std::vector<uint8_t>(19, 0));
}

TEST_F(WriterDlgTest, WriteNeedsVendorAndProductIdBeforeAnythingElse) {
  struct Case {
    const char* vid;
    const char* pid;
    const char* rel;
    Events events;
  };
  // Only empty VID or PID texts are refused. "0", "0" with an empty release is written, and bytes
  // 2-7 become zero.
  const Case cases[] = {
      {"", "7140", "0300", {kFillInBox.Line()}},
      {"0E3C", "", "0300", {kFillInBox.Line()}},
      {"0",
       "0",
       "",
       {kWriteOkBox.Line()}},  // only empty texts are refused; the release may be empty
  };
  for (const Case& c : cases) {
    CWriterDlg& dlg = Start();
    // Drops the requests of earlier cases, so the empty check below sees only this click's
    // requests.
    Com3()->ForgetRequests();
    dlg.TypeText(IDC_VENDOR_ID, c.vid);
    dlg.TypeText(IDC_PRODUCT_ID, c.pid);
    dlg.TypeText(IDC_RELEASE_NO, c.rel);
    EXPECT_EQ(Click(IDC_WRITE_EEPROM), c.events) << c.vid << "/" << c.pid;
    if (c.events[0] == kFillInBox.Line()) {
      // The VID/PID check comes before FindDevice, so not even the discovery probe is sent.
      EXPECT_TRUE(Com3()->Requests().empty());
      EXPECT_EQ(m_nElapsedMs, 0u);
    } else {
      EXPECT_EQ(Eeprom(2, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
    }
    m_pDlg->Destroy();
  }
}

TEST_F(WriterDlgTest, SerialNumbersThatReadAsZeroAreRefusedBeforeAnyRequest) {
  // "XYZ" and "" read as zero just as "0" does. The check runs after the device is opened, so one
  // probe request is sent, but no settle wait passes.
  for (const char* text : {"0", "00000000", "XYZ", ""}) {
    CWriterDlg& dlg = Start();
    SwitchSerialOn();
    dlg.TypeText(IDC_SERIAL_NUMBER, text);
    const size_t nProbes = Com3()->Requests().size();
    EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kZeroSerialBox.Line()})) << text;
    EXPECT_EQ(Com3()->Requests().size(), nProbes + 1) << text;  // the discovery probe only
    EXPECT_EQ(m_nElapsedMs, 0u) << text;
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), text) << text;
    m_pDlg->Destroy();
  }
}

TEST_F(WriterDlgTest, SerialNumberIsWrittenAsTextAndCountsUp) {
  CWriterDlg& dlg = Start();
  SwitchSerialOn();
  // "1" is written as the unit '1',0 after flag byte 0x69. The count then shows as 8 hexadecimal
  // digits: 00000002.
  dlg.TypeText(IDC_SERIAL_NUMBER, "1");
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerialBox.Line()}));
  EXPECT_EQ(Eeprom(11, 16), (std::vector<uint8_t>{0x69, 0x31, 0x00, 0x00, 0x00}));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000002");
  EXPECT_EQ(dlg.m_strSerialNumber, "00000002");

  // FFFFFFFF is written, then counts up to 00000000, and the next write is refused as zero.
  dlg.TypeText(IDC_SERIAL_NUMBER, "FFFFFFFF");
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerialBox.Line()}));
  EXPECT_EQ(Eeprom(12, 14), (std::vector<uint8_t>{'F', 0}));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000000");
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kZeroSerialBox.Line()}));
}

TEST_F(WriterDlgTest, AWriteThatFailsOrDoesNotReadBackIsNeitherReportedAsDoneNorCounted) {
  struct Case {
    const char* name;
    uint32_t nFailCode;
    bool bGarble;
    Events events;
    size_t nReads;
    uint32_t nElapsedMs;  // the wait after the read-back comes only when it was read
  };
  // If the write request fails, only the first wait passes and no read is sent. If the read-back
  // request fails, CompareEeprom returns before its wait. If the read-back differs, both waits and
  // the write cycle pass. In no case is the serial number counted up.
  const Case cases[] = {
      {"write request fails", IOCTL_BRIDGE_EEPROM_WRITE, false, {kWriteFailedBox.Line()}, 0, 1000},
      {"read-back request fails",
       IOCTL_BRIDGE_EEPROM_READ,
       false,
       {kCompareFailedBox.Line()},
       1,
       1000},
      {"read-back differs", 0, true, {kCompareFailedBox.Line()}, 1, 2000 + kImageWriteCycleMs},
  };
  for (const Case& c : cases) {
    CWriterDlg& dlg = Start();
    SwitchSerialOn();
    dlg.TypeText(IDC_SERIAL_NUMBER, "00000041");
    Com3()->ForgetRequests();
    if (c.nFailCode != 0) Com3()->Fail(c.nFailCode, 0, 1);
    if (c.bGarble) GarbleReads();
    EXPECT_EQ(Click(IDC_WRITE_EEPROM), c.events) << c.name;
    EXPECT_EQ(m_nElapsedMs, c.nElapsedMs) << c.name;
    EXPECT_EQ(Com3()->RequestsWithCode(IOCTL_BRIDGE_EEPROM_READ).size(), c.nReads) << c.name;
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000041") << c.name;
    // Byte 12 is the low byte of the first serial unit: the image was built from "00000041" before
    // the failure.
    EXPECT_EQ(dlg.m_lastImage.bytes[12], '0') << c.name;
    Com3()->ForgetRules();
    m_pDlg->Destroy();
  }
}

TEST_F(WriterDlgTest, WriteStartsFromTheRawBitsOfTheLastRead) {
  // Preloads DCR0 0x2C, DCR1 0xA5 and DCR2 0x04. The read fills the raw bits from these, and the
  // write starts from them. DCR1 comes back unchanged, and choosing heavy load turns DCR2 0x04
  // into 0x64.
  Preload({0x3C, 0x0E, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x2C, 0xA5, 0x04});
  CWriterDlg& dlg = Start();
  Click(IDC_READ_EEPROM);
  dlg.Click(IDC_HEAVY_LOAD);
  Click(IDC_WRITE_EEPROM);
  // DCR0 0x2C names no flow control: the defaults' choice replaces bits 7-4; bits 3-2 stay.
  EXPECT_EQ(Eeprom(8, 11), (std::vector<uint8_t>{0x0C, 0xA5, 0x64}));
}

TEST_F(WriterDlgTest, WriterDefaultWritesTheFileValuesEveryTime) {
  // The file sets VID 1111 and serial 00000010, replacing the typed 2222 each time. Writer Default
  // reloads 00000010 before every write, so both loops write 10 and show 11. A plain write then
  // uses the counted 11 and shows 12.
  WriteDefaults("[Application]\nVendorID=1111\nSerialNumber=00000010\n");
  CWriterDlg& dlg = Start();
  SwitchSerialOn();
  dlg.TypeText(IDC_VENDOR_ID, "2222");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Click(IDC_WRITER_DEFAULT), (Events{kWriteOkSerialBox.Line()}));
    EXPECT_EQ(m_nElapsedMs, 2000u + kImageWriteCycleMs);
    EXPECT_EQ(Eeprom(2, 4), (std::vector<uint8_t>{0x11, 0x11}));
    // Eight UTF-16LE units from byte 12: each digit followed by a zero byte.
    EXPECT_EQ(Eeprom(12, 28), (std::vector<uint8_t>{'0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0,
                                                    '1', 0, '0', 0}));
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000011");
  }
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerialBox.Line()}));
  EXPECT_EQ(Eeprom(26, 28), (std::vector<uint8_t>{'1', 0}));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000012");

  // The file is read afresh each time.
  WriteDefaults("[Application]\nVendorID=\n");
  // The file's empty VID is loaded and shown, and the write stops at the fill-in box.
  EXPECT_EQ(Click(IDC_WRITER_DEFAULT), (Events{kFillInBox.Line()}));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "");
}

// A text the form cannot take stops the write before a device is looked for: no request, the
// chip as it was, the serial number not counted, only the framework's warning.
TEST_F(WriterDlgTest, AFieldThatFailsItsExchangeStopsTheWrite) {
  struct Case {
    const char* name;
    int nId;
    const char* text;  // put in as the program would (a read, the defaults file), unfiltered
    const char* warning;
  };
  // Each of the six cases sets its text and is checked for one warning box. No request is sent, no
  // virtual time passes, and the chip keeps its bytes.
  const char kFour[] = "| warning| Please enter no more than 4 characters.";
  const char kEight[] =
      "| warning| Please enter no more than 8 characters (a character beyond U+FFFF, such as an "
      "emoji, counts as two).";
  const Case cases[] = {
      {"vendor ID of 5", IDC_VENDOR_ID, "98765", kFour},
      {"product ID of 8", IDC_PRODUCT_ID, "ABCDE678", kFour},
      {"release number of 5", IDC_RELEASE_NO, "01000", kFour},
      {"serial number of 9", IDC_SERIAL_NUMBER, "123456789", kEight},
      {"serial number of 9 Latin-1", IDC_SERIAL_NUMBER,
       "1\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", kEight},
      {"serial number of 5 characters, 9 units", IDC_SERIAL_NUMBER,
       "1\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", kEight},
  };
  const std::vector<uint8_t> kBefore(30, 0xAA);
  for (const Case& c : cases) {
    Preload(kBefore);
    CWriterDlg& dlg = Start();
    SwitchSerialOn();
    dlg.TypeText(IDC_SERIAL_NUMBER, "00000041");
    // SetDlgItemText skips the typing filter, so an over-long text reaches the edit and only the
    // data exchange refuses it.
    dlg.SetDlgItemText(c.nId, c.text);
    Com3()->ForgetRequests();
    // Two clicks show that the refusal repeats and changes nothing between clicks.
    for (int nCommand : {IDC_WRITE_EEPROM, IDC_WRITE_EEPROM}) {
      const Events events = Click(nCommand);
      ASSERT_EQ(events.size(), 1u) << c.name;
      EXPECT_NE(events[0].find(c.warning), std::string::npos) << c.name << ": " << events[0];
    }
    EXPECT_TRUE(Com3()->Requests().empty()) << c.name;
    EXPECT_EQ(m_nElapsedMs, 0u) << c.name;
    EXPECT_EQ(Eeprom(0, 30), kBefore) << c.name;
    EXPECT_EQ(dlg.GetDlgItemText(c.nId), c.text) << c.name;
    // For the other fields the serial number is neither rewritten nor counted up.
    if (c.nId != IDC_SERIAL_NUMBER) {
      EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000041") << c.name;
    }
    m_pDlg->Destroy();
  }
}

TEST_F(WriterDlgTest, WriterDefaultStopsAtAFileValueTheFormCannotTake) {
  // Values longer than 4 characters are loaded at start-up without filtering. Writer Default loads
  // them again, and then the data exchange in OnWriteEeprom refuses them.
  WriteDefaults("[Application]\nVendorID=12345\nProductID=ABCDE678\n");
  Preload(std::vector<uint8_t>(30, 0xAA));
  CWriterDlg& dlg = Start();
  EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "12345");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PRODUCT_ID), "ABCDE678");
  const Events events = Click(IDC_WRITER_DEFAULT);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("| warning| Please enter no more than 4 characters."),
            std::string::npos);
  EXPECT_TRUE(Com3()->Requests().empty());
  EXPECT_EQ(Eeprom(0, 30), std::vector<uint8_t>(30, 0xAA));
}

// Serial numbers of 1 to 8 characters: "1" and then characters of one script. What fits the
// image's 8 UTF-16 code units is typed, written, counted up and read back exactly; what does
// not fit is cut where a person types it, and refused when it arrives whole.
TEST_F(WriterDlgTest, SerialNumbersInAnyScriptRoundTripOrAreRefused) {
  struct Script {
    const char* name;
    std::string strChar;
    size_t nUnits;
  };
  const Script scripts[] = {
      {"ASCII", "Z", 1},
      {"Latin-1", "\xC3\xA4", 1},                 // ä
      {"CJK", "\xE4\xB8\xAD", 1},                 // 中
      {"beyond the BMP", "\xF0\x9F\x98\x80", 2},  // 😀
  };
  for (const Script& script : scripts) {
    for (size_t nChars = 1; nChars <= kSerialMaxUnits; ++nChars) {
      std::string strText = "1";
      for (size_t i = 1; i < nChars; ++i) strText += script.strChar;
      // Example beyond the BMP: 5 characters give 1 + 4×2 = 9 units, more than 8, so they are
      // refused. 4 characters give 7 units and fit. Characters of one unit give at most 8 units,
      // so they always fit.
      const size_t nUnits = 1 + (nChars - 1) * script.nUnits;
      const std::string strWhat = std::string(script.name) + " x" + std::to_string(nChars);
      Preload(std::vector<uint8_t>(30, 0xAA));
      CWriterDlg& dlg = Start();
      SwitchSerialOn();
      dlg.TypeText(IDC_SERIAL_NUMBER, strText);
      if (nUnits > kSerialMaxUnits) {
        // Typing stops at the last whole character that fits.
        const std::string strTyped = dlg.GetDlgItemText(IDC_SERIAL_NUMBER);
        EXPECT_EQ(strText.compare(0, strTyped.size(), strTyped), 0) << strWhat;
        // Typing "1" and four emoji stops after three emoji. That is 7 units, because a fourth
        // two-unit character would make 9.
        EXPECT_EQ(Utf16Length(strTyped), kSerialMaxUnits - 1) << strWhat;
        dlg.SetDlgItemText(IDC_SERIAL_NUMBER, strText);
        const Events events = Click(IDC_WRITE_EEPROM);
        ASSERT_EQ(events.size(), 1u) << strWhat;
        EXPECT_NE(events[0].find("| warning| Please enter no more than 8 characters"),
                  std::string::npos)
            << strWhat;
        EXPECT_EQ(Eeprom(0, 30), std::vector<uint8_t>(30, 0xAA)) << strWhat;
        EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), strText) << strWhat;
        m_pDlg->Destroy();
        continue;
      }
      EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), strText) << strWhat;
      EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerialBox.Line()})) << strWhat;
      const std::u16string units = Utf8ToUtf16(strText);
      // 18 bytes from byte 12: each unit low byte first, with zero bytes after the text.
      std::vector<uint8_t> expected(18, 0);
      for (size_t i = 0; i < units.size(); ++i) {
        expected[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        expected[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
      }
      EXPECT_EQ(Eeprom(12, 30), expected) << strWhat;
      // The text reads as the number 1 whatever follows the "1", so every case counts up to
      // 00000002.
      EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000002") << strWhat;
      EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kReadOkBox.Line()})) << strWhat;
      EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), strText) << strWhat;
      m_pDlg->Destroy();
    }
  }
}

// A read shows every unit the chip holds, so a read followed by a write leaves the chip as it
// was, or is refused when the chip holds more than a write may store.
TEST_F(WriterDlgTest, ReadThenWriteKeepsTheChipsSerialNumber) {
  // VID 1234, PID 5678, release 0201, DCR 01 00 44 and flag 0x69; the serial units follow from
  // byte 12.
  const std::vector<uint8_t> kHead = {0x3C, 0x0E, 0x34, 0x12, 0x78, 0x56,
                                      0x01, 0x02, 0x01, 0x00, 0x44, 0x69};
  std::vector<uint8_t> eight = kHead;  // ÄÖÜßÄÖÜß and the terminator
  for (int c : {0xC4, 0xD6, 0xDC, 0xDF, 0xC4, 0xD6, 0xDC, 0xDF, 0x00}) {
    eight.insert(eight.end(), {static_cast<uint8_t>(c), uint8_t{0}});
  }
  Preload(eight);
  CWriterDlg& dlg = Start();
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kReadOkBox.Line()}));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER),
            "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F");
  // Filling the chip with FF shows that the write rewrites every byte checked below.
  Preload(std::vector<uint8_t>(kEepromSize, 0xFF));
  // "ÄÖÜß..." reads as the number 0: refused as any serial number that is not one.
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kZeroSerialBox.Line()}));
  // A leading "1" makes the serial read as nonzero, so the write goes ahead.
  dlg.SetDlgItemText(IDC_SERIAL_NUMBER,
                     "1\xC3\x96\xC3\x9C\xC3\x9F\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F");
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerialBox.Line()}));
  EXPECT_EQ(Eeprom(12, 16), (std::vector<uint8_t>{'1', 0, 0xD6, 0}));
  // The eighth unit sits at bytes 26-27, and bytes 28-29 hold a zero terminator.
  EXPECT_EQ(Eeprom(26, 30), (std::vector<uint8_t>{0xDF, 0, 0, 0}));
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kReadOkBox.Line()}));
  // A read followed by a write onto an FF-filled chip puts back exactly the same serial bytes.
  Preload(std::vector<uint8_t>(kEepromSize, 0xFF));
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerialBox.Line()}));
  EXPECT_EQ(Eeprom(12, 16), (std::vector<uint8_t>{'1', 0, 0xD6, 0}));
  EXPECT_EQ(Eeprom(26, 30), (std::vector<uint8_t>{0xDF, 0, 0, 0}));

  // Nine units and no terminator: all nine are shown, and writing them back is refused.
  std::vector<uint8_t> nine = kHead;
  // Nine units fill bytes 12-29 with no terminator.
  for (char c : std::string("123456789")) nine.insert(nine.end(), {static_cast<uint8_t>(c), 0});
  Preload(nine);
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kReadOkBox.Line()}));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "123456789");
  const Events events = Click(IDC_WRITE_EEPROM);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("| warning| Please enter no more than 8 characters"), std::string::npos);
  // The refused write leaves the chip's nine units untouched.
  EXPECT_EQ(Eeprom(12, 30), std::vector<uint8_t>(nine.begin() + 12, nine.end()));
}

TEST_F(WriterDlgTest, DefaultsFileInUtf16IsReadAndOneThatIsNotTextIsRefused) {
  // UTF-16LE with its mark, as editors save it: VendorID=1A2B, SerialNumber=1中文.
  std::string strUtf16 = "\xFF\xFE";
  for (char16_t c :
       std::u16string(u"[Application]\r\nVendorID=1A2B\r\nSerialNumber=1\u4E2D\u6587\r\n")) {
    strUtf16 += static_cast<char>(c & 0xFF);
    strUtf16 += static_cast<char>(c >> 8);
  }
  WriteDefaults(strUtf16);
  CWriterDlg& dlg = Start();
  EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "1A2B");
  SwitchSerialOn();
  EXPECT_EQ(Click(IDC_WRITER_DEFAULT), (Events{kWriteOkSerialBox.Line()}));
  EXPECT_EQ(Eeprom(2, 4), (std::vector<uint8_t>{0x2B, 0x1A}));
  EXPECT_EQ(Eeprom(12, 20), (std::vector<uint8_t>{'1', 0, 0x2D, 0x4E, 0x87, 0x65, 0, 0}));
  m_pDlg->Destroy();

  // The same file without its mark is no text: one box at start, the form left empty, and
  // "Writer &Default " reports it again and writes nothing.
  WriteDefaults(strUtf16.substr(2));
  Preload(std::vector<uint8_t>(30, 0xAA));
  m_pDlg = std::make_unique<CWriterDlg>();
  // Take runs before Create here, unlike in Start, so the start-up box stays recorded and can be
  // checked.
  m_host.Take();
  m_pDlg->Create();
  const std::string kNotText =
      "box| ERROR| error| Cannot read Kilnmark.ini as text. Save it as UTF-8, or as UTF-16 with a "
      "byte-order mark.";
  EXPECT_EQ(m_host.Take(), (Events{kNotText}));
  // LoadDefaults failed before ShowForm, so the edits never got any text.
  EXPECT_EQ(m_pDlg->GetDlgItemText(IDC_VENDOR_ID), "");
  Com3()->ForgetRequests();
  // LoadDefaults fails again, so OnWriteEeprom never runs and the chip keeps its AA bytes.
  EXPECT_EQ(Click(IDC_WRITER_DEFAULT), (Events{kNotText}));
  EXPECT_TRUE(Com3()->Requests().empty());
  EXPECT_EQ(Eeprom(0, 30), std::vector<uint8_t>(30, 0xAA));
}

// A defaults file that is there but cannot be taken gives the built-in values without a box,
// as a missing one does; the status bar (and standard error, through the same report) says
// that the file was not used and why.
TEST_F(WriterDlgTest, ADefaultsFileThatCannotBeTakenIsSaidOutsideTheBoxes) {
  const struct {
    const char* pszName;
    std::function<void()> fnMake;
    const char* pszReason;
  } kCases[] = {
      {"over 1 MiB",
       [this] {
         // kMaxProfileBytes of ';' on top of the header goes past the limit.
         WriteDefaults("[Application]\nVendorID=1A2B\n" + std::string(kMaxProfileBytes, ';'));
       },
       "larger than 1 MiB, the most a defaults file may hold"},
      {"a folder", [] { ::mkdir("Kilnmark.ini", 0700); }, "not a regular file"},
  };
  std::vector<std::string> reports;
  // Every failure report is formatted and collected. The listener is removed after the loop.
  const int nListener = AddDeviceFailureListener(
      [&](const DeviceFailure& f) { reports.push_back(FormatDeviceFailure(f)); });
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszName);
    // Removes the previous case's file before this one is made.
    std::remove("Kilnmark.ini");
    c.fnMake();
    reports.clear();
    CWriterDlg& dlg = Start();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_VENDOR_ID), "0E3C");
    const std::string strReport =
        DefaultsFilePath() + ": cannot read: " + c.pszReason + "; the built-in values are used";
    EXPECT_EQ(reports, std::vector<std::string>{strReport});
    dlg.PumpWaitingMessages();  // the status bar follows at the window's next pump
    ASSERT_GE(dlg.StatusFields().size(), 2u);
    // Field 1 of the status bar shows the same text as the report.
    EXPECT_EQ(dlg.StatusFields()[1], strReport);
    // "Writer &Default " keeps its boxes and says it again.
    reports.clear();
    // The built-in values are written, so VID 0E3C lands as 3C 0E at bytes 2-3, and the report is
    // made again.
    EXPECT_EQ(Click(IDC_WRITER_DEFAULT), (Events{kWriteOkBox.Line()}));
    EXPECT_EQ(Eeprom(2, 4), (std::vector<uint8_t>{0x3C, 0x0E}));
    EXPECT_EQ(reports, std::vector<std::string>{strReport});
    m_pDlg->Destroy();
    // After the reset TearDown finds no dialog to destroy a second time.
    m_pDlg.reset();
  }
  RemoveDeviceFailureListener(nListener);
}

// ---- reset ----

TEST_F(WriterDlgTest, ResetWritesThirtyZeroBytes) {
  Preload(std::vector<uint8_t>(40, 0xAA));
  CWriterDlg& dlg = Start();
  const WriterForm before = dlg.GetForm();
  EXPECT_EQ(Click(IDC_RESET_EEPROM), (Events{kResetOkBox.Line()}));
  const auto writes = Com3()->RequestsWithCode(IOCTL_BRIDGE_EEPROM_WRITE);
  ASSERT_EQ(writes.size(), 1u);
  // The start offset and 29 data bytes: 30 zeros in all.
  EXPECT_EQ(writes[0].input, std::vector<uint8_t>(30, 0));
  // 29 data bytes from offset 0: byte 29 keeps its value.
  EXPECT_EQ(Eeprom(0, 29), std::vector<uint8_t>(29, 0));
  EXPECT_EQ(Eeprom(29, 30), std::vector<uint8_t>{0xAA});
  EXPECT_EQ(dlg.GetForm().strVendorID, before.strVendorID);
  // The reset has no settle wait, and the form is not touched.
  EXPECT_EQ(m_nElapsedMs, 0u);

  Com3()->Fail(IOCTL_BRIDGE_EEPROM_WRITE, 0, 1);
  // One failed write request gives the failure box.
  EXPECT_EQ(Click(IDC_RESET_EEPROM), (Events{kResetFailedBox.Line()}));
}

}  // namespace
}  // namespace qb
