/*
 * Tests of the device API against a device map set from text or read from a file under a temporary
 * XDG_CONFIG_HOME, with fake backends that hand out fake serial ports and a recording bridge. Each
 * test opens names through OpenDeviceHandle and checks several things: which names reach the
 * backend, the failure reasons that listeners and collectors receive, the platform family, the
 * split between bridge requests and serial calls, and that the map can be read again while other
 * threads use it. The fixtures put the default map back in TearDown, and the file fixture also
 * restores the environment and removes its folder.
 */
#include "device/device_api.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "device/device_description.h"
#include "device/device_failure.h"
#include "testing/fake_backend.h"
#include "testing/fake_serial_port.h"
#include "testing/recording_bridge.h"

namespace qb {
namespace {

// A bridge that answers every request with its own input, as far as it fits.
std::shared_ptr<CRecordingBridge> MakeEchoBridge() {
  auto pBridge = std::make_shared<CRecordingBridge>(nullptr);
  // Every request code is answered by copying min(nOut, input size) bytes of the request's input
  // into pOut and reporting that count: a 2-byte input into a 2-byte buffer returns 2, into a
  // 1-byte buffer returns 1.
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
    // Two names a backend serves, with "fake" giving a serial port and "fake:bridge" not; one name
    // whose target no backend serves; and family 9x for the platform test.
    CDeviceMap map = CDeviceMap::FromText(
        "[devices]\nCOM3 = fake\nUSBCOM-1 = fake:bridge\nCOM7 = nobody\n[platform]\nfamily=9x\n");
    SetDeviceMap(map);
  }
  // Restores the default map so that a map set in a test does not carry over into the next one.
  void TearDown() override { SetDeviceMap(CDeviceMap::Defaults()); }

  std::vector<std::string> m_opened;
  std::shared_ptr<CFakeSerialPort> m_pPort;
  std::shared_ptr<CRecordingBridge> m_pBridge = MakeEchoBridge();
  // Every open that reaches this backend records the name it was given. Only the exact target
  // "fake" gets a port, stored in m_pPort for the test to drive. Every device gets whatever
  // m_pBridge holds at that moment, so clearing m_pBridge before an open yields a device without a
  // bridge.
  CFakeBackend m_backend{
      [this](const std::string& name, const std::string& target, ShareMode, OpenedDevice* pDevice) {
        m_opened.push_back(name);
        if (target == "fake") pDevice->pPort = m_pPort = std::make_shared<CFakeSerialPort>();
        pDevice->pBridge = m_pBridge;
        return true;
      }};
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
    DeviceHandle h = OpenDeviceHandle(c.path, ShareMode::kShared);
    EXPECT_EQ(h != kInvalidHandle, c.opens) << c.path;
    if (h != kInvalidHandle) {
      EXPECT_TRUE(CloseDevice(h));
    }
  }
  // The backend sees canonical names only: the three spellings of COM3 (device prefix, lower case,
  // plain) all arrive as "COM3", and the prefixed lower-case usbcom-1 arrives as "USBCOM-1". Names
  // that fail never reach it, COM7 included.
  EXPECT_EQ(m_opened, (std::vector<std::string>{"COM3", "COM3", "COM3", "USBCOM-1"}));
  // Every successful open above was closed, so no handle may stay behind.
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), 0u);
}

