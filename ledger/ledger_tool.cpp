#include "ledger/ledger_tool.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

#include "ledger/ledger.h"
#include "ledger/ledger_settings.h"
#include "ledger/writer_ledger.h"

namespace qb {
namespace {

std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string str;
  char text[3];
  for (uint8_t b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    str += text;
  }
  return str;
}

int StatusOf(const LedgerResult& result) {
  switch (result.error) {
    case LedgerError::kNone:
      return 0;
    case LedgerError::kNotFound:
    case LedgerError::kExists:
    case LedgerError::kExhausted:
      return kLedgerToolRefused;
    default:
      return kLedgerToolUnusable;
  }
}

// Named arguments of a verb: "--name value" pairs, flags and at most one plain word.
struct VerbArgs {
  std::map<std::string, std::string> values;
  std::vector<std::string> words;
};

// Reads args after the verb; strWithValue lists the options that take a value, strFlags the
// ones that do not ("|first|last|"). Returns why they are refused, or an empty string.
std::string ReadArgs(const std::vector<std::string>& args, const std::string& strWithValue,
                     const std::string& strFlags, VerbArgs* pArgs) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& strArg = args[i];
    if (strArg.rfind("--", 0) != 0) {
      pArgs->words.push_back(strArg);
      continue;
    }
    std::string strName = strArg.substr(2);
    std::optional<std::string> value;
    if (const size_t nEquals = strName.find('='); nEquals != std::string::npos) {
      value = strName.substr(nEquals + 1);
      strName.resize(nEquals);
    }
    const std::string strKey = "|" + strName + "|";
    if (strFlags.find(strKey) != std::string::npos && !value) {
      pArgs->values[strName] = "";
    } else if (strWithValue.find(strKey) != std::string::npos) {
      if (!value) {
        if (i + 1 >= args.size()) return "--" + strName + " needs a value";
        value = args[++i];
      }
      pArgs->values[strName] = *value;
    } else {
      return "unknown option " + strArg + " for " + args[0];
    }
  }
  return "";
}

std::string CsvField(const std::string& str) {
  if (str.find_first_of(",\"\r\n") == std::string::npos) return str;
  std::string strOut = "\"";
  for (char c : str) strOut += c == '"' ? std::string("\"\"") : std::string(1, c);
  return strOut + "\"";
}

std::string JsonString(const std::string& str) {
  std::string strOut = "\"";
  for (unsigned char c : str) {
    if (c == '"' || c == '\\') {
      strOut += '\\';
      strOut += static_cast<char>(c);
    } else if (c < 0x20) {
      char text[8];
      std::snprintf(text, sizeof text, "\\u%04x", c);
      strOut += text;
    } else {
      strOut += static_cast<char>(c);
    }
  }
  return strOut + "\"";
}

// The export's columns, in order, and how each is read from a record.
std::vector<std::pair<std::string, std::string>> Columns(const ChipRecord& record) {
  return {
      {"serial", record.serial ? SerialText(*record.serial) : ""},
      {"state", ChipStateName(record.state)},
      {"station", record.start.strStation},
      {"user", record.start.strUser},
      {"vendor_id", record.start.strVendorID},
      {"product_id", record.start.strProductID},
      {"release_no", record.start.strReleaseNO},
      {"image", HexBytes(record.image)},
      {"offsets", record.strOffsets},
      {"device", record.start.strDeviceName},
      {"target", record.start.strDeviceTarget},
      {"version", record.start.strProgramVersion},
      {"started", FormatLedgerTime(record.nStartMs)},
      {"ended", FormatLedgerTime(record.nEndMs)},
      {"note", record.strNote},
  };
}

