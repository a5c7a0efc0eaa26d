/*
 * Tests the request catalogue and the bytes each operation sends. The fixture maps a fake device,
 * a backend callback hands every opened device one recording bridge, and the bridge fills any
 * output buffer with A0, A1, ...; tests read the last recorded request back.
 */
#include "driver/bridge_requests.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/fake_backend.h"
#include "testing/recording_bridge.h"

namespace qb {
namespace {

class BridgeRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A one-entry map makes USBCOM-1 a fake device for this fixture.
    SetDeviceMap(CDeviceMap::FromText("[devices]\nUSBCOM-1 = fake\n"));
    // Every request succeeds and gets the bytes A0, A1, ... in its whole output buffer.
    m_pBridge->AnswerWith(CRecordingBridge::kEveryCode,
                          [](CRecordingBridge&, const CRecordingBridge::Request&, uint8_t* pOut,
                             uint32_t nOut, uint32_t* pReturned) {
                            for (uint32_t i = 0; i < nOut; ++i) {
                              pOut[i] = static_cast<uint8_t>(0xA0 + i);
                            }
                            *pReturned = nOut;
                            return true;
                          });
    // Opening goes through m_backend, whose callback attaches m_pBridge, so requests on m_h reach
    // the recorder.
    m_h = OpenDeviceHandle("USBCOM-1", ShareMode::kShared);
    ASSERT_NE(m_h, kInvalidHandle);
  }
  void TearDown() override {
    CloseDevice(m_h);
    // Restores the default map so later tests do not see the fake device.
    SetDeviceMap(CDeviceMap::Defaults());
  }
  // The last request the bridge had.
  CRecordingBridge::Request Last() {
    const std::vector<CRecordingBridge::Request> requests = m_pBridge->Requests();
    // An empty record yields a default Request instead of reading past the end.
    return requests.empty() ? CRecordingBridge::Request{} : requests.back();
  }

  std::shared_ptr<CRecordingBridge> m_pBridge = std::make_shared<CRecordingBridge>(nullptr);
  // The callback reads m_pBridge only when a device opens, and always answers the open with
  // success.
  CFakeBackend m_backend{
      [this](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
        pDevice->pBridge = m_pBridge;
        return true;
      }};
  DeviceHandle m_h = kInvalidHandle;
};

TEST(BridgeCatalogueTest, CodesFollowTheFunctionNumbers) {
  struct Case {
    uint32_t code;
    uint32_t expected;
  };
  const Case cases[] = {
      {IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, 0x222000},
      {IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, 0x222004},
      {IOCTL_BRIDGE_GET_STRING_DESCRIPTOR, 0x222008},
      {IOCTL_BRIDGE_VENDOR_SET, 0x22200C},
      {IOCTL_BRIDGE_VENDOR_GET, 0x222010},
      {IOCTL_BRIDGE_READ_INTERRUPT, 0x222014},
      {IOCTL_BRIDGE_WRITE_BULK, 0x222018},
      {IOCTL_BRIDGE_READ_BULK, 0x22201C},
      {IOCTL_BRIDGE_SET_CONTROL_STATE, 0x222020},
      {IOCTL_BRIDGE_SET_FEATURE, 0x222024},
      {IOCTL_BRIDGE_EEPROM_WRITE, 0x222028},
      {IOCTL_BRIDGE_EEPROM_READ, 0x22202C},
      {IOCTL_BRIDGE_EEPROM_STATUS, 0x222030},
      {IOCTL_BRIDGE_GET_FEATURE, 0x222034},
      {IOCTL_BRIDGE_CLEAR_FEATURE, 0x222038},
      {IOCTL_BRIDGE_GP0_OUTPUT_ENABLE, 0x222050},
      {IOCTL_BRIDGE_GP1_OUTPUT_ENABLE, 0x222054},
      {IOCTL_BRIDGE_GP0_SET, 0x222058},
      {IOCTL_BRIDGE_GP1_SET, 0x22205C},
      {IOCTL_BRIDGE_GP0_GET, 0x222060},
      {IOCTL_BRIDGE_GP1_GET, 0x222064},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, c.expected);
    // Each code must name a request, and the name must lead back to the same code.
    ASSERT_NE(BridgeRequestName(c.code), nullptr);
    EXPECT_EQ(FindBridgeRequestCode(BridgeRequestName(c.code)), c.code);
  }
  EXPECT_EQ(FindBridgeRequestCode("IOCTL_BRIDGE_NOTHING"), 0u);
  // 0x22203C is 0x222000 + 4 × 15.
  EXPECT_EQ(BridgeRequestName(0x22203C), nullptr);  // n = 15 is not a request
}

