// The console's bridge commands against a fake bridge: what each sends for the fields typed,
// what it shows for each answer, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "driver/bridge_requests.h"
#include "testing/fake_backend.h"
#include "testing/recording_bridge.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using Handler = void (CConsoleDlg::*)();
using Fields = std::vector<std::pair<int, std::string>>;

// Every descriptor listing the tests check ends with this exact line, and a string descriptor with
// nothing to list still produces it on its own, so a change to the separator shows up in several
// tests at once.
const std::string kSep = "------------------------------------------";

// Each test starts with a created dialog whose m_hDriver is a handle opened through the device
// map, so every request the dialog sends reaches m_pBridge, which records it and answers by its
// rules, while m_host collects the lines written to the two panes.
class BridgeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog is created before anything else, so whatever it records while starting up is
    // drained by the Take at the end of SetUp.
    m_dlg.Create();
    AnswerNothing();
    // The map sends the name USBCOM-1 to the fake backend, whose open callback below attaches
    // m_pBridge, so the handle opened next talks to the recording bridge.
    SetDeviceMap(CDeviceMap::FromText("[devices]\nUSBCOM-1 = fake\n"));
    m_hBridge = OpenDeviceHandle("\\\\.\\USBCOM-1", ShareMode::kShared);
    // ASSERT in SetUp stops the test before its body if the open fails, instead of running every
    // case against an invalid handle.
    ASSERT_NE(m_hBridge, kInvalidHandle);
    // The handle goes straight into the dialog's member, so the dialog acts as if its driver were
    // open without going through the Open Drv button.
    m_dlg.m_hDriver = m_hBridge;
    // Lines recorded during creation and opening are drained here, so each test's first
    // Responses() and Results() hold only what the test itself caused.
    m_host.Take();
  }
  void TearDown() override {
    // The dialog lets go of the handle before it is closed, and the device map returns to its
    // defaults so later tests do not find USBCOM-1 mapped to this fixture's backend.
    m_dlg.m_hDriver = kInvalidHandle;
    CloseDevice(m_hBridge);
    SetDeviceMap(CDeviceMap::Defaults());
    m_dlg.Destroy();
  }

  // Every request succeeds with no bytes unless a test tells otherwise; rules and records of
  // an earlier case are forgotten.
  void AnswerNothing() {
    m_pBridge->ForgetRules();
    m_pBridge->ForgetRequests();
    m_pBridge->AnswerBytes(CRecordingBridge::kEveryCode, {});
  }
  // String descriptors by index (byte 0 of the input); other indices get no bytes.
  void AnswerStrings(std::map<uint8_t, Bytes> strings) {
    // The handler returns true for every request, so a string request never fails through this
    // rule alone; a test that wants a failure adds a Fail rule as well, as
    // StringDescStopsAtTheFirstFailure does.
    m_pBridge->AnswerWith(
        IOCTL_BRIDGE_GET_STRING_DESCRIPTOR,
        [strings = std::move(strings)](CRecordingBridge&, const CRecordingBridge::Request& r,
                                       uint8_t* pOut, uint32_t nOut, uint32_t* pReturned) {
          // An empty input has no index byte, so it is treated like an unknown index instead of
          // reading r.input[0].
          auto it = r.input.empty() ? strings.end() : strings.find(r.input[0]);
          if (it == strings.end()) return true;
          *pReturned = std::min(nOut, static_cast<uint32_t>(it->second.size()));
          std::copy_n(it->second.begin(), *pReturned, pOut);
          return true;
        });
  }

  // Text is set directly rather than typed, and fields a case leaves out keep whatever an earlier
  // case or test step put there.
  void Fill(const Fields& fields) {
    for (const auto& [nId, strText] : fields) m_dlg.SetDlgItemText(nId, strText);
  }
  Lines Responses() const { return m_host.Lines(IDC_RESPONSE_PANE); }
  Lines Results() const { return m_host.Lines(IDC_RESULT_PANE); }

  CRecordingHost m_host;
  // One bridge serves the whole test: the backend hands this same object to every open, so rules
  // set through m_pBridge apply to the dialog's handle.
  std::shared_ptr<CRecordingBridge> m_pBridge = std::make_shared<CRecordingBridge>(nullptr);
  CFakeBackend m_backend{
      [this](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
        pDevice->pBridge = m_pBridge;
        return true;
      }};
  CConsoleDlg m_dlg;
  // Invalid until SetUp opens it; TearDown closes it after taking it back from the dialog.
  DeviceHandle m_hBridge = kInvalidHandle;
};

