#include "writer/dialog/writer_dlg.h"

#include <memory>

#include "platform/chip_ledger.h"
#include "platform/device_failure.h"
#include "platform/dialog/failure_keeper.h"
#include "writer/dialog/writer_resource.h"
#include "writer/dialog/writer_template.h"
#include "writer/image/defaults_file.h"

namespace qb {
namespace {

constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kRed = 0xFF0000;

struct RadioGroup {
  int WriterForm::*pnSelected;
  int nFirst;
  int nLast;
};

const RadioGroup kRadioGroups[] = {
    {&WriterForm::nSerialOutput, IDC_OUTPUT_DISABLE, IDC_OUTPUT_HIGH},
    {&WriterForm::nFlowControl, IDC_NO_FLOW, IDC_SW_FLOW},
    {&WriterForm::nShutdownPin, IDC_PIN_HIGH, IDC_PIN_HIGH_SUSPEND},
    {&WriterForm::nUsbLoad, IDC_LIGHT_LOAD, IDC_HEAVY_LOAD},
};

bool IsRadioOf(const RadioGroup& group, int nId) {
  // The serial number edit lies inside the load group's id range.
  return nId >= group.nFirst && nId <= group.nLast && nId != IDC_SERIAL_NUMBER;
}

}  // namespace

CWriterDlg::CWriterDlg() : CDialog(WriterDialogTemplate()) {}

CWriterDlg::~CWriterDlg() = default;

const MessageMapEntry* CWriterDlg::GetMessageMap() const {
  static const MessageMapEntry kMap[] = {
      QB_ON_CLICKED(IDC_READ_EEPROM, &CWriterDlg::OnReadEeprom),
      QB_ON_CLICKED(IDC_WRITE_EEPROM, &CWriterDlg::OnWriteEeprom),
      QB_ON_CLICKED(IDC_RESET_EEPROM, &CWriterDlg::OnResetEeprom),
      QB_ON_CLICKED(IDC_USE_SERIAL_NUMBER, &CWriterDlg::OnUseSerialNumber),
      QB_ON_CLICKED(IDC_WRITER_DEFAULT, &CWriterDlg::OnWriterDefault),
      QB_END_MESSAGE_MAP,
  };
  return kMap;
}

void CWriterDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_VENDOR_ID, m_strVendorID);
  DDV_MaxChars(pDX, m_strVendorID, 4);
  DDX_Text(pDX, IDC_PRODUCT_ID, m_strProductID);
  DDV_MaxChars(pDX, m_strProductID, 4);
  DDX_Text(pDX, IDC_RELEASE_NO, m_strReleaseNO);
  DDV_MaxChars(pDX, m_strReleaseNO, 4);
  DDX_Text(pDX, IDC_SERIAL_NUMBER, m_strSerialNumber);
  DDV_MaxUtf16Units(pDX, m_strSerialNumber, static_cast<int>(kSerialMaxUnits));
}

bool CWriterDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AppendSystemMenuItem(0, "");  // separator
  AppendSystemMenuItem(IDM_ABOUTBOX, WriterAboutMenuText());
  m_hDevice = kInvalidHandle;
  for (int i = 0; i < kRawBitCount; ++i) SetDlgItemText(IDC_RAW_BIT0 + i, "0");
  StartStatusBar();  // first, so that it also shows why the defaults file was not taken
  LoadDefaults();
  return true;
}

void CWriterDlg::OnDestroy() {
  CDialog::OnDestroy();
  StopStatusBar();
}

void CWriterDlg::OnSysCommand(int nCommand) {
  if ((nCommand & 0xFFF0) == IDM_ABOUTBOX) {
    CWriterAboutDlg dlgAbout;
    dlgAbout.DoModal();
  }
}

std::optional<uint32_t> CWriterDlg::GetControlTextColor(int nId) const {
  if ((nId >= IDC_VENDOR_ID && nId <= IDC_RELEASE_NO) ||
      (nId >= IDC_RAW_BIT0 && nId < IDC_RAW_BIT0 + kRawBitCount)) {
    return kBlue;
  }
  if (nId == IDC_SERIAL_NUMBER) return kRed;
  return std::nullopt;
}

