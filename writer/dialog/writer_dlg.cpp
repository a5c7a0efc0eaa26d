/*
 * Builds the writer's main dialog from its template and ties it to the commands. The message map
 * sends five buttons to their handlers. Data exchange moves the ID and serial texts between the
 * edits and m_texts and checks their lengths. GetForm and ShowForm convert between the controls
 * and a WriterForm. On start-up the status bar is started before LoadDefaults, so a refused
 * defaults file can show its reason there. The about box and the application object are also
 * defined here; InitInstance runs the dialog modally and then returns false.
 */
#include "writer/dialog/writer_dlg.h"

#include <iterator>
#include <memory>

#include "base/chip_ledger.h"
#include "device/device_failure.h"
#include "dialog/failure_keeper.h"
#include "writer/dialog/writer_resource.h"
#include "writer/dialog/writer_template.h"
#include "writer/image/defaults_file.h"
#include "writer/image/writer_fields.h"

namespace qb {
namespace {

constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kRed = 0xFF0000;

}  // namespace

CWriterDlg::CWriterDlg() : CDialog(WriterDialogTemplate()) {}

CWriterDlg::~CWriterDlg() = default;

const MessageMapEntry* CWriterDlg::GetMessageMap() const {
  // A function-local static array, built on the first call. The pointer returned stays valid on
  // every later call.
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

// Each ID field is reached through a pointer to a member of m_texts and capped at kIdFieldChars. A
// failed check makes UpdateData(true) fail, and OnWriteEeprom then stops before any device is
// looked for. The serial number is capped in UTF-16 units, so a character beyond U+FFFF counts as
// two.
void CWriterDlg::DoDataExchange(CDataExchange* pDX) {
  for (const WriterIdField& field : kIdFields) {
    DDX_Text(pDX, field.nControlId, m_texts.*field.pText);
    DDV_MaxChars(pDX, m_texts.*field.pText, kIdFieldChars);
  }
  DDX_Text(pDX, kSerialField.nTextControlId, m_strSerialNumber);
  DDV_MaxUtf16Units(pDX, m_strSerialNumber, static_cast<int>(kSerialMaxUnits));
}

bool CWriterDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Command 0 with empty text is the separator; the tests expect exactly these two items.
  AppendSystemMenuItem(0, "");  // separator
  AppendSystemMenuItem(IDM_ABOUTBOX, WriterAboutMenuText());
  // No handle is held from before, so the first OpenDevice opens afresh.
  m_hDevice = kInvalidHandle;
  // Gives every raw bit field a value before LoadDefaults reads the form through GetForm, which
  // takes the raw bits from these controls.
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
  // The mask drops the low four bits, so IDM_ABOUTBOX | 0x3 still opens the about box. Any other
  // command does nothing here.
  if ((nCommand & 0xFFF0) == IDM_ABOUTBOX) {
    CWriterAboutDlg dlgAbout;
    dlgAbout.DoModal();
  }
}

// Only IDs from IDC_RAW_BIT0 up to, but not including, IDC_RAW_BIT0 + kRawBitCount are raw bits.
// The tests expect bit 23 to be blue and IDC_RAW_BIT0 + 24 to have no colour.
std::optional<uint32_t> CWriterDlg::GetControlTextColor(int nId) const {
  if (nId >= IDC_RAW_BIT0 && nId < IDC_RAW_BIT0 + kRawBitCount) return kBlue;
  for (const WriterIdField& field : kIdFields) {
    if (nId == field.nControlId) return kBlue;
  }
  if (nId == kSerialField.nTextControlId) return kRed;
  return std::nullopt;
}

void CWriterDlg::OnUseSerialNumber() {
  // The auto check box has already toggled its own mark; the member follows it.
  m_bUseSerialNumber = !m_bUseSerialNumber;
  // The ledger hands out the serials: its number is shown and cannot be typed over.
  EnableDlgItem(IDC_SERIAL_NUMBER, m_bUseSerialNumber && !GetChipLedger());
  // With a ledger this puts its next free serial in the form; without one it does nothing.
  ShowLedgerSerial();
}

// The file is read afresh on every call, over the form the controls hold now. On a false return
// ShowForm is skipped, so the members and controls keep what they held.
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
  // ShowForm sets the members but not the edits, so UpdateData(false) is needed to push the texts
  // into the edits.
  ShowForm(form);
  UpdateData(false);
  return true;
}

// Texts come from the members, not the edits, so text typed but not yet exchanged is not seen. In
// each choice group the first checked button wins; a group with none checked gives nullopt.
WriterForm CWriterDlg::GetForm() const {
  WriterForm form;
  static_cast<WriterFormTexts&>(form) = m_texts;
  for (const WriterChoiceGroup& group : kChoiceGroups) {
    std::optional<uint8_t> nSelected;
    for (const WriterChoice& choice : group.choices) {
      if (IsDlgButtonChecked(choice.nControlId) != 0) {
        nSelected = choice.nValue;
        break;
      }
    }
    // The group's pointer to member picks which optional field of the form gets the choice.
    form.*group.pSelected = nSelected;
  }
  for (size_t i = 0; i < std::size(kWakeTriggers); ++i) {
    form.bWake[i] = IsDlgButtonChecked(kWakeTriggers[i].nControlId) != 0;
  }
  for (int i = 0; i < kRawBitCount; ++i) form.rawBits[i] = GetDlgItemText(IDC_RAW_BIT0 + i);
  return form;
}

void CWriterDlg::ShowForm(const WriterForm& form) {
  // Copies only the WriterFormTexts part, bUseSerialNumber included, so the check box and serial
  // edit below follow the form.
  m_texts = form;
  CheckDlgButton(IDC_USE_SERIAL_NUMBER, m_bUseSerialNumber ? 1 : 0);
  EnableDlgItem(IDC_SERIAL_NUMBER, m_bUseSerialNumber && !GetChipLedger());
  for (const WriterChoiceGroup& group : kChoiceGroups) {
    const std::optional<uint8_t>& nSelected = form.*group.pSelected;
    if (!nSelected) continue;  // a group without a selection stays as it is
    for (const WriterChoice& choice : group.choices) {
      CheckDlgButton(choice.nControlId, choice.nValue == *nSelected ? 1 : 0);
    }
  }
  for (size_t i = 0; i < std::size(kWakeTriggers); ++i) {
    // Each wake trigger is its own check box, set on or off every time. Radio groups, by contrast,
    // are skipped when they have no selection.
    CheckDlgButton(kWakeTriggers[i].nControlId, form.bWake[i] ? 1 : 0);
  }
  for (int i = 0; i < kRawBitCount; ++i) SetDlgItemText(IDC_RAW_BIT0 + i, form.rawBits[i]);
}

CWriterAboutDlg::CWriterAboutDlg() : CDialog(WriterAboutTemplate()) {}

CWriterApp::~CWriterApp() = default;

bool CWriterApp::InitInstance() {
  // m_pMainWnd points at the dialog only while DoModal runs. It is cleared before the unique_ptr
  // frees the dialog.
  auto pDlg = std::make_unique<CWriterDlg>();
  m_pMainWnd = pDlg.get();
  pDlg->DoModal();
  m_pMainWnd = nullptr;
  return false;
}

}  // namespace qb