TEST_F(BridgeRequestsTest, BuffersAreLittleEndianAndSized) {
  using Bytes = std::vector<uint8_t>;
  ASSERT_TRUE(BridgeVendorSet(m_h, 0xFFFB, 0x0001));
  EXPECT_EQ(Last().input, (Bytes{0xFB, 0xFF, 0x01, 0x00}));
  EXPECT_EQ(Last().nOutSize, 0u);

  uint8_t answer[4];
  ASSERT_TRUE(BridgeVendorGet(m_h, 5, answer));
  // The command 5 fills the first two bytes; the parameter half is zero.
  EXPECT_EQ(Last().input, (Bytes{0x05, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Last().nOutSize, 4u);
  // The bridge's fill overwrote the shared buffer, so its first byte is A0.
  EXPECT_EQ(answer[0], 0xA0);

  ASSERT_TRUE(BridgeSetControlState(m_h, 0x7FFFFFFF));
  EXPECT_EQ(Last().input, (Bytes{0xFF, 0xFF, 0xFF, 0x7F}));
  ASSERT_TRUE(BridgeSetFeature(m_h, 0x2345));
  EXPECT_EQ(Last().input, (Bytes{0x45, 0x23}));

  uint8_t image[3] = {0x3C, 0x0E, 0x3C};
  ASSERT_TRUE(BridgeEepromWrite(m_h, 0, image, 3));
  // The offset byte 00 precedes the three image bytes.
  EXPECT_EQ(Last().input, (Bytes{0x00, 0x3C, 0x0E, 0x3C}));
  EXPECT_EQ(Last().nCode, IOCTL_BRIDGE_EEPROM_WRITE);

  uint8_t eeprom[30];
  uint32_t nReturned = 0;
  ASSERT_TRUE(BridgeEepromRead(m_h, 0x01FF, eeprom, 30, &nReturned));
  // Offset 0x01FF goes out low byte first.
  EXPECT_EQ(Last().input, (Bytes{0xFF, 0x01}));
  EXPECT_EQ(nReturned, 30u);

  uint16_t nFeature = 0;
  ASSERT_TRUE(BridgeGetFeature(m_h, &nFeature));
  // The fill A0, A1 reads back little-endian as 0xA1A0.
  EXPECT_EQ(nFeature, 0xA1A0);

  uint8_t level = 0;
  ASSERT_TRUE(BridgeGpGet(m_h, 1, &level));
  EXPECT_EQ(Last().nCode, IOCTL_BRIDGE_GP1_GET);
  ASSERT_TRUE(BridgeGpOutputEnable(m_h, 0, 1));
  EXPECT_EQ(Last().nCode, IOCTL_BRIDGE_GP0_OUTPUT_ENABLE);
  // A GP value is one byte, here the enable flag 1.
  EXPECT_EQ(Last().input, (Bytes{0x01}));

  uint8_t descriptor[18] = {};
  ASSERT_TRUE(BridgeGetDeviceDescriptor(m_h, descriptor));
  // A shared request records the same size in both directions.
  EXPECT_EQ(Last().input.size(), 18u);  // shared buffer: 18 in, 18 out
  EXPECT_EQ(Last().nOutSize, 18u);
}

TEST_F(BridgeRequestsTest, AFailedRequestReportsFailure) {
  m_pBridge->Fail(CRecordingBridge::kEveryCode);
  EXPECT_FALSE(BridgeClearFeature(m_h));
  // Starts at 7 so the test sees it overwritten.
  uint32_t nReturned = 7;
  uint8_t buffer[8];
  EXPECT_FALSE(BridgeReadBulk(m_h, buffer, 8, &nReturned));
  // The failing bridge reports 0 and Send passes it on even on failure.
  EXPECT_EQ(nReturned, 0u);
}

}  // namespace
}  // namespace qb
