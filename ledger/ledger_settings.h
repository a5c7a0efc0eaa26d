// Which ledger a program uses: the --ledger option or the [Ledger] section of Kilnmark.ini,
// read and checked before anything is opened.
#pragma once

#include <optional>
#include <string>

#include "ledger/ledger.h"

namespace qb {

enum class LedgerKind { kSqlite, kPostgres };

struct LedgerSettings {
  LedgerKind kind = LedgerKind::kSqlite;
  std::string strUrl;   // as given, passed on to libpq for a server
  std::string strPath;  // the SQLite file
  std::string strStation;
  std::optional<SerialRange> range;  // First=, Last=, Step= when given
};

// $XDG_STATE_HOME/qb7140/ledger.sqlite
std::string DefaultLedgerPath();

// "sqlite:PATH", "postgresql://..." or "postgres://..."; an empty URL is the default file.
// Returns why the URL is refused, or an empty string.
std::string ParseLedgerUrl(const std::string& strUrl, LedgerSettings* pSettings);

// One to eight hexadecimal digits, nothing else.
std::string ParseSerialHex(const std::string& strText, uint32_t* pnValue);
// A range from its texts; an empty step is 1. Serial 0 is refused: the writer never writes it.
std::string ParseSerialRange(const std::string& strFirst, const std::string& strLast,
                             const std::string& strStep, SerialRange* pRange);

// The settings from the option (when not empty) over the [Ledger] section of the INI file.
// False when neither names a ledger: the writer then counts serials in its form as always.
// *pstrError (empty when all is well) says why the settings cannot be used.
bool ReadLedgerSettings(const std::string& strOptionUrl, const std::string& strIniPath,
                        LedgerSettings* pSettings, std::string* pstrError);

// The URL without a password, for every message and record.
std::string HidePassword(const std::string& strUrl);
// How a ledger is named to people: "sqlite:/path" or the URL without its password.
std::string LedgerName(const LedgerSettings& settings);

// The host's name, the default station.
std::string HostStation();

// Opens the store; with bCreate a missing SQLite file is created. Null with *pResult set when
// it cannot be opened.
std::unique_ptr<ILedger> OpenLedger(const LedgerSettings& settings, bool bCreate,
                                    LedgerResult* pResult);

}  // namespace qb
