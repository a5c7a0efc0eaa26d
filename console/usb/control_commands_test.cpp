/*
 * Tests the dialog's vendor pair, Set Line and feature commands against a recording bridge that
 * keeps each request's code, input bytes and output size. SetUp connects a driver for the family
 * under test and fetches the bridge for "COM3". Sent reads that record and clears it, so each
 * check sees only the requests since the one before. Each test fills fields, clicks a button and
 * compares the pane lines from Take, then the bytes sent. Those bytes show how fields are parsed,
 * cut to width and laid out low byte first.
 */
#include <string>
#include <vector>

#include "driver/bridge_requests.h"
#include "testing/console_test_fixture.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs each command with a driver connected: the COM port's handle on the NT family, the
// driver's own handle on the 9x family.
class ControlCommandsTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    if (IsNt()) {
      OpenCom3();
    } else {
      // On 9x the driver is opened through the dialog's button, and Take drops the lines that
      // produces.
      m_dlg.Click(IDC_OPEN_DRV);
      Take();
    }
    ASSERT_NE(m_dlg.m_hDriver, kInvalidHandle);
    m_pBridge = m_devices.Bridge("COM3");
  }
  void TearDown() override {
    // Only the 9x family opened the driver through the dialog, so only it closes it here.
    if (!IsNt()) m_dlg.OnCloseDrv();
    ConsoleTest::TearDown();
  }
  // The requests sent since the last call.
  std::vector<CRecordingBridge::Request> Sent() {
    std::vector<CRecordingBridge::Request> sent = m_pBridge->Requests();
    m_pBridge->ForgetRequests();
    return sent;
  }
  // Sets the field's text directly, with no typing.
  void Fill(int nId, const char* pszText) { m_dlg.SetDlgItemText(nId, pszText); }

  std::shared_ptr<CRecordingBridge> m_pBridge;
};

TEST_P(ControlCommandsTest, VendorSetReadsItsFieldsLeniently) {
  struct Case {
    const char* pszCommand;
    const char* pszParameter;
    const char* pszLine;
    Bytes sent;  // empty: nothing sent
  };
  // Input is the command and then the parameter, two bytes each, low byte first. "-5" sends 0xFFFB
  // as FB FF, and "1A2B3" keeps only 0xA2B3. "XYZ" reads as 0. "FFFFFFFFF" is clamped, so its low
  // 16 bits are FFFF, and being at least 0x80 it needs no parameter.
  const Case cases[] = {
      {"80", "", "Set command Successfully!", {0x80, 0, 0, 0}},
      {"7F", "", "Please fill in parameters.", {}},
      {"-5", "", "Please fill in parameters.", {}},
      {"-5", "1", "Set command Successfully!", {0xFB, 0xFF, 0x01, 0x00}},
      {"0x1A", "0X2", "Set command Successfully!", {0x1A, 0x00, 0x02, 0x00}},
      {"1A2B3", "0", "Set command Successfully!", {0xB3, 0xA2, 0x00, 0x00}},
      {"XYZ", "0", "Set command Successfully!", {0, 0, 0, 0}},
      {" ", "1", "Set command Successfully!", {0, 0, 1, 0}},               // a blank is not empty
      {"FFFFFFFFF", "", "Set command Successfully!", {0xFF, 0xFF, 0, 0}},  // clamped
      {"", "1", "Please fill in command value.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszCommand) + " / " + c.pszParameter);
    Fill(IDC_COMMAND, c.pszCommand);
    Fill(IDC_PARAMETERS, c.pszParameter);
    m_dlg.Click(IDC_VENDOR_SET);
    EXPECT_EQ(Take(), std::vector<std::string>{Response(c.pszLine)});
    const auto sent = Sent();
    if (c.sent.empty()) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].nCode, IOCTL_BRIDGE_VENDOR_SET);
      EXPECT_EQ(sent[0].input, c.sent);
      // A set asks for no output bytes.
      EXPECT_EQ(sent[0].nOutSize, 0u);
    }
  }
}

TEST_P(ControlCommandsTest, VendorGetShowsByteZeroOfTheAnswer) {
  Fill(IDC_COMMAND, "5");
  // Get ignores the parameter field, so its input holds the command and two zero bytes.
  Fill(IDC_PARAMETERS, "not read");
  // The answer applies to requests of any code; only its first byte, 0x03, should appear.
  m_pBridge->AnswerBytes(CRecordingBridge::kEveryCode, {0x03, 0xAA, 0xBB, 0xCC});
  m_dlg.Click(IDC_VENDOR_GET);
  EXPECT_EQ(Take(), (std::vector<std::string>{Response("Get command Successfully!"),
                                              Result("Response: 0x03")}));
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].nCode, IOCTL_BRIDGE_VENDOR_GET);
  EXPECT_EQ(sent[0].input, (Bytes{0x05, 0, 0, 0}));
  EXPECT_EQ(sent[0].nOutSize, 4u);

  m_pBridge->Fail(CRecordingBridge::kEveryCode);
  m_dlg.Click(IDC_VENDOR_GET);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("Get command FAILED.")});

  Fill(IDC_COMMAND, "");
  // Clears the failed request recorded above, so the empty-field click is checked on its own.
  Sent();
  m_dlg.Click(IDC_VENDOR_GET);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("Please fill in command value.")});
  EXPECT_TRUE(Sent().empty());
}

