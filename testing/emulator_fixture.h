// Test fixture for the emulated bridge: a private state directory (so every test starts with
// a new chip and its factory EEPROM), the virtual clock, the default device map and the
// backend registered.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "device/device_api.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"

namespace qb {

class CEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-emu-XXXXXX").string();
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    m_strDir = name.data();
    ::setenv("XDG_STATE_HOME", m_strDir.c_str(), 1);
    SetClock(&m_clock);
    SetDeviceMap(CDeviceMap::Defaults());
    ResetEmulatedChips();
    RegisterEmulatedBridge();
  }

  void TearDown() override {
    ResetEmulatedChips();
    SetClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }

  std::string StateFile(const std::string& strName) const {
    return m_strDir + "/qb7140/" + strName + ".eeprom";
  }

  // Opens COM3 exclusively with immediate reads and the given line format.
  DeviceHandle OpenCom(uint32_t nRate = 115200, uint8_t nSize = 8, uint8_t nParity = kNoParity,
                       uint8_t nStop = kOneStopBit) {
    DeviceHandle h = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
    EXPECT_NE(h, kInvalidHandle);
    CommState state;
    EXPECT_TRUE(GetCommState(h, &state));
    state.BaudRate = nRate;
    state.ByteSize = nSize;
    state.Parity = nParity;
    state.StopBits = nStop;
    EXPECT_TRUE(SetCommState(h, state));
    return h;
  }

  static std::vector<uint8_t> ReadAll(DeviceHandle h) {
    std::vector<uint8_t> bytes(70000);
    bytes.resize(ReadPort(h, bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
  }

  CVirtualClock m_clock;
  std::string m_strDir;
};

// Runs WaitCommEvent in a loop on its own thread, as a line-event monitor does, and records
// every completed mask.
class CEventRecorder {
 public:
  explicit CEventRecorder(DeviceHandle h)
      : m_thread([this, h] {
          uint32_t nMask = 0;
          while (WaitCommEvent(h, &nMask)) {
            std::lock_guard lock(m_mutex);
            m_masks.push_back(nMask);
          }
          m_bEnded = true;
        }) {}
  ~CEventRecorder() {
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<uint32_t> Masks() {
    std::lock_guard lock(m_mutex);
    return m_masks;
  }
  void Join() { m_thread.join(); }
  bool Ended() const { return m_bEnded; }

 private:
  std::mutex m_mutex;
  std::vector<uint32_t> m_masks;
  std::atomic<bool> m_bEnded{false};
  std::thread m_thread;
};

}  // namespace qb
