#include "console/serial/line_event_monitor.h"

#include "console/shell/console_dlg.h"
#include "device/comm.h"

namespace qb {
namespace {

struct EventLine {
  uint32_t nEvent;
  const char* pszLine;
};

// One completed wait is reported in this order, whatever order the events came in.
constexpr EventLine kEventLines[] = {
    {kEvErr, "Line Status ERROR!"}, {kEvCts, "CTS Changed!"}, {kEvDsr, "DSR Changed!"},
    {kEvBreak, "BREAK ERROR!"},     {kEvRing, "RI Changed!"}, {kEvRlsd, "DCD Changed!"},
};

constexpr uint32_t kLampEvents = kEvErr | kEvCts | kEvDsr | kEvBreak | kEvRing | kEvRlsd;

}  // namespace

uint32_t LineEventMonitor(std::unique_ptr<MonitorThreadParams> pParams) {
  const MonitorThreadParams params = *pParams;
  pParams.reset();
  CEvent& stop = *params.pStopEvent;
  while (!stop.TryWait()) {
    uint32_t nMask = 0;
    if (!WaitCommEvent(params.hPort, &nMask)) {
      // The handle is closed or the device is gone: no event can come any more.
      stop.Wait();
      break;
    }
    for (const EventLine& line : kEventLines) {
      if ((nMask & line.nEvent) != 0) params.pDlg->AppendResponseLine(line.pszLine);
    }
    // The lamps read the lines and the error kinds on the UI thread, once per idle update
    // however many events came meanwhile; noted after the pane lines so that a log has the
    // event's detail after them.
    if ((nMask & kLampEvents) != 0) params.pDlg->NoteLineEvents(nMask & kLampEvents);
    params.pDlg->PumpWaitingMessages();
  }
  return 0;
}

}  // namespace qb
