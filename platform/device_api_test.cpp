/*
 * Checks the handle layer over the device map: a name opens only when the map lists it and a
 * backend serves its target, and each later call reaches the port or bridge that backend handed
 * back. DeviceApiTest sets a map from text and routes opens through a fake backend that records
 * names. DeviceMapFileTest points XDG_CONFIG_HOME at a scratch folder, so the map is read from a
 * real file that is replaced by rename and read again on refresh or reload. Two tests end by
 * checking that no handle is left open.
 */
#include "platform/device_api.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/device_description.h"
#include "testing/fake_backend.h"
#include "testing/fake_serial_port.h"
#include "testing/recording_bridge.h"

namespace qb {
namespace {

// A bridge that answers every request with its own input, as far as it fits.
std::shared_ptr<CRecordingBridge> MakeEchoBridge() {
  auto pBridge = std::make_shared<CRecordingBridge>(nullptr);
  pBridge->AnswerWith(CRecordingBridge::kEveryCode,
                      [](CRecordingBridge&, const CRecordingBridge::Request& r, uint8_t* pOut,
                         uint32_t nOut, uint32_t* pReturned) {
                        *pReturned = std::min(nOut, static_cast<uint32_t>(r.input.size()));
                        std::copy_n(r.input.begin(), *pReturned, pOut);
                        return true;
                      });
  return pBridge;
}

class DeviceApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The [platform] family=9x line is what FamilyComesFromTheMapUnlessOverridden reads back.
    CDeviceMap map = CDeviceMap::FromText(
        "[devices]\nCOM3 = fake\nUSBCOM-1 = fake:bridge\nCOM7 = nobody\n[platform]\nfamily=9x\n");
    SetDeviceMap(map);
  }
  // Restores the built-in map so later tests in the process do not see this fixture's entries.
  void TearDown() override { SetDeviceMap(CDeviceMap::Defaults()); }

  std::vector<std::string> m_opened;
  std::shared_ptr<CFakeSerialPort> m_pPort;
  std::shared_ptr<CRecordingBridge> m_pBridge = MakeEchoBridge();
  CFakeBackend m_backend{
      [this](const std::string& name, const std::string& target, ShareMode, OpenedDevice* pDevice) {
        // Names arrive canonical: "com3" and "\\.\COM3" are both recorded as COM3.
        m_opened.push_back(name);
        // Only the exact target "fake" gets a port, kept in m_pPort for the tests to reach;
        // "fake:bridge" gets just the bridge.
        if (target == "fake") pDevice->pPort = m_pPort = std::make_shared<CFakeSerialPort>();
        // m_pBridge is read at open time, so clearing it before an open gives a device with no
        // bridge.
        pDevice->pBridge = m_pBridge;
        return true;
      }};
};

TEST_F(DeviceApiTest, NamesResolveOnlyThroughTheMap) {
  struct Case {
    const char* path;
    bool opens;
  };
  // The bare prefix and the empty string normalize to nothing, COM4 is not listed, and a raw path
  // is never taken as a name.
  const Case cases[] = {
      {"\\\\.\\COM3", true}, {"com3", true}, {"COM3", true},  {"\\\\.\\usbcom-1", true},
      {"\\\\.\\", false},    {"", false},    {"COM4", false}, {"/dev/null", false},
      {"COM7", false},  // in the map, but no backend serves its target
  };
  for (const auto& c : cases) {
    DeviceHandle h = OpenDeviceHandle(c.path, ShareMode::kShared);
    EXPECT_EQ(h != kInvalidHandle, c.opens) << c.path;
    if (h != kInvalidHandle) {
      EXPECT_TRUE(CloseDevice(h));
    }
  }
  // Unlisted names are refused before any backend is asked, and COM7 never reaches the lambda, so
  // four opens are recorded.
  EXPECT_EQ(m_opened, (std::vector<std::string>{"COM3", "COM3", "COM3", "USBCOM-1"}));
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), 0u);
}