// A name that is not in the map is told the map's names: the first few, the rest counted, so
// that a map of thousands of entries gives a message one can read.
TEST_F(DeviceApiTest, AnUnknownNameIsToldABoundedListOfTheMapsNames) {
  std::string strMap = "[devices]\n";
  // 10000 names from PORT10000 to PORT19999, plus one with a 501-character name, 10001 entries in
  // all.
  for (int i = 0; i < 10000; ++i) strMap += "PORT" + std::to_string(10000 + i) + " = fake\n";
  strMap += "L" + std::string(500, 'X') + " = fake\n";
  SetDeviceMap(CDeviceMap::FromText(strMap));
  std::optional<DeviceFailure> failure;
  const int nId = AddDeviceFailureListener([&](const DeviceFailure& f) { failure = f; });
  EXPECT_EQ(OpenDeviceHandle("COM4", ShareMode::kShared), kInvalidHandle);
  RemoveDeviceFailureListener(nId);
  ASSERT_TRUE(failure.has_value());
  // The long name sorts first and is cut to its first 40 characters followed by "..."; with seven
  // PORT names that makes eight shown, and 10001 - 8 = 9993 counted.
  EXPECT_NE(failure->strReason.find("the names there are L" + std::string(39, 'X') +
                                    "..., PORT10000, PORT10001, PORT10002, PORT10003, PORT10004, "
                                    "PORT10005, PORT10006 and 9993 more"),
            std::string::npos)
      << failure->strReason.substr(0, 300);
  // The bound that keeps the message readable however large the map.
  EXPECT_LT(failure->strReason.size(), 400u);
}

TEST_F(DeviceApiTest, FamilyComesFromTheMapUnlessOverridden) {
  EXPECT_EQ(GetPlatformFamily(), Family::k9x);
  // The map says 9x, and the test expects the top bit of GetVersion set and platform id 1; with
  // the nt override the bit is clear and the id is 2.
  EXPECT_NE(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(GetPlatformId(), 1u);
  Family nt = Family::kNt;
  SetPlatformFamilyOverride(&nt);
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(GetPlatformId(), 2u);
  // Passing null drops the override so the map's family counts again.
  SetPlatformFamilyOverride(nullptr);
}

TEST_F(DeviceApiTest, ARequestNeedsABridgeAndASerialCallNeedsAPort) {
  DeviceHandle hDriver = OpenDeviceHandle("USBCOM-1", ShareMode::kShared);
  ASSERT_NE(hDriver, kInvalidHandle);
  uint8_t in[2] = {1, 2};
  uint8_t out[2] = {};
  uint32_t nReturned = 99;
  // USBCOM-1's target is "fake:bridge", so its device has the echo bridge but no port; the echo
  // copies both input bytes, so out[1] becomes 2.
  EXPECT_TRUE(DeviceIoControl(hDriver, 0x222000, in, 2, out, 2, &nReturned));
  EXPECT_EQ(nReturned, 2u);
  EXPECT_EQ(out[1], 2);
  CommState state;
  EXPECT_FALSE(GetCommState(hDriver, &state));  // the driver's device is no serial port
  CloseDevice(hDriver);

  // From here opens get no bridge. COM3 has a port only, so a request fails and reports 0 bytes,
  // overwriting the 2 left from above, while the serial call succeeds.
  m_pBridge = nullptr;
  DeviceHandle hPort = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  ASSERT_NE(hPort, kInvalidHandle);
  EXPECT_FALSE(DeviceIoControl(hPort, 0x222000, in, 2, out, 2, &nReturned));
  EXPECT_EQ(nReturned, 0u);
  EXPECT_TRUE(GetCommState(hPort, &state));
  CloseDevice(hPort);
  // A closed handle is refused by both calls, and closing it a second time fails.
  EXPECT_FALSE(DeviceIoControl(hPort, 0x222000, in, 2, out, 2, &nReturned));  // closed handle
  EXPECT_FALSE(CloseDevice(hPort));
}

TEST_F(DeviceApiTest, ClosingTheHandleEndsAPendingWait) {
  DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  SetCommMask(h, kEvCts);
  bool bWaitResult = true;
  std::thread waiter([&] {
    uint32_t mask = 0;
    bWaitResult = WaitCommEvent(h, &mask);
  });
  // The port must settle within 2000 real milliseconds. The close after it has to make the blocked
  // WaitCommEvent return false; without that, the join below would never return.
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
    // mkdtemp replaces the XXXXXX in place, so the string then holds the created folder's name.
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strDir = strTemplate;
    // The old value is kept, along with whether there was one at all, so TearDown can restore or
    // unset it.
    const char* pOld = std::getenv("XDG_CONFIG_HOME");
    m_bHadOld = pOld != nullptr;
    if (m_bHadOld) m_strOld = pOld;
    ::setenv("XDG_CONFIG_HOME", m_strDir.c_str(), 1);
    // The map is looked for in this application folder under XDG_CONFIG_HOME; ReloadDeviceMap then
    // drops any map set before and reads from the new place.
    std::filesystem::create_directories(m_strDir + "/qb7140");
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
    // Written to a side file and renamed over the map, so a reader never sees a half-written file.
    // The temporary ofstream is closed at the end of its statement, before the rename.
    std::string strTemp = DeviceMapPath() + ".tmp";
    std::ofstream(strTemp) << strText;
    std::filesystem::rename(strTemp, DeviceMapPath());
  }

  std::string m_strDir;
  std::string m_strOld;
  bool m_bHadOld = false;
  CFakeBackend m_backend{
      [](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
        // Every open succeeds with a fresh port, whatever the name or target.
        pDevice->pPort = std::make_shared<CFakeSerialPort>();
        return true;
      }};
};

