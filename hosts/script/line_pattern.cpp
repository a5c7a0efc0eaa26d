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
  regex_t compiled{};
  const int nError =
      ::regcomp(&compiled, WithDigitClasses(strPattern).c_str(), REG_EXTENDED | REG_NOSUB);
  if (nError != 0) {
    // A failed regcomp has freed what it built; only the reason is left to read.
    char szReason[256];
    ::regerror(nError, &compiled, szReason, sizeof szReason);
    if (pError != nullptr) *pError = szReason;
    return nullptr;
  }
  std::unique_ptr<CLinePattern> pPattern(new CLinePattern);
  pPattern->m_compiled = compiled;
  return pPattern;
}

CLinePattern::~CLinePattern() {
  ::regfree(&m_compiled);
}

bool CLinePattern::IsFoundIn(const std::string& strLine) const {
  // The line's length bounds the search, so a NUL inside the line does not end it early.
  regmatch_t range{};
  range.rm_so = 0;
  range.rm_eo = static_cast<regoff_t>(strLine.size());
  return ::regexec(&m_compiled, strLine.c_str(), 1, &range, REG_STARTEND) == 0;
}

}  // namespace qb
