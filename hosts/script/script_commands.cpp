/*
 * Turns the text of each script command into a ScriptCommand, and runs that command against a
 * dialog. Each parser gets the part of the line after the command word. It returns false with
 * *pError untouched when the words do not fit the command's shape. It fills *pError when a word is
 * in the right place but its value is bad. Each runner acts on the CDialog and reports through
 * IScriptRun, calling Fail and stopping at the first problem. kScriptCommands binds each command
 * word to its argument syntax, help text, parser, whether it needs a dialog, and runner;
 * ScriptCommandRows hands that table out, and the manual-page test checks its words.
 */
#include "hosts/script/script_commands.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/dialog_template.h"
#include "hosts/script/device_commands.h"
#include "hosts/script/line_pattern.h"
#include "hosts/script/script_output.h"
#include "hosts/script/script_words.h"

namespace qb {
namespace {

bool ParseControlId(std::string_view word, int* pId, std::string* pError) {
  std::optional<uint32_t> n = ParseDecimal(word);
  // nId is an int, so values above INT_MAX are refused even though ParseDecimal returns them:
  // 2147483648 fails here.
  if (!n || *n > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    *pError = word.empty() ? "missing control id" : "bad control id " + Quote(word);
    return false;
  }
  *pId = static_cast<int>(*n);
  return true;
}

// The text after the one blank that follows the word before it, trailing blanks included.
std::string_view TextAfterBlank(std::string_view rest) {
  // Only the one separating blank is dropped: "  x " gives " x ", so TEXT may start or end with
  // blanks.
  if (!rest.empty()) rest.remove_prefix(1);
  return rest;
}

bool ParseStart(std::string_view rest, ScriptCommand* pCommand, std::string*) {
  std::vector<std::string_view> args = Words(rest);
  // Exactly one word, and only test (the console) or Kilnmark (the writer); anything else is the
  // wrong shape.
  if (args.size() != 1 || (args[0] != "test" && args[0] != "Kilnmark")) return false;
  pCommand->verb = ScriptVerb::kStart;
  pCommand->program = args[0] == "test" ? ScriptProgram::kConsole : ScriptProgram::kWriter;
  return true;
}

// "ID TEXT".
template <ScriptVerb kVerb>
bool ParseIdAndText(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  // The verb is set before the ID is checked; an empty TEXT is accepted, so select can choose an
  // empty item.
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
  // Zero words or more than one is the wrong shape, so no message is set.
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
    // 0 is refused because nCommand 0 means no menu command; without a second word nCommand keeps
    // its default 0.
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
    // kNoId marks Enter without a named control; RunKey passes it through to PressEnter unchanged.
    pCommand->nId = kNoId;
    return args.size() == 1 || ParseControlId(args[1], &pCommand->nId, pError);
  }
  return false;
}

bool ParseClose(std::string_view rest, ScriptCommand* pCommand, std::string*) {
  pCommand->verb = ScriptVerb::kClose;
  // The verb is set first, but any word after close makes the line the wrong shape.
  return Words(rest).empty();
}

bool ParseSaveFile(std::string_view rest, ScriptCommand* pCommand, std::string*) {
  std::string_view path = TextAfterBlank(rest);
  if (path.empty()) return false;
  pCommand->verb = ScriptVerb::kSaveFile;
  pCommand->strText = std::string(path);
  return true;
}

// "PATH", or "off".
bool ParseLog(std::string_view rest, ScriptCommand* pCommand, std::string*) {
  std::string_view path = TextAfterBlank(rest);
  if (path.empty()) return false;
  pCommand->verb = ScriptVerb::kLog;
  // The word off leaves strText empty, which RunLog reads as the order to stop.
  if (path != "off") pCommand->strText = std::string(path);
  return true;
}

bool ParseWait(std::string_view rest, ScriptCommand* pCommand, std::string* pError) {
  std::vector<std::string_view> args = Words(rest);
  if (args.size() != 1) return false;
  // Any value up to the u32 maximum is accepted, including 0.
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
  // A leading ~ marks a regular expression; "~" alone leaves nothing after it and fails as the
  // wrong shape, like an empty TEXT.
  const bool bRegex = !text.empty() && text.front() == '~';
  if (bRegex) text.remove_prefix(1);
  if (text.empty()) return false;
  pCommand->strText = std::string(text);
  if (!bRegex) return true;
  std::string strReason;
  // The compiled pattern is stored in the command as a shared pointer to const, so the reader
  // compiles it once and every later use gets that same object.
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

bool IsListKind(ControlKind kind) {
  // A drop-down combo is both a list and a text control, so select and type both accept it.
  return kind == ControlKind::kListBox || kind == ControlKind::kDropDownList ||
         kind == ControlKind::kDropDownCombo;
}

bool IsTextKind(ControlKind kind) {
  return kind == ControlKind::kEdit || kind == ControlKind::kDropDownCombo;
}

// The control the command names; null, after failing the run, when the dialog has none.
const ControlState* FindControl(IScriptRun& run, const CDialog& dlg, int nId) {
  const ControlState* pControl = dlg.Control(nId);
  if (pControl == nullptr) {
    // The message names the dialog by its template id, so a script driving either program shows
    // which dialog lacked the control.
    run.Fail("dialog " + std::to_string(dlg.Template().nId) + " has no control " +
             std::to_string(nId));
  }
  return pControl;
}

void RunStart(IScriptRun& run, CDialog*, const ScriptCommand&) {
  // Any start that reaches the runner is not the script's first command, so it fails the run.
  run.Fail("a program can only be started by the first command");
}

void RunSelect(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command) {
  const int nId = command.nId;
  const ControlState* pControl = FindControl(run, *pDlg, nId);
  if (pControl == nullptr) return;
  if (!IsListKind(pControl->pTemplate->kind)) {
    run.Fail("control " + std::to_string(nId) + " is no list");
    return;
  }
  // Items are compared by exact text, in order; the first equal item is selected and no later
  // duplicate is looked at.
  for (int i = 0; i < pDlg->GetItemCount(nId); ++i) {
    if (pDlg->GetItemText(nId, i) == command.strText) {
      pDlg->SelectItem(nId, i);
      return;
    }
  }
  run.Fail("list " + std::to_string(nId) + " has no item \"" + command.strText + "\"");
}

// The edit or combo box the command names; null, after failing the run, when it is none.
const ControlState* FindTextControl(IScriptRun& run, const CDialog& dlg, int nId) {
  const ControlState* pControl = FindControl(run, dlg, nId);
  if (pControl != nullptr && !IsTextKind(pControl->pTemplate->kind)) {
    run.Fail("control " + std::to_string(nId) + " is no edit or combo box");
    return nullptr;
  }
  return pControl;
}

void RunType(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command) {
  // type goes through TypeText, where the control's filter and limit apply; set below goes through
  // SetDlgItemText, which skips them.
  if (FindTextControl(run, *pDlg, command.nId)) pDlg->TypeText(command.nId, command.strText);
}

void RunSet(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command) {
  if (FindTextControl(run, *pDlg, command.nId)) pDlg->SetDlgItemText(command.nId, command.strText);
}

void RunClick(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command) {
  if (FindControl(run, *pDlg, command.nId) != nullptr) pDlg->Click(command.nId);
}

void RunContext(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command) {
  const ControlState* pControl = FindControl(run, *pDlg, command.nId);
  if (pControl == nullptr) return;
  const ControlTemplate& t = *pControl->pTemplate;
  // The choice is set before ContextMenu, so the menu that call opens is answered with it;
  // resetting to 0 leaves no choice for any later menu.
  run.SetMenuChoice(command.nCommand);
  // The right-click lands at the centre of the control's template box: x 10 and cx 50 give 35.
  pDlg->ContextMenu(command.nId, t.x + t.cx / 2, t.y + t.cy / 2);
  run.SetMenuChoice(0);
}

void RunKey(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command) {
  if (command.verb == ScriptVerb::kKeyEscape) {
    pDlg->PressEscape();
    return;
  }
  // A control is looked up only when one is named; kNoId goes to PressEnter without a lookup.
  if (command.nId != kNoId && FindControl(run, *pDlg, command.nId) == nullptr) return;
  pDlg->PressEnter(command.nId);
}

void RunClose(IScriptRun&, CDialog* pDlg, const ScriptCommand&) {
  pDlg->CloseBox();
}

void RunSaveFile(IScriptRun& run, CDialog*, const ScriptCommand& command) {
  run.SetSaveFile(command.strText);
}

// A file that cannot be written is the dialog's to report; the script goes on.
void RunLog(IScriptRun&, CDialog* pDlg, const ScriptCommand& command) {
  if (command.strText.empty()) {
    // An empty strText is the off form from ParseLog.
    pDlg->StopPaneLog();
  } else {
    pDlg->StartPaneLog(command.strText);
  }
}

void RunWait(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command) {
  run.Wait(pDlg, command.nMilliseconds);
}

void RunShow(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command) {
  if (command.verb == ScriptVerb::kShowStatus) {
    // status prints the status bar's fields as one line; an ID prints that control's state, once
    // the control is found.
    run.Print(FormatStatusLine(*pDlg));
  } else if (FindControl(run, *pDlg, command.nId) != nullptr) {
    run.Print(FormatShowLine(*pDlg, command.nId));
  }
}

void RunExpect(IScriptRun& run, CDialog*, const ScriptCommand& command) {
  run.Expect(command);
}

void RunDevice(IScriptRun& run, CDialog*, const ScriptCommand& command) {
  std::vector<std::string> lines;
  std::string strError;
  const bool bOk = RunDeviceCommand(command.device, &lines, &strError);
  // Lines the device action produced are printed even when it fails, before the failure is
  // reported.
  for (const std::string& strLine : lines) run.Print(strLine);
  if (!bOk) run.Fail(strError);
}

// word, arguments, help, parser, needs the dialog, action.
constexpr ScriptCommandRow kScriptCommands[] = {
    {"start", "test|Kilnmark", "first command: creates the console's or the writer's dialog",
     ParseStart, false, RunStart},
    {"select", "ID TEXT", "chooses the item TEXT (may be empty) of list or combo box ID",
     ParseIdAndText<ScriptVerb::kSelect>, true, RunSelect},
    {"type", "ID TEXT", "types TEXT into edit or combo box ID; its filter and limit apply",
     ParseIdAndText<ScriptVerb::kType>, true, RunType},
    {"set", "ID TEXT", "sets the text of ID as the program would, without filter or limit",
     ParseIdAndText<ScriptVerb::kSet>, true, RunSet},
    {"click", "ID", "presses control ID; a disabled or hidden one takes no click",
     ParseId<ScriptVerb::kClick>, true, RunClick},
    {"context", "ID [COMMAND]", "right-clicks over ID and chooses COMMAND from its menu",
     ParseContext, true, RunContext},
    {"key", "enter [ID]|escape",
     "Enter with the focus on ID (presses a push button), or Escape; neither ends the dialog",
     ParseKey, true, RunKey},
    {"close", "", "closes the dialog with its close box", ParseClose, true, RunClose},
    {"savefile", "PATH",
     "answers the next \"Save As...\" file chooser with PATH; without it the chooser is "
     "cancelled",
     ParseSaveFile, true, RunSaveFile},
    {"log", "PATH|off",
     "appends every pane line from now on to PATH, as \"Log to File...\" does; off stops it",
     ParseLog, true, RunLog},
    {"wait", "MS", "lets MS milliseconds pass while lines arrive", ParseWait, false, RunWait},
    {"show", "ID|status",
     "prints the state of control ID as a show| line, or the status bar's fields as one "
     "status| line",
     ParseShow, true, RunShow},
    {"expect", "TEXT|~REGEX",
     "passes when a line printed after the one the last expect matched equals TEXT or "
     "matches REGEX; otherwise stops the script with exit status 1",
     ParseExpect, false, RunExpect},
    {"device", "NAME ACTION ...", "acts on the emulated chip NAME; ACTION is one of:", ParseDevice,
     false, RunDevice},
};

}  // namespace

// The span views a static constexpr array, so it stays valid for the whole program.
std::span<const ScriptCommandRow> ScriptCommandRows() {
  return kScriptCommands;
}

}  // namespace qb