// The number fields are read leniently and narrowed to the request's width.
TEST_F(BridgeCommandTest, FieldsBecomeRequestBytes) {
  struct Case {
    const char* pszName;
    Handler pfn;
    Fields fields;
    // The state the Increment box must be in for this case; the loop clicks the box only when its
    // state differs.
    bool bIncrement;
    uint32_t nCode;
    Bytes input;
    // Expected output buffer size: 0 for writes and sets, the LEN for bulk reads, 1 for EEPROM
    // reads and status.
    uint32_t nOut;
  };
  // Worked examples: with Increment on, FE and LEN 4 give FE, FF, 00, 01, wrapping at 8 bits; 1A5
  // keeps its low byte A5; -1 becomes FF; Z, with no hex digits, reads as 0. An EEPROM read offset
  // of 12345 keeps 2345 and is sent low byte first as 45 23, while a write offset keeps only FF of
  // 1FF; GP1 value 256 becomes 00.
  const Case cases[] = {
      {"counting from FE",
       &CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "FE"}, {IDC_BULK_LEN, "4"}},
       true,
       IOCTL_BRIDGE_WRITE_BULK,
       {0xFE, 0xFF, 0x00, 0x01},
       0},
      {"repeating FE",
       &CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "FE"}, {IDC_BULK_LEN, "4"}},
       false,
       IOCTL_BRIDGE_WRITE_BULK,
       {0xFE, 0xFE, 0xFE, 0xFE},
       0},
      {"data low 8 bits",
       &CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "1A5"}, {IDC_BULK_LEN, "2"}},
       false,
       IOCTL_BRIDGE_WRITE_BULK,
       {0xA5, 0xA5},
       0},
      {"data with 0x",
       &CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "0x41"}, {IDC_BULK_LEN, "1"}},
       false,
       IOCTL_BRIDGE_WRITE_BULK,
       {0x41},
       0},
      {"data without digits",
       &CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "Z"}, {IDC_BULK_LEN, "1"}},
       false,
       IOCTL_BRIDGE_WRITE_BULK,
       {0x00},
       0},
      {"data negative",
       &CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "-1"}, {IDC_BULK_LEN, "1"}},
       false,
       IOCTL_BRIDGE_WRITE_BULK,
       {0xFF},
       0},
      {"write len 0",
       &CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "7"}, {IDC_BULK_LEN, "0"}},
       false,
       IOCTL_BRIDGE_WRITE_BULK,
       {},
       0},
      {"write len at the limit",
       &CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "1"}, {IDC_BULK_LEN, "65536"}},
       false,
       IOCTL_BRIDGE_WRITE_BULK,
       Bytes(65536, 0x01),
       0},
      {"read len 0",
       &CConsoleDlg::OnReadBulk,
       {{IDC_BULK_LEN, "0"}},
       false,
       IOCTL_BRIDGE_READ_BULK,
       {},
       0},
      {"read len with a leading blank",
       &CConsoleDlg::OnReadBulk,
       {{IDC_BULK_LEN, " 64"}},
       false,
       IOCTL_BRIDGE_READ_BULK,
       {},
       64},
      {"eeprom write offset 8 bits",
       &CConsoleDlg::OnEepromWrite,
       {{IDC_EEPROM_OFFSET, "1FF"}, {IDC_EEPROM_DATA, "5A"}},
       false,
       IOCTL_BRIDGE_EEPROM_WRITE,
       {0xFF, 0x5A},
       0},
      {"eeprom write with 0x",
       &CConsoleDlg::OnEepromWrite,
       {{IDC_EEPROM_OFFSET, "0x10"}, {IDC_EEPROM_DATA, "0x80"}},
       false,
       IOCTL_BRIDGE_EEPROM_WRITE,
       {0x10, 0x80},
       0},
      {"eeprom write data -1",
       &CConsoleDlg::OnEepromWrite,
       {{IDC_EEPROM_OFFSET, "10"}, {IDC_EEPROM_DATA, "-1"}},
       false,
       IOCTL_BRIDGE_EEPROM_WRITE,
       {0x10, 0xFF},
       0},
      {"eeprom read offset 16 bits",
       &CConsoleDlg::OnEepromReadData,
       {{IDC_EEPROM_OFFSET, "1FF"}},
       false,
       IOCTL_BRIDGE_EEPROM_READ,
       {0xFF, 0x01},
       1},
      {"eeprom read offset low 16 bits",
       &CConsoleDlg::OnEepromReadData,
       {{IDC_EEPROM_OFFSET, "12345"}},
       false,
       IOCTL_BRIDGE_EEPROM_READ,
       {0x45, 0x23},
       1},
      {"eeprom status ignores the offset",
       &CConsoleDlg::OnEepromReadStatus,
       {{IDC_EEPROM_OFFSET, "zz"}},
       false,
       IOCTL_BRIDGE_EEPROM_STATUS,
       {},
       1},
      {"gp0 value 2",
       &CConsoleDlg::OnGp0Set,
       {{IDC_GP0_VALUE, "2"}},
       false,
       IOCTL_BRIDGE_GP0_SET,
       {0x02},
       0},
      {"gp1 value 256",
       &CConsoleDlg::OnGp1Set,
       {{IDC_GP1_VALUE, "256"}},
       false,
       IOCTL_BRIDGE_GP1_SET,
       {0x00},
       0},
      {"gp1 value 1",
       &CConsoleDlg::OnGp1Set,
       {{IDC_GP1_VALUE, "1"}},
       false,
       IOCTL_BRIDGE_GP1_SET,
       {0x01},
       0},
  };
  // All cases run in one test against one dialog, so the Increment box and field text carry over
  // from case to case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Only the records are cleared; the catch-all success rule from SetUp stays in force for every
    // case.
    m_pBridge->ForgetRequests();
    // Click flips the box, so it is clicked only when its state is not the one the case wants;
    // IsDlgButtonChecked returns an int, hence the comparison with 0.
    if ((m_dlg.IsDlgButtonChecked(IDC_INCREMENT) != 0) != c.bIncrement) {
      m_dlg.Click(IDC_INCREMENT);
    }
    Fill(c.fields);
    (m_dlg.*c.pfn)();
    const std::vector<CRecordingBridge::Request> requests = m_pBridge->Requests();
    // ASSERT ends the whole test at the first case that sends no request or more than one, so
    // later cases do not run after such a failure.
    ASSERT_EQ(requests.size(), 1u);
    const CRecordingBridge::Request& r = requests[0];
    EXPECT_EQ(r.nCode, c.nCode);
    EXPECT_EQ(r.input, c.input);
    EXPECT_EQ(r.nOutSize, c.nOut);
  }
}