class CLedgerTool {
 public:
  CLedgerTool(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

  int Usage(const std::string& strWhy) {
    m_err << "qbscript: ledger: " << strWhy << "\n" << LedgerToolHelp();
    return kLedgerToolUnusable;
  }
  int Fail(const LedgerResult& result, const std::string& strName) {
    m_err << "qbscript: ledger " << strName << ": " << result.strReason << "\n";
    return StatusOf(result);
  }

  int Run(const LedgerSettings& settings, const std::vector<std::string>& args) {
    const std::string& strVerb = args[0];
    VerbArgs verbArgs;
    std::string strWhy;
    if (strVerb == "init") {
      strWhy = ReadArgs(args, "|first|last|step|", "", &verbArgs);
    } else if (strVerb == "status") {
      strWhy = ReadArgs(args, "", "", &verbArgs);
    } else if (strVerb == "export") {
      strWhy = ReadArgs(args, "|since|", "|csv|json|", &verbArgs);
    } else if (strVerb == "find") {
      strWhy = ReadArgs(args, "", "", &verbArgs);
    } else if (strVerb == "void") {
      strWhy = ReadArgs(args, "|why|", "", &verbArgs);
    } else {
      return Usage("unknown verb \"" + strVerb + "\"");
    }
    if (!strWhy.empty()) return Usage(strWhy);
    const size_t nWords = strVerb == "find" || strVerb == "void" ? 1 : 0;
    if (verbArgs.words.size() != nWords) {
      return Usage(strVerb + (nWords ? " takes one SERIAL" : " takes no plain words"));
    }
    if (strVerb == "init") return Init(settings, verbArgs);
    if (strVerb == "export") return Export(settings, verbArgs);
    std::optional<uint32_t> serial;
    if (nWords) {
      uint32_t nSerial = 0;
      if (std::string str = ParseSerialHex(verbArgs.words[0], &nSerial); !str.empty()) {
        return Usage("SERIAL " + str);
      }
      serial = nSerial;
    }
    if (strVerb == "void" && verbArgs.values["why"].empty()) {
      return Usage("void needs --why TEXT: the reason stays in the record");
    }
    LedgerResult result;
    std::unique_ptr<ILedger> pLedger = OpenLedger(settings, false, &result);
    const std::string strName = LedgerName(settings);
    if (!pLedger) return Fail(result, strName);
    if (strVerb == "status") return Status(*pLedger, settings);
    if (strVerb == "find") {
      ChipRecord record;
      result = pLedger->Find(*serial, &record);
      if (!result)
        return Fail({result.error, "no record of serial " + SerialText(*serial)}, strName);
      for (const auto& [strColumn, strValue] : Columns(record)) {
        m_out << strColumn << ": " << strValue << "\n";
      }
      return 0;
    }
    result = pLedger->Void(*serial, verbArgs.values["why"], LedgerNowMs());
    if (!result) {
      if (result.error == LedgerError::kNotFound) result.strReason += " " + SerialText(*serial);
      return Fail(result, strName);
    }
    m_out << "Serial " << SerialText(*serial) << " voided: " << verbArgs.values["why"] << "\n";
    return 0;
  }

 private:
  int Init(const LedgerSettings& settings, VerbArgs& verbArgs) {
    if (!verbArgs.values.count("first") || !verbArgs.values.count("last")) {
      return Usage("init needs --first HEX and --last HEX");
    }
    SerialRange range;
    if (std::string str = ParseSerialRange(verbArgs.values["first"], verbArgs.values["last"],
                                           verbArgs.values["step"], &range);
        !str.empty()) {
      return Usage(str);
    }
    LedgerResult result;
    std::unique_ptr<ILedger> pLedger = OpenLedger(settings, true, &result);
    const std::string strName = LedgerName(settings);
    if (!pLedger) return Fail(result, strName);
    result = pLedger->Init(range);
    if (!result) {
      if (result.error == LedgerError::kExists) result.strReason += "; nothing changed";
      return Fail(result, strName);
    }
    m_out << "Ledger " << strName << ": serials " << SerialText(range.nFirst) << " to "
          << SerialText(range.nLast) << ", step " << range.nStep << "\n";
    return 0;
  }

  int Status(ILedger& ledger, const LedgerSettings& settings) {
    LedgerStatus status;
    LedgerResult result = ledger.Status(settings.strStation, LedgerTodayStartMs(), true, &status);
    if (!result) return Fail(result, ledger.Name());
    m_out << "Ledger " << ledger.Name() << "\n";
    m_out << "Range " << SerialText(status.range.nFirst) << " to " << SerialText(status.range.nLast)
          << ", step " << status.range.nStep << "; next "
          << (status.next ? SerialText(*status.next) : std::string("none (range used up)")) << "\n";
    auto list = [](const std::map<std::string, int64_t>& counts) {
      std::string str;
      for (const auto& [strKey, nCount] : counts) {
        str += (str.empty() ? "" : ", ") + strKey + " " + std::to_string(nCount);
      }
      return str.empty() ? std::string("none") : str;
    };
    m_out << "By state: " << list(status.byState) << "\n";
    m_out << "By station: " << list(status.byStation) << "\n";
    m_out << "Station " << settings.strStation << " today: " << status.nStationSince << "\n";
    return 0;
  }

  int Export(const LedgerSettings& settings, VerbArgs& verbArgs) {
    const bool bCsv = verbArgs.values.count("csv") != 0;
    const bool bJson = verbArgs.values.count("json") != 0;
    if (bCsv == bJson) return Usage("export takes one of --csv and --json");
    int64_t nSinceMs = 0;
    if (verbArgs.values.count("since") && !ParseLedgerTime(verbArgs.values["since"], &nSinceMs)) {
      return Usage("--since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], with Z for UTC");
    }
    LedgerResult result;
    std::unique_ptr<ILedger> pLedger = OpenLedger(settings, false, &result);
    if (!pLedger) return Fail(result, LedgerName(settings));
    std::vector<ChipRecord> records;
    result = pLedger->List(nSinceMs, &records);
    if (!result) return Fail(result, pLedger->Name());
    if (bCsv) {
      std::string strHeader;
      for (const auto& column : Columns(ChipRecord())) {
        strHeader += (strHeader.empty() ? "" : ",") + column.first;
      }
      m_out << strHeader << "\n";
      for (const ChipRecord& record : records) {
        std::string strLine;
        for (const auto& column : Columns(record)) {
          strLine += (strLine.empty() ? "" : ",") + CsvField(column.second);
        }
        m_out << strLine << "\n";
      }
      return 0;
    }
    m_out << "[";
    for (size_t i = 0; i < records.size(); ++i) {
      std::string strObject;
      for (const auto& [strColumn, strValue] : Columns(records[i])) {
        strObject +=
            (strObject.empty() ? "{" : ", ") + JsonString(strColumn) + ": " + JsonString(strValue);
      }
      m_out << (i ? ",\n " : "\n ") << strObject << "}";
    }
    m_out << (records.empty() ? "]\n" : "\n]\n");
    return 0;
  }

  std::ostream& m_out;
  std::ostream& m_err;
};

}  // namespace

