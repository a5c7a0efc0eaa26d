// Script lines come from production-line scripts typed by people.
#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/script/script_parser.h"

#include "hosts/script/pattern_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static const bool bMatcher = (qb::SetPatternMatcherProgram(QBSCRIPT_PATH), true);
  (void)bMatcher;
  std::string_view line(reinterpret_cast<const char*>(pData), nSize);
  qb::ScriptCommand command;
  std::string strError;
  if (!qb::ParseScriptLine(line, &command, &strError) && strError.empty()) {
    __builtin_trap();  // a refused line always says why
  }
  return 0;
}
