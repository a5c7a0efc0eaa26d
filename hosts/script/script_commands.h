// The script commands, one complete row each: the word, its arguments and help, how the rest
// of the line is read, and what the command does. A new command is one row in
// script_commands.cpp; qbscript --help, the parser and the host all take it from there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hosts/script/script_command.h"

namespace qb {

class CDialog;

// What a command's action can do to the run it is part of.
class IScriptRun {
 public:
  // One output line, kept for the next expect.
  virtual void Print(const std::string& strLine) = 0;
  // Stops the script at this line with kExitScriptError.
  virtual void Fail(const std::string& strMessage) = 0;
  // Lets nMilliseconds pass while lines arrive; pDlg is null once the dialog has ended.
  virtual void Wait(CDialog* pDlg, uint32_t nMilliseconds) = 0;
  virtual void Expect(const ScriptCommand& command) = 0;
  // The answer to the pop-up menus that come meanwhile; 0 dismisses them.
  virtual void SetMenuChoice(int nCommand) = 0;
  // The answer to the next "Save As..." file chooser, once; empty cancels it.
  virtual void SetSaveFile(std::string strPath) = 0;

 protected:
  ~IScriptRun() = default;
};

struct ScriptCommandRow {
  std::string_view strWord;
  std::string_view strArguments;
  std::string_view strHelp;
  // rest: everything after the word, blanks included. False when the line does not fit: with
  // *pError set, or with *pError left empty for the row's usage.
  bool (*pfnParse)(std::string_view rest, ScriptCommand* pCommand, std::string* pError);
  // False: the command also runs once the dialog has ended (pDlg is null then).
  bool bNeedsDialog;
  void (*pfnRun)(IScriptRun& run, CDialog* pDlg, const ScriptCommand& command);
};

// Every command, in the order qbscript --help lists them.
std::span<const ScriptCommandRow> ScriptCommandRows();

}  // namespace qb
