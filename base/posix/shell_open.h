// Hands a file to the desktop's opener, started without a shell, and says how it went.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace qb {

// How a run of the opener ended.
struct OpenerOutcome {
  std::string strOpener;  // the program that was run
  pid_t pid = -1;         // -1: it never started
  int nStartError = 0;    // errno of a failed start
  int nExitStatus = -1;   // when it ended by itself
  int nSignal = 0;        // when a signal ended it

  bool Succeeded() const { return pid > 0 && nExitStatus == 0; }
  // Empty on success, else what went wrong in words: "xdg-open was not found",
  // "xdg-open ended with status 3", ...
  std::string Describe() const;
};

// The program that opens files for the desktop: $QB7140_OPENER when set, else xdg-open.
std::string DesktopOpener();

// Starts the desktop's opener on strPath (one argument, nothing in it interpreted) and returns
// at once. fnEnded runs once with the outcome: on the calling thread when the opener could not
// start, else on a thread of its own after the opener ended and was reaped.
void ShellOpenFile(const std::string& strPath, std::function<void(const OpenerOutcome&)> fnEnded);

}  // namespace qb