TEST_F(DeviceMapFileTest, EveryOpenLooksAtTheFileAgain) {
  WriteMap("[devices]\nCOM5 = fake\n");
  // COM6 is not yet in the file.
  EXPECT_EQ(OpenDeviceHandle("COM6", ShareMode::kShared), kInvalidHandle);
  WriteMap("[devices]\nCOM5 = fake\nCOM6 = fake\n");
  DeviceHandle h = OpenDeviceHandle("COM6", ShareMode::kShared);
  EXPECT_NE(h, kInvalidHandle);
  CloseDevice(h);
  // The kind is the fallback text used when nothing describes the target.
  EXPECT_EQ(DescribeDevice("COM6"), "COM6: fake, unknown kind of target");
  // A set map stands until the map is reloaded.
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM7 = fake\n"));
  // The set map has no COM6, and the file is not consulted again until the reload below.
  EXPECT_EQ(OpenDeviceHandle("COM6", ShareMode::kShared), kInvalidHandle);
  ReloadDeviceMap();
  h = OpenDeviceHandle("COM6", ShareMode::kShared);
  EXPECT_NE(h, kInvalidHandle);
  CloseDevice(h);
}

TEST_F(DeviceMapFileTest, AWarningIsPrintedOnceWithItsLine) {
  WriteMap("[devices]\nCOM5 = fake ; mine\n[platform]\nfamily = 98\n");
  ::testing::internal::CaptureStderr();
  // Two refreshes and an open read the same file, yet each warning must appear once.
  RefreshDeviceMap();
  RefreshDeviceMap();
  DeviceHandle h = OpenDeviceHandle("COM5", ShareMode::kShared);
  EXPECT_NE(h, kInvalidHandle);
  CloseDevice(h);
  std::string strErr = ::testing::internal::GetCapturedStderr();
  // The text after ";" is not part of the target, and "fake" is still not a known target form. The
  // open above succeeded despite the warning.
  EXPECT_EQ(strErr,
            DeviceMapPath() +
                ":2: COM5 = fake: a target is emulated, emulated:NAME or an absolute tty path\n" +
                DeviceMapPath() + ":4: family is nt or 9x, not 98\n");
  ASSERT_EQ(GetDeviceMap().Warnings().size(), 2u);
  // With family = 98 rejected, the family comes out as nt.
  EXPECT_EQ(GetPlatformFamily(), Family::kNt);
}

