#include "hosts/script/script_parser.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "hosts/script/device_commands.h"
#include "hosts/script/line_pattern.h"
#include "hosts/script/script_words.h"
#include "platform/dialog/dialog_template.h"

namespace qb {
namespace {

struct ScriptVerbRow {
  std::string_view strWord;
  std::string_view strArguments;
  std::string_view strHelp;
  // rest: everything after the word, blanks included. False when the line does not fit: with
  // *pError set, or with *pError left empty for the row's usage.
  bool (*pfnParse)(std::string_view rest, ScriptCommand* pCommand, std::string* pError);
};

bool ParseControlId(std::string_view word, int* pId, std::string* pError) {
  std::optional<uint32_t> n = ParseDecimal(word);
  if (!n || *n > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    *pError = word.empty() ? "missing control id" : "bad control id " + Quote(word);
    return false;
  }
  *pId = static_cast<int>(*n);
  return true;
}

// The text after the one blank that follows the word before it, trailing blanks included.
std::string_view TextAfterBlank(std::string_view rest) {
  if (!rest.empty()) rest.remove_prefix(1);
  return rest;
}

bool ParseStart(std::string_view rest, ScriptCommand* pCommand, std::string*) {
  std::vector<std::string_view> args = Words(rest);
  if (args.size() != 1 || (args[0] != "test" && args[0] != "Kilnmark")) return false;
  pCommand->verb = ScriptVerb::kStart;
  pCommand->program = args[0] == "test" ? ScriptProgram::kConsole : ScriptProgram::kWriter;
  return true;
}

// "ID TEXT".
template <ScriptVerb kVerb>
bool ParseIdAndText(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  pCommand->verb = kVerb;
  std::string_view text;
  std::string_view id = NextWord(rest, &text);
  if (!ParseControlId(id, &pCommand->nId, pError)) return false;
  pCommand->strText = std::string(TextAfterBlank(text));
  return true;
}

template <ScriptVerb kVerb>
bool ParseId(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  std::vector<std::string_view> args = Words(rest);
  if (args.size() != 1) return false;
  pCommand->verb = kVerb;
  return ParseControlId(args[0], &pCommand->nId, pError);
}

// "ID", or "status" for the status bar.
bool ParseShow(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  std::vector<std::string_view> args = Words(rest);
  if (args.size() != 1) return false;
  if (args[0] == "status") {
    pCommand->verb = ScriptVerb::kShowStatus;
    return true;
  }
  pCommand->verb = ScriptVerb::kShow;
  return ParseControlId(args[0], &pCommand->nId, pError);
}

bool ParseContext(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  std::vector<std::string_view> args = Words(rest);
  if (args.empty() || args.size() > 2) return false;
  pCommand->verb = ScriptVerb::kContext;
  if (!ParseControlId(args[0], &pCommand->nId, pError)) return false;
  if (args.size() == 2) {
    std::optional<uint32_t> n = ParseDecimal(args[1]);
    if (!n || *n == 0 || *n > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
      *pError = "bad menu command " + Quote(args[1]);
      return false;
    }
    pCommand->nCommand = static_cast<int>(*n);
  }
  return true;
}

bool ParseKey(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  std::vector<std::string_view> args = Words(rest);
  if (args.size() == 1 && args[0] == "escape") {
    pCommand->verb = ScriptVerb::kKeyEscape;
    return true;
  }
  if ((args.size() == 1 || args.size() == 2) && args[0] == "enter") {
    pCommand->verb = ScriptVerb::kKeyEnter;
    pCommand->nId = kNoId;
    return args.size() == 1 || ParseControlId(args[1], &pCommand->nId, pError);
  }
  return false;
}

bool ParseClose(std::string_view rest, ScriptCommand* pCommand, std::string*) {
  pCommand->verb = ScriptVerb::kClose;
  return Words(rest).empty();
}

bool ParseSaveFile(std::string_view rest, ScriptCommand* pCommand, std::string*) {
  std::string_view path = TextAfterBlank(rest);
  if (path.empty()) return false;
  pCommand->verb = ScriptVerb::kSaveFile;
  pCommand->strText = std::string(path);
  return true;
}

bool ParseWait(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  std::vector<std::string_view> args = Words(rest);
  if (args.size() != 1) return false;
  std::optional<uint32_t> n = ParseDecimal(args[0]);
  if (!n) {
    *pError = "bad milliseconds " + Quote(args[0]);
    return false;
  }
  pCommand->verb = ScriptVerb::kWait;
  pCommand->nMilliseconds = *n;
  return true;
}

// A regular expression is compiled here, once: a bad one stops the script at its line before
// anything runs, and the host matches with what the command carries.
bool ParseExpect(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  std::string_view text = TextAfterBlank(rest);
  pCommand->verb = ScriptVerb::kExpect;
  const bool bRegex = !text.empty() && text.front() == '~';
  if (bRegex) text.remove_prefix(1);
  if (text.empty()) return false;
  pCommand->strText = std::string(text);
  if (!bRegex) return true;
  std::string strReason;
  pCommand->pPattern = CLinePattern::Compile(pCommand->strText, &strReason);
  if (pCommand->pPattern == nullptr) {
    *pError = "bad regular expression " + Quote(text) + ": " + strReason;
    return false;
  }
  return true;
}

bool ParseDevice(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  pCommand->verb = ScriptVerb::kDevice;
  return ParseDeviceCommand(rest, &pCommand->device, pError);
}

constexpr ScriptVerbRow kScriptVerbs[] = {
    {"start", "test|Kilnmark", "first command: creates the console's or the writer's dialog",
     ParseStart},
    {"select", "ID TEXT", "chooses the item TEXT (may be empty) of list or combo box ID",
     ParseIdAndText<ScriptVerb::kSelect>},
    {"type", "ID TEXT", "types TEXT into edit or combo box ID; its filter and limit apply",
     ParseIdAndText<ScriptVerb::kType>},
    {"set", "ID TEXT", "sets the text of ID as the program would, without filter or limit",
     ParseIdAndText<ScriptVerb::kSet>},
    {"click", "ID", "presses control ID; a disabled or hidden one takes no click",
     ParseId<ScriptVerb::kClick>},
    {"context", "ID [COMMAND]", "right-clicks over ID and chooses COMMAND from its menu",
     ParseContext},
    {"key", "enter [ID]|escape",
     "Enter with the focus on ID (presses a push button), or Escape; neither ends the dialog",
     ParseKey},
    {"close", "", "closes the dialog with its close box", ParseClose},
    {"savefile", "PATH",
     "answers the next \"Save As...\" file chooser with PATH; without it the chooser is "
     "cancelled",
     ParseSaveFile},
    {"wait", "MS", "lets MS milliseconds pass while lines arrive", ParseWait},
    {"show", "ID|status",
     "prints the state of control ID as a show| line, or the status bar's fields as one "
     "status| line",
     ParseShow},
    {"expect", "TEXT|~REGEX",
     "passes when a line printed after the one the last expect matched equals TEXT or "
     "matches REGEX; otherwise stops the script with exit status 1",
     ParseExpect},
    {"device", "NAME ACTION ...", "acts on the emulated chip NAME; ACTION is one of:", ParseDevice},
};

constexpr size_t kGrammarWidth = 79;
constexpr size_t kHelpColumn = 30;

// "  USAGE   HELP", the help wrapped at word ends within kGrammarWidth, from kHelpColumn on.
void AddGrammarRow(std::string* pGrammar, size_t nIndent, std::string_view usage,
                   std::string_view help) {
  std::string strLine = std::string(nIndent, ' ') + std::string(usage);
  if (strLine.size() + 1 > kHelpColumn) {
    *pGrammar += strLine + "\n";
    strLine.clear();
  }
  strLine.resize(kHelpColumn, ' ');
  size_t nFirstWord = strLine.size();
  for (std::string_view word = NextWord(help, &help); !word.empty(); word = NextWord(help, &help)) {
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
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view body = SkipBlanks(line);
  if (body.empty() || body.front() == '#') return true;

  std::string_view rest;
  std::string_view verb = NextWord(body, &rest);
  for (const ScriptVerbRow& row : kScriptVerbs) {
    if (row.strWord != verb) continue;
    pError->clear();
    if (row.pfnParse(rest, pCommand, pError)) return true;
    if (pError->empty()) *pError = "usage: " + Usage(row.strWord, row.strArguments);
    return false;
  }
  *pError = "unknown command " + Quote(verb);
  return false;
}

std::string ScriptGrammar() {
  std::string strGrammar;
  for (const ScriptVerbRow& row : kScriptVerbs) {
    AddGrammarRow(&strGrammar, 2, Usage(row.strWord, row.strArguments), row.strHelp);
  }
  for (const DeviceVerb& verb : DeviceVerbs()) {
    AddGrammarRow(&strGrammar, 4, Usage(verb.strWord, verb.strArguments), verb.strHelp);
  }
  return strGrammar;
}

}  // namespace qb
