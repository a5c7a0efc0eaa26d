// The qbscript manual page against what the program holds: its command list against the
// command rows, and its control-number lists against the dialogs' templates.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/shell/console_template.h"
#include "dialog/dialog_template.h"
#include "hosts/script/device_commands.h"
#include "hosts/script/script_commands.h"
#include "writer/dialog/writer_template.h"

namespace qb {
namespace {

std::string ReadManualPage() {
  std::ifstream in(std::string(QB_SOURCE_DIR) + "/packaging/man/qbscript.1.scd");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the section headed "# TITLE", up to the next section.
std::vector<std::string> SectionLines(const std::string& strPage, const std::string& strTitle) {
  std::vector<std::string> lines;
  std::istringstream in(strPage);
  bool bIn = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# ", 0) == 0) {
      bIn = line == "# " + strTitle;
      continue;
    }
    if (bIn) lines.push_back(line);
  }
  return lines;
}

// The first word of every bold run that starts the heading or follows ", ":
// "*key enter* [_ID_], *key escape*" gives key and key.
void AddHeadingWords(std::string_view heading, std::multiset<std::string>* pWords) {
  for (size_t i = 0; i < heading.size(); ++i) {
    const bool bStartsRun = i == 0 || (i >= 2 && heading.substr(i - 2, 2) == ", ");
    if (heading[i] != '*' || !bStartsRun) continue;
    const size_t nEnd = heading.find_first_of(" *", i + 1);
    pWords->insert(std::string(heading.substr(i + 1, nEnd - i - 1)));
    i = heading.find('*', i + 1);
    if (i == std::string_view::npos) break;
  }
}

TEST(ManualPageTest, TheCommandListNamesEveryRowAndNothingElse) {
  const std::vector<std::string> lines = SectionLines(ReadManualPage(), "SCRIPT COMMANDS");
  ASSERT_FALSE(lines.empty());
  std::multiset<std::string> commands;
  std::multiset<std::string> actions;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("*", 0) == 0) AddHeadingWords(line, &commands);
    // A device action's heading is indented once, its text twice.
    const bool bTextFollows = i + 1 < lines.size() && lines[i + 1].rfind("\t\t", 0) == 0;
    if (line.rfind("\t*", 0) == 0 && bTextFollows) {
      AddHeadingWords(std::string_view(line).substr(1), &actions);
    }
  }
  std::set<std::string> rows;
  for (const ScriptCommandRow& row : ScriptCommandRows()) rows.insert(std::string(row.strWord));
  EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()), rows);
  std::set<std::string> verbs;
  for (const DeviceVerb& verb : DeviceVerbs()) verbs.insert(std::string(verb.strWord));
  EXPECT_EQ(std::set<std::string>(actions.begin(), actions.end()), verbs);
}

// "*1001, 1002*" and "*1020 to 1024*" headings under the line strIntro, up to a blank line
// that another intro follows.
std::set<int> ListedControls(const std::vector<std::string>& lines, const std::string& strIntro) {
  std::set<int> ids;
  bool bIn = false;
  for (const std::string& line : lines) {
    if (!line.empty() && line.back() == ':' && line.front() != '\t') {
      bIn = line == strIntro;
      continue;
    }
    if (!bIn || line.rfind("*", 0) != 0) continue;
    std::string numbers = line.substr(1, line.find('*', 1) - 1);
    for (char& c : numbers) {
      if (c == ',') c = ' ';
    }
    std::istringstream in(numbers);
    int nLast = 0;
    for (std::string word; in >> word;) {
      if (word == "to") {
        int nTo = 0;
        in >> nTo;
        for (int n = nLast + 1; n <= nTo; ++n) ids.insert(n);
        continue;
      }
      nLast = std::stoi(word);
      ids.insert(nLast);
    }
  }
  return ids;
}

// The controls with a number that the window shows; the hidden ones are the program's own.
std::set<int> TemplateControls(const DialogTemplate& t) {
  std::set<int> ids;
  for (const ControlTemplate& control : t.controls) {
    if (control.nId != kNoId && (control.nStyle & kStyleHidden) == 0) ids.insert(control.nId);
  }
  return ids;
}

TEST(ManualPageTest, TheControlNumbersAreThoseOfTheDialogs) {
  const std::vector<std::string> lines = SectionLines(ReadManualPage(), "CONTROL NUMBERS");
  EXPECT_EQ(ListedControls(lines, "The test console:"), TemplateControls(ConsoleDialogTemplate()));
  EXPECT_EQ(ListedControls(lines, "The EEPROM writer:"), TemplateControls(WriterDialogTemplate()));
}

}  // namespace
}  // namespace qb