// Each refusal must write exactly one response line, nothing to the Result pane, and send no
// request; lines are compared character for character, punctuation included.
TEST_F(BridgeCommandTest, MissingOrUnusableFieldsAreRefusedBeforeAnyRequest) {
  struct Case {
    Handler pfn;
    Fields fields;
    const char* pszLine;
  };
  // LEN must lie between 0 and 65536 inclusive; the cases below try 65537, -1, 4294967296 and
  // -2147483648, and none may be wrapped or narrowed into that range and accepted.
  const char* kBadLen = "Please fill in LEN from 0 to 65536.";
  const Case cases[] = {
      {&CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, ""}, {IDC_BULK_LEN, ""}},
       "Please fill in DATA."},
      {&CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, ""}, {IDC_BULK_LEN, "4"}},
       "Please fill in DATA."},
      {&CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "1"}, {IDC_BULK_LEN, ""}},
       "Please fill in LEN."},
      {&CConsoleDlg::OnReadBulk, {{IDC_BULK_DATA, "1"}, {IDC_BULK_LEN, ""}}, "Please fill in LEN."},
      {&CConsoleDlg::OnWriteBulk, {{IDC_BULK_DATA, "1"}, {IDC_BULK_LEN, "65537"}}, kBadLen},
      {&CConsoleDlg::OnWriteBulk, {{IDC_BULK_DATA, "1"}, {IDC_BULK_LEN, "-1"}}, kBadLen},
      {&CConsoleDlg::OnReadBulk, {{IDC_BULK_LEN, "4294967296"}}, kBadLen},
      {&CConsoleDlg::OnReadBulk, {{IDC_BULK_LEN, "-2147483648"}}, kBadLen},
      {&CConsoleDlg::OnEepromWrite,
       {{IDC_EEPROM_OFFSET, ""}, {IDC_EEPROM_DATA, "1"}},
       "Please fill in offset value."},
      {&CConsoleDlg::OnEepromWrite,
       {{IDC_EEPROM_OFFSET, "1"}, {IDC_EEPROM_DATA, ""}},
       "Please fill in data value."},
      {&CConsoleDlg::OnEepromReadData, {{IDC_EEPROM_OFFSET, ""}}, "Please fill in OFFSET value"},
      {&CConsoleDlg::OnEepromReadStatus, {{IDC_EEPROM_OFFSET, ""}}, "Please fill in OFFSET value"},
      {&CConsoleDlg::OnGp0Set, {{IDC_GP0_VALUE, ""}}, "Please fill in 1 or 0."},
      {&CConsoleDlg::OnGp1Set, {{IDC_GP1_VALUE, ""}}, "Please fill in 1 or 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLine);
    // Each case sets the field meant to be missing, so text left by the case before cannot fill
    // it.
    Fill(c.fields);
    (m_dlg.*c.pfn)();
    EXPECT_EQ(Responses(), Lines{c.pszLine});
    EXPECT_EQ(Results(), Lines{});
    EXPECT_TRUE(m_pBridge->Requests().empty());
    // Drains both panes so the next case's comparisons start from empty.
    m_host.Take();
  }
}

