// The PostgreSQL client library, loaded the first time a ledger names a PostgreSQL server.
// Linked in, it and what it needs (TLS, Kerberos, LDAP) would load and initialise at every
// start of every program, the writer on a SQLite ledger and qbscript included, which takes
// longer than starting qbscript itself.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace qb {

// The calls the ledger makes, as the library defines them.
struct PqLibrary {
  decltype(&::PQconnectdbParams) pfnConnectdbParams;
  decltype(&::PQstatus) pfnStatus;
  decltype(&::PQerrorMessage) pfnErrorMessage;
  decltype(&::PQfinish) pfnFinish;
  decltype(&::PQreset) pfnReset;
  decltype(&::PQsetNoticeProcessor) pfnSetNoticeProcessor;
  decltype(&::PQexec) pfnExec;
  decltype(&::PQexecParams) pfnExecParams;
  decltype(&::PQresultStatus) pfnResultStatus;
  decltype(&::PQresultErrorField) pfnResultErrorField;
  decltype(&::PQresultErrorMessage) pfnResultErrorMessage;
  decltype(&::PQntuples) pfnNtuples;
  decltype(&::PQgetisnull) pfnGetisnull;
  decltype(&::PQgetvalue) pfnGetvalue;
  decltype(&::PQcmdTuples) pfnCmdTuples;
  decltype(&::PQunescapeBytea) pfnUnescapeBytea;
  decltype(&::PQfreemem) pfnFreemem;
  decltype(&::PQclear) pfnClear;
};

// The library, loaded once and kept for the life of the program; null when it cannot be
// loaded, with the loader's reason in *pstrWhy.
const PqLibrary* LoadPqLibrary(std::string* pstrWhy);

}  // namespace qb