TEST_P(ControlCommandsTest, SetLineSendsAll32Bits) {
  struct Case {
    const char* pszState;
    const char* pszLine;
    Bytes sent;
  };
  // "FFFFFFFF" is above the int32 range and arrives clamped to 0x7FFFFFFF, while "-1" sends all 32
  // bits set.
  const Case cases[] = {
      {"FFFFFFFF", "SEND Ctrl State Successfully!", {0xFF, 0xFF, 0xFF, 0x7F}},
      {"-1", "SEND Ctrl State Successfully!", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"0x10203", "SEND Ctrl State Successfully!", {0x03, 0x02, 0x01, 0x00}},
      {"", "Please fill in state value.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszState);
    Fill(IDC_SET_LINE, c.pszState);
    m_dlg.Click(IDC_SET_LINE_SET);
    EXPECT_EQ(Take(), std::vector<std::string>{Response(c.pszLine)});
    const auto sent = Sent();
    // A case that sends bytes makes one request; an empty field makes none.
    ASSERT_EQ(sent.size(), c.sent.empty() ? 0u : 1u);
    if (!sent.empty()) {
      EXPECT_EQ(sent[0].nCode, IOCTL_BRIDGE_SET_CONTROL_STATE);
      EXPECT_EQ(sent[0].input, c.sent);
    }
  }
}

TEST_P(ControlCommandsTest, FeatureCommands) {
  Fill(IDC_FEATURE, "");
  m_dlg.Click(IDC_FEATURE_SET);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("Please fill in feature value.")});
  EXPECT_TRUE(Sent().empty());

  Fill(IDC_FEATURE, "12345");
  m_dlg.Click(IDC_FEATURE_SET);
  // The answer is set before each Get. 01 00 reads as 0x0001, low byte first.
  m_pBridge->AnswerBytes(CRecordingBridge::kEveryCode, {0x01, 0x00});
  m_dlg.Click(IDC_FEATURE_GET);
  m_pBridge->AnswerBytes(CRecordingBridge::kEveryCode, {0x34, 0x12});
  m_dlg.Click(IDC_FEATURE_GET);
  m_dlg.Click(IDC_FEATURE_CLEAR);
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        Response("SET feature Successfully!"), Response("Get feature: 0x0001"),
                        Response("Get feature: 0x1234"), Response("Clear feature successfully.")}));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].nCode, IOCTL_BRIDGE_SET_FEATURE);
  // "12345" cut to 16 bits is 0x2345, sent as 45 23.
  EXPECT_EQ(sent[0].input, (Bytes{0x45, 0x23}));
  EXPECT_EQ(sent[1].nCode, IOCTL_BRIDGE_GET_FEATURE);
  EXPECT_TRUE(sent[1].input.empty());
  // Get feature sends no input and asks for two bytes back.
  EXPECT_EQ(sent[1].nOutSize, 2u);
  // sent[2], the second Get, is not compared.
  EXPECT_EQ(sent[3].nCode, IOCTL_BRIDGE_CLEAR_FEATURE);
}

TEST_P(ControlCommandsTest, FailedRequestsGiveTheirFailedLines) {
  // With every code failing, each click writes only its FAILED line, and Get command adds no
  // Result line.
  m_pBridge->Fail(CRecordingBridge::kEveryCode);
  Fill(IDC_COMMAND, "80");
  Fill(IDC_SET_LINE, "1");
  Fill(IDC_FEATURE, "1");
  for (int id : {IDC_VENDOR_SET, IDC_VENDOR_GET, IDC_SET_LINE_SET, IDC_FEATURE_SET, IDC_FEATURE_GET,
                 IDC_FEATURE_CLEAR}) {
    m_dlg.Click(id);
  }
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        Response("Set command FAILED."), Response("Get command FAILED."),
                        Response("SEND Ctrl State FAILED."), Response("SET feature FAILED."),
                        Response("GET feature FAILED."), Response("Clear feature FAILED.")}));
}

// Without a driver the feature commands refuse before reading their field; the vendor pair
// and Set Line send anyway and their request fails.
TEST_P(ControlCommandsTest, WithoutADriver) {
  // Both families close through the button. On 9x closing also writes lines, which Take drops.
  if (IsNt()) {
    m_dlg.Click(IDC_CLOSE_DRV);
  } else {
    m_dlg.Click(IDC_CLOSE_DRV);
    Take();
  }
  ASSERT_EQ(m_dlg.m_hDriver, kInvalidHandle);
  Fill(IDC_COMMAND, "80");
  Fill(IDC_SET_LINE, "1");
  // The field is left empty, yet the feature commands answer "not opened", so the handle is
  // checked before the field.
  Fill(IDC_FEATURE, "");
  for (int id : {IDC_VENDOR_SET, IDC_VENDOR_GET, IDC_SET_LINE_SET, IDC_FEATURE_SET, IDC_FEATURE_GET,
                 IDC_FEATURE_CLEAR}) {
    m_dlg.Click(id);
  }
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        Response("Set command FAILED."), Response("Get command FAILED."),
                        Response("SEND Ctrl State FAILED."), Response("USB port is not opened."),
                        Response("USB port is not opened."), Response("USB port is not opened.")}));
  // No request reaches the recording bridge, even from the three commands that try to send.
  EXPECT_TRUE(Sent().empty());
}

// Every test runs once for each family.
INSTANTIATE_TEST_SUITE_P(Families, ControlCommandsTest, ::testing::Values(Family::kNt, Family::k9x),
                         FamilyName);

}  // namespace
}  // namespace qb
