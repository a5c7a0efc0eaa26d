// The bridge commands end to end on the emulated bridge, on both Windows families: on NT the
// requests travel on the COM port's handle, on 9x on the driver's own device.
#include <string>
#include <vector>

#include "base/clock.h"
#include "driver/bridge_requests.h"
#include "testing/emulated_console_test.h"

namespace qb {
namespace {

using Lines = std::vector<std::string>;

// The dash line that closes every listing in the expected output.
const std::string kSep = "------------------------------------------";

// Wraps each expected line with the fixture's Result, so a whole listing can be written as plain
// text and compared with what Take returns.
Lines Results(const Lines& lines) {
  Lines r;
  for (const std::string& line : lines) r.push_back(Result(line));
  return r;
}

// Concatenates the parts in the order given, so listings can be built from shared pieces.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

using BridgeOnEmulatedChipTest = EmulatedConsoleTest;

TEST_P(BridgeOnEmulatedChipTest, DeviceDescriptorOfTheFactoryChip) {
  ConnectDriver();
  m_pDlg->Click(IDC_DEVICE_DESC);
  // The heading, the 14 fields and the separator. Two-byte fields such as bcdUSB print more than
  // two hex digits, because the field format pads only to a minimum of two.
  EXPECT_EQ(Take(),
            Results({"<< DEVICE DESCRIPTOR >>", "bLength: 0x12", "bDescriptorType: 0x01",
                     "bcdUSB: 0x110", "bDeviceClass: 0x00", "bDeviceSubClass: 0x00",
                     "bDeviceProtocol: 0x00", "bMaxPacketSize0: 0x40", "idVendor: 0xE3C",
                     "idProduct: 0x7140", "bcdDevice: 0x300", "iManufacturer: 0x01",
                     "iProduct: 0x02", "iSerialNumber: 0x00", "bNumConfigurations: 0x01", kSep}));
}

TEST_P(BridgeOnEmulatedChipTest, ConfigurationInBothLayouts) {
  ConnectDriver();
  const Lines kHead = {"<< CONFIGURATION DESCRIPTOR >>", "bLength: 0x09", "bDescriptorType: 0x02"};
  const Lines kEndpoint2 = {"<< ENDPOINT 2 DESCRIPTOR >>",
                            "bLength: 0x07",
                            "bDescriptorType: 0x05",
                            "bEndpointAddress: 0x83",
                            "bmAttributes: 0x02",
                            "wMaxPacketSize: 0x40",
                            "bInterval: 0x00"};
  m_pDlg->Click(IDC_CONFIG_DESC);
  Lines plain = Take();
  // The 42 lines are the heading and 8 configuration fields, one interface (a blank line, its
  // heading and 9 fields), three endpoints of 7 lines each, and the separator. That matches
  // wTotalLength 0x27 = 39 = 9 + 9 + 3 × 7 bytes.
  ASSERT_EQ(plain.size(), 42u);
  EXPECT_EQ(Lines(plain.begin(), plain.begin() + 3), Results(kHead));
  EXPECT_EQ(plain[3], Result("wTotalLength: 0x27"));
  // Endpoint 2 ends the walk with no bytes left before wTotalLength, so no functional block
  // follows it.
  EXPECT_EQ(Lines(plain.begin() + 34, plain.end()), Results(Join({kEndpoint2, {kSep}})));

  // Only the layout changes. The first 41 lines should match the plain listing, and the block goes
  // in before the separator.
  m_pChip->SetConfigLayout(ConfigLayout::kFunctional);
  m_pDlg->Click(IDC_CONFIG_DESC);
  Lines functional = Take();
  // The heading and the block's 18 fields (bcdCDC takes two of its 19 bytes).
  ASSERT_EQ(functional.size(), 42u + 19u);
  // 0x3A = 58 = 39 plus the 19 bytes of the functional block.
  EXPECT_EQ(functional[3], Result("wTotalLength: 0x3A"));
  EXPECT_EQ(Lines(functional.begin() + 34, functional.begin() + 41), Results(kEndpoint2));
  EXPECT_EQ(functional[41], Result("<< FUNCTIONAL DESCRIPTOR >>"));
  // Index 45 is the fourth line after the heading at 41. Its value comes from bytes 3 and 4, read
  // low byte first.
  EXPECT_EQ(functional[45], Result("bcdCDC: 0x110"));
  EXPECT_EQ(functional.back(), Result(kSep));
}

TEST_P(BridgeOnEmulatedChipTest, StringDescriptorsZeroToThree) {
  ConnectDriver();
  m_pDlg->Click(IDC_STRING_DESC);
  Lines lines = Take();
  // Languages (4 bytes), "Quillon" (16), the product name (50), no serial number (2).
  ASSERT_EQ(lines.size(), 4u + 1u + 16u + 1u + 50u + 1u + 2u + 1u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
            Results({"Offset  0: 0x04 - .", "Offset  1: 0x03 - .", "Offset  2: 0x09 - .",
                     "Offset  3: 0x04 - .", kSep}));
  EXPECT_EQ(lines[7], Result("Offset  2: 0x51 - Q"));
  EXPECT_EQ(lines[8], Result("Offset  3: 0x00 - "));
  // String 3 is only its two-byte header, bLength 0x02.
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            Results({"Offset  0: 0x02 - .", "Offset  1: 0x03 - .", kSep}));
}

TEST_P(BridgeOnEmulatedChipTest, BulkRoundTripThroughTheLoopBackPlug) {
  ConnectDriver();
  // Take discards whatever the pane holds after plugging, so the final comparison starts at the
  // write.
  m_pChip->SetPlug(true);
  Take();
  // With the increment option, the four bytes written count up from FE and wrap past FF, as the
  // read-back shows.
  m_pDlg->Click(IDC_INCREMENT);
  Fill(IDC_BULK_DATA, "FE");
  Fill(IDC_BULK_LEN, "4");
  m_pDlg->Click(IDC_WRITE_BULK);
  // Gives the loop-back time to return the written bytes before the first read.
  Sleep(50);
  Fill(IDC_BULK_LEN, "64");
  m_pDlg->Click(IDC_READ_BULK);
  // The first read takes the four looped-back bytes although 64 were asked for. That leaves the
  // second read empty.
  m_pDlg->Click(IDC_READ_BULK);
  EXPECT_EQ(
      Take(),
      (Lines{Response("WRITE bulk Successfully!"), Response("READ bulk Successfully!"),
             Result("Bulk Data0: 0xFE"), Result("Bulk Data1: 0xFF"), Result("Bulk Data2: 0x00"),
             Result("Bulk Data3: 0x01"), Response("READ bulk Successfully BUT length is ZERO")}));
}

TEST_P(BridgeOnEmulatedChipTest, InterruptPacketIsTheSerialState) {
  ConnectDriver();
  m_pDlg->Click(IDC_INT);
  Lines lines = Take();
  // The response line and ten data lines; only the first seven bytes are compared.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], Response("READ interrupt Successfully!"));
  EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 8),
            Results({"Int Data0: 0xA1", "Int Data1: 0x20", "Int Data2: 0x00", "Int Data3: 0x00",
                     "Int Data4: 0x00", "Int Data5: 0x00", "Int Data6: 0x02"}));
}

