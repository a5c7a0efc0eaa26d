// The test console's dialog: the holder of all its shared state. Its handlers live with the
// module they belong to: console/shell (application, panes, menu), console/serial (port, monitor,
// settings, line and flow control), console/datatests (data tests), console/usb (bridge commands).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/event.h"
#include "device/comm.h"
#include "device/device_api.h"
#include "dialog/dialog.h"

namespace qb {

// Which pane the last context menu was opened over: 1 "Result", 2 "Command Response".
extern int32_t g_nContextPane;

class CFailureKeeper;
class CSettings;

class CConsoleDlg : public CDialog {
 public:
  CConsoleDlg();
  ~CConsoleDlg() override;

  // Shared state.
  DeviceHandle m_hComPort = kInvalidHandle;
  DeviceHandle m_hDriver = kInvalidHandle;  // on the NT family the same handle as m_hComPort
  CommState m_dcb;
  bool m_bIncrement = false;
  bool m_bWinNT = true;
  std::unique_ptr<std::thread> m_pMonitorThread;
  std::shared_ptr<CEvent> m_pStopEvent;
  bool m_bDtrOn = false;
  bool m_bRtsOn = false;
  std::string m_strLen;
  std::string m_strLoopTimes;
  bool m_bRand = false;
  std::string m_strFixByte;
  bool m_bFix = false;
  bool m_bGP0OutputEnable = false;
  bool m_bGP1OutputEnable = false;

  // Panes and message pump (console/shell).
  void AppendResponseLine(const std::string& strLine);  // any thread
  void AppendResultLine(const std::string& strLine);
  bool PumpWaitingMessages();
  // A long command stopped by Escape says so in the status bar's reason field, not in a pane.
  void NoteCommandStopped(std::string strWhat);
  // The port field's note on a data write that waits; empty removes it.
  void ShowWriteProgress(std::string strNote);
  // Any thread (the monitor): line events the status bar's lamps have not shown yet.
  void NoteLineEvents(uint32_t nEvents);
  // UI thread: reads the open port's modem lines for the lamps (after a line command).
  void ReadLineLamps();

  // Handlers and operations, by module.
  // console/shell
  void OnClearPane();
  void OnClearAll();
  void OnReopenWhenBack();  // the pane menu's toggle; remembered in the settings file
  void OnTimeStamps();      // likewise
  void OnLogToFile();       // asks for a file and logs to it, or stops the log that runs
  bool ReopensWhenBack() const { return m_bReopenWhenBack; }
  void OnComPortChange();
  // console/serial
  void OnOpenPort();
  void OnClosePort();
  void OnSetPortStatus();
  void OnGetPortStatus();
  void OnDtr();
  void OnRts();
  void SetDtr(bool bOn);
  void SetRts(bool bOn);
  void OnHardwareFlow();
  void OnSoftwareFlow();
  void OnNoFlow();
  void SetHardwareFlowControl();
  void SetSoftwareFlowControl();
  void DisableFlowControl();
  // console/datatests
  void OnWriteData();
  void OnReadData();
  void OnSendTxt();
  void OnOpenTxt();
  void OnLoopCheck();
  // console/usb
  void OnDeviceDesc();
  void OnConfigDesc();
  void OnStringDesc();
  void AppendFieldLine(uint32_t nValue, const char* pszName);
  void OnOpenDrv();
  void OnCloseDrv();
  void OnVendorSet();
  void OnVendorGet();
  void OnSetLineState();
  void OnFeatureSet();
  void OnFeatureGet();
  void OnFeatureClear();
  void OnReadInterrupt();
  void OnWriteBulk();
  void OnReadBulk();
  void OnIncrement();
  void OnEepromWrite();
  void OnEepromReadData();
  void OnEepromReadStatus();
  void OnGp0OutputEnable();
  void OnGp0Get();
  void OnGp0Set();
  void OnGp1OutputEnable();
  void OnGp1Get();
  void OnGp1Set();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDestroy() override;  // console/serial
  void OnContextMenu(int nIdUnder, int x, int y) override;
  const MessageMapEntry* GetMessageMap() const override;
  void OnIdleUpdate() override;  // console/shell: the status bar

 private:
  // The status bar's last failure: kept from start-up until the dialog is destroyed.
  void StartStatusBar();
  void StopStatusBar();
  void ClearFailureReason();
  std::unique_ptr<CFailureKeeper> m_pFailures;
  bool m_bLogField = false;  // the status bar has the log's field: it came with the first log

  // The status bar's modem-line lamps and the last line event's detail (console/serial).
  void TakeLineEventsForLamps();
  void ForgetLineLamps();
  std::string LineLampsText() const;
  std::atomic<uint32_t> m_nLampEvents{0};
  bool m_bLampsKnown = false;  // m_nLampStatus was read from the port
  uint32_t m_nLampStatus = 0;
  std::string m_strLampDetail;

  // Stops the monitor by the fixed hand-shake (console/serial).
  void StopMonitor();
  // Starts the line-event monitor on the open port (console/serial).
  void StartMonitor();
  // Sets the port's time-outs as every open does (console/serial).
  void WritePortTimeouts();

  // A port whose device went away, watched until the device is back and then reopened with
  // the settings it had (console/serial/port_return.cpp). UI thread, from the idle update.
  void WatchGonePort();
  bool TryReopenGonePort();
  // The person opened or closed a port: a gone one is no longer waited for.
  void ForgetGonePort();
  void LoadReopenWhenBack(const CSettings& settings);  // at start
  // The settings file, read once at start; what it cannot take is said on standard error.
  void LoadSettings();
  // Writes one choice to the settings file; a failure is said on standard error.
  void RememberSetting(std::string_view key, bool bValue, std::string_view strWhat);
  void StartReturnTicker();
  void StopReturnTicker();
  bool m_bReopenWhenBack = true;
  bool m_bPortGone = false;
  std::string m_strGoneName;
  std::optional<CommState> m_goneState;  // the settings the port had when it went
  std::string m_strPortNote;             // said after the port's state ("reopened when back")
  std::string m_strWriteNote;            // a waiting data write's progress, said after that
  std::unique_ptr<std::thread> m_pReturnTicker;
  std::shared_ptr<CEvent> m_pReturnStop;
};

class CConsoleApp : public CWinApp {
 public:
  CConsoleApp() : CWinApp("test") {}
  bool InitInstance() override;
};

}  // namespace qb
