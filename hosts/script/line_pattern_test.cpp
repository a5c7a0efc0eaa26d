#include "hosts/script/line_pattern.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "base/quit_request.h"

namespace qb {
namespace {

// Patterns compile and match in qbscript, started as a child; set before any test runs.
const bool g_bMatcher = (SetPatternMatcherProgram(QBSCRIPT_PATH), true);

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(LinePatternTest, MatchesAsPeopleWriteExpressions) {
  struct Case {
    const char* pszPattern;
    std::string strLine;
    bool bFound;
  };
  const Case cases[] = {
      {"^\\d+\\| added$", "10| added", true},
      {"^\\d+\\| added$", "x| added", false},
      {"\\D", "123", false},
      {"\\D", "12a", true},
      {"[[:alpha:]]\\d", "a1", true},  // the class's ] does not end the set early
      {"[[:alpha:]]\\d", "ad", false},
      {"[\\d]", "d", true},   // inside a set a backslash is itself
      {"[]d]x", "]x", true},  // ] first in a set belongs to it
      {"a\\|b", "a|b", true},
      {"a\\|b", "a", false},
      {"a|b", "b", true},
      {"b$", std::string("a\0b", 3), true},  // a NUL inside the line does not end it
      {"(x*)*z", std::string(60000, 'x'), false},
      {"((((((((((x))))))))))+y", std::string(60000, 'x') + "y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszPattern);
    std::string strError;
    std::unique_ptr<CLinePattern> pPattern = CLinePattern::Compile(c.pszPattern, &strError);
    ASSERT_NE(pPattern, nullptr) << strError;
    EXPECT_EQ(pPattern->IsFoundIn(c.strLine), c.bFound);
  }
}

TEST(LinePatternTest, ABadPatternSaysWhy) {
  for (const char* pszPattern : {"[a", "a{2,1}", "(x", "*a"}) {
    std::string strError;
    EXPECT_EQ(CLinePattern::Compile(pszPattern, &strError), nullptr) << pszPattern;
    EXPECT_FALSE(strError.empty()) << pszPattern;
  }
}

// Patterns that took the C library's matcher minutes or gigabytes end at their budget, with a
// reason, and the next pattern works again (a new child).
TEST(LinePatternTest, APatternOverItsBudgetEndsWithAReason) {
  ASSERT_TRUE(g_bMatcher);
  const PatternBudget& budget = GetPatternBudget();
  // Compiling three nested counted repeats built a 3.4 GB automaton in 7.5 s.
  Clock::time_point start = Clock::now();
  std::string strError;
  EXPECT_EQ(CLinePattern::Compile("((a{255}){255}){255}", &strError), nullptr);
  EXPECT_NE(strError.find("budget for a pattern"), std::string::npos) << strError;
  EXPECT_LT(MillisecondsSince(start), static_cast<long>(budget.nCompileMs) + 5000);

  struct Case {
    const char* pszPattern;
    std::string strLine;
  };
  const Case cases[] = {
      {"(a*)*\\1b", std::string(400, 'a')},   // a back-reference: over 60 s
      {"(x|xx)+y", std::string(65000, 'x')},  // 8.9 s on one line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszPattern);
    std::unique_ptr<CLinePattern> pPattern = CLinePattern::Compile(c.pszPattern, &strError);
    ASSERT_NE(pPattern, nullptr) << strError;
    start = Clock::now();
    size_t nIndex = 0;
    std::string strWhy;
    // Time or memory, whichever the machine runs out of first, ends it.
    const PatternResult result = pPattern->FindIn({"short line", c.strLine}, &nIndex, &strWhy);
    EXPECT_TRUE(result == PatternResult::kOverTime || result == PatternResult::kOverMemory)
        << static_cast<int>(result) << ": " << strWhy;
    EXPECT_NE(strWhy.find("budget for one expect"), std::string::npos) << strWhy;
    EXPECT_LT(MillisecondsSince(start), static_cast<long>(budget.nMatchMs) + 5000);
    // The matcher was ended; the next pattern gets a new one.
    std::unique_ptr<CLinePattern> pNext = CLinePattern::Compile("^b+$", &strError);
    ASSERT_NE(pNext, nullptr) << strError;
    EXPECT_EQ(pNext->FindIn({"a", "bbb"}, &nIndex, &strWhy), PatternResult::kOk);
    EXPECT_EQ(nIndex, 1u);
  }
}

TEST(LinePatternTest, ASignalEndsARunningMatch) {
  ASSERT_TRUE(InstallQuitSignalHandlers());
  std::string strError;
  std::unique_ptr<CLinePattern> pPattern = CLinePattern::Compile("(a*)*\\1b", &strError);
  ASSERT_NE(pPattern, nullptr) << strError;
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(::getpid(), SIGTERM);
  });
  const Clock::time_point start = Clock::now();
  size_t nIndex = 0;
  std::string strWhy;
  const PatternResult result = pPattern->FindIn({std::string(400, 'a')}, &nIndex, &strWhy);
  const long nMs = MillisecondsSince(start);
  signaller.join();
  ClearQuitRequest();
  EXPECT_EQ(result, PatternResult::kInterrupted);
  EXPECT_LT(nMs, 1000);
  EXPECT_TRUE(pPattern->IsFoundIn("aab"));  // a new matcher serves the next expect
}

}  // namespace
}  // namespace qb
