/*
 * Implements the writer tests' fake bridge chip and the "fake" backend that hands chips out by
 * name. Control records each request before any check. It then refuses every request while
 * unplugged, fails the next m_nFailCount requests of m_nFailCode, and serves only the
 * device-descriptor probe and EEPROM writes and reads against m_eeprom; any other code fails.
 * CFakeChips creates chips on first lookup and keeps them, so a test that asks for a name gets the
 * chip the backend handed out.
 */
#include "testing/fake_bridge_chip.h"

#include <algorithm>

#include "driver/bridge_requests.h"
#include "platform/device_api.h"
#include "testing/fake_serial_port.h"

namespace qb {

bool CFakeBridgeChip::Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut,
                              uint32_t nOut, uint32_t* pReturned) {
  m_requests.push_back({nCode, std::vector<uint8_t>(pIn, pIn + nIn)});
  *pReturned = 0;
  if (!m_bPlugged) return false;
  if (m_nFailCount > 0 && nCode == m_nFailCode) {
    --m_nFailCount;
    return false;
  }
  if (nCode == IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR) {
    if (nOut < kDeviceDescriptorSize) return false;
    std::fill(pOut, pOut + kDeviceDescriptorSize, uint8_t{0});
    pOut[0] = kDeviceDescriptorSize;
    pOut[1] = 1;
    *pReturned = kDeviceDescriptorSize;
    return true;
  }
  if (nCode == IOCTL_BRIDGE_EEPROM_WRITE) {
    if (nIn < 1) return false;
    // Byte 0 is the start offset and the rest are data; bytes that would land past the 256-byte
    // memory are dropped, so offset 254 with 4 data bytes writes only cells 254 and 255.
    for (uint32_t i = 1; i < nIn && pIn[0] + i - 1 < m_eeprom.size(); ++i) {
      m_eeprom[pIn[0] + i - 1] = pIn[i];
    }
    return true;
  }
  if (nCode == IOCTL_BRIDGE_EEPROM_READ) {
    if (nIn < 2) return false;
    // The offset is little-endian from bytes 0 and 1, and the count is the smallest of nOut,
    // m_nReadLimit and the bytes left after the offset.
    const size_t nOffset = static_cast<size_t>(pIn[0] | (pIn[1] << 8));
    uint32_t n = std::min(nOut, m_nReadLimit);
    n = static_cast<uint32_t>(
        std::min<size_t>(n, m_eeprom.size() - std::min(nOffset, m_eeprom.size())));
    std::copy_n(m_eeprom.begin() + static_cast<std::ptrdiff_t>(nOffset), n, pOut);
    if (m_bGarbleReads && n > 5) pOut[5] = static_cast<uint8_t>(~pOut[5]);
    *pReturned = n;
    return true;
  }
  return false;
}

std::vector<CFakeBridgeChip::Request> CFakeBridgeChip::RequestsWithCode(uint32_t nCode) const {
  std::vector<Request> r;
  for (const Request& q : m_requests) {
    if (q.nCode == nCode) r.push_back(q);
  }
  return r;
}

CFakeChips::CFakeChips() {
  RegisterDeviceBackend("fake", [this](const std::string& strName, const std::string& strTarget,
                                       ShareMode, OpenedDevice* pDevice) {
    if (strTarget == "fake-port") {
      pDevice->pPort = std::make_shared<CFakeSerialPort>();
      return true;
    }
    const size_t nColon = strTarget.find(':');
    auto pChip = Chip(nColon == std::string::npos ? strName : strTarget.substr(nColon + 1));
    if (!pChip->m_bPlugged) return false;
    pDevice->pBridge = pChip;
    return true;
  });
}

CFakeChips::~CFakeChips() {
  // Registering "fake" again with a handler that refuses every open keeps the backend from calling
  // into this destroyed object.
  RegisterDeviceBackend("fake", [](const std::string&, const std::string&, ShareMode,
                                   OpenedDevice*) { return false; });
}

std::shared_ptr<CFakeBridgeChip> CFakeChips::Chip(const std::string& strName) {
  auto& p = m_chips[strName];
  if (!p) p = std::make_shared<CFakeBridgeChip>();
  return p;
}

}  // namespace qb
