// A bridge for the console's command tests: records every request, answers from canned bytes
// and fails the requests it is told to. Served as the device "USBCOM-1" through the device-map
// target "fakebridge", so a test holds a real handle on it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/device.h"
#include "platform/device_api.h"

namespace qb {

struct RecordedRequest {
  uint32_t nCode;
  std::vector<uint8_t> input;
  uint32_t nOutSize;
};

class CCannedBridge : public IBridgeControl {
 public:
  bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut, uint32_t nOut,
               uint32_t* pReturned) override;

  std::vector<RecordedRequest> m_requests;
  // Bytes copied into the output buffer (as many as fit); the count reported is what was
  // copied unless m_reportedCounts names another.
  std::map<uint32_t, std::vector<uint8_t>> m_answers;
  // String descriptors by index (byte 0 of the input).
  std::map<uint8_t, std::vector<uint8_t>> m_strings;
  std::map<uint32_t, uint32_t> m_reportedCounts;
  // A code fails from its nth request on (0: every request).
  std::map<uint32_t, int> m_failFrom;

 private:
  std::map<uint32_t, int> m_seen;
};

// Serves pBridge as "USBCOM-1" and opens a handle on it; CloseFakeBridge undoes both.
DeviceHandle OpenFakeBridge(std::shared_ptr<CCannedBridge> pBridge);
void CloseFakeBridge(DeviceHandle h);

}  // namespace qb
