/*
 * Hands out store URLs numbered from one process-wide counter, so no two calls get the same name.
 * A SQLite store is a file in the caller's folder; a PostgreSQL store is a new database on a
 * single cluster, started lazily and shared.
 */
#include "testing/ledger_stores.h"

#include <atomic>
#include <memory>

#include "testing/pg_cluster.h"

namespace qb {

const char* StoreKindName(StoreKind kind) {
  return kind == StoreKind::kSqlite ? "sqlite" : "postgresql";
}

CPgCluster* SharedPgCluster(std::string* pstrWhy) {
  static std::string s_strWhy;
  // The static initialiser runs once, even across threads. A start failure is kept and repeated to
  // every later caller.
  static std::unique_ptr<CPgCluster> s_pCluster = [] {
    auto pCluster = std::make_unique<CPgCluster>();
    s_strWhy = pCluster->Start();
    return pCluster;
  }();
  *pstrWhy = s_strWhy;
  return s_strWhy.empty() ? s_pCluster.get() : nullptr;
}

std::string FreshLedgerUrl(StoreKind kind, const std::string& strFolder, std::string* pstrWhy) {
  static std::atomic<int> s_nNext{0};
  const int nNumber = ++s_nNext;
  if (kind == StoreKind::kSqlite) {
    return "sqlite:" + strFolder + "/ledger" + std::to_string(nNumber) + ".sqlite";
  }
  CPgCluster* pCluster = SharedPgCluster(pstrWhy);
  // *pstrWhy was already set by SharedPgCluster.
  if (pCluster == nullptr) return "";
  std::string strUrl = pCluster->CreateDatabase("ledger" + std::to_string(nNumber));
  if (strUrl.empty()) *pstrWhy = "cannot create a database on the test cluster";
  return strUrl;
}

}  // namespace qb
