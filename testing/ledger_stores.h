// Fresh, empty ledger stores of either kind for tests and benchmarks: a SQLite file in a
// folder of the caller's, or a new database on this process's throw-away PostgreSQL cluster.
#pragma once

#include <string>

namespace qb {

enum class StoreKind { kSqlite, kPostgres };

const char* StoreKindName(StoreKind kind);

// The URL of a store nobody has used; empty with *pstrWhy set when there is none to be had
// (no PostgreSQL server programs on this machine).
std::string FreshLedgerUrl(StoreKind kind, const std::string& strFolder, std::string* pstrWhy);

// The process's cluster, started at first use and stopped at exit; null with *pstrWhy set.
class CPgCluster* SharedPgCluster(std::string* pstrWhy);

}  // namespace qb
