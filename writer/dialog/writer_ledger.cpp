// The writer's steps that reach the production ledger, when one is in use: the serial comes
// from it and every write leaves a record there. Without a ledger each step does nothing.
#include <cstdio>

#include "base/chip_ledger.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/dialog/writer_resource.h"

namespace qb {
namespace {

// Copies the image's bytes into the vector form that the ledger calls take.
std::vector<uint8_t> Bytes(const EepromImage& image) {
  return std::vector<uint8_t>(image.bytes.begin(), image.bytes.end());
}

}  // namespace

// Returns true without a ledger, so callers go ahead. On a refusal it shows the ledger's error,
// puts the ledger's next serial back into the field, and returns false. A serial handed out by the
// ledger replaces the form's serial as 8 uppercase hex digits, e.g. 10 gives 0000000A.
bool CWriterDlg::OpenLedgerRecord() {
  IChipLedger* pLedger = GetChipLedger();
  if (pLedger == nullptr) return true;
  ChipLedgerStart start;
  start.bTakeSerial = m_bUseSerialNumber;
  start.strVendorID = m_strVendorID;
  start.strProductID = m_strProductID;
  start.strReleaseNO = m_strReleaseNO;
  start.strDevicePath = m_strDevicePath;
  std::optional<uint32_t> serial;
  std::string strError;
  const bool bOpened = pLedger->OpenChip(start, &serial, &strError);
  // Runs on both outcomes, so the ledger field of the status bar is refreshed either way.
  RequestIdleUpdate();
  if (!bOpened) {
    MessageBox(strError, "ERROR", MessageIcon::kError);
    ShowLedgerSerial();
    return false;
  }
  if (serial) {
    // Eight hex digits and the terminator; a uint32_t never needs more than eight.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", *serial);
    m_strSerialNumber = text;
    UpdateData(false);
  }
  return true;
}

// Records the last image built and whether it reached the chip; a ledger error is shown but does
// not change what the caller does next. Does nothing without a ledger.
void CWriterDlg::RecordLedgerWrite(bool bWritten) {
  IChipLedger* pLedger = GetChipLedger();
  std::string strError;
  if (pLedger && !pLedger->RecordWrite(Bytes(m_lastImage), bWritten, &strError)) {
    MessageBox(strError, "ERROR", MessageIcon::kError);
  }
}

void CWriterDlg::RecordLedgerReadBack() {
  IChipLedger* pLedger = GetChipLedger();
  if (pLedger == nullptr) return;
  std::optional<std::vector<uint8_t>> readBack;
  // Without a read-back image, nullopt is passed, so the ledger can tell that no read-back
  // happened.
  if (m_readBackImage) readBack = Bytes(*m_readBackImage);
  std::string strError;
  if (!pLedger->RecordReadBack(readBack, &strError)) {
    MessageBox(strError, "ERROR", MessageIcon::kError);
  }
  RequestIdleUpdate();
}

// Only acts when a ledger is in use and the serial switch is on; when the ledger has no next
// serial, the field is cleared to empty.
void CWriterDlg::ShowLedgerSerial() {
  IChipLedger* pLedger = GetChipLedger();
  if (pLedger == nullptr || !m_bUseSerialNumber) return;
  const std::optional<uint32_t> next = pLedger->NextSerial();
  char text[9] = "";
  if (next) std::snprintf(text, sizeof text, "%08X", *next);
  m_strSerialNumber = text;
  UpdateData(false);
}

}  // namespace qb