void CWriterDlg::OnUseSerialNumber() {
  // The auto check box has already toggled its own mark; the member follows it.
  m_bUseSerialNumber = !m_bUseSerialNumber;
  // The ledger hands out the serials: its number is shown and cannot be typed over.
  EnableDlgItem(IDC_SERIAL_NUMBER, m_bUseSerialNumber && !GetChipLedger());
  ShowLedgerSerial();
}

bool CWriterDlg::LoadDefaults() {
  const std::string strPath = DefaultsFilePath();
  WriterForm form = GetForm();
  std::string strWhyIgnored;
  if (!LoadDefaultsFile(strPath, &form, &strWhyIgnored)) {
    MessageBox(
        "Cannot read Kilnmark.ini as text. Save it as UTF-8, or as UTF-16 with a byte-order "
        "mark.",
        "ERROR", MessageIcon::kError);
    return false;
  }
  // The file's values are then the built-in ones, without a message box; the status bar and
  // standard error say why.
  if (!strWhyIgnored.empty())
    ReportFileFailure(strPath, strWhyIgnored + "; the built-in values are used");
  ShowForm(form);
  UpdateData(false);
  return true;
}

WriterForm CWriterDlg::GetForm() const {
  WriterForm form;
  form.strVendorID = m_strVendorID;
  form.strProductID = m_strProductID;
  form.strReleaseNO = m_strReleaseNO;
  form.strSerialNumber = m_strSerialNumber;
  form.bUseSerialNumber = m_bUseSerialNumber;
  for (const RadioGroup& group : kRadioGroups) {
    int nSelected = 0;
    for (int nId = group.nFirst; nId <= group.nLast && nSelected == 0; ++nId) {
      if (IsRadioOf(group, nId) && IsDlgButtonChecked(nId) != 0) nSelected = nId;
    }
    form.*group.pnSelected = nSelected;
  }
  for (int i = 0; i < kWakeTriggerCount; ++i) {
    form.bWake[i] = IsDlgButtonChecked(IDC_WAKE_RXD + i) != 0;
  }
  for (int i = 0; i < kRawBitCount; ++i) form.rawBits[i] = GetDlgItemText(IDC_RAW_BIT0 + i);
  return form;
}

void CWriterDlg::ShowForm(const WriterForm& form) {
  m_strVendorID = form.strVendorID;
  m_strProductID = form.strProductID;
  m_strReleaseNO = form.strReleaseNO;
  m_strSerialNumber = form.strSerialNumber;
  m_bUseSerialNumber = form.bUseSerialNumber;
  CheckDlgButton(IDC_USE_SERIAL_NUMBER, m_bUseSerialNumber ? 1 : 0);
  EnableDlgItem(IDC_SERIAL_NUMBER, m_bUseSerialNumber && !GetChipLedger());
  for (const RadioGroup& group : kRadioGroups) {
    const int nSelected = form.*group.pnSelected;
    if (nSelected == 0) continue;  // a group without a selection stays as it is
    for (int nId = group.nFirst; nId <= group.nLast; ++nId) {
      if (IsRadioOf(group, nId)) CheckDlgButton(nId, nId == nSelected ? 1 : 0);
    }
  }
  for (int i = 0; i < kWakeTriggerCount; ++i) {
    CheckDlgButton(IDC_WAKE_RXD + i, form.bWake[i] ? 1 : 0);
  }
  for (int i = 0; i < kRawBitCount; ++i) SetDlgItemText(IDC_RAW_BIT0 + i, form.rawBits[i]);
}

CWriterAboutDlg::CWriterAboutDlg() : CDialog(WriterAboutTemplate()) {}

CWriterApp::~CWriterApp() = default;

bool CWriterApp::InitInstance() {
  auto pDlg = std::make_unique<CWriterDlg>();
  m_pMainWnd = pDlg.get();
  pDlg->DoModal();
  m_pMainWnd = nullptr;
  return false;
}

}  // namespace qb
