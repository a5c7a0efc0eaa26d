// Keeps the last device failure for a dialog's status bar: listens from construction to
// destruction and asks the dialog for an idle update whenever a failure arrives, from any
// thread. A failure is forgotten once the same operation on the same device succeeds, or the
// device opens afresh.
#pragma once

#include <memory>
#include <string>

namespace qb {

class CDialog;

class CFailureKeeper {
 public:
  explicit CFailureKeeper(CDialog& dlg);
  // No call reaches the dialog once this has returned.
  ~CFailureKeeper();
  CFailureKeeper(const CFailureKeeper&) = delete;
  CFailureKeeper& operator=(const CFailureKeeper&) = delete;

  // The last failure in plain words, or empty.
  std::string Text() const;
  void Clear();
  // Puts strText in the failure's place, for a reason that is no device failure (a command
  // stopped); the next failure replaces it.
  void Note(std::string strText);

 private:
  struct Shared;
  std::shared_ptr<Shared> m_pShared;
  int m_nListener = 0;
  int m_nSuccessListener = 0;
};

}  // namespace qb
