// Emulated chips by device name, each behind a recording bridge, served under the device-map
// target "fake": "NAME = fake" is NAME's chip, "NAME = fake:OTHER" reaches OTHER's chip, and
// "NAME = fake-port" is a COM port with no bridge behind it. Every chip starts with a blank
// (all zero) EEPROM. Library qb_testing_emulated.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "emulator/emulated_chip.h"
#include "testing/fake_backend.h"
#include "testing/recording_bridge.h"

namespace qb {

class CRecordedChips {
 public:
  CRecordedChips();  // serves the "fake" targets while it lives
  CRecordedChips(const CRecordedChips&) = delete;
  CRecordedChips& operator=(const CRecordedChips&) = delete;

  // Both created on first use of the name.
  std::shared_ptr<CRecordingBridge> Bridge(const std::string& strName);
  std::shared_ptr<CEmulatedChip> Chip(const std::string& strName);

 private:
  struct Entry {
    std::shared_ptr<CEmulatedChip> pChip;
    std::shared_ptr<CRecordingBridge> pBridge;
  };
  Entry& Find(const std::string& strName);
  bool Open(const std::string& strName, const std::string& strTarget, OpenedDevice* pDevice);

  std::mutex m_mutex;
  std::map<std::string, Entry> m_entries;
  CFakeBackend m_backend;  // last: it goes first, before the chips it serves
};

}  // namespace qb
