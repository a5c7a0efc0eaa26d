/*
 * Tests the emulated backend through the device API. The tests cover which names of the default
 * map and of test-made maps reach which chip, and the sharing rules of the COM port route and the
 * driver route. They also cover unplugging, one EEPROM file per chip name, the EEPROM outliving a
 * chip instance, and the reasons EEPROM requests give when the file's lock is held or the state
 * folder cannot be made. Clock and state folder come from CEmulatorTest's m_clock and m_strDir.
 */
#include "emulator/emulator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "device/device_failure.h"
#include "driver/bridge_requests.h"
#include "testing/emulator_fixture.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;

class EmulatorBackendTest : public CEmulatorTest {};

// ChipCalled keeps one chip per canonical chip name in g_chips, so every spelling that
// CanonicalName maps to COM3, or that reaches it through USBCOM-1's "emulated:COM3" entry, must
// return the very same shared_ptr.
TEST_F(EmulatorBackendTest, DefaultMapReachesOneChipByBothRoutes) {
  auto pChip = FindEmulatedChip("COM3");
  ASSERT_NE(pChip, nullptr);
  for (const char* psz : {"\\\\.\\COM3", "com3", "USBCOM-1", "\\\\.\\usbcom-1"}) {
    EXPECT_EQ(FindEmulatedChip(psz), pChip) << psz;
  }
  // These names reach no "NAME = emulated" entry, so ChipName returns empty and FindEmulatedChip
  // gives null without creating a chip.
  for (const char* psz : {"COM4", "", "\\\\.\\", "emulated", "USBCOM-2"}) {
    EXPECT_EQ(FindEmulatedChip(psz), nullptr) << psz;
  }
  // Finding the chip already makes its EEPROM file, before any handle is opened.
  EXPECT_TRUE(std::filesystem::exists(StateFile("COM3")));

  // The COM port has the bridge behind it; the bridge driver's device is a bridge alone.
  DeviceHandle hPort = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
  DeviceHandle hDriver = OpenDeviceHandle("\\\\.\\USBCOM-1", ShareMode::kShared);
  ASSERT_NE(hPort, kInvalidHandle);
  ASSERT_NE(hDriver, kInvalidHandle);
  CommState state;
  // OpenEmulated sets pPort only for a plain "emulated" target, so comm-state calls work on the
  // COM port and fail on the driver's device, while bridge requests work on both.
  EXPECT_TRUE(GetCommState(hPort, &state));
  EXPECT_FALSE(GetCommState(hDriver, &state));
  uint8_t device[18];
  EXPECT_TRUE(BridgeGetDeviceDescriptor(hPort, device));
  EXPECT_TRUE(BridgeGetDeviceDescriptor(hDriver, device));

  // Bytes written through the driver's bulk pipe come back on the COM port.
  const uint8_t data[2] = {0x55, 0xAA};
  ASSERT_TRUE(BridgeWriteBulk(hDriver, data, 2));
  // The bytes cross the emulated serial line at its bit rate, so the test waits before reading
  // them back on the port.
  m_clock.Sleep(3);  // two frames at the power-on rate of 9600 bit/s
  Bytes received = ReadAll(hPort);
  EXPECT_EQ(received, (Bytes{0x55, 0xAA}));
  CloseDevice(hDriver);
  CloseDevice(hPort);
}