TEST_F(BridgeCommandTest, AnswersAndFailuresAreReported) {
  struct Case {
    const char* pszName;
    Handler pfn;
    Fields fields;
    // Installs this case's answer or failure after AnswerNothing has reset the bridge; nullptr
    // leaves every request succeeding with no bytes.
    std::function<void(CRecordingBridge&)> setUp;
    Lines responses;
    Lines results;
  };
  auto answer = [](uint32_t nCode, Bytes bytes) {
    return [=](CRecordingBridge& b) { b.AnswerBytes(nCode, bytes); };
  };
  auto fail = [](uint32_t nCode) { return [=](CRecordingBridge& b) { b.Fail(nCode); }; };
  const Fields kBulk = {{IDC_BULK_DATA, "1"}, {IDC_BULK_LEN, "4"}};
  const Fields kBulk64 = {{IDC_BULK_LEN, "64"}};
  const Fields kOffset = {{IDC_EEPROM_OFFSET, "3"}, {IDC_EEPROM_DATA, "4"}};
  // The interrupt read always lists ten lines, filling bytes the answer lacks with 0x00, while a
  // bulk read lists only the bytes returned and, when none come back, writes the ZERO line instead
  // of a listing.
  const Case cases[] = {
      {"int",
       &CConsoleDlg::OnReadInterrupt,
       {},
       answer(IOCTL_BRIDGE_READ_INTERRUPT, {0xA1, 0x20, 0, 0, 0, 0, 0, 0, 0x0B, 0xFF}),
       {"READ interrupt Successfully!"},
       {"Int Data0: 0xA1", "Int Data1: 0x20", "Int Data2: 0x00", "Int Data3: 0x00",
        "Int Data4: 0x00", "Int Data5: 0x00", "Int Data6: 0x00", "Int Data7: 0x00",
        "Int Data8: 0x0B", "Int Data9: 0xFF"}},
      {"int short packet lists ten",
       &CConsoleDlg::OnReadInterrupt,
       {},
       answer(IOCTL_BRIDGE_READ_INTERRUPT, {0x11, 0x22}),
       {"READ interrupt Successfully!"},
       {"Int Data0: 0x11", "Int Data1: 0x22", "Int Data2: 0x00", "Int Data3: 0x00",
        "Int Data4: 0x00", "Int Data5: 0x00", "Int Data6: 0x00", "Int Data7: 0x00",
        "Int Data8: 0x00", "Int Data9: 0x00"}},
      {"int fails",
       &CConsoleDlg::OnReadInterrupt,
       {},
       fail(IOCTL_BRIDGE_READ_INTERRUPT),
       {"READ interrupt FAILED."},
       {}},
      {"write bulk", &CConsoleDlg::OnWriteBulk, kBulk, nullptr, {"WRITE bulk Successfully!"}, {}},
      {"write bulk fails",
       &CConsoleDlg::OnWriteBulk,
       kBulk,
       fail(IOCTL_BRIDGE_WRITE_BULK),
       {"WRITE bulk FAILED."},
       {}},
      {"read bulk 3 of 64",
       &CConsoleDlg::OnReadBulk,
       kBulk64,
       answer(IOCTL_BRIDGE_READ_BULK, {0x10, 0x0A, 0xFF}),
       {"READ bulk Successfully!"},
       {"Bulk Data0: 0x10", "Bulk Data1: 0x0A", "Bulk Data2: 0xFF"}},
      {"read bulk nothing",
       &CConsoleDlg::OnReadBulk,
       kBulk64,
       nullptr,
       {"READ bulk Successfully BUT length is ZERO"},
       {}},
      {"read bulk count beyond the buffer",
       &CConsoleDlg::OnReadBulk,
       {{IDC_BULK_LEN, "2"}},
       [](CRecordingBridge& b) {
         // The answer claims 100000 bytes returned but holds four, for a request of LEN 2; the
         // case expects two lines, the count being held to the 2 bytes asked for.
         b.AnswerBytes(IOCTL_BRIDGE_READ_BULK, {1, 2, 3, 4}, 100000);
       },
       {"READ bulk Successfully!"},
       {"Bulk Data0: 0x01", "Bulk Data1: 0x02"}},
      {"read bulk fails",
       &CConsoleDlg::OnReadBulk,
       kBulk64,
       fail(IOCTL_BRIDGE_READ_BULK),
       {"READ bulk FAILED."},
       {}},
      {"eeprom write",
       &CConsoleDlg::OnEepromWrite,
       kOffset,
       nullptr,
       {"EEPROM Write Successfully!"},
       {}},
      {"eeprom write fails",
       &CConsoleDlg::OnEepromWrite,
       kOffset,
       fail(IOCTL_BRIDGE_EEPROM_WRITE),
       {"EEPROM Write FAILED."},
       {}},
      {"eeprom read",
       &CConsoleDlg::OnEepromReadData,
       kOffset,
       answer(IOCTL_BRIDGE_EEPROM_READ, {0x0A}),
       {"EEPROM ReadData Successfully!"},
       {"Data: 0x0A"}},
      {"eeprom read fails",
       &CConsoleDlg::OnEepromReadData,
       kOffset,
       fail(IOCTL_BRIDGE_EEPROM_READ),
       {"EEPROM ReadData FAILED."},
       {}},
      {"eeprom status",
       &CConsoleDlg::OnEepromReadStatus,
       kOffset,
       answer(IOCTL_BRIDGE_EEPROM_STATUS, {0x5C}),
       {"EEPROM ReadStatus Successfully!"},
       {"Status: 0x5C"}},
      {"eeprom status fails",
       &CConsoleDlg::OnEepromReadStatus,
       kOffset,
       fail(IOCTL_BRIDGE_EEPROM_STATUS),
       {"EEPROM ReadStatus FAILED."},
       {}},
      {"gp0 get",
       &CConsoleDlg::OnGp0Get,
       {},
       answer(IOCTL_BRIDGE_GP0_GET, {1}),
       {"GP0 value: 1"},
       {}},
      {"gp1 get",
       &CConsoleDlg::OnGp1Get,
       {},
       answer(IOCTL_BRIDGE_GP1_GET, {200}),
       {"GP1 value: 200"},
       {}},
      {"gp0 get fails",
       &CConsoleDlg::OnGp0Get,
       {},
       fail(IOCTL_BRIDGE_GP0_GET),
       {"GET GP0 value FAILED."},
       {}},
      {"gp1 get fails",
       &CConsoleDlg::OnGp1Get,
       {},
       fail(IOCTL_BRIDGE_GP1_GET),
       {"GET GP1 value FAILED."},
       {}},
      {"gp0 set",
       &CConsoleDlg::OnGp0Set,
       {{IDC_GP0_VALUE, "1"}},
       nullptr,
       {"SET GP0 value Successfully!"},
       {}},
      {"gp1 set",
       &CConsoleDlg::OnGp1Set,
       {{IDC_GP1_VALUE, "0"}},
       nullptr,
       {"SET GP1 value Successfully!"},
       {}},
      {"gp0 set fails",
       &CConsoleDlg::OnGp0Set,
       {{IDC_GP0_VALUE, "1"}},
       fail(IOCTL_BRIDGE_GP0_SET),
       {"SET GP0 value FAILED."},
       {}},
      {"gp1 set fails",
       &CConsoleDlg::OnGp1Set,
       {{IDC_GP1_VALUE, "1"}},
       fail(IOCTL_BRIDGE_GP1_SET),
       {"SET GP1 value FAILED."},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Each case starts from a reset bridge, so a failure set for one code in an earlier case
    // cannot affect the next.
    AnswerNothing();
    if (c.setUp) c.setUp(*m_pBridge);
    Fill(c.fields);
    (m_dlg.*c.pfn)();
    EXPECT_EQ(Responses(), c.responses);
    EXPECT_EQ(Results(), c.results);
    m_host.Take();
  }
}

// Only the descriptor viewer and the pins' Output Enable and Get look for the driver first; the
// other commands send their request and report its failure.
TEST_F(BridgeCommandTest, WithoutADriver) {
  struct Case {
    Handler pfn;
    Fields fields;
    const char* pszLine;
  };
  const char* kNotOpen = "USB port is not opened.";
  const Case cases[] = {
      {&CConsoleDlg::OnDeviceDesc, {}, kNotOpen},
      {&CConsoleDlg::OnConfigDesc, {}, kNotOpen},
      {&CConsoleDlg::OnStringDesc, {}, kNotOpen},
      {&CConsoleDlg::OnGp0OutputEnable, {}, kNotOpen},
      {&CConsoleDlg::OnGp1OutputEnable, {}, kNotOpen},
      {&CConsoleDlg::OnGp0Get, {}, kNotOpen},
      {&CConsoleDlg::OnGp1Get, {}, kNotOpen},
      {&CConsoleDlg::OnReadInterrupt, {}, "READ interrupt FAILED."},
      {&CConsoleDlg::OnWriteBulk,
       {{IDC_BULK_DATA, "1"}, {IDC_BULK_LEN, "1"}},
       "WRITE bulk FAILED."},
      {&CConsoleDlg::OnReadBulk, {{IDC_BULK_LEN, "1"}}, "READ bulk FAILED."},
      {&CConsoleDlg::OnEepromWrite,
       {{IDC_EEPROM_OFFSET, "1"}, {IDC_EEPROM_DATA, "1"}},
       "EEPROM Write FAILED."},
      {&CConsoleDlg::OnEepromReadData, {{IDC_EEPROM_OFFSET, "1"}}, "EEPROM ReadData FAILED."},
      {&CConsoleDlg::OnEepromReadStatus, {{IDC_EEPROM_OFFSET, "1"}}, "EEPROM ReadStatus FAILED."},
      {&CConsoleDlg::OnGp0Set, {{IDC_GP0_VALUE, "1"}}, "SET GP0 value FAILED."},
      {&CConsoleDlg::OnGp1Set, {{IDC_GP1_VALUE, "1"}}, "SET GP1 value FAILED."},
  };
  // Dropped after SetUp so every case runs without a driver; the recording bridge is still there
  // to show that no request reached it.
  m_dlg.m_hDriver = kInvalidHandle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLine);
    Fill(c.fields);
    (m_dlg.*c.pfn)();
    EXPECT_EQ(Responses(), Lines{c.pszLine});
    EXPECT_EQ(Results(), Lines{});
    m_host.Take();
  }
  // Even the commands that try to send leave no request on the bridge, because the dialog no
  // longer holds its handle.
  EXPECT_TRUE(m_pBridge->Requests().empty());
  // Refusing for lack of a driver leaves both Output Enable flags off.
  EXPECT_FALSE(m_dlg.m_bGP0OutputEnable);
  EXPECT_FALSE(m_dlg.m_bGP1OutputEnable);
}

