// The writer's status bar: which bridge device the last command found, or why none, and the
// last device failure in plain words.
#include <string>
#include <vector>

#include "base/chip_ledger.h"
#include "device/device_failure.h"
#include "device/port_status.h"
#include "dialog/failure_keeper.h"
#include "writer/dialog/writer_dlg.h"

namespace qb {
namespace {

// Field indices of the status bar: the found device first, the failure text at the shared reason
// index, and the ledger's text third.
enum : size_t { kStatusDevice = 0, kStatusReason = kStatusReasonField, kStatusLedger = 2 };

}  // namespace

// Ports missing from the device map are collected into one comma list that comes last; every other
// miss is listed, separated by semicolons, as name (target): reason. An empty list gives "no
// device answered".
std::string DescribeProbeMisses(const std::vector<DeviceFailure>& failures) {
  std::string strUnmapped;
  std::string strOthers;
  for (const DeviceFailure& failure : failures) {
    if (failure.bNotInMap) {
      strUnmapped += (strUnmapped.empty() ? "" : ", ") + failure.strName;
      continue;
    }
    std::string strName = failure.strName;
    if (!failure.strTarget.empty()) strName += " (" + failure.strTarget + ")";
    strOthers += (strOthers.empty() ? "" : "; ") + strName + ": " + failure.strReason;
  }
  if (!strUnmapped.empty()) {
    strOthers += (strOthers.empty() ? "" : "; ") + strUnmapped + ": not in the device map";
  }
  return strOthers.empty() ? "no device answered" : strOthers;
}

// The keeper is created before OnIdleUpdate, so the reason field is filled on the first update.
void CWriterDlg::StartStatusBar() {
  m_pFailures = std::make_unique<CFailureKeeper>(*this);
  m_strFoundStatus = "No QB-7140 looked for yet: Read, Write and Reset look for it";
  OnIdleUpdate();
}

// Once the keeper is gone, OnIdleUpdate writes an empty reason field.
void CWriterDlg::StopStatusBar() {
  m_pFailures.reset();
}

void CWriterDlg::OnIdleUpdate() {
  SetStatusText(kStatusDevice, m_strFoundStatus);
  SetStatusText(kStatusReason, m_pFailures ? m_pFailures->Text() : std::string());
  // The ledger field is only written while a ledger is in use; without one it keeps whatever it
  // already held.
  if (IChipLedger* pLedger = GetChipLedger()) SetStatusText(kStatusLedger, pLedger->StatusText());
}

}  // namespace qb
