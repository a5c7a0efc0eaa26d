// Backends of the test's own, in a program of their own: the registry keeps what is
// registered for the life of the process.
#include "device/device_backend.h"

#include <gtest/gtest.h>

#include <atomic>

#include "device/comm.h"
#include "device/device_api.h"
#include "device/device_description.h"
#include "testing/fake_serial_port.h"

namespace qb {
namespace {

std::atomic<int> g_nRingSettles{0};
// The ports the last opens made; only this test's thread opens.
std::shared_ptr<CFakeSerialPort> g_pRingPort;
std::shared_ptr<CFakeSerialPort> g_pBellPort;

// "ring:N", N decimal digits: described; "bell": known but not described.
void RegisterRingAndBell(const std::string& strRingWord) {
  DeviceBackendDescriptor ring;
  ring.strPrefix = "ring";
  ring.targetForms = {"ring:N"};
  ring.fnIsTarget = [](std::string_view strTarget) {
    return strTarget.size() > 5 && strTarget.substr(0, 5) == "ring:" &&
           strTarget.find_first_not_of("0123456789", 5) == std::string_view::npos;
  };
  ring.fnDescribe = [strRingWord](const CDeviceMap&, const std::string& strTarget) {
    return strTarget.size() > 5 ? strRingWord + " of " + strTarget.substr(5) : std::string();
  };
  ring.fnOpen = [](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
    pDevice->pPort = g_pRingPort = std::make_shared<CFakeSerialPort>();
    return true;
  };
  ring.fnSettleForScriptedRun = [](ISerialPort& port, uint32_t nRealMs) {
    ++g_nRingSettles;
    return static_cast<CFakeSerialPort&>(port).SettleEventsForScriptedRun(nRealMs);
  };
  RegisterDeviceBackend(std::move(ring));

  DeviceBackendDescriptor bell;
  bell.strPrefix = "bell";
  bell.targetForms = {"bell"};
  bell.fnIsTarget = [](std::string_view strTarget) { return strTarget == "bell"; };
  bell.fnOpen = [](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
    pDevice->pPort = g_pBellPort = std::make_shared<CFakeSerialPort>();
    return true;
  };
  RegisterDeviceBackend(std::move(bell));
}

const char kMap[] =
    "[devices]\nCOM1 = ring:4\nCOM2 = ring:x\nCOM3 = bell\nCOM4 = other\nCOM5 = bells\n";

TEST(DeviceBackendTest, TheMapAndTheDescriptionsAskTheBackends) {
  RegisterRingAndBell("ring");
  const CDeviceMap map = CDeviceMap::FromText(kMap);
  std::vector<std::pair<int, std::string>> warnings;
  for (const MapWarning& w : map.Warnings()) warnings.emplace_back(w.nLine, w.strText);
  EXPECT_EQ(warnings, (std::vector<std::pair<int, std::string>>{
                          {3, "COM2 = ring:x: a target is ring:N or bell"},
                          {5, "COM4 = other: a target is ring:N or bell"},
                          {6, "COM5 = bells: a target is ring:N or bell"}}));
  const std::pair<const char*, const char*> cases[] = {
      {"COM1", "ring of 4"},
      {"COM2", "ring of x"},               // the backend's prefix, not a form it knows
      {"COM3", "unknown kind of target"},  // a backend that cannot describe
      {"COM4", "unknown kind of target"},  // no backend
  };
  for (const auto& [name, kind] : cases) {
    DeviceDescription d;
    ASSERT_TRUE(DescribeDevice(map, name, &d)) << name;
    EXPECT_EQ(d.strKind, kind) << name;
  }

  // Registering a prefix again replaces its record, in its place.
  RegisterRingAndBell("loop");
  EXPECT_EQ(DescribeKnownTargetForms(), "ring:N or bell");
  DeviceDescription d;
  ASSERT_TRUE(DescribeDevice(map, "COM1", &d));
  EXPECT_EQ(d.strKind, "loop of 4");
}

// Settling asks only the backends that can settle, each for the ports it opened.
TEST(DeviceBackendTest, SettlingReachesThePortsOfBackendsThatCan) {
  RegisterRingAndBell("ring");
  SetDeviceMap(CDeviceMap::FromText(kMap));
  const DeviceHandle hRing = OpenDeviceHandle("COM1", ShareMode::kShared);
  const DeviceHandle hBell = OpenDeviceHandle("COM3", ShareMode::kShared);
  ASSERT_NE(hRing, kInvalidHandle);
  ASSERT_NE(hBell, kInvalidHandle);
  EXPECT_EQ(OpenDeviceHandle("COM4", ShareMode::kShared), kInvalidHandle);

  // Nothing signalled: settled at once.
  for (DeviceHandle h : {hRing, hBell}) ASSERT_TRUE(SetCommMask(h, kEvCts));
  g_nRingSettles = 0;
  EXPECT_TRUE(SettleLineEventsForScriptedRun(0));
  EXPECT_EQ(g_nRingSettles, 1);

  // An event nobody takes keeps the ring port from settling...
  g_pRingPort->SignalEvents(kEvCts);
  g_pBellPort->SignalEvents(kEvCts);
  EXPECT_FALSE(SettleLineEventsForScriptedRun(20));
  // ...while the bell port, whose backend cannot settle, is not asked.
  CloseDevice(hRing);
  g_nRingSettles = 0;
  EXPECT_TRUE(SettleLineEventsForScriptedRun(20));
  EXPECT_EQ(g_nRingSettles, 0);
  CloseDevice(hBell);
  g_pRingPort.reset();
  g_pBellPort.reset();
  ReloadDeviceMap();
}

}  // namespace
}  // namespace qb
