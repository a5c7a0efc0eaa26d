#include "hosts/script/line_pattern.h"

namespace qb {
namespace {

// The C library knows \w, \s and \b but not \d, the shorthand most people type for a digit.
std::string WithDigitClasses(const std::string& strPattern) {
  std::string strOut;
  bool bInBrackets = false;
  for (size_t i = 0; i < strPattern.size(); ++i) {
    const char c = strPattern[i];
    if (bInBrackets) {
      // A class such as [:digit:] inside the set is copied whole: its ] does not end the set.
      if (c == '[' && i + 1 < strPattern.size() &&
          (strPattern[i + 1] == ':' || strPattern[i + 1] == '.' || strPattern[i + 1] == '=')) {
        const size_t nEnd = strPattern.find(std::string{strPattern[i + 1], ']'}, i + 2);
        if (nEnd != std::string::npos) {
          strOut.append(strPattern, i, nEnd + 2 - i);
          i = nEnd + 1;
          continue;
        }
      }
      // A ] right after [ or [^ belongs to the set.
      const bool bFirst =
          strPattern[i - 1] == '[' || (strPattern[i - 1] == '^' && strPattern[i - 2] == '[');
      if (c == ']' && !bFirst) bInBrackets = false;
      strOut += c;
    } else if (c == '\\' && i + 1 < strPattern.size()) {
      const char next = strPattern[++i];
      strOut += next == 'd' ? "[0-9]" : next == 'D' ? "[^0-9]" : std::string{c, next};
    } else {
      if (c == '[') bInBrackets = true;
      strOut += c;
    }
  }
  return strOut;
}

}  // namespace

std::unique_ptr<CLinePattern> CLinePattern::Compile(const std::string& strPattern,
                                                    std::string* pError) {
  std::string strCompiled = WithDigitClasses(strPattern);
  std::string strWhy;
  if (CompilePattern(strCompiled, &strWhy) != PatternResult::kOk) {
    if (pError != nullptr) *pError = strWhy;
    return nullptr;
  }
  return std::unique_ptr<CLinePattern>(new CLinePattern(std::move(strCompiled)));
}

PatternResult CLinePattern::FindIn(const std::deque<std::string>& lines, size_t* pnIndex,
                                   std::string* pWhy) const {
  return FindFirstMatch(m_strCompiled, lines, pnIndex, pWhy);
}

bool CLinePattern::IsFoundIn(const std::string& strLine) const {
  size_t nIndex = 0;
  std::string strWhy;
  return FindIn(std::deque<std::string>{strLine}, &nIndex, &strWhy) == PatternResult::kOk;
}

}  // namespace qb