TEST_F(EmulatorBackendTest, SharingRules) {
  struct Step {
    const char* pszName;
    ShareMode mode;
    bool bOpens;
  };
  // Each row opens (and keeps open) one more handle.
  const Step kComExclusiveFirst[] = {
      {"COM3", ShareMode::kExclusive, true},  {"COM3", ShareMode::kExclusive, false},
      {"COM3", ShareMode::kShared, false},    {"USBCOM-1", ShareMode::kShared, true},
      {"USBCOM-1", ShareMode::kShared, true}, {"USBCOM-1", ShareMode::kExclusive, false},
  };
  const Step kComSharedFirst[] = {
      {"COM3", ShareMode::kShared, true},      {"COM3", ShareMode::kShared, true},
      {"COM3", ShareMode::kExclusive, false},  {"USBCOM-1", ShareMode::kExclusive, true},
      {"USBCOM-1", ShareMode::kShared, false}, {"USBCOM-1", ShareMode::kExclusive, false},
  };
  // The tables show that each route judges sharing on its own. An exclusive COM3 still lets
  // USBCOM-1 open shared. A shared COM3 still lets USBCOM-1 open exclusive. Within one route, an
  // exclusive handle shuts out every later open, and a shared one shuts out a later exclusive one.
  for (const auto* pSteps : {kComExclusiveFirst, kComSharedFirst}) {
    std::vector<DeviceHandle> handles;
    for (size_t i = 0; i < 6; ++i) {
      DeviceHandle h = OpenDeviceHandle(pSteps[i].pszName, pSteps[i].mode);
      EXPECT_EQ(h != kInvalidHandle, pSteps[i].bOpens) << "step " << i;
      if (h != kInvalidHandle) handles.push_back(h);
    }
    for (DeviceHandle h : handles) CloseDevice(h);
    // After all six handles of a table close, the chip must take an exclusive open again, or the
    // second table would start from leftover handles.
    DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
    EXPECT_NE(h, kInvalidHandle) << "every handle closed: free again";
    CloseDevice(h);
  }
}

TEST_F(EmulatorBackendTest, UnpluggedChipCannotBeOpened) {
  auto pChip = FindEmulatedChip("COM3");
  DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  pChip->Unplug();
  EXPECT_FALSE(pChip->IsPlugged());
  // While unplugged, both routes refuse to open, and calls on the handle opened before fail, with
  // WritePort reporting 0 bytes written.
  EXPECT_EQ(OpenDeviceHandle("COM3", ShareMode::kShared), kInvalidHandle);
  EXPECT_EQ(OpenDeviceHandle("USBCOM-1", ShareMode::kShared), kInvalidHandle);
  CommState state;
  EXPECT_FALSE(GetCommState(h, &state));
  EXPECT_FALSE(SetCommMask(h, kEvCts));
  EXPECT_FALSE(EscapeCommFunction(h, kSetDtr));
  const uint8_t n = 1;
  EXPECT_EQ(WritePort(h, &n, 1), 0u);
  pChip->Replug();
  // The replugged chip is a new device: the old handle does not hold it.
  DeviceHandle h2 = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  EXPECT_NE(h2, kInvalidHandle);
  EXPECT_FALSE(GetCommState(h, &state));
  CloseDevice(h);
  CloseDevice(h2);
}

TEST_F(EmulatorBackendTest, MapFileNamesItsOwnChips) {
  SetDeviceMap(CDeviceMap::FromText(
      "[devices]\nCOM5 = emulated\nCOM6 = emulated\nUSBCOM-1 = emulated:COM6\n"
      "USBCOM-2 = emulated:COM9\nUSBCOM-3 = emulated:USBCOM-1\nLOOP = emulated:LOOP\n"
      "COM7 = emulatedX\n"));
  // Traced through ChipName: USBCOM-3 → emulated:USBCOM-1 → emulated:COM6 → "emulated", giving
  // COM6. USBCOM-2 names COM9, which is not in the map, so CanonicalName returns empty. LOOP names
  // itself until kMaxHops (8) runs out. "emulatedX" is neither "emulated" nor starts with
  // "emulated:".
  auto p5 = FindEmulatedChip("COM5");
  auto p6 = FindEmulatedChip("com6");
  ASSERT_NE(p5, nullptr);
  ASSERT_NE(p6, nullptr);
  EXPECT_NE(p5, p6);
  EXPECT_EQ(FindEmulatedChip("USBCOM-1"), p6);
  EXPECT_EQ(FindEmulatedChip("USBCOM-3"), p6);  // through another alias
  for (const char* psz : {"COM3", "USBCOM-2", "LOOP", "COM7"}) {
    EXPECT_EQ(FindEmulatedChip(psz), nullptr) << psz;
    EXPECT_EQ(OpenDeviceHandle(psz, ShareMode::kShared), kInvalidHandle) << psz;
  }

  // Each chip has its own EEPROM file.
  ASSERT_TRUE(p6->PreloadEeprom(2, {0x34, 0x12}));
  // COM5's chip keeps its own image at offset 2 and is untouched by COM6's write.
  EXPECT_EQ(p5->DumpEeprom()[2], 0x3C);
  EXPECT_EQ(p6->DumpEeprom()[2], 0x34);
  EXPECT_TRUE(std::filesystem::exists(StateFile("COM5")));
  EXPECT_TRUE(std::filesystem::exists(StateFile("COM6")));
  // COM3 is not in this map, so no chip and no file were made for it.
  EXPECT_FALSE(std::filesystem::exists(StateFile("COM3")));
  DeviceHandle h = OpenDeviceHandle("USBCOM-1", ShareMode::kShared);
  ASSERT_NE(h, kInvalidHandle);
  uint8_t device[18];
  ASSERT_TRUE(BridgeGetDeviceDescriptor(h, device));
  // Bytes 8 and 9 of a USB device descriptor are idVendor, low byte first, so 0x34, 0x12 written
  // at EEPROM offset 2 reads back as vendor 0x1234.
  EXPECT_EQ(device[8] | (device[9] << 8), 0x1234);
  CloseDevice(h);
}

