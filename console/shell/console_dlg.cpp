/*
 * Builds the console dialog from the console template and wires its controls and pane-menu
 * commands to handlers through a static message map. At start-up it picks the platform family,
 * puts fixed defaults into the port and data-test fields, loads the remembered settings and starts
 * the status bar, in that order. Lines reach the two list panes through thin append helpers. The
 * context menu records which pane it was opened over in g_nContextPane, and the Clear command
 * reads that value later. CConsoleApp runs one dialog modally and keeps m_pMainWnd pointing at it
 * only while the modal loop runs.
 */
#include "console/shell/console_dlg.h"

#include "dialog/failure_keeper.h"

#include "console/shell/console_resource.h"
#include "console/shell/console_template.h"

namespace qb {

// 0 means no pane has been recorded. Only OnContextMenu sets this, and only OnClearPane reads it,
// so the value outlives a single menu.
int32_t g_nContextPane = 0;

CConsoleDlg::CConsoleDlg() : CDialog(ConsoleDialogTemplate()) {}

// A dialog that was created but never destroyed through the framework still stops its monitor
// and closes its port, so that no thread outlives the object.
CConsoleDlg::~CConsoleDlg() {
  Destroy();
}

const MessageMapEntry* CConsoleDlg::GetMessageMap() const {
  // The table is built once, on the first call, and every later call returns the same array.
  // QB_END_MESSAGE_MAP must stay last. The pane-menu command entries are what make a choice
  // returned by TrackPopupMenu reach its handler.
  static const MessageMapEntry kMap[] = {
      QB_ON_COMMAND(ID_MENU_CLEAR, &CConsoleDlg::OnClearPane),
      QB_ON_COMMAND(ID_MENU_REOPEN_WHEN_BACK, &CConsoleDlg::OnReopenWhenBack),
      QB_ON_COMMAND(ID_MENU_TIME_STAMPS, &CConsoleDlg::OnTimeStamps),
      QB_ON_COMMAND(ID_MENU_LOG_TO_FILE, &CConsoleDlg::OnLogToFile),
      QB_ON_CLICKED(IDC_CLEAR_ALL, &CConsoleDlg::OnClearAll),
      QB_ON_SELCHANGE(IDC_COM_PORT, &CConsoleDlg::OnComPortChange),
      QB_ON_CLICKED(IDC_OPEN_PORT, &CConsoleDlg::OnOpenPort),
      QB_ON_CLICKED(IDC_CLOSE_PORT, &CConsoleDlg::OnClosePort),
      QB_ON_CLICKED(IDC_SET_PORT_STATUS, &CConsoleDlg::OnSetPortStatus),
      QB_ON_CLICKED(IDC_GET_PORT_STATUS, &CConsoleDlg::OnGetPortStatus),
      QB_ON_CLICKED(IDC_DTR, &CConsoleDlg::OnDtr),
      QB_ON_CLICKED(IDC_RTS, &CConsoleDlg::OnRts),
      QB_ON_CLICKED(IDC_HW_FLOW, &CConsoleDlg::OnHardwareFlow),
      QB_ON_CLICKED(IDC_SW_FLOW, &CConsoleDlg::OnSoftwareFlow),
      QB_ON_CLICKED(IDC_NO_FLOW, &CConsoleDlg::OnNoFlow),
      QB_ON_CLICKED(IDC_WRITE_DATA, &CConsoleDlg::OnWriteData),
      QB_ON_CLICKED(IDC_READ_DATA, &CConsoleDlg::OnReadData),
      QB_ON_CLICKED(IDC_SEND_TXT, &CConsoleDlg::OnSendTxt),
      QB_ON_CLICKED(IDC_OPEN_TXT, &CConsoleDlg::OnOpenTxt),
      QB_ON_CLICKED(IDC_LOOP_CHECK, &CConsoleDlg::OnLoopCheck),
      QB_ON_CLICKED(IDC_DEVICE_DESC, &CConsoleDlg::OnDeviceDesc),
      QB_ON_CLICKED(IDC_CONFIG_DESC, &CConsoleDlg::OnConfigDesc),
      QB_ON_CLICKED(IDC_STRING_DESC, &CConsoleDlg::OnStringDesc),
      QB_ON_CLICKED(IDC_OPEN_DRV, &CConsoleDlg::OnOpenDrv),
      QB_ON_CLICKED(IDC_CLOSE_DRV, &CConsoleDlg::OnCloseDrv),
      QB_ON_CLICKED(IDC_VENDOR_SET, &CConsoleDlg::OnVendorSet),
      QB_ON_CLICKED(IDC_VENDOR_GET, &CConsoleDlg::OnVendorGet),
      QB_ON_CLICKED(IDC_SET_LINE_SET, &CConsoleDlg::OnSetLineState),
      QB_ON_CLICKED(IDC_FEATURE_SET, &CConsoleDlg::OnFeatureSet),
      QB_ON_CLICKED(IDC_FEATURE_GET, &CConsoleDlg::OnFeatureGet),
      QB_ON_CLICKED(IDC_FEATURE_CLEAR, &CConsoleDlg::OnFeatureClear),
      QB_ON_CLICKED(IDC_INT, &CConsoleDlg::OnReadInterrupt),
      QB_ON_CLICKED(IDC_WRITE_BULK, &CConsoleDlg::OnWriteBulk),
      QB_ON_CLICKED(IDC_READ_BULK, &CConsoleDlg::OnReadBulk),
      QB_ON_CLICKED(IDC_INCREMENT, &CConsoleDlg::OnIncrement),
      QB_ON_CLICKED(IDC_EEPROM_WRITE, &CConsoleDlg::OnEepromWrite),
      QB_ON_CLICKED(IDC_EEPROM_READ_DATA, &CConsoleDlg::OnEepromReadData),
      QB_ON_CLICKED(IDC_EEPROM_READ_STATUS, &CConsoleDlg::OnEepromReadStatus),
      QB_ON_CLICKED(IDC_GP0_OUTPUT_ENABLE, &CConsoleDlg::OnGp0OutputEnable),
      QB_ON_CLICKED(IDC_GP0_GET, &CConsoleDlg::OnGp0Get),
      QB_ON_CLICKED(IDC_GP0_SET, &CConsoleDlg::OnGp0Set),
      QB_ON_CLICKED(IDC_GP1_OUTPUT_ENABLE, &CConsoleDlg::OnGp1OutputEnable),
      QB_ON_CLICKED(IDC_GP1_GET, &CConsoleDlg::OnGp1Get),
      QB_ON_CLICKED(IDC_GP1_SET, &CConsoleDlg::OnGp1Set),
      QB_END_MESSAGE_MAP,
  };
  return kMap;
}

void CConsoleDlg::DoDataExchange(CDataExchange* pDX) {
  // pDX decides the direction. With UpdateData(false) the members are written into the controls,
  // so the three strings and five checks move together.
  DDX_Text(pDX, IDC_LEN, m_strLen);
  DDX_Text(pDX, IDC_LOOP_TIMES, m_strLoopTimes);
  DDX_Check(pDX, IDC_RAND, m_bRand);
  DDX_Text(pDX, IDC_FIX_BYTE, m_strFixByte);
  DDX_Check(pDX, IDC_FIX, m_bFix);
  DDX_Check(pDX, IDC_GP0_OUTPUT_ENABLE, m_bGP0OutputEnable);
  DDX_Check(pDX, IDC_GP1_OUTPUT_ENABLE, m_bGP1OutputEnable);
}

bool CConsoleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // A clear top bit in GetVersion marks the NT family. On it the driver name is the chosen COM
  // port's own name; on the other family it is the fixed USBCOM-1.
  m_bWinNT = (GetVersion() & 0x80000000u) == 0;
  SetCurSel(IDC_COM_PORT, 2);   // "COM3"
  SetCurSel(IDC_SIZE, 3);       // "8"
  SetCurSel(IDC_STOP_BITS, 0);  // "1"
  SetCurSel(IDC_PARITY, 0);     // "None"
  SetCurSel(IDC_RATE, 17);      // "115200"
  SetDlgItemText(IDC_DRIVER_NAME, m_bWinNT ? "COM3" : "USBCOM-1");
  // No monitor thread exists at start; one is created only once a port is open.
  m_pMonitorThread.reset();
  m_strLen = "512";
  m_strLoopTimes = "1";
  m_strFixByte = "0";
  // This must follow the three string assignments or the edit fields would stay empty.
  // LoadSettings then overrides remembered choices, and StartStatusBar comes last so its first
  // update sees the selected port.
  UpdateData(false);
  LoadSettings();
  StartStatusBar();
  return true;
}

