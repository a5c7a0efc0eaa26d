// A test's own pane memory budget and state folder (where panes spill their lines), both put
// back as they were when the scope ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "dialog/pane_store.h"

namespace qb::testing {

class CPaneBudgetScope {
 public:
  CPaneBudgetScope(size_t nBudget, const std::string& strStateDir)
      : m_nOldBudget(PaneMemoryBudget()) {
    if (const char* psz = std::getenv("XDG_STATE_HOME")) m_oldState = psz;
    ::setenv("XDG_STATE_HOME", strStateDir.c_str(), 1);
    SetPaneMemoryBudget(nBudget);
  }
  ~CPaneBudgetScope() {
    SetPaneMemoryBudget(m_nOldBudget);
    if (m_oldState) {
      ::setenv("XDG_STATE_HOME", m_oldState->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }
  CPaneBudgetScope(const CPaneBudgetScope&) = delete;
  CPaneBudgetScope& operator=(const CPaneBudgetScope&) = delete;

 private:
  size_t m_nOldBudget;
  std::optional<std::string> m_oldState;
};

}  // namespace qb::testing