TEST_P(BridgeOnEmulatedChipTest, EepromByteRoundTripAndWriteCycle) {
  ConnectDriver();
  Fill(IDC_EEPROM_OFFSET, "0x40");
  Fill(IDC_EEPROM_DATA, "5A");
  m_pDlg->Click(IDC_EEPROM_WRITE);
  m_pDlg->Click(IDC_EEPROM_READ_STATUS);  // during the write cycle
  m_pDlg->Click(IDC_EEPROM_READ_DATA);    // waits for the cycle's end
  m_pDlg->Click(IDC_EEPROM_READ_STATUS);
  Fill(IDC_EEPROM_OFFSET, "1FF");  // past the 256 bytes
  m_pDlg->Click(IDC_EEPROM_READ_DATA);
  // Status is 0x01 while the write cycle runs and 0x00 after it. Offset 1FF gets only the FAILED
  // line and no Data line.
  EXPECT_EQ(Take(), (Lines{Response("EEPROM Write Successfully!"),
                           Response("EEPROM ReadStatus Successfully!"), Result("Status: 0x01"),
                           Response("EEPROM ReadData Successfully!"), Result("Data: 0x5A"),
                           Response("EEPROM ReadStatus Successfully!"), Result("Status: 0x00"),
                           Response("EEPROM ReadData FAILED.")}));
  // Checks the emulated chip's memory itself, not only what the read reported.
  EXPECT_EQ(m_pChip->DumpEeprom()[0x40], 0x5A);
}

