// qbscript run as the separate program it is: the test writes the script to its standard input
// (kept open, so the run waits for more lines until it is ended) and collects its standard
// output. HOME and the XDG folders point into a folder of the test's, so the run's settings
// and state stay there. A run still going when the holder goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/posix/unique_fd.h"

namespace qb {

struct ScriptProcessOptions {
  std::vector<std::string> extraArgs;  // after the program's name, e.g. "--virtual-clock"
  bool bDiscardErrors = false;         // standard error to /dev/null instead of the test's
};

class CScriptProcess {
 public:
  CScriptProcess(const std::string& strProgram, const std::string& strHome,
                 const ScriptProcessOptions& options = {});
  ~CScriptProcess();
  CScriptProcess(const CScriptProcess&) = delete;
  CScriptProcess& operator=(const CScriptProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  void Send(const std::string& strLines);
  void Signal(int nSignal);
  // Reads the output until it holds strText; false when it does not come within nMs.
  bool WaitForOutput(const std::string& strText, int nMs);
  // Waits up to nMs for the end, reading the output meanwhile so that a full pipe never holds
  // the run's last flush, then takes the rest of it. The exit status, or -1 when the run was
  // ended by a signal or did not end in time.
  int WaitForExit(int nMs);
  bool HasEnded() const { return m_bReaped; }
  const std::string& Output() const { return m_strOutput; }

 private:
  // Reads what comes within nMs; false once the output has ended.
  bool ReadFor(int nMs);

  pid_t m_pid = -1;
  bool m_bReaped = false;
  int m_nExitStatus = -1;
  CUniqueFd m_in;
  CUniqueFd m_out;
  std::string m_strOutput;
};

}  // namespace qb
