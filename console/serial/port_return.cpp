// A port whose device went away (the far end hung up, the adapter was unplugged) stays open
// as a handle, so that every command still answers as it does on a port that fails; the status
// bar says it is gone. While "Reopen When Back" is on, the console looks for the device about
// four times a second and, once the same name opens again (the same adapter keeps its name, a
// path its target), puts the new handle in the old one's place with the settings it had: line
// settings, flow control, DTR and RTS as last commanded. A port the person closed is never
// reopened.
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "base/settings.h"
#include "console/serial/line_event_monitor.h"
#include "console/shell/console_dlg.h"
#include "device/device_failure.h"

namespace qb {
namespace {

constexpr uint32_t kReturnLookMs = 250;

}  // namespace

void CConsoleDlg::WatchGonePort() {
  if (m_hComPort == kInvalidHandle) return;
  if (!m_bPortGone) {
    std::optional<DeviceHandleInfo> info = GetDeviceHandleInfo(m_hComPort);
    if (!info || !info->bGoneReported) return;
    m_bPortGone = true;
    m_strGoneName = info->strName;
    m_goneState = info->lastState;
    m_strPortNote.clear();
    if (m_bReopenWhenBack) StartReturnTicker();
    return;
  }
  // A blocking step may be using the old handle on its own thread: the swap waits for its end.
  if (m_bReopenWhenBack && !IsInBlockingStep()) TryReopenGonePort();
}

bool CConsoleDlg::TryReopenGonePort() {
  DeviceHandle hNew = kInvalidHandle;
  {
    CDeviceFailureCollector quiet;  // not back yet is no failure to report
    hNew = OpenDeviceHandle("\\\\.\\" + m_strGoneName, ShareMode::kExclusive);
  }
  if (hNew == kInvalidHandle) return false;
  StopReturnTicker();
  const DeviceHandle hOld = m_hComPort;
  CloseDevice(hOld);
  StopMonitor();
  m_hComPort = hNew;
  if (m_hDriver == hOld) m_hDriver = hNew;  // the NT family's driver handle is the port's own
  WritePortTimeouts();
  if (m_goneState) {
    SetCommState(m_hComPort, *m_goneState);
    m_dcb = *m_goneState;
    // The settings record holds only the lines' control codes; the levels are as last set.
    if (DtrControl(*m_goneState) != kDtrControlHandshake) {
      EscapeCommFunction(m_hComPort, m_bDtrOn ? kSetDtr : kClrDtr);
    }
    if (RtsControl(*m_goneState) != kRtsControlHandshake) {
      EscapeCommFunction(m_hComPort, m_bRtsOn ? kSetRts : kClrRts);
    }
  }
  SetCommMask(m_hComPort, kMonitorEventMask);
  StartMonitor();
  ForgetLineLamps();
  ReadLineLamps();
  m_bPortGone = false;
  m_strPortNote = "reopened when back";
  return true;
}

void CConsoleDlg::ForgetGonePort() {
  StopReturnTicker();
  m_bPortGone = false;
  m_goneState.reset();
  m_strPortNote.clear();
}

// The ticker only asks for idle updates: the looking and the reopening run on the UI thread.
void CConsoleDlg::StartReturnTicker() {
  if (m_pReturnTicker) return;
  m_pReturnStop = std::make_shared<CEvent>();
  std::shared_ptr<CEvent> pStop = m_pReturnStop;
  try {
    m_pReturnTicker = std::make_unique<std::thread>([this, pStop] {
      while (!pStop->WaitFor(kReturnLookMs)) RequestIdleUpdate();
    });
  } catch (const std::system_error&) {
    m_pReturnTicker.reset();  // the port is then looked for at each action only
  }
}

void CConsoleDlg::StopReturnTicker() {
  if (m_pReturnTicker) {
    m_pReturnStop->Set();
    m_pReturnTicker->join();
    m_pReturnTicker.reset();
  }
  m_pReturnStop.reset();
}

void CConsoleDlg::LoadReopenWhenBack(const CSettings& settings) {
  m_bReopenWhenBack = settings.GetBool(kSettingsConsole, kSettingReopenWhenBack, true);
}

void CConsoleDlg::OnReopenWhenBack() {
  m_bReopenWhenBack = !m_bReopenWhenBack;
  RememberSetting(kSettingReopenWhenBack, m_bReopenWhenBack, "Reopen When Back");
  if (!m_bPortGone) return;
  if (m_bReopenWhenBack) {
    StartReturnTicker();
  } else {
    StopReturnTicker();
  }
}

}  // namespace qb