// One row per pin lets the four GpPinTest tests run unchanged for GP0 and GP1; pMember points at
// the dialog's flag for that pin, and the three texts are the exact lines the dialog is expected
// to write.
struct PinControls {
  int nEnable;
  int nSet;
  int nValue;
  bool CConsoleDlg::*pMember;
  uint32_t nEnableCode;
  uint32_t nSetCode;
  const char* pszEnableFailed;
  const char* pszSetOk;
  const char* pszSetFailed;
};

const PinControls kPins[] = {
    {IDC_GP0_OUTPUT_ENABLE, IDC_GP0_SET, IDC_GP0_VALUE, &CConsoleDlg::m_bGP0OutputEnable,
     IOCTL_BRIDGE_GP0_OUTPUT_ENABLE, IOCTL_BRIDGE_GP0_SET, "GP0 output enable FAILED.",
     "SET GP0 value Successfully!", "SET GP0 value FAILED."},
    {IDC_GP1_OUTPUT_ENABLE, IDC_GP1_SET, IDC_GP1_VALUE, &CConsoleDlg::m_bGP1OutputEnable,
     IOCTL_BRIDGE_GP1_OUTPUT_ENABLE, IOCTL_BRIDGE_GP1_SET, "GP1 output enable FAILED.",
     "SET GP1 value Successfully!", "SET GP1 value FAILED."},
};