TEST_F(EmulatorBackendTest, DifferentNamesNeverShareAnEepromFile) {
  SetDeviceMap(
      CDeviceMap::FromText("[devices]\nA.B = emulated\nA_B = emulated\nA%2EB = emulated\n"));
  // Through FileName, "A.B" escapes '.' (0x2E) to "A%2EB", and "A%2EB" escapes '%' (0x25) to
  // "A%252EB". So the three names get three different files even though "A.B" looks like the third
  // name's plain form.
  auto pDot = FindEmulatedChip("A.B");
  auto pUnderscore = FindEmulatedChip("A_B");
  auto pPercent = FindEmulatedChip("A%2EB");
  ASSERT_NE(pDot, nullptr);
  ASSERT_NE(pUnderscore, nullptr);
  ASSERT_NE(pPercent, nullptr);
  ASSERT_TRUE(pDot->PreloadEeprom(2, {0x01}));
  ASSERT_TRUE(pUnderscore->PreloadEeprom(2, {0x02}));
  ASSERT_TRUE(pPercent->PreloadEeprom(2, {0x03}));
  EXPECT_EQ(pDot->DumpEeprom()[2], 0x01);
  EXPECT_EQ(pUnderscore->DumpEeprom()[2], 0x02);
  EXPECT_EQ(pPercent->DumpEeprom()[2], 0x03);
  // Names of letters, digits, '-' and '_' keep their plain file names.
  EXPECT_TRUE(std::filesystem::exists(StateFile("A_B")));
  EXPECT_TRUE(std::filesystem::exists(StateFile("A%2EB")));
  EXPECT_TRUE(std::filesystem::exists(StateFile("A%252EB")));
}

TEST_F(EmulatorBackendTest, EepromOutlivesTheChipAndIsSharedBetweenInstances) {
  auto pChip = FindEmulatedChip("COM3");
  // The image goes in through the driver route's bridge request, not through PreloadEeprom.
  const Bytes image = {0x3C, 0x0E, 0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x00, 0x00, 0x00};
  DeviceHandle h = OpenDeviceHandle("USBCOM-1", ShareMode::kShared);
  ASSERT_TRUE(BridgeEepromWrite(h, 0, image.data(), static_cast<uint32_t>(image.size())));
  CloseDevice(h);
  // The EEPROM holds 256 bytes: 250 + 7 = 257 runs past the end and is refused, 250 + 6 = 256 just
  // fits.
  EXPECT_FALSE(pChip->PreloadEeprom(250, Bytes(7, 0)));
  EXPECT_TRUE(pChip->PreloadEeprom(250, Bytes(6, 0)));

  // Another program (here: a chip made afresh) finds the same bytes.
  ResetEmulatedChips();
  auto pAgain = FindEmulatedChip("COM3");
  ASSERT_NE(pAgain, pChip);
  Bytes dump = pAgain->DumpEeprom();
  ASSERT_EQ(dump.size(), 256u);
  EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 11), image);
  // In this test, byte 249 was written by neither the image nor the preload, and reads 0xFF.
  EXPECT_EQ(dump[249], 0xFF);
  EXPECT_EQ(dump[250], 0x00);
  // Two instances on one file: each sees the other's writes.
  ASSERT_TRUE(pChip->PreloadEeprom(100, {0x42}));
  EXPECT_EQ(pAgain->DumpEeprom()[100], 0x42);
}

