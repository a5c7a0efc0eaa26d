// The four EEPROM commands of the form and their steps.
#include <iterator>

#include "base/chip_ledger.h"
#include "base/clock.h"
#include "driver/bridge_requests.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/dialog/writer_resource.h"
#include "writer/image/form_conversions.h"

namespace qb {
namespace {

constexpr uint32_t kSettleMs = 1000;  // the chip's EEPROM needs this around a write

// The reset writes the start offset and 29 zero data bytes: 30 input bytes, all zero.
constexpr uint32_t kResetDataBytes = kEepromImageSize - 1;

const char kError[] = "ERROR";
const char kNotification[] = "Notification";

// Reads the whole image; true only when exactly the image size came back.
bool ReadImage(DeviceHandle h, EepromImage* pImage) {
  uint32_t nReturned = 0;
  return BridgeEepromRead(h, 0, pImage->bytes.data(), kEepromImageSize, &nReturned) &&
         nReturned == kEepromImageSize;
}

// The command buttons are disabled while a command runs, so that a click meanwhile is
// visibly not taken; each gets back the state it had.
class CCommandButtonsOff {
 public:
  explicit CCommandButtonsOff(CDialog& dlg) : m_dlg(dlg) {
    for (size_t i = 0; i < std::size(kCommandButtons); ++i) {
      m_bWasEnabled[i] = dlg.IsDlgItemEnabled(kCommandButtons[i]);
      dlg.EnableDlgItem(kCommandButtons[i], false);
    }
  }
  ~CCommandButtonsOff() {
    for (size_t i = 0; i < std::size(kCommandButtons); ++i) {
      m_dlg.EnableDlgItem(kCommandButtons[i], m_bWasEnabled[i]);
    }
  }
  CCommandButtonsOff(const CCommandButtonsOff&) = delete;
  CCommandButtonsOff& operator=(const CCommandButtonsOff&) = delete;

 private:
  static constexpr int kCommandButtons[] = {IDC_READ_EEPROM, IDC_WRITE_EEPROM, IDC_RESET_EEPROM,
                                            IDC_WRITER_DEFAULT};
  CDialog& m_dlg;
  bool m_bWasEnabled[std::size(kCommandButtons)] = {};
};

}  // namespace

void CWriterDlg::OnReadEeprom() {
  const CCommandButtonsOff busy(*this);
  FindDevice();
  if (!OpenDevice()) return;
  EepromImage image;
  const bool bRead = ReadImage(m_hDevice, &image);
  if (!bRead) {
    // A partial image is never judged or shown: the form keeps what it held.
    MessageBox("Read EEPROM failed!", kError, MessageIcon::kError);
    CloseDevice();
    return;
  }
  CloseDevice();
  if (!IsProgrammed(image)) {
    MessageBox("The EEPROM isn't programmed yet!", kNotification, MessageIcon::kInformation);
    return;
  }
  WriterForm form = GetForm();
  ShowImage(image, &form);
  ShowForm(form);
  UpdateData(false);
  MessageBox("Read EEPROM successfully!", kNotification, MessageIcon::kInformation);
}

void CWriterDlg::OnWriteEeprom() {
  const CCommandButtonsOff busy(*this);
  // A text the form cannot take would not be written as it is shown: the framework has
  // warned, and nothing is opened or written.
  if (!UpdateData(true)) return;
  if (m_strVendorID.empty() || m_strProductID.empty()) {
    MessageBox("Please fill in VID & PID", kError, MessageIcon::kError);
    return;
  }
  // The lenient reading would write "ZZG9" as 0000: a text that is not a hexadecimal number
  // is refused before anything is opened.
  if (const std::optional<UnwritableField> field = FindUnwritableIdField(GetForm())) {
    MessageBox(std::string(field->pszLabel) +
                   " must be 1 to 4 hexadecimal digits (0-9, A-F), not \"" + field->strText +
                   "\". Nothing was written.",
               kError, MessageIcon::kError);
    return;
  }
  FindDevice();
  if (!OpenDevice()) return;
  if (!OpenLedgerRecord()) {
    CloseDevice();
    return;
  }
  if (m_bUseSerialNumber && ReadSerialNumber(m_strSerialNumber) == 0) {
    CloseDevice();
    MessageBox("Serial Number cannot be zero!", kError, MessageIcon::kError);
    return;
  }
  m_lastImage = BuildImage(GetForm());
  // A signal during the wait ends the window before anything is written.
  if (!PauseStep(kSettleMs)) {
    CloseDevice();
    return;
  }
  const bool bWritten = BridgeEepromWrite(m_hDevice, 0, m_lastImage.bytes.data(), kEepromImageSize);
  RecordLedgerWrite(bWritten);
  bool bVerified = false;
  if (!bWritten) {
    MessageBox("Write EEPROM failed!", kError, MessageIcon::kError);
  } else {
    bVerified = CompareEeprom();
    RecordLedgerReadBack();
    if (!bVerified && !IsEnded()) MessageBox("Compare EEPROM failed!", kError, MessageIcon::kError);
  }
  CloseDevice();
  ShowLedgerSerial();
  // Only a write that reads back as written counts: the next device gets the next number.
  if (!bVerified || IsEnded()) return;
  if (m_bUseSerialNumber) {
    IncrementSerialNumber();
    MessageBox("Write EEPROM successfully!\n\nSerial Number will add one", kNotification,
               MessageIcon::kInformation);
  } else {
    MessageBox("Write EEPROM successfully!", kNotification, MessageIcon::kInformation);
  }
}

bool CWriterDlg::CompareEeprom() {
  EepromImage image;
  m_readBackImage.reset();
  if (!ReadImage(m_hDevice, &image)) return false;
  m_readBackImage = image;
  // Cut short by a signal: the image is read already, and the outcome still counts.
  PauseStep(kSettleMs);
  return image == m_lastImage;
}

void CWriterDlg::IncrementSerialNumber() {
  // With a ledger the form already shows the ledger's next free serial.
  if (GetChipLedger()) return;
  m_strSerialNumber = NextSerialNumber(m_strSerialNumber);
  UpdateData(false);
}

void CWriterDlg::OnWriterDefault() {
  const CCommandButtonsOff busy(*this);
  if (LoadDefaults()) OnWriteEeprom();
}

void CWriterDlg::OnResetEeprom() {
  const CCommandButtonsOff busy(*this);
  FindDevice();
  if (!OpenDevice()) return;
  const uint8_t zeros[kResetDataBytes] = {};
  if (BridgeEepromWrite(m_hDevice, 0, zeros, kResetDataBytes)) {
    MessageBox("Reset EEPROM successfully!", kNotification, MessageIcon::kInformation);
  } else {
    MessageBox("Reset EEPROM failed!", kNotification, MessageIcon::kError);
  }
  CloseDevice();
}

}  // namespace qb
