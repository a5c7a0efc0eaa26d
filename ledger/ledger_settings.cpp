#include "ledger/ledger_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/paths.h"
#include "base/profile.h"
#include "ledger/postgres_ledger.h"
#include "ledger/sqlite_ledger.h"

namespace qb {
namespace {

const char kSection[] = "Ledger";

bool StartsWith(const std::string& str, const char* pszPrefix) {
  return str.rfind(pszPrefix, 0) == 0;
}

std::string ParentFolder(const std::string& strPath) {
  const size_t nSlash = strPath.rfind('/');
  if (nSlash == std::string::npos) return ".";
  return nSlash == 0 ? "/" : strPath.substr(0, nSlash);
}

std::string CheckSqlitePath(const std::string& strPath) {
  if (strPath.empty()) return "sqlite: needs a file name (sqlite:PATH)";
  struct stat info;
  if (stat(strPath.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return strPath + " is a folder, not a ledger file";
    if (!S_ISREG(info.st_mode)) return strPath + " is not a regular file";
    if (access(strPath.c_str(), R_OK) != 0) return strPath + ": " + std::strerror(errno);
    return "";
  }
  if (errno != ENOENT) return strPath + ": " + std::strerror(errno);
  const std::string strFolder = ParentFolder(strPath);
  if (stat(strFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return "folder " + strFolder + " does not exist";
  }
  return "";
}

}  // namespace

std::string DefaultLedgerPath() {
  return StateDir() + "/ledger.sqlite";
}

std::string ParseLedgerUrl(const std::string& strUrl, LedgerSettings* pSettings) {
  if (strUrl.empty()) {
    pSettings->kind = LedgerKind::kSqlite;
    pSettings->strPath = DefaultLedgerPath();
    pSettings->strUrl = "sqlite:" + pSettings->strPath;
    return "";
  }
  pSettings->strUrl = strUrl;
  if (StartsWith(strUrl, "sqlite:")) {
    pSettings->kind = LedgerKind::kSqlite;
    pSettings->strPath = strUrl.substr(std::strlen("sqlite:"));
    // sqlite:///abs/path is the same file as sqlite:/abs/path.
    if (StartsWith(pSettings->strPath, "//")) pSettings->strPath.erase(0, 2);
    return CheckSqlitePath(pSettings->strPath);
  }
  if (StartsWith(strUrl, "postgresql://") || StartsWith(strUrl, "postgres://")) {
    pSettings->kind = LedgerKind::kPostgres;
    pSettings->strPath.clear();
    return "";
  }
  const size_t nColon = strUrl.find(':');
  const std::string strScheme = nColon == std::string::npos ? strUrl : strUrl.substr(0, nColon);
  return "unknown ledger kind \"" + HidePassword(strScheme) +
         "\": use sqlite:PATH or postgresql://HOST/DATABASE";
}

std::string ParseSerialHex(const std::string& strText, uint32_t* pnValue) {
  if (strText.empty()) return "is empty";
  if (strText.size() > 8) return "\"" + strText + "\" has more than 8 hexadecimal digits";
  uint32_t nValue = 0;
  for (char c : strText) {
    int nDigit = -1;
    if (c >= '0' && c <= '9') nDigit = c - '0';
    if (c >= 'a' && c <= 'f') nDigit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') nDigit = c - 'A' + 10;
    if (nDigit < 0) return "\"" + strText + "\" is not a hexadecimal number";
    nValue = nValue * 16 + static_cast<uint32_t>(nDigit);
  }
  *pnValue = nValue;
  return "";
}

std::string ParseSerialRange(const std::string& strFirst, const std::string& strLast,
                             const std::string& strStep, SerialRange* pRange) {
  SerialRange range;
  if (std::string str = ParseSerialHex(strFirst, &range.nFirst); !str.empty()) {
    return "First " + str;
  }
  if (std::string str = ParseSerialHex(strLast, &range.nLast); !str.empty()) return "Last " + str;
  if (range.nFirst == 0) return "First is 0, a serial number the writer refuses";
  if (range.nLast < range.nFirst) return "Last is below First";
  if (!strStep.empty()) {
    uint64_t nStep = 0;
    for (char c : strStep) {
      if (c < '0' || c > '9' || nStep > 0xFFFFFFFFu) {
        return "Step \"" + strStep + "\" is not a decimal number from 1 to 4294967295";
      }
      nStep = nStep * 10 + static_cast<uint64_t>(c - '0');
    }
    if (nStep == 0 || nStep > 0xFFFFFFFFu) {
      return "Step \"" + strStep + "\" is not a decimal number from 1 to 4294967295";
    }
    range.nStep = static_cast<uint32_t>(nStep);
  }
  *pRange = range;
  return "";
}

bool ReadLedgerSettings(const std::string& strOptionUrl, const std::string& strIniPath,
                        LedgerSettings* pSettings, std::string* pstrError) {
  pstrError->clear();
  CProfile profile;
  profile.Load(strIniPath);
  const auto section = profile.Section(kSection);
  std::string strIniUrl;
  const bool bSection = profile.Lookup(kSection, "Url", &strIniUrl) || !section.empty();
  if (strOptionUrl.empty() && !bSection) return false;
  *pSettings = LedgerSettings();
  const std::string strUrl = strOptionUrl.empty() ? strIniUrl : strOptionUrl;
  if (std::string strWhy = ParseLedgerUrl(strUrl, pSettings); !strWhy.empty()) {
    *pstrError = strWhy;
    return true;
  }
  if (!profile.Lookup(kSection, "Station", &pSettings->strStation) ||
      pSettings->strStation.empty()) {
    pSettings->strStation = HostStation();
  }
  std::string strFirst, strLast, strStep;
  const bool bFirst = profile.Lookup(kSection, "First", &strFirst);
  const bool bLast = profile.Lookup(kSection, "Last", &strLast);
  profile.Lookup(kSection, "Step", &strStep);
  if (bFirst || bLast || !strStep.empty()) {
    SerialRange range;
    if (std::string strWhy = ParseSerialRange(strFirst, strLast, strStep, &range);
        !strWhy.empty()) {
      *pstrError = "[Ledger] in " + strIniPath + ": " + strWhy;
      return true;
    }
    pSettings->range = range;
  }
  return true;
}

std::string HidePassword(const std::string& strUrl) {
  std::string str = strUrl;
  // postgresql://user:secret@host/...: the part between the user's colon and the '@'.
  const size_t nScheme = str.find("://");
  if (nScheme != std::string::npos) {
    const size_t nStart = nScheme + 3;
    const size_t nEnd = str.find_first_of("/?", nStart);
    const size_t nAt = str.rfind('@', nEnd == std::string::npos ? str.size() : nEnd);
    if (nAt != std::string::npos && nAt >= nStart) {
      const size_t nColon = str.find(':', nStart);
      if (nColon != std::string::npos && nColon < nAt) str.erase(nColon, nAt - nColon);
    }
  }
  // ...?password=secret&...: the parameter goes whole.
  const size_t nQuery = str.find('?');
  if (nQuery != std::string::npos) {
    std::string strKept;
    size_t nStart = nQuery + 1;
    while (nStart <= str.size()) {
      size_t nEnd = str.find('&', nStart);
      if (nEnd == std::string::npos) nEnd = str.size();
      const std::string strParam = str.substr(nStart, nEnd - nStart);
      if (!strParam.empty() && strParam.rfind("password=", 0) != 0) {
        strKept += (strKept.empty() ? "" : "&") + strParam;
      }
      nStart = nEnd + 1;
    }
    str.resize(nQuery);
    if (!strKept.empty()) str += "?" + strKept;
  }
  return str;
}

std::string LedgerName(const LedgerSettings& settings) {
  return settings.kind == LedgerKind::kSqlite ? "sqlite:" + settings.strPath
                                              : HidePassword(settings.strUrl);
}

std::string HostStation() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

std::unique_ptr<ILedger> OpenLedger(const LedgerSettings& settings, bool bCreate,
                                    LedgerResult* pResult) {
  if (settings.kind == LedgerKind::kSqlite) {
    // The state folder is ours to make; a folder named in a URL must exist.
    if (bCreate && settings.strPath == DefaultLedgerPath()) MakeDirectories(StateDir());
    return OpenSqliteLedger(settings.strPath, bCreate, pResult);
  }
  return OpenPostgresLedger(settings.strUrl, pResult);
}

}  // namespace qb
