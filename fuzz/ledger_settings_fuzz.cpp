// The ledger's settings come from users' hands: a URL, a range and a time typed on the command
// line or into Kilnmark.ini.
#include <cstdint>
#include <string>

#include "ledger/ledger_settings.h"
#include "ledger/ledger_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::string text(reinterpret_cast<const char*>(pData), nSize);
  // Up to three texts, split at line ends: First, Last, Step.
  std::string parts[3];
  size_t nPart = 0;
  for (char c : text) {
    if (c == '\n' && nPart < 2) {
      ++nPart;
    } else {
      parts[nPart] += c;
    }
  }
  qb::SerialRange range;
  if (qb::ParseSerialRange(parts[0], parts[1], parts[2], &range).empty()) {
    // A range that is taken hands out serials from First to Last and never wraps.
    if (range.nFirst == 0 || range.nLast < range.nFirst || range.nStep == 0) __builtin_trap();
    for (int64_t nIndex : {int64_t{0}, int64_t{1}, int64_t{1} << 32}) {
      const std::optional<uint32_t> serial = qb::SerialAt(range, nIndex);
      if (serial && (*serial < range.nFirst || *serial > range.nLast)) __builtin_trap();
    }
  }
  qb::LedgerSettings settings;
  if (qb::ParseLedgerUrl(text, &settings).empty() && settings.kind == qb::LedgerKind::kPostgres) {
    // The name shown keeps no query parameter "password".
    const std::string strName = qb::LedgerName(settings);
    const size_t nQuery = strName.find('?');
    if (nQuery != std::string::npos && (strName.find("?password=") != std::string::npos ||
                                        strName.find("&password=", nQuery) != std::string::npos)) {
      __builtin_trap();
    }
  }
  int64_t nMs = 0;
  if (qb::ParseLedgerTime(text, &nMs) && qb::FormatLedgerTime(nMs).empty() && nMs != 0) {
    __builtin_trap();
  }
  return 0;
}