bool ParseLedgerTime(const std::string& strText, int64_t* pnMs) {
  struct tm when = {};
  int nRead = 0;
  std::string str = strText;
  const bool bUtc = !str.empty() && (str.back() == 'Z' || str.back() == 'z');
  if (bUtc) str.pop_back();
  if (str.size() > 10 && str[10] == ' ') str[10] = 'T';
  int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
  const int nFields = std::sscanf(str.c_str(), "%4d-%2d-%2d%nT%2d:%2d%n:%2d%n", &nYear, &nMonth,
                                  &nDay, &nRead, &nHour, &nMinute, &nRead, &nSecond, &nRead);
  if ((nFields != 3 && nFields != 5 && nFields != 6) || static_cast<size_t>(nRead) != str.size() ||
      nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour > 23 || nMinute > 59 ||
      nSecond > 60) {
    return false;
  }
  when.tm_year = nYear - 1900;
  when.tm_mon = nMonth - 1;
  when.tm_mday = nDay;
  when.tm_hour = nHour;
  when.tm_min = nMinute;
  when.tm_sec = nSecond;
  when.tm_isdst = -1;
  const time_t seconds = bUtc ? timegm(&when) : mktime(&when);
  if (seconds == static_cast<time_t>(-1)) return false;
  *pnMs = static_cast<int64_t>(seconds) * 1000;
  return true;
}

std::string FormatLedgerTime(int64_t nMs) {
  if (nMs == 0) return "";
  const time_t seconds = static_cast<time_t>(nMs / 1000);
  struct tm when;
  gmtime_r(&seconds, &when);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec,
                static_cast<int>(nMs % 1000));
  return text;
}

std::string LedgerToolHelp() {
  return "The production ledger: qbscript [--ledger URL] ledger VERB, where VERB is\n"
         "  init --first HEX --last HEX [--step N]  make a ledger with its range of serials\n"
         "  status                                  the next serial, records by state and station\n"
         "  export --csv|--json [--since TIME]      every record (TIME: "
         "YYYY-MM-DD[THH:MM[:SS]][Z])\n"
         "  find SERIAL                             the record of one serial\n"
         "  void SERIAL --why TEXT                  take a serial's chip out of the line\n"
         "The ledger is --ledger URL (sqlite:PATH or postgresql://...), else Url= in the\n"
         "[Ledger] section of ./Kilnmark.ini, else $XDG_STATE_HOME/qb7140/ledger.sqlite.\n"
         "Exit status: 0 done, 1 not found or refused, 2 usage or a ledger that cannot be used.\n";
}

int RunLedgerTool(const std::string& strOptionUrl, const std::string& strIniPath,
                  const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLedgerTool tool(out, err);
  if (args.empty()) return tool.Usage("a VERB is missing");
  LedgerSettings settings;
  std::string strError;
  if (!ReadLedgerSettings(strOptionUrl, strIniPath, &settings, &strError)) {
    ParseLedgerUrl("", &settings);
    settings.strStation = HostStation();
  }
  if (!strError.empty()) return tool.Usage(strError);
  return tool.Run(settings, args);
}

}  // namespace qb
