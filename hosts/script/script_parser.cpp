#include "hosts/script/script_parser.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "driver/bridge_requests.h"
#include "platform/dialog/dialog_template.h"

namespace qb {
namespace {

// A word of the script for a message: quoted and shortened; only printable ASCII stands for
// itself, every other byte (control bytes, bytes of other encodings, broken UTF-8) shows as
// \xHH, and a quote or backslash is escaped, so a message is always plain, whole text.
std::string Quote(std::string_view word) {
  constexpr size_t kMaxChars = 40;
  static const char kHex[] = "0123456789ABCDEF";
  std::string strQuoted = "'";
  for (char c : word.substr(0, kMaxChars)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      strQuoted += "\\x";
      strQuoted += kHex[b >> 4];
      strQuoted += kHex[b & 0xF];
    } else {
      if (c == '\'' || c == '\\') strQuoted += '\\';
      strQuoted += c;
    }
  }
  if (word.size() > kMaxChars) strQuoted += "...";
  return strQuoted + "'";
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

// Splits off the first word; *pRest keeps everything after it, blanks included.
std::string_view NextWord(std::string_view s, std::string_view* pRest) {
  s = SkipBlanks(s);
  size_t i = 0;
  while (i < s.size() && !IsBlank(s[i])) ++i;
  *pRest = s.substr(i);
  return s.substr(0, i);
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  for (std::string_view w = NextWord(s, &s); !w.empty(); w = NextWord(s, &s)) words.push_back(w);
  return words;
}

std::optional<uint32_t> ParseDecimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(n);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint32_t> ParseOffset(std::string_view s) {
  if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return ParseDecimal(s);
  uint64_t n = 0;
  for (char c : s.substr(2)) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    n = n * 16 + static_cast<uint64_t>(d);
    if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(n);
}

// Bytes as words of two hex digits each; at least one.
bool ParseBytes(const std::vector<std::string_view>& words, size_t nFirst,
                std::vector<uint8_t>* pBytes, std::string* pError) {
  if (words.size() <= nFirst) {
    *pError = "expected bytes as two hex digits each";
    return false;
  }
  for (size_t i = nFirst; i < words.size(); ++i) {
    std::string_view w = words[i];
    int nHigh = w.size() == 2 ? HexDigit(w[0]) : -1;
    int nLow = w.size() == 2 ? HexDigit(w[1]) : -1;
    if (nHigh < 0 || nLow < 0) {
      *pError = "bad byte " + Quote(w) + " (two hex digits expected)";
      return false;
    }
    pBytes->push_back(static_cast<uint8_t>(nHigh * 16 + nLow));
  }
  return true;
}

bool ParseControlId(std::string_view word, int* pId, std::string* pError) {
  std::optional<uint32_t> n = ParseDecimal(word);
  if (!n || *n > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    *pError = word.empty() ? "missing control id" : "bad control id " + Quote(word);
    return false;
  }
  *pId = static_cast<int>(*n);
  return true;
}

bool ExpectWordCount(const std::vector<std::string_view>& words, size_t nMin, size_t nMax,
                     const char* pszUsage, std::string* pError) {
  if (words.size() >= nMin && words.size() <= nMax) return true;
  *pError = std::string("usage: ") + pszUsage;
  return false;
}

// "ID TEXT": the text is everything after the one blank that follows the id.
bool ParseIdAndText(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  std::string_view text;
  std::string_view id = NextWord(rest, &text);
  if (!ParseControlId(id, &pCommand->nId, pError)) return false;
  if (!text.empty()) text.remove_prefix(1);
  pCommand->strText = std::string(text);
  return true;
}

bool ParseLines(const std::vector<std::string_view>& words, DeviceCommand* pDevice,
                std::string* pError) {
  if (words.size() < 3) {
    *pError = "usage: device NAME lines CTS=0|1 DSR=0|1 DCD=0|1 RI=0|1";
    return false;
  }
  for (size_t i = 2; i < words.size(); ++i) {
    std::string_view w = words[i];
    size_t nEq = w.find('=');
    std::string_view key = w.substr(0, nEq);
    std::string_view value = nEq == std::string_view::npos ? "" : w.substr(nEq + 1);
    int* pLine = key == "CTS"   ? &pDevice->nCts
                 : key == "DSR" ? &pDevice->nDsr
                 : key == "DCD" ? &pDevice->nDcd
                 : key == "RI"  ? &pDevice->nRi
                                : nullptr;
    if (pLine == nullptr || (value != "0" && value != "1")) {
      *pError = "bad line setting " + Quote(w) + " (CTS, DSR, DCD or RI =0 or =1)";
      return false;
    }
    if (*pLine != -1) {
      *pError = "line " + std::string(key) + " set twice";
      return false;
    }
    *pLine = value == "1" ? 1 : 0;
  }
  return true;
}

bool ParseDevice(std::string_view rest, DeviceCommand* pDevice, std::string* pError) {
  std::vector<std::string_view> words = Words(rest);
  if (words.size() < 2) {
    *pError = "usage: device NAME ACTION ...";
    return false;
  }
  pDevice->strName = std::string(words[0]);
  std::string_view action = words[1];
  if (action == "plug") {
    if (!ExpectWordCount(words, 3, 3, "device NAME plug loopback|none", pError)) return false;
    if (words[2] != "loopback" && words[2] != "none") {
      *pError = "usage: device NAME plug loopback|none";
      return false;
    }
    pDevice->action =
        words[2] == "loopback" ? DeviceAction::kPlugLoopBack : DeviceAction::kPlugNone;
    return true;
  }
  if (action == "lines") {
    pDevice->action = DeviceAction::kLines;
    return ParseLines(words, pDevice, pError);
  }
  if (action == "break" || action == "unplug" || action == "replug") {
    pDevice->action = action == "break"    ? DeviceAction::kBreak
                      : action == "unplug" ? DeviceAction::kUnplug
                                           : DeviceAction::kReplug;
    return ExpectWordCount(words, 2, 2, "device NAME break|unplug|replug", pError);
  }
  if (action == "error") {
    const char* pszUsage = "device NAME error framing|parity|overrun";
    if (!ExpectWordCount(words, 3, 3, pszUsage, pError)) return false;
    pDevice->action = DeviceAction::kError;
    if (words[2] == "framing") {
      pDevice->error = LineError::kFraming;
    } else if (words[2] == "parity") {
      pDevice->error = LineError::kParity;
    } else if (words[2] == "overrun") {
      pDevice->error = LineError::kOverrun;
    } else {
      *pError = std::string("usage: ") + pszUsage;
      return false;
    }
    return true;
  }
  if (action == "receive") {
    pDevice->action = DeviceAction::kReceive;
    return ParseBytes(words, 2, &pDevice->bytes, pError);
  }
  if (action == "fail") {
    if (!ExpectWordCount(words, 3, 4, "device NAME fail IOCTL_BRIDGE_... [N]", pError)) {
      return false;
    }
    pDevice->action = DeviceAction::kFail;
    pDevice->nCode = FindBridgeRequestCode(words[2]);
    if (pDevice->nCode == 0) {
      *pError = "unknown request " + Quote(words[2]);
      return false;
    }
    if (words.size() == 4) {
      std::optional<uint32_t> n = ParseDecimal(words[3]);
      if (!n) {
        *pError = "bad count " + Quote(words[3]);
        return false;
      }
      pDevice->nCount = *n;
    }
    return true;
  }
  if (action == "eeprom") {
    if (words.size() < 3) {
      *pError = "usage: device NAME eeprom OFFSET HEX...";
      return false;
    }
    pDevice->action = DeviceAction::kEeprom;
    std::optional<uint32_t> nOffset = ParseOffset(words[2]);
    if (!nOffset) {
      *pError = "bad offset " + Quote(words[2]);
      return false;
    }
    pDevice->nOffset = *nOffset;
    return ParseBytes(words, 3, &pDevice->bytes, pError);
  }
  if (action == "layout") {
    const char* pszUsage = "device NAME layout plain|functional";
    if (!ExpectWordCount(words, 3, 3, pszUsage, pError)) return false;
    if (words[2] != "plain" && words[2] != "functional") {
      *pError = std::string("usage: ") + pszUsage;
      return false;
    }
    pDevice->action = DeviceAction::kLayout;
    pDevice->layout = words[2] == "plain" ? ConfigLayout::kPlain : ConfigLayout::kFunctional;
    return true;
  }
  if (action == "dump") {
    if (words.size() != 3 || words[2] != "eeprom") {
      *pError = "usage: device NAME dump eeprom";
      return false;
    }
    pDevice->action = DeviceAction::kDumpEeprom;
    return true;
  }
  *pError = "unknown device action " + Quote(action);
  return false;
}

}  // namespace

bool ParseScriptLine(std::string_view line, ScriptCommand* pCommand, std::string* pError) {
  *pCommand = ScriptCommand{};
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view body = SkipBlanks(line);
  if (body.empty() || body.front() == '#') return true;

  std::string_view rest;
  std::string_view verb = NextWord(body, &rest);
  std::vector<std::string_view> args = Words(rest);
  if (verb == "start") {
    if (args.size() == 1 && (args[0] == "test" || args[0] == "Kilnmark")) {
      pCommand->verb = ScriptVerb::kStart;
      pCommand->program = args[0] == "test" ? ScriptProgram::kConsole : ScriptProgram::kWriter;
      return true;
    }
    *pError = "usage: start test|Kilnmark";
    return false;
  }
  if (verb == "select" || verb == "type" || verb == "set") {
    pCommand->verb = verb == "select" ? ScriptVerb::kSelect
                     : verb == "type" ? ScriptVerb::kType
                                      : ScriptVerb::kSet;
    return ParseIdAndText(rest, pCommand, pError);
  }
  if (verb == "click" || verb == "show") {
    if (!ExpectWordCount(args, 1, 1, verb == "click" ? "click ID" : "show ID", pError)) {
      return false;
    }
    pCommand->verb = verb == "click" ? ScriptVerb::kClick : ScriptVerb::kShow;
    return ParseControlId(args[0], &pCommand->nId, pError);
  }
  if (verb == "context") {
    if (!ExpectWordCount(args, 1, 2, "context ID [COMMAND]", pError)) return false;
    pCommand->verb = ScriptVerb::kContext;
    if (!ParseControlId(args[0], &pCommand->nId, pError)) return false;
    if (args.size() == 2) {
      std::optional<uint32_t> n = ParseDecimal(args[1]);
      if (!n || *n == 0 || *n > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        *pError = "bad menu command " + Quote(args[1]);
        return false;
      }
      pCommand->nCommand = static_cast<int>(*n);
    }
    return true;
  }
  if (verb == "key") {
    if (args.size() == 1 && args[0] == "escape") {
      pCommand->verb = ScriptVerb::kKeyEscape;
      return true;
    }
    if ((args.size() == 1 || args.size() == 2) && args[0] == "enter") {
      pCommand->verb = ScriptVerb::kKeyEnter;
      pCommand->nId = kNoId;
      return args.size() == 1 || ParseControlId(args[1], &pCommand->nId, pError);
    }
    *pError = "usage: key enter [ID]|escape";
    return false;
  }
  if (verb == "close") {
    pCommand->verb = ScriptVerb::kClose;
    return ExpectWordCount(args, 0, 0, "close", pError);
  }
  if (verb == "wait") {
    if (!ExpectWordCount(args, 1, 1, "wait MS", pError)) return false;
    std::optional<uint32_t> n = ParseDecimal(args[0]);
    if (!n) {
      *pError = "bad milliseconds " + Quote(args[0]);
      return false;
    }
    pCommand->verb = ScriptVerb::kWait;
    pCommand->nMilliseconds = *n;
    return true;
  }
  if (verb == "device") {
    pCommand->verb = ScriptVerb::kDevice;
    return ParseDevice(rest, &pCommand->device, pError);
  }
  *pError = "unknown command " + Quote(verb);
  return false;
}

}  // namespace qb
