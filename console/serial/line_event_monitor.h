// The line-event monitor: a worker thread that, while a port is open, reports modem-line
// changes, breaks and line errors in the "Command Response" pane.
#pragma once

#include <cstdint>
#include <memory>

#include "base/event.h"
#include "device/device_api.h"

namespace qb {

class CConsoleDlg;

// RXFLAG, CTS, DSR, RLSD, BREAK, ERR and RING. RXFLAG only wakes the monitor.
constexpr uint32_t kMonitorEventMask = 0x01FA;

// Made on the heap by the opening side; the thread takes it over.
struct MonitorThreadParams {
  DeviceHandle hPort = kInvalidHandle;
  std::shared_ptr<CEvent> pStopEvent;
  CConsoleDlg* pDlg = nullptr;
};

// The thread body: copies and frees its parameters, then reports every completed line-event
// wait until the stop event is set. A wait ends early when the port handle is closed, so the
// closing side closes the handle first and then sets the stop event. Returns 0.
uint32_t LineEventMonitor(std::unique_ptr<MonitorThreadParams> pParams);

}  // namespace qb
