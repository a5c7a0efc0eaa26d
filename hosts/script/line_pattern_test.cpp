#include "hosts/script/line_pattern.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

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

}  // namespace
}  // namespace qb
