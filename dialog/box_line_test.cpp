/*
 * Tests FormatBoxLine, which puts a message box on one line as "box| title| icon| text", icon in
 * lower case. Each line break becomes the two characters backslash and n: LF, a CR LF pair and a
 * lone CR each count as one break, in the text and in the title alike. The loop checks the exact
 * line for each case, and also that no raw CR or LF is left in it.
 */
#include "dialog/box_line.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(BoxLine, EveryLineBreakIsWrittenAsBackslashN) {
  struct Case {
    const char* pszTitle;
    MessageIcon icon;
    const char* pszText;
    const char* pszLine;
  };
  const Case cases[] = {
      {"ERROR", MessageIcon::kError, "Write EEPROM failed!",
       "box| ERROR| error| Write EEPROM failed!"},
      {"Note", MessageIcon::kInformation, "", "box| Note| information| "},
      {"Careful", MessageIcon::kWarning, "x", "box| Careful| warning| x"},
      {"T", MessageIcon::kError, "a\nb", "box| T| error| a\\nb"},
      // A CR LF pair is one break, a lone CR is one too.
      {"T", MessageIcon::kError, "a\r\nb", "box| T| error| a\\nb"},
      {"T", MessageIcon::kError, "a\rb", "box| T| error| a\\nb"},
      {"T", MessageIcon::kError, "a\n\r\nb", "box| T| error| a\\n\\nb"},
      {"T", MessageIcon::kError, "a\r\rb", "box| T| error| a\\n\\nb"},
      {"T", MessageIcon::kError, "a\r\n\r\nb", "box| T| error| a\\n\\nb"},
      {"T", MessageIcon::kError, "end\r", "box| T| error| end\\n"},
      {"T", MessageIcon::kError, "\r\nstart", "box| T| error| \\nstart"},
      // A title keeps to the line as well.
      {"two\r\nlines", MessageIcon::kWarning, "x", "box| two\\nlines| warning| x"},
  };
  for (const Case& c : cases) {
    const std::string strLine = FormatBoxLine(c.pszTitle, c.icon, c.pszText);
    EXPECT_EQ(strLine, c.pszLine) << c.pszText;
    // Even when the exact match fails, this check still shows whether a raw break got through.
    EXPECT_EQ(strLine.find_first_of("\r\n"), std::string::npos) << c.pszText;
  }
}

}  // namespace
}  // namespace qb
