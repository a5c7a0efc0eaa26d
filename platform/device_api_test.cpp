#include "platform/device_api.h"

#include <gtest/gtest.h>

#include "testing/fake_serial_port.h"

namespace qb {
namespace {

class CEchoBridge final : public IBridgeControl {
 public:
  bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut, uint32_t nOut,
               uint32_t* pReturned) override {
    m_nLastCode = nCode;
    uint32_t n = nIn < nOut ? nIn : nOut;
    for (uint32_t i = 0; i < n; ++i) pOut[i] = pIn[i];
    *pReturned = n;
    return true;
  }
  uint32_t m_nLastCode = 0;
};

class DeviceApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDeviceMap map = CDeviceMap::FromText(
        "[devices]\nCOM3 = fake\nUSBCOM-1 = fake:bridge\nCOM7 = nobody\n[platform]\nfamily=9x\n");
    SetDeviceMap(map);
    RegisterDeviceBackend("fake", [this](const std::string& name, const std::string& target,
                                         ShareMode, OpenedDevice* pDevice) {
      m_opened.push_back(name);
      if (target == "fake") pDevice->pPort = m_pPort = std::make_shared<CFakeSerialPort>();
      pDevice->pBridge = m_pBridge;
      return true;
    });
  }
  void TearDown() override { SetDeviceMap(CDeviceMap::Defaults()); }

  std::vector<std::string> m_opened;
  std::shared_ptr<CFakeSerialPort> m_pPort;
  std::shared_ptr<CEchoBridge> m_pBridge = std::make_shared<CEchoBridge>();
};

TEST_F(DeviceApiTest, NamesResolveOnlyThroughTheMap) {
  struct Case {
    const char* path;
    bool opens;
  };
  const Case cases[] = {
      {"\\\\.\\COM3", true}, {"com3", true}, {"COM3", true},  {"\\\\.\\usbcom-1", true},
      {"\\\\.\\", false},    {"", false},    {"COM4", false}, {"/dev/null", false},
      {"COM7", false},  // in the map, but no backend serves its target
  };
  for (const auto& c : cases) {
    DeviceHandle h = OpenDevice(c.path, ShareMode::kShared);
    EXPECT_EQ(h != kInvalidHandle, c.opens) << c.path;
    if (h != kInvalidHandle) {
      EXPECT_TRUE(CloseDevice(h));
    }
  }
  EXPECT_EQ(m_opened, (std::vector<std::string>{"COM3", "COM3", "COM3", "USBCOM-1"}));
  EXPECT_EQ(GetOpenHandleCount(), 0u);
}

TEST_F(DeviceApiTest, FamilyComesFromTheMapUnlessOverridden) {
  EXPECT_EQ(GetPlatformFamily(), Family::k9x);
  EXPECT_NE(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(GetPlatformId(), 1u);
  Family nt = Family::kNt;
  SetPlatformFamilyOverride(&nt);
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(GetPlatformId(), 2u);
  SetPlatformFamilyOverride(nullptr);
}

TEST_F(DeviceApiTest, ARequestNeedsABridgeAndASerialCallNeedsAPort) {
  DeviceHandle hDriver = OpenDevice("USBCOM-1", ShareMode::kShared);
  ASSERT_NE(hDriver, kInvalidHandle);
  uint8_t in[2] = {1, 2};
  uint8_t out[2] = {};
  uint32_t nReturned = 99;
  EXPECT_TRUE(DeviceIoControl(hDriver, 0x222000, in, 2, out, 2, &nReturned));
  EXPECT_EQ(nReturned, 2u);
  EXPECT_EQ(out[1], 2);
  CommState state;
  EXPECT_FALSE(GetCommState(hDriver, &state));  // the driver's device is no serial port
  CloseDevice(hDriver);

  m_pBridge = nullptr;
  DeviceHandle hPort = OpenDevice("COM3", ShareMode::kExclusive);
  ASSERT_NE(hPort, kInvalidHandle);
  EXPECT_FALSE(DeviceIoControl(hPort, 0x222000, in, 2, out, 2, &nReturned));
  EXPECT_EQ(nReturned, 0u);
  EXPECT_TRUE(GetCommState(hPort, &state));
  CloseDevice(hPort);
  EXPECT_FALSE(DeviceIoControl(hPort, 0x222000, in, 2, out, 2, &nReturned));  // closed handle
  EXPECT_FALSE(CloseDevice(hPort));
}

TEST_F(DeviceApiTest, ClosingTheHandleEndsAPendingWait) {
  DeviceHandle h = OpenDevice("COM3", ShareMode::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  SetCommMask(h, kEvCts);
  bool bWaitResult = true;
  std::thread waiter([&] {
    uint32_t mask = 0;
    bWaitResult = WaitCommEvent(h, &mask);
  });
  ASSERT_TRUE(m_pPort->WaitUntilEventsTaken(2000));
  CloseDevice(h);
  waiter.join();
  EXPECT_FALSE(bWaitResult);
}

}  // namespace
}  // namespace qb
