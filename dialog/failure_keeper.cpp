/*
 * Holds the last device failure in state shared with two device listeners. The listeners reach
 * that state through weak pointers, so a callback that arrives during or after destruction finds
 * it gone or detached. The mutex orders listener updates against Text, Clear and Note. The
 * destructor removes both listeners, then nulls pDlg under the lock, after which no callback calls
 * into the dialog.
 */
#include "dialog/failure_keeper.h"

#include <mutex>

#include "device/device_failure.h"
#include "dialog/dialog.h"

namespace qb {

struct CFailureKeeper::Shared {
  std::mutex mutex;
  CDialog* pDlg = nullptr;  // null once the keeper has gone
  std::string strText;
  std::string strName;  // the device of the failure kept
  DeviceOperation operation = DeviceOperation::kOpen;
};

CFailureKeeper::CFailureKeeper(CDialog& dlg) : m_pShared(std::make_shared<Shared>()) {
  m_pShared->pDlg = &dlg;
  std::weak_ptr<Shared> pWeak = m_pShared;
  m_nListener = AddDeviceFailureListener([pWeak](const DeviceFailure& failure) {
    std::shared_ptr<Shared> p = pWeak.lock();
    if (!p) return;
    std::lock_guard lock(p->mutex);
    if (p->pDlg == nullptr) return;
    p->strText = FormatDeviceFailure(failure);
    p->strName = failure.strName;
    p->operation = failure.operation;
    p->pDlg->RequestIdleUpdate();
  });
  m_nSuccessListener =
      AddDeviceSuccessListener([pWeak](const std::string& strName, DeviceOperation operation) {
        std::shared_ptr<Shared> p = pWeak.lock();
        if (!p) return;
        std::lock_guard lock(p->mutex);
        if (p->pDlg == nullptr || p->strText.empty() || p->strName != strName) return;
        // A success clears the kept failure only for its own operation, or for an open, which
        // clears any failure of that device; a failed write, for example, is cleared by a later
        // write or open but not by another operation.
        if (operation != p->operation && operation != DeviceOperation::kOpen) return;
        p->strText.clear();
        p->pDlg->RequestIdleUpdate();
      });
}

CFailureKeeper::~CFailureKeeper() {
  RemoveDeviceFailureListener(m_nListener);
  RemoveDeviceSuccessListener(m_nSuccessListener);
  std::lock_guard lock(m_pShared->mutex);
  m_pShared->pDlg = nullptr;
}

std::string CFailureKeeper::Text() const {
  std::lock_guard lock(m_pShared->mutex);
  return m_pShared->strText;
}

void CFailureKeeper::Clear() {
  std::lock_guard lock(m_pShared->mutex);
  m_pShared->strText.clear();
}

void CFailureKeeper::Note(std::string strText) {
  std::lock_guard lock(m_pShared->mutex);
  m_pShared->strText = std::move(strText);
  // A note belongs to no device, so no device's next success clears it.
  m_pShared->strName.clear();
}

}  // namespace qb