TEST_F(DeviceApiTest, FamilyComesFromTheMapUnlessOverridden) {
  EXPECT_EQ(GetPlatformFamily(), Family::k9x);
  // With the 9x family the top bit of GetVersion is set and the platform id is 1; under the nt
  // override the bit is clear and the id is 2.
  EXPECT_NE(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(GetPlatformId(), 1u);
  Family nt = Family::kNt;
  SetPlatformFamilyOverride(&nt);
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(GetPlatformId(), 2u);
  // Clears the override so later tests see the map's family again.
  SetPlatformFamilyOverride(nullptr);
}

TEST_F(DeviceApiTest, ARequestNeedsABridgeAndASerialCallNeedsAPort) {
  DeviceHandle hDriver = OpenDeviceHandle("USBCOM-1", ShareMode::kShared);
  ASSERT_NE(hDriver, kInvalidHandle);
  uint8_t in[2] = {1, 2};
  uint8_t out[2] = {};
  uint32_t nReturned = 99;
  // The echo bridge copies both input bytes back, so out[1] becomes 2 and nReturned becomes 2.
  EXPECT_TRUE(DeviceIoControl(hDriver, 0x222000, in, 2, out, 2, &nReturned));
  EXPECT_EQ(nReturned, 2u);
  EXPECT_EQ(out[1], 2);
  CommState state;
  EXPECT_FALSE(GetCommState(hDriver, &state));  // the driver's device is no serial port
  CloseDevice(hDriver);

  // Cleared before the open, so COM3's device has no bridge: the control request below must fail
  // and set nReturned to 0.
  m_pBridge = nullptr;
  DeviceHandle hPort = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  ASSERT_NE(hPort, kInvalidHandle);
  EXPECT_FALSE(DeviceIoControl(hPort, 0x222000, in, 2, out, 2, &nReturned));
  EXPECT_EQ(nReturned, 0u);
  EXPECT_TRUE(GetCommState(hPort, &state));
  CloseDevice(hPort);
  // Once closed, the handle fails every call, and a second close fails too.
  EXPECT_FALSE(DeviceIoControl(hPort, 0x222000, in, 2, out, 2, &nReturned));  // closed handle
  EXPECT_FALSE(CloseDevice(hPort));
}

TEST_F(DeviceApiTest, ClosingTheHandleEndsAPendingWait) {
  DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  // Nothing in this test raises kEvCts, so the waiter can only be ended by the close.
  SetCommMask(h, kEvCts);
  bool bWaitResult = true;
  std::thread waiter([&] {
    uint32_t mask = 0;
    bWaitResult = WaitCommEvent(h, &mask);
  });
  // Whether the waiter is already blocked or starts only after the close, WaitCommEvent must
  // return false, since Close ends a pending wait and fails every later one.
  ASSERT_TRUE(m_pPort->SettleEventsForScriptedRun(2000));
  CloseDevice(h);
  waiter.join();
  EXPECT_FALSE(bWaitResult);
}

// The map file in a folder of its own, read through the real path (XDG_CONFIG_HOME).
class DeviceMapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = ::testing::TempDir() + "device_map_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so strTemplate becomes the name of the created folder.
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strDir = strTemplate;
    // The old value is kept so that TearDown can restore it, or unset the variable if there was
    // none.
    const char* pOld = std::getenv("XDG_CONFIG_HOME");
    m_bHadOld = pOld != nullptr;
    if (m_bHadOld) m_strOld = pOld;
    ::setenv("XDG_CONFIG_HOME", m_strDir.c_str(), 1);
    std::filesystem::create_directories(m_strDir + "/qb7140");
    // Reads the map again so it reflects this empty config home and not a map set by an earlier
    // test.
    ReloadDeviceMap();
  }
  void TearDown() override {
    if (m_bHadOld) {
      ::setenv("XDG_CONFIG_HOME", m_strOld.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    SetDeviceMap(CDeviceMap::Defaults());
    std::filesystem::remove_all(m_strDir);
  }
  void WriteMap(const std::string& strText) {
    // Writing a .tmp file and renaming it over the map means a refresh on another thread never
    // reads a half-written file; the snapshot test depends on this.
    std::string strTemp = DeviceMapPath() + ".tmp";
    std::ofstream(strTemp) << strText;
    std::filesystem::rename(strTemp, DeviceMapPath());
  }

  std::string m_strDir;
  std::string m_strOld;
  bool m_bHadOld = false;
  CFakeBackend m_backend{
      [](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
        pDevice->pPort = std::make_shared<CFakeSerialPort>();
        return true;
      }};
};

TEST_F(DeviceMapFileTest, EveryOpenLooksAtTheFileAgain) {
  WriteMap("[devices]\nCOM5 = fake\n");
  // The map lacks COM6 at this point; after the rewrite below, the next open sees COM6 with no
  // explicit refresh.
  EXPECT_EQ(OpenDeviceHandle("COM6", ShareMode::kShared), kInvalidHandle);
  WriteMap("[devices]\nCOM5 = fake\nCOM6 = fake\n");
  DeviceHandle h = OpenDeviceHandle("COM6", ShareMode::kShared);
  EXPECT_NE(h, kInvalidHandle);
  CloseDevice(h);
  EXPECT_EQ(DescribeDevice("COM6"), "COM6: fake, unknown kind of target");
  // A set map stands until the map is reloaded.
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM7 = fake\n"));
  EXPECT_EQ(OpenDeviceHandle("COM6", ShareMode::kShared), kInvalidHandle);
  ReloadDeviceMap();
  h = OpenDeviceHandle("COM6", ShareMode::kShared);
  EXPECT_NE(h, kInvalidHandle);
  CloseDevice(h);
}

TEST_F(DeviceMapFileTest, AWarningIsPrintedOnceWithItsLine) {
  WriteMap("[devices]\nCOM5 = fake ; mine\n[platform]\nfamily = 98\n");
  ::testing::internal::CaptureStderr();
  // Two refreshes and an open of the same unchanged file must still print each warning only once.
  RefreshDeviceMap();
  RefreshDeviceMap();
  DeviceHandle h = OpenDeviceHandle("COM5", ShareMode::kShared);
  EXPECT_NE(h, kInvalidHandle);
  CloseDevice(h);
  std::string strErr = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(strErr,
            DeviceMapPath() +
                ":2: COM5 = fake: a target is emulated, emulated:NAME or an absolute tty path\n" +
                DeviceMapPath() + ":4: family is nt or 9x, not 98\n");
  ASSERT_EQ(GetDeviceMap().Warnings().size(), 2u);
  // The rejected family value leaves the default nt in place.
  EXPECT_EQ(GetPlatformFamily(), Family::kNt);
}

// Readers hold snapshots of their own while another thread reads the file again and again;
// each snapshot is one whole version of the file, never a mix.
TEST_F(DeviceMapFileTest, ReadersKeepTheirSnapshotsWhileTheMapIsReadAgain) {
  // The versions differ in entry count, names and family, so a map mixing parts of both fails both
  // checks below.
  const std::string kVersions[] = {
      "[devices]\nCOM5 = fake\n[platform]\nfamily = nt\n",
      "[devices]\nCOM6 = fake\nCOM7 = fake\n[platform]\nfamily = 9x\n"};
  WriteMap(kVersions[0]);
  std::atomic<bool> bStop{false};
  std::atomic<int> nMixed{0};
  auto reader = [&] {
    while (!bStop) {
      CDeviceMap map = GetDeviceMap();
      bool bFirst =
          map.Entries().size() == 1 && map.Resolve("COM5") && map.GetFamily() == Family::kNt;
      bool bSecond =
          map.Entries().size() == 2 && map.Resolve("COM7") && map.GetFamily() == Family::k9x;
      if (!bFirst && !bSecond) ++nMixed;
      // DescribeDevice and the open also run while the map is replaced, and the final leak check
      // shows that every handle opened here was closed.
      DescribeDevice("COM6");
      DeviceHandle h = OpenDeviceHandle("COM5", ShareMode::kShared);
      if (h != kInvalidHandle) CloseDevice(h);
    }
  };
  std::thread a(reader);
  std::thread b(reader);
  // Alternates the two versions 200 times, refreshing after each write while both readers run.
  for (int i = 0; i < 200; ++i) {
    WriteMap(kVersions[i % 2]);
    RefreshDeviceMap();
  }
  bStop = true;
  a.join();
  b.join();
  EXPECT_EQ(nMixed, 0);
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), 0u);
}

}  // namespace
}  // namespace qb
