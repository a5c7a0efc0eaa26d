/*
 * Serves a CCannedBridge through the device layer. Control records each request and counts it per
 * code, fails once that count reaches the code's m_failFrom threshold, and otherwise copies canned
 * bytes chosen by code, or by index for string-descriptor requests. OpenFakeBridge keeps the
 * bridge in a file-scope pointer that the "fakebridge" backend reads. CloseFakeBridge drops that
 * pointer and restores the default map.
 */
#include "testing/fake_bridge.h"

#include <algorithm>
#include <cstring>

#include "driver/bridge_requests.h"

namespace qb {

bool CCannedBridge::Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut,
                            uint32_t nOut, uint32_t* pReturned) {
  m_requests.push_back({nCode, std::vector<uint8_t>(pIn, pIn + nIn), nOut});
  const int nSeen = m_seen[nCode]++;
  *pReturned = 0;
  auto fail = m_failFrom.find(nCode);
  // nSeen counts the earlier requests with this code, so with m_failFrom set to 2 the first two
  // requests succeed and the third and later ones fail.
  if (fail != m_failFrom.end() && nSeen >= fail->second) return false;
  const std::vector<uint8_t>* pAnswer = nullptr;
  if (nCode == IOCTL_BRIDGE_GET_STRING_DESCRIPTOR && nIn > 0) {
    auto it = m_strings.find(pIn[0]);
    if (it != m_strings.end()) pAnswer = &it->second;
  } else {
    auto it = m_answers.find(nCode);
    if (it != m_answers.end()) pAnswer = &it->second;
  }
  uint32_t nCopied = 0;
  if (pAnswer != nullptr) {
    nCopied = std::min(nOut, static_cast<uint32_t>(pAnswer->size()));
    if (nCopied != 0) std::memcpy(pOut, pAnswer->data(), nCopied);
  }
  // A reported count replaces the copied one, so a test can claim more or fewer bytes than the
  // buffer actually received.
  auto reported = m_reportedCounts.find(nCode);
  *pReturned = reported != m_reportedCounts.end() ? reported->second : nCopied;
  return true;
}

namespace {
std::shared_ptr<CCannedBridge> g_pServedBridge;
}  // namespace

DeviceHandle OpenFakeBridge(std::shared_ptr<CCannedBridge> pBridge) {
  g_pServedBridge = std::move(pBridge);
  RegisterDeviceBackend(
      "fakebridge", [](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
        pDevice->pBridge = g_pServedBridge;
        return g_pServedBridge != nullptr;
      });
  // The installed map names only USBCOM-1 until CloseFakeBridge brings back the defaults.
  SetDeviceMap(CDeviceMap::FromText("[devices]\nUSBCOM-1 = fakebridge\n"));
  return OpenDeviceHandle("\\\\.\\USBCOM-1", ShareMode::kShared);
}

void CloseFakeBridge(DeviceHandle h) {
  CloseDevice(h);
  g_pServedBridge.reset();
  SetDeviceMap(CDeviceMap::Defaults());
}

}  // namespace qb
