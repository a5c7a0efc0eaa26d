// The regular expression of `expect ~REGEX`, in POSIX extended syntax (plus \d and \D). The
// C library's matcher compiles and matches it in a child process under a time and memory
// budget (pattern_matcher.h): a pattern that backtracks without end, or one whose compiled form
// would take gigabytes, fails with a clear reason instead of hanging the run.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "hosts/script/pattern_matcher.h"

namespace qb {

class CLinePattern {
 public:
  // Null, with the reason in *pError, when strPattern is no valid regular expression or does
  // not compile within its budget.
  static std::unique_ptr<CLinePattern> Compile(const std::string& strPattern, std::string* pError);

  // The first of lines that holds a match (^ and $ are a line's start and end): kOk with its
  // index in *pnIndex, kNoMatch, or a budget failure or a signal described in *pWhy.
  PatternResult FindIn(const std::deque<std::string>& lines, size_t* pnIndex,
                       std::string* pWhy) const;
  // One line; a failure of the budget counts as no match.
  bool IsFoundIn(const std::string& strLine) const;

 private:
  explicit CLinePattern(std::string strCompiled) : m_strCompiled(std::move(strCompiled)) {}
  std::string m_strCompiled;  // as the C library reads it
};

}  // namespace qb
