// The device-map target "fake" and every target that begins with it ("fake:COM3",
// "fake-port"): registered in this one place and served by the handler of the CFakeBackend
// alive at the time. With none alive every such open fails, so a handler never outlives the
// test objects it reports to.
#pragma once

#include "device/device_api.h"

namespace qb {

class CFakeBackend {
 public:
  explicit CFakeBackend(DeviceBackend handler);
  ~CFakeBackend();
  CFakeBackend(const CFakeBackend&) = delete;
  CFakeBackend& operator=(const CFakeBackend&) = delete;
};

}  // namespace qb
