/*
 * Parses one script line by matching its first word against the command table and handing the rest
 * of the line to that row's own parse function. It also builds the help grammar from the same
 * table and the device verbs. ParseScriptLine resets *pCommand first, so a blank or comment line
 * leaves a default command. When the row's parser fails without a message, the row's usage becomes
 * the error.
 */
#include "hosts/script/script_parser.h"

#include "hosts/script/device_commands.h"
#include "hosts/script/script_commands.h"
#include "hosts/script/script_words.h"

namespace qb {
namespace {

// Help text starts at column 30 and wraps before column 79.
constexpr size_t kGrammarWidth = 79;
constexpr size_t kHelpColumn = 30;

// "  USAGE   HELP", the help wrapped at word ends within kGrammarWidth, from kHelpColumn on.
void AddGrammarRow(std::string* pGrammar, size_t nIndent, std::string_view usage,
                   std::string_view help) {
  std::string strLine = std::string(nIndent, ' ') + std::string(usage);
  // The +1 keeps at least one blank between usage and help: a 29-character usage still fits on the
  // line, while a 30-character one pushes the help onto the next line.
  if (strLine.size() + 1 > kHelpColumn) {
    *pGrammar += strLine + "\n";
    strLine.clear();
  }
  strLine.resize(kHelpColumn, ' ');
  size_t nFirstWord = strLine.size();
  for (std::string_view word = NextWord(help, &help); !word.empty(); word = NextWord(help, &help)) {
    // The first word of a help line is always placed, so an over-long word makes one long line
    // rather than an empty one.
    if (strLine.size() > nFirstWord && strLine.size() + 1 + word.size() > kGrammarWidth) {
      *pGrammar += strLine + "\n";
      strLine.assign(kHelpColumn, ' ');
    }
    if (strLine.size() > kHelpColumn) strLine += ' ';
    strLine += word;
  }
  *pGrammar += strLine + "\n";
}

}  // namespace

bool ParseScriptLine(std::string_view line, ScriptCommand* pCommand, std::string* pError) {
  *pCommand = ScriptCommand{};
  // Strips a trailing CR so lines with CRLF endings parse the same as LF lines.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view body = SkipBlanks(line);
  if (body.empty() || body.front() == '#') return true;

  std::string_view rest;
  std::string_view verb = NextWord(body, &rest);
  for (const ScriptCommandRow& row : ScriptCommandRows()) {
    if (row.strWord != verb) continue;
    // Cleared so that an empty error after a failed row parse means the row set no message of its
    // own.
    pError->clear();
    pCommand->pRow = &row;
    if (row.pfnParse(rest, pCommand, pError)) return true;
    if (pError->empty()) *pError = "usage: " + Usage(row.strWord, row.strArguments);
    return false;
  }
  *pError = "unknown command " + Quote(verb);
  return false;
}

std::string ScriptGrammar() {
  std::string strGrammar;
  for (const ScriptCommandRow& row : ScriptCommandRows()) {
    AddGrammarRow(&strGrammar, 2, Usage(row.strWord, row.strArguments), row.strHelp);
  }
  // Device verbs are indented 4 instead of 2, under the command rows.
  for (const DeviceVerb& verb : DeviceVerbs()) {
    AddGrammarRow(&strGrammar, 4, Usage(verb.strWord, verb.strArguments), verb.strHelp);
  }
  return strGrammar;
}

}  // namespace qb