class GpPinTest : public BridgeCommandTest, public ::testing::WithParamInterface<PinControls> {
 protected:
  // Flag, checkbox, Set button and value field must agree: all on after enabling, all off
  // otherwise.
  void ExpectState(bool bOn) {
    const PinControls& p = GetParam();
    EXPECT_EQ(m_dlg.*p.pMember, bOn);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(p.nEnable), bOn ? 1 : 0);
    EXPECT_EQ(m_dlg.IsDlgItemEnabled(p.nSet), bOn);
    EXPECT_EQ(m_dlg.IsDlgItemEnabled(p.nValue), bOn);
  }
};

// Each click flips the state and sends the pin's enable code with one byte, 1 when turning on and
// 0 when turning off; success writes no response line.
TEST_P(GpPinTest, OutputEnableTurnsTheStateOverAndSendsIt) {
  const PinControls& p = GetParam();
  ExpectState(false);
  m_dlg.Click(p.nEnable);
  ExpectState(true);
  m_dlg.Click(p.nEnable);
  ExpectState(false);
  ASSERT_EQ(m_pBridge->Requests().size(), 2u);
  EXPECT_EQ(m_pBridge->Requests()[0].nCode, p.nEnableCode);
  EXPECT_EQ(m_pBridge->Requests()[0].input, Bytes{1});
  EXPECT_EQ(m_pBridge->Requests()[1].input, Bytes{0});
  EXPECT_EQ(Responses(), Lines{});
}

TEST_P(GpPinTest, OutputEnableWithoutADriverChangesNothing) {
  const PinControls& p = GetParam();
  m_dlg.m_hDriver = kInvalidHandle;
  m_dlg.Click(p.nEnable);
  ExpectState(false);
  EXPECT_EQ(Responses(), Lines{"USB port is not opened."});
  // "Set" stays disabled, so a click on it does nothing.
  m_dlg.Click(p.nSet);
  EXPECT_EQ(Responses(), Lines{"USB port is not opened."});
  EXPECT_TRUE(m_pBridge->Requests().empty());
}

TEST_P(GpPinTest, FailedOutputRequestKeepsTheNewState) {
  const PinControls& p = GetParam();
  // The first enable request fails, yet the dialog keeps the new on state and only reports the
  // failure.
  m_pBridge->Fail(p.nEnableCode, 0);
  m_dlg.Click(p.nEnable);
  ExpectState(true);
  EXPECT_EQ(Responses(), Lines{p.pszEnableFailed});
}

// Request 0 is the enable and request 1 the Set carrying value 1. Once the handle is dropped the
// pin stays enabled, so Set remains clickable and now reports failure, giving one success line
// followed by one failure line.
TEST_P(GpPinTest, SetWorksOnceEnabledAndStaysAfterTheDriverGoes) {
  const PinControls& p = GetParam();
  m_dlg.Click(p.nEnable);
  m_dlg.TypeText(p.nValue, "1");
  m_dlg.Click(p.nSet);
  ASSERT_EQ(m_pBridge->Requests().size(), 2u);
  EXPECT_EQ(m_pBridge->Requests()[1].nCode, p.nSetCode);
  EXPECT_EQ(m_pBridge->Requests()[1].input, Bytes{1});
  m_dlg.m_hDriver = kInvalidHandle;
  ExpectState(true);
  m_dlg.Click(p.nSet);
  EXPECT_EQ(Responses(), (Lines{p.pszSetOk, p.pszSetFailed}));
}

