// A bridge chip for the writer's tests: answers the descriptor probe and EEPROM reads and
// writes from 256 bytes of memory, records every request, and fails, shortens or garbles
// requests on demand. Register it as the "fake" device backend with RegisterFakeChips.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"

namespace qb {

class CFakeBridgeChip final : public IBridgeControl {
 public:
  struct Request {
    uint32_t nCode;
    std::vector<uint8_t> input;
  };

  bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut, uint32_t nOut,
               uint32_t* pReturned) override;

  std::array<uint8_t, 256> m_eeprom{};
  std::vector<Request> m_requests;
  bool m_bPlugged = true;
  uint32_t m_nFailCode = 0;  // the next m_nFailCount requests with this code fail
  int m_nFailCount = 0;
  uint32_t m_nReadLimit = 256;  // an EEPROM read returns at most this many bytes
  bool m_bGarbleReads = false;  // an EEPROM read returns byte 5 inverted

  std::vector<Request> RequestsWithCode(uint32_t nCode) const;
};

// Chips by device name. In the device map, "fake" is a chip of its own, "fake:OTHER" reaches
// OTHER's chip, and "fake-port" is a COM port without a bridge behind it.
class CFakeChips {
 public:
  CFakeChips();   // registers the backend
  ~CFakeChips();  // unregisters it
  std::shared_ptr<CFakeBridgeChip> Chip(const std::string& strName);

 private:
  std::map<std::string, std::shared_ptr<CFakeBridgeChip>> m_chips;
};

}  // namespace qb
