// The ledger in a SQLite file: one host, any number of processes. Writers start with
// BEGIN IMMEDIATE, so two reservations never read the same counter, and wait a bounded time
// while another process holds the file.
#pragma once

#include <memory>
#include <string>

#include "ledger/ledger.h"

namespace qb {

inline constexpr int kLedgerBusyWaitMs = 10000;

// With bCreate a missing file is created (the folder must exist). Null with *pResult set when
// the file cannot be opened.
std::unique_ptr<ILedger> OpenSqliteLedger(const std::string& strPath, bool bCreate,
                                          LedgerResult* pResult,
                                          int nBusyWaitMs = kLedgerBusyWaitMs);

}  // namespace qb