// Names the two instances after their pin, so test names and failures read GP0 or GP1.
std::string PinName(const ::testing::TestParamInfo<PinControls>& param) {
  return param.param.nEnable == IDC_GP0_OUTPUT_ENABLE ? "GP0" : "GP1";
}

INSTANTIATE_TEST_SUITE_P(Pins, GpPinTest, ::testing::ValuesIn(kPins), PinName);

// The box starts unchecked, so three clicks give on, off, on; the member flag must follow the box,
// and toggling writes nothing to the response pane.
TEST_F(BridgeCommandTest, IncrementBoxAndFlagAgree) {
  for (bool bExpected : {true, false, true}) {
    m_dlg.Click(IDC_INCREMENT);
    EXPECT_EQ(m_dlg.m_bIncrement, bExpected);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_INCREMENT), bExpected ? 1 : 0);
  }
  EXPECT_EQ(Responses(), Lines{});
}

// Answer used for configuration descriptor requests in these tests; its listing is expected to be
// 9 header lines, 11 interface lines, three 7-line endpoint blocks and the separator, 42 lines in
// all.
const Bytes kConfig39 = {0x09, 0x02, 0x27, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, 0x09,
                         0x04, 0x00, 0x00, 0x03, 0xFF, 0x00, 0x00, 0x00, 0x07, 0x05,
                         0x81, 0x03, 0x0A, 0x00, 0x01, 0x07, 0x05, 0x02, 0x02, 0x40,
                         0x00, 0x00, 0x07, 0x05, 0x83, 0x02, 0x40, 0x00, 0x00};

// The first request asks for 9 bytes and the second for 39, with input and output the same size
// each time. results[34] is the first line after 9 + 11 + 7 + 7 lines, so the third endpoint block
// is titled ENDPOINT 2, counting from 0.
TEST_F(BridgeCommandTest, ConfigDescAsksForTheHeaderThenTheWholeSet) {
  m_pBridge->AnswerBytes(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, kConfig39);
  m_dlg.Click(IDC_CONFIG_DESC);
  ASSERT_EQ(m_pBridge->Requests().size(), 2u);
  EXPECT_EQ(m_pBridge->Requests()[0].nOutSize, 9u);
  EXPECT_EQ(m_pBridge->Requests()[0].input.size(), 9u);
  EXPECT_EQ(m_pBridge->Requests()[1].nOutSize, 39u);
  EXPECT_EQ(m_pBridge->Requests()[1].input.size(), 39u);
  const Lines results = Results();
  ASSERT_EQ(results.size(), 9u + 11u + 3u * 7u + 1u);
  EXPECT_EQ(results[0], "<< CONFIGURATION DESCRIPTOR >>");
  EXPECT_EQ(results[34], "<< ENDPOINT 2 DESCRIPTOR >>");
  EXPECT_EQ(results.back(), kSep);
  EXPECT_EQ(Responses(), Lines{});
}