TEST_P(BridgeOnEmulatedChipTest, GpPinFollowsOutputEnableAndSet) {
  ConnectDriver();
  m_pDlg->Click(IDC_GP1_GET);  // output off: the pull-up
  m_pDlg->Click(IDC_GP1_OUTPUT_ENABLE);
  m_pDlg->TypeText(IDC_GP1_VALUE, "0");
  m_pDlg->Click(IDC_GP1_SET);
  m_pDlg->Click(IDC_GP1_GET);
  m_pDlg->Click(IDC_GP1_OUTPUT_ENABLE);
  m_pDlg->Click(IDC_GP1_GET);
  // The two output-enable clicks add no line when their request succeeds; only Get and Set report.
  EXPECT_EQ(Take(), Responses({"GP1 value: 1", "SET GP1 value Successfully!", "GP1 value: 0",
                               "GP1 value: 1"}));
  // With output enable switched off again, the Set button is disabled.
  EXPECT_FALSE(m_pDlg->IsDlgItemEnabled(IDC_GP1_SET));
}

TEST_P(BridgeOnEmulatedChipTest, FailingRequestsReportOnceAndLeaveTheRest) {
  ConnectDriver();
  // Each call fails just the next request of that code, once.
  m_pChip->FailNextRequests(IOCTL_BRIDGE_GP0_OUTPUT_ENABLE, 1);
  m_pChip->FailNextRequests(IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, 1);
  m_pChip->FailNextRequests(IOCTL_BRIDGE_READ_BULK, 1);
  m_pDlg->Click(IDC_GP0_OUTPUT_ENABLE);
  EXPECT_EQ(Take(), Responses({"GP0 output enable FAILED."}));
  // After the failure the checkbox stays checked and Set stays enabled: the controls follow the
  // click, not the request's result.
  EXPECT_EQ(m_pDlg->IsDlgButtonChecked(IDC_GP0_OUTPUT_ENABLE), 1);
  EXPECT_TRUE(m_pDlg->IsDlgItemEnabled(IDC_GP0_SET));
  m_pDlg->Click(IDC_CONFIG_DESC);
  EXPECT_EQ(Take(), Responses({"GET configuration descriptor FAILED."}));
  Fill(IDC_BULK_LEN, "8");
  m_pDlg->Click(IDC_READ_BULK);
  m_pDlg->Click(IDC_READ_BULK);
  // The failed read uses up the one failure, and the next read succeeds with nothing to return.
  EXPECT_EQ(Take(), Responses({"READ bulk FAILED.", "READ bulk Successfully BUT length is ZERO"}));
  m_pDlg->Click(IDC_CONFIG_DESC);
  // The failure count is used up, so the listing is whole again.
  EXPECT_EQ(Take().size(), 42u);
}

// Every test runs on the NT and the 9x family, named by FamilyName.
INSTANTIATE_TEST_SUITE_P(Families, BridgeOnEmulatedChipTest,
                         ::testing::Values(Family::kNt, Family::k9x), FamilyName);

}  // namespace
}  // namespace qb