// A request that fails at the EEPROM file says what kept it, not only that the bridge refused.
TEST_F(EmulatorBackendTest, EepromRequestsThatFailSayWhatHappened) {
  struct Outcome {
    bool bWritten;
    bool bRead;
    std::string strWriteReason;
    std::string strReadReason;
  };
  // Each request's failure is cleared first, so the reason read afterwards belongs to that request
  // alone.
  auto tryBoth = [] {
    Outcome o;
    DeviceHandle h = OpenDeviceHandle("USBCOM-1", ShareMode::kShared);
    EXPECT_NE(h, kInvalidHandle);
    const uint8_t n = 0x42;
    ClearLastDeviceFailure();
    o.bWritten = BridgeEepromWrite(h, 7, &n, 1);
    if (auto f = GetLastDeviceFailure()) o.strWriteReason = f->strReason;
    ClearLastDeviceFailure();
    uint8_t buffer[16] = {};
    uint32_t nReturned = 0;
    o.bRead = BridgeEepromRead(h, 0, buffer, sizeof buffer, &nReturned);
    if (auto f = GetLastDeviceFailure()) o.strReadReason = f->strReason;
    CloseDevice(h);
    return o;
  };

  // Another program holds the EEPROM's lock and was stopped (Ctrl-Z) while holding it.
  ASSERT_NE(FindEmulatedChip("COM3"), nullptr);
  // The child opens the lock file without O_CREAT, so the chip found above must already have made
  // it. Otherwise the child exits with status 1 instead of stopping.
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int hFd = ::open((StateFile("COM3") + ".lock").c_str(), O_RDWR);
    if (hFd < 0 || ::flock(hFd, LOCK_EX) != 0) ::_exit(1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int nStatus = 0;
  // Waiting with WUNTRACED until the child is stopped guarantees it already holds the lock when
  // the requests run.
  ASSERT_EQ(::waitpid(holder, &nStatus, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(nStatus));
  Outcome o = tryBoth();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, &nStatus, 0);
  // Both reasons must name the lock file's path and the holder's process id.
  const std::string strHolder = "(pid " + std::to_string(holder) + ")";
  EXPECT_FALSE(o.bWritten);
  EXPECT_FALSE(o.bRead);
  for (const std::string& strReason : {o.strWriteReason, o.strReadReason}) {
    EXPECT_NE(strReason.find("lock file " + StateFile("COM3") + ".lock has been held by "),
              std::string::npos)
        << strReason;
    EXPECT_NE(strReason.find(strHolder), std::string::npos) << strReason;
  }

  // A home where the state folder cannot be made: a file stands where a folder should be.
  ResetEmulatedChips();
  const std::string strBlocked = m_strDir + "/not-a-folder";
  std::ofstream(strBlocked) << "x";
  ::setenv("XDG_STATE_HOME", strBlocked.c_str(), 1);
  // Both requests must fail, and each reason must say the qb7140 folder under that path cannot be
  // made because the path is a file; the variable is set back to m_strDir afterwards.
  o = tryBoth();
  EXPECT_FALSE(o.bWritten);
  EXPECT_FALSE(o.bRead);
  for (const std::string& strReason : {o.strWriteReason, o.strReadReason}) {
    EXPECT_NE(strReason.find("the folder " + strBlocked +
                             "/qb7140 does not exist and cannot be "
                             "made (" +
                             strBlocked + " is not a folder)"),
              std::string::npos)
        << strReason;
  }
  ::setenv("XDG_STATE_HOME", m_strDir.c_str(), 1);
}

}  // namespace
}  // namespace qb
