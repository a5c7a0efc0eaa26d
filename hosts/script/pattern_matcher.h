// The regular expressions of `expect ~` are compiled and matched by the C library's POSIX
// matcher in a child process of qbscript, under a budget the kernel enforces: a compile or a
// match that takes too long is ended by killing the child, and the child's address space is
// limited, so a pattern that would need gigabytes fails there instead of taking the machine.
// A signal to qbscript ends a running match at once. One child serves the whole run; a killed
// one is started again for the next pattern.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace qb {

struct PatternBudget {
  uint32_t nCompileMs = 1000;
  uint32_t nMatchMs = 2000;                     // for all the lines one expect looks at
  uint64_t nMemoryBytes = uint64_t{256} << 20;  // beyond what the child has when it starts
};
const PatternBudget& GetPatternBudget();

// qbscript started with this one argument runs the matcher's side (RunPatternMatcher).
inline constexpr char kPatternMatcherArgument[] = "--pattern-matcher-child";
// The program started as the matcher (with kPatternMatcherArgument); qbscript names itself.
// Without one, regular expressions are refused.
void SetPatternMatcherProgram(std::string strPath);
// The child's side: serves requests on standard input and output until it ends.
int RunPatternMatcher();

enum class PatternResult {
  kOk,
  kNoMatch,
  kBadPattern,
  kOverTime,
  kOverMemory,
  kInterrupted,
  kUnavailable
};

// Compiles strPattern (POSIX extended) in the child; kOk, or kBadPattern with the C library's
// reason in *pWhy, or a budget or availability failure described in *pWhy.
PatternResult CompilePattern(const std::string& strPattern, std::string* pWhy);
// The first of lines that holds a match of strPattern: kOk with *pnIndex, kNoMatch, or a
// failure described in *pWhy.
PatternResult FindFirstMatch(const std::string& strPattern, const std::deque<std::string>& lines,
                             size_t* pnIndex, std::string* pWhy);

}  // namespace qb