// Adapters found on the machine, named in a state folder of the test's own.
TEST_F(DeviceMapFileTest, AnOpenThatFindsNoAdapterSaysWhy) {
  // The finder and the state folder go back on every way out of the test.
  struct CRestore {
    // Member initializers save XDG_STATE_HOME before it is changed, and the destructor runs on
    // every exit, an ASSERT's early return included.
    bool m_bHad = std::getenv("XDG_STATE_HOME") != nullptr;
    std::string m_strOld = m_bHad ? std::getenv("XDG_STATE_HOME") : "";
    ~CRestore() {
      RegisterTtyFinder(nullptr);
      if (m_bHad) {
        ::setenv("XDG_STATE_HOME", m_strOld.c_str(), 1);
      } else {
        ::unsetenv("XDG_STATE_HOME");
      }
    }
  } restore;
  ::setenv("XDG_STATE_HOME", (m_strDir + "/state").c_str(), 1);
  // Two adapters with the same identity on USB ports 1-1 and 1-2, told apart only by where they
  // are plugged.
  std::vector<FoundTty> ttys(2);
  for (size_t i = 0; i < ttys.size(); ++i) {
    ttys[i].strTty = "fake" + std::to_string(i);
    ttys[i].strDevPath = "fake-" + ttys[i].strTty;
    ttys[i].kind = TtyKind::kUsbSerial;
    ttys[i].strIdentity = "usb-1a86-7523-0-if00";
    ttys[i].strUsbPath = "1-" + std::to_string(i + 1);
  }
  std::vector<FoundTty> plugged = ttys;
  RegisterTtyFinder([&plugged] { return plugged; });
  WriteMap("[devices]\n");
  // An empty devices section still resolves COM4, here to the first adapter's device path.
  ASSERT_EQ(GetDeviceMap().Resolve("COM4"), "fake-fake0");

  // The unit on 1-1 goes: its name does not pass to its twin, and says where it went.
  plugged = {ttys[1]};
  // Collects the failures reported from here on, which the test then reads in order.
  CDeviceFailureCollector failures;
  EXPECT_EQ(OpenDeviceHandle("COM4", ShareMode::kShared), kInvalidHandle);
  ASSERT_EQ(failures.Failures().size(), 1u);
  EXPECT_EQ(FormatDeviceFailure(failures.Failures()[0]),
            "COM4: cannot open: the adapter this name is kept for (usb-1a86-7523-0-if00, last on "
            "USB port 1-1) is not plugged in");

  // The names file cannot be read: why is said once on standard error, and with every name
  // that does not open.
  const std::string strState = m_strDir + "/state/qb7140/com-names";
  // The names file is replaced by a FIFO, which is not a regular file; remove does not fail when
  // there is nothing to remove.
  std::filesystem::remove(strState);
  ASSERT_EQ(::mkfifo(strState.c_str(), 0600), 0);
  const std::string strWhy = strState +
                             ": not a regular file; it is left as it is, and only the names it "
                             "gives are used; no COM name for fake1";
  ::testing::internal::CaptureStderr();
  RefreshDeviceMap();
  EXPECT_EQ(OpenDeviceHandle("COM5", ShareMode::kShared), kInvalidHandle);
  // The reason is printed once even though both the refresh and the open meet the FIFO.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), strWhy + "\n");
  ASSERT_EQ(failures.Failures().size(), 2u);
  EXPECT_EQ(failures.Failures()[1].strReason,
            "not in the device map (" + DeviceMapPath() + "); the names there are none; " + strWhy);
}

// Readers hold snapshots of their own while another thread reads the file again and again;
// each snapshot is one whole version of the file, never a mix.
TEST_F(DeviceMapFileTest, ReadersKeepTheirSnapshotsWhileTheMapIsReadAgain) {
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
      // Describing and opening also exercise the map in force while it is being replaced, besides
      // the snapshot taken above.
      DescribeDevice("COM6");
      DeviceHandle h = OpenDeviceHandle("COM5", ShareMode::kShared);
      if (h != kInvalidHandle) CloseDevice(h);
    }
  };
  std::thread a(reader);
  std::thread b(reader);
  // 200 writes alternate the versions, each followed by a refresh while both readers run.
  for (int i = 0; i < 200; ++i) {
    WriteMap(kVersions[i % 2]);
    RefreshDeviceMap();
  }
  bStop = true;
  a.join();
  b.join();
  EXPECT_EQ(nMixed, 0);
  // Opens made by the readers during the refreshes must all have been closed.
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), 0u);
}

}  // namespace
}  // namespace qb
