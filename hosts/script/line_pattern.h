// The regular expression of `expect ~REGEX`, in POSIX extended syntax. The C library's matcher
// keeps its own state tables instead of recursing per character, so neither a long line nor a
// nested pattern can exhaust the stack or take exponential time.
#pragma once

#include <regex.h>

#include <memory>
#include <string>

namespace qb {

class CLinePattern {
 public:
  // Null, with the reason in *pError, when strPattern is no valid regular expression.
  static std::unique_ptr<CLinePattern> Compile(const std::string& strPattern, std::string* pError);
  ~CLinePattern();
  CLinePattern(const CLinePattern&) = delete;
  CLinePattern& operator=(const CLinePattern&) = delete;

  // True when some part of strLine matches; ^ and $ are the line's start and end.
  bool IsFoundIn(const std::string& strLine) const;

 private:
  CLinePattern() = default;
  regex_t m_compiled{};
};

}  // namespace qb