TEST_F(BridgeCommandTest, ConfigDescFailuresAndBadAnswers) {
  struct Case {
    const char* pszName;
    std::function<void(CRecordingBridge&)> setUp;
    size_t nRequests;
    size_t nResults;
    const char* pszLine;
  };
  // Fail's second argument picks which request of that code fails: 0 the header request, 1 the
  // full one. A header whose total is 0 is refused with no second request, a 3-byte header answer
  // is reported short, and a 30-byte answer to the full request still lists 28 lines before the
  // SHORT line.
  const Case cases[] = {
      {"first fails", [](CRecordingBridge& b) { b.Fail(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, 0); }, 1,
       0, "GET configuration descriptor FAILED."},
      {"second fails",
       [](CRecordingBridge& b) {
         b.AnswerBytes(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, kConfig39);
         b.Fail(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, 1);
       },
       2, 0, "GET configuration descriptor FAILED."},
      {"total below 9 is not asked for",
       [](CRecordingBridge& b) {
         b.AnswerBytes(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, {9, 2, 0, 0, 0, 1, 0, 0x80, 0x32});
       },
       1, 0, "Configuration descriptor BAD: wTotalLength 0x00 is below 9."},
      {"header answer short",
       [](CRecordingBridge& b) {
         b.AnswerBytes(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, {9, 2, 0x27});
       },
       1, 0, "Configuration descriptor SHORT: 3 of 9 bytes returned."},
      {"set answer short",
       [](CRecordingBridge& b) {
         b.AnswerBytes(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR,
                       Bytes(kConfig39.begin(), kConfig39.begin() + 30));
       },
       2, 9 + 11 + 7 + 1, "Configuration descriptor SHORT: 30 of 39 bytes returned."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    AnswerNothing();
    c.setUp(*m_pBridge);
    m_dlg.Click(IDC_CONFIG_DESC);
    EXPECT_EQ(m_pBridge->Requests().size(), c.nRequests);
    EXPECT_EQ(Results().size(), c.nResults);
    EXPECT_EQ(Responses(), Lines{c.pszLine});
    m_host.Take();
  }
}

TEST_F(BridgeCommandTest, ConfigDescDoesNotBelieveACountBeyondTheBuffer) {
  // The bridge claims 4096 bytes returned for a 39-byte request; the listing still covers exactly
  // the 39 bytes, and no SHORT or error line appears.
  m_pBridge->AnswerBytes(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, kConfig39, 4096);
  m_dlg.Click(IDC_CONFIG_DESC);
  EXPECT_EQ(Results().size(), 9u + 11u + 3u * 7u + 1u);
  EXPECT_EQ(Responses(), Lines{});
}

TEST_F(BridgeCommandTest, DeviceDesc) {
  // The viewer asks for 18 bytes; the full answer lists a title, 14 field lines and the separator,
  // 16 in all.
  const Bytes device = {0x12, 0x01, 0x00, 0x02, 0,    0, 0, 0x40, 0x34,
                        0x12, 0x40, 0x71, 0x00, 0x01, 1, 2, 3,    1};
  m_pBridge->AnswerBytes(IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, device);
  m_dlg.Click(IDC_DEVICE_DESC);
  ASSERT_EQ(m_pBridge->Requests().size(), 1u);
  EXPECT_EQ(m_pBridge->Requests()[0].nOutSize, 18u);
  const Lines results = Results();
  ASSERT_EQ(results.size(), 16u);
  EXPECT_EQ(results[0], "<< DEVICE DESCRIPTOR >>");
  EXPECT_EQ(results[9], "idProduct: 0x7140");
  EXPECT_EQ(Responses(), Lines{});
  m_host.Take();

  // A 4-byte answer lists only the fields it fully holds, then the separator, and adds a SHORT
  // line giving 4 of 18.
  m_pBridge->AnswerBytes(IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR,
                         Bytes(device.begin(), device.begin() + 4));
  m_dlg.Click(IDC_DEVICE_DESC);
  EXPECT_EQ(Results(), (Lines{"<< DEVICE DESCRIPTOR >>", "bLength: 0x12", "bDescriptorType: 0x01",
                              "bcdUSB: 0x200", kSep}));
  EXPECT_EQ(Responses(), Lines{"Device descriptor SHORT: 4 of 18 bytes returned."});
  m_host.Take();

  // The first device request fails, so nothing is listed and only the FAILED line is written.
  m_pBridge->Fail(IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, 0);
  m_dlg.Click(IDC_DEVICE_DESC);
  EXPECT_EQ(Results(), Lines{});
  EXPECT_EQ(Responses(), Lines{"GET device descriptor FAILED."});
}

// The viewer sends four requests, each a 256-byte input that is zero except for the index in byte
// 0, with a 256-byte output. Each answer byte is listed with its character: a dot for 0x03, 0x04
// and 0x09, the letter for 0x51 and nothing after the dash for 0x00; index 2's one-byte answer,
// whose first byte is 0, lists no offsets, only the separator.
TEST_F(BridgeCommandTest, StringDescAsksForIndicesZeroToThree) {
  AnswerStrings({{0, {0x04, 0x03, 0x09, 0x04}},
                 {1, {0x04, 0x03, 'Q', 0x00}},
                 {2, {0x00}},
                 {3, {0x02, 0x03}}});
  m_dlg.Click(IDC_STRING_DESC);
  ASSERT_EQ(m_pBridge->Requests().size(), 4u);
  for (uint8_t i = 0; i < 4; ++i) {
    Bytes expected(256, 0);
    expected[0] = i;
    EXPECT_EQ(m_pBridge->Requests()[i].input, expected);
    EXPECT_EQ(m_pBridge->Requests()[i].nOutSize, 256u);
  }
  EXPECT_EQ(Results(), (Lines{"Offset  0: 0x04 - .", "Offset  1: 0x03 - .", "Offset  2: 0x09 - .",
                              "Offset  3: 0x04 - .", kSep, "Offset  0: 0x04 - .",
                              "Offset  1: 0x03 - .", "Offset  2: 0x51 - Q", "Offset  3: 0x00 - ",
                              kSep, kSep, "Offset  0: 0x02 - .", "Offset  1: 0x03 - .", kSep}));
  EXPECT_EQ(Responses(), Lines{});
}

// Request 2 fails, so indices 0 and 1 are listed, no fourth request is sent, and one FAILED line
// is written.
TEST_F(BridgeCommandTest, StringDescStopsAtTheFirstFailure) {
  AnswerStrings({{0, {0x02, 0x03}}, {1, {0x02, 0x03}}});
  m_pBridge->Fail(IOCTL_BRIDGE_GET_STRING_DESCRIPTOR, 2);
  m_dlg.Click(IDC_STRING_DESC);
  EXPECT_EQ(m_pBridge->Requests().size(), 3u);
  EXPECT_EQ(Results(), (Lines{"Offset  0: 0x02 - .", "Offset  1: 0x03 - .", kSep,
                              "Offset  0: 0x02 - .", "Offset  1: 0x03 - .", kSep}));
  EXPECT_EQ(Responses(), Lines{"GET string descriptor FAILED."});
}

}  // namespace
}  // namespace qb
