/*
 * Loads the PostgreSQL client library at run time with dlopen and fills a PqLibrary table with the
 * addresses of the calls the ledger makes. Load runs once, from the function-local static in
 * LoadPqLibrary, so the library is opened at the first request. Every later caller gets the same
 * table or the same stored reason. Resolution stops at the first missing symbol, and its name
 * becomes the reason.
 */
#include "ledger/pq_library.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace qb {
namespace {

// The library's run-time name, as its development files link it.
constexpr char kLibraryName[] = "libpq.so.5";

// Looks up one symbol and stores its address in the typed function pointer. On failure it writes
// the missing name into *pstrWhy and leaves *pfn untouched.
template <class TFunction>
bool Resolve(void* pLibrary, const char* pszName, TFunction* pfn, std::string* pstrWhy) {
  void* pSymbol = dlsym(pLibrary, pszName);
  if (pSymbol == nullptr) {
    *pstrWhy = std::string(kLibraryName) + " has no " + pszName;
    return false;
  }
  // Standard C++ gives no portable cast from the object pointer dlsym returns to a function
  // pointer, so the bits are copied instead; the assertion makes sure both pointers have the same
  // size.
  static_assert(sizeof *pfn == sizeof pSymbol);
  std::memcpy(pfn, &pSymbol, sizeof *pfn);
  return true;
}

struct LoadedLibrary {
  PqLibrary calls{};
  bool bLoaded = false;
  std::string strWhy;
};

LoadedLibrary Load() {
  LoadedLibrary loaded;
  // Kept loaded: connections and results live until the program ends.
  void* pLibrary = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (pLibrary == nullptr) {
    const char* pszError = dlerror();
    loaded.strWhy = std::string("the PostgreSQL client library cannot be loaded: ") +
                    (pszError != nullptr ? pszError : kLibraryName);
    return loaded;
  }
  PqLibrary& pq = loaded.calls;
  std::string& strWhy = loaded.strWhy;
  // The && chain stops at the first Resolve that fails, so strWhy names only that symbol and
  // bLoaded is false. The pointers after it stay null from calls{}.
  loaded.bLoaded = Resolve(pLibrary, "PQconnectdbParams", &pq.pfnConnectdbParams, &strWhy) &&
                   Resolve(pLibrary, "PQstatus", &pq.pfnStatus, &strWhy) &&
                   Resolve(pLibrary, "PQerrorMessage", &pq.pfnErrorMessage, &strWhy) &&
                   Resolve(pLibrary, "PQfinish", &pq.pfnFinish, &strWhy) &&
                   Resolve(pLibrary, "PQreset", &pq.pfnReset, &strWhy) &&
                   Resolve(pLibrary, "PQsetNoticeProcessor", &pq.pfnSetNoticeProcessor, &strWhy) &&
                   Resolve(pLibrary, "PQexec", &pq.pfnExec, &strWhy) &&
                   Resolve(pLibrary, "PQexecParams", &pq.pfnExecParams, &strWhy) &&
                   Resolve(pLibrary, "PQresultStatus", &pq.pfnResultStatus, &strWhy) &&
                   Resolve(pLibrary, "PQresultErrorField", &pq.pfnResultErrorField, &strWhy) &&
                   Resolve(pLibrary, "PQresultErrorMessage", &pq.pfnResultErrorMessage, &strWhy) &&
                   Resolve(pLibrary, "PQntuples", &pq.pfnNtuples, &strWhy) &&
                   Resolve(pLibrary, "PQgetisnull", &pq.pfnGetisnull, &strWhy) &&
                   Resolve(pLibrary, "PQgetvalue", &pq.pfnGetvalue, &strWhy) &&
                   Resolve(pLibrary, "PQcmdTuples", &pq.pfnCmdTuples, &strWhy) &&
                   Resolve(pLibrary, "PQunescapeBytea", &pq.pfnUnescapeBytea, &strWhy) &&
                   Resolve(pLibrary, "PQfreemem", &pq.pfnFreemem, &strWhy) &&
                   Resolve(pLibrary, "PQclear", &pq.pfnClear, &strWhy);
  return loaded;
}

}  // namespace

const PqLibrary* LoadPqLibrary(std::string* pstrWhy) {
  // Initialised once under C++ static-initialisation rules, so concurrent first callers wait for a
  // single Load instead of each opening the library.
  static const LoadedLibrary s_loaded = Load();
  if (!s_loaded.bLoaded) {
    if (pstrWhy != nullptr) *pstrWhy = s_loaded.strWhy;
    return nullptr;
  }
  return &s_loaded.calls;
}

}  // namespace qb
