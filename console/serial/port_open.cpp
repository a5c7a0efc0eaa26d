// Opening and closing the port, and stopping the line-event monitor.
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "console/serial/line_event_monitor.h"
#include "console/serial/port_preparation.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"

namespace qb {
namespace {

// Reads return at once with what has arrived; a write of n bytes ends within 5 * n + 1000 ms.
constexpr CommTimeouts kPortTimeouts{0xFFFFFFFF, 0, 0, 5, 1000};

}  // namespace

void CConsoleDlg::OnOpenPort() {
  if (m_hComPort != kInvalidHandle) OnClosePort();
  ForgetGonePort();
  ClearFailureReason();
  ForgetLineLamps();
  const int nIndex = GetCurSel(IDC_COM_PORT);
  if (nIndex < 0) return;
  const std::string strName = GetItemText(IDC_COM_PORT, nIndex);
  // The path goes through the device map; a name that is not in it does not open.
  m_hComPort = OpenDeviceHandle("\\\\.\\" + strName, ShareMode::kExclusive);
  const bool bOpened = m_hComPort != kInvalidHandle;
  AppendResponseLine("OPEN " + strName + " port " + (bOpened ? "Successfully!" : "FAILED."));
  if (!bOpened) return;

  WritePortTimeouts();
  PrepareAfterTimeouts(*this);

  SetCommMask(m_hComPort, kMonitorEventMask);
  StartMonitor();
  PrepareAfterMonitorStart(*this);
}

void CConsoleDlg::WritePortTimeouts() {
  CommTimeouts timeouts;
  GetCommTimeouts(m_hComPort, &timeouts);
  timeouts = kPortTimeouts;
  SetCommTimeouts(m_hComPort, timeouts);
}

void CConsoleDlg::StartMonitor() {
  m_pStopEvent = std::make_shared<CEvent>();
  if (!m_pMonitorThread) {
    auto pParams = std::make_unique<MonitorThreadParams>();
    pParams->hPort = m_hComPort;
    pParams->pStopEvent = m_pStopEvent;
    pParams->pDlg = this;
    // A thread that cannot be started leaves the port open without line-event reports, and
    // closing then skips the stop-and-wait step.
    try {
      m_pMonitorThread = std::make_unique<std::thread>(LineEventMonitor, std::move(pParams));
    } catch (const std::system_error&) {
      m_pMonitorThread.reset();
    }
  }
}

void CConsoleDlg::OnClosePort() {
  if (m_hComPort == kInvalidHandle) return;
  ForgetGonePort();
  PrepareBeforePortClose(*this);
  CloseDevice(m_hComPort);
  m_hComPort = kInvalidHandle;
  StopMonitor();
  ForgetLineLamps();
  AppendResponseLine("Close COM port Successfully!");
  PrepareAfterPortClose(*this);
}

void CConsoleDlg::OnDestroy() {
  CDialog::OnDestroy();
  StopReturnTicker();
  if (m_hComPort != kInvalidHandle) {
    CloseDevice(m_hComPort);
    m_hComPort = kInvalidHandle;
  }
  StopMonitor();
  StopStatusBar();
}

// The port handle is closed already, which has ended the monitor's pending wait; the stop
// event keeps it from starting another. Lines it still hands over wait in the pane's queue,
// so the monitor never waits on the UI thread while the UI thread joins it.
void CConsoleDlg::StopMonitor() {
  if (m_pMonitorThread) {
    m_pStopEvent->Set();
    m_pMonitorThread->join();
    m_pMonitorThread.reset();
  }
  m_pStopEvent.reset();
}

}  // namespace qb