void CConsoleDlg::AppendResponseLine(const std::string& strLine) {
  AppendPaneLine(IDC_RESPONSE_PANE, strLine);
}

void CConsoleDlg::AppendResultLine(const std::string& strLine) {
  AppendPaneLine(IDC_RESULT_PANE, strLine);
}

bool CConsoleDlg::PumpWaitingMessages() {
  return CDialog::PumpWaitingMessages();
}

void CConsoleDlg::OnComPortChange() {
  // The combo text is cut to at most seven characters before it becomes the driver name. On the
  // other family the driver name is left as set at start.
  std::string name = GetDlgItemText(IDC_COM_PORT).substr(0, 7);
  if (m_bWinNT) SetDlgItemText(IDC_DRIVER_NAME, name);
}

void CConsoleDlg::OnContextMenu(int nIdUnder, int x, int y) {
  // The pane is recorded before the menu shows: the chosen command runs after this returns.
  if (nIdUnder == IDC_RESULT_PANE) {
    g_nContextPane = 1;
  } else if (nIdUnder == IDC_RESPONSE_PANE) {
    g_nContextPane = 2;
  } else {
    return;
  }
  // The menu is rebuilt on every opening: the template's items, a separator with command 0, then
  // three checkable items. Their check marks reflect the state at the moment the menu opens.
  MenuTemplate menu = ConsolePaneMenu();
  menu.items.push_back(MenuItem{0, ""});
  menu.items.push_back(
      MenuItem{ID_MENU_REOPEN_WHEN_BACK, "Reopen When Back", true, m_bReopenWhenBack});
  menu.items.push_back(MenuItem{ID_MENU_TIME_STAMPS, "Time Stamps", true, PaneTimeStampsShown()});
  menu.items.push_back(
      MenuItem{ID_MENU_LOG_TO_FILE, "Log to File...", true, !PaneLogPath().empty()});
  // The chosen command runs through the message map. For Clear this reaches OnClearPane, which
  // depends on the pane recorded above.
  TrackPopupMenu(menu, x, y);
}

void CConsoleDlg::OnClearPane() {
  // Any other value, including 0, clears nothing.
  if (g_nContextPane == 1) {
    ResetContent(IDC_RESULT_PANE);
  } else if (g_nContextPane == 2) {
    ResetContent(IDC_RESPONSE_PANE);
  }
}

void CConsoleDlg::OnClearAll() {
  ResetContent(IDC_RESULT_PANE);
  ResetContent(IDC_RESPONSE_PANE);
}

bool CConsoleApp::InitInstance() {
  // The dialog lives for the whole modal loop. m_pMainWnd is cleared before the unique_ptr frees
  // the dialog, so it never points at a destroyed window; false is returned once the loop has
  // ended.
  auto pDlg = std::make_unique<CConsoleDlg>();
  m_pMainWnd = pDlg.get();
  pDlg->DoModal();
  m_pMainWnd = nullptr;
  return false;
}

}  // namespace qb
