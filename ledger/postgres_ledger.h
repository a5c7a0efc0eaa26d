// The ledger in a PostgreSQL database, for stations on several hosts: a sequence hands out
// the reservations (never one value to two sessions) and the serial column is UNIQUE.
#pragma once

#include <memory>
#include <string>

#include "ledger/ledger.h"

namespace qb {

// strUrl follows libpq's own rules (host, port, user, ~/.pgpass, PG* environment). Null with
// *pResult set when no connection could be made.
std::unique_ptr<ILedger> OpenPostgresLedger(const std::string& strUrl, LedgerResult* pResult);

}  // namespace qb
