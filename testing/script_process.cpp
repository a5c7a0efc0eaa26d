/*
 * Runs qbscript as a child with piped standard input and output and an environment whose HOME and
 * XDG folders point into the test's folder. The constructor builds argv and envp, makes the pipes
 * and forks. ReadFor polls the output pipe and appends to m_strOutput, and both waits loop over it
 * against a steady-clock deadline. The destructor kills and reaps a child not yet reaped.
 */
#include "testing/script_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

extern char** environ;

namespace qb {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  // Rounds up, so 0.2 ms left gives 1 rather than a zero poll; a passed deadline gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The test's environment with HOME and the XDG folders in strHome.
std::vector<std::string> EnvironmentWithHome(const std::string& strHome) {
  const std::vector<std::string> own = {"HOME=" + strHome,
                                        "XDG_CONFIG_HOME=" + strHome + "/.config",
                                        "XDG_STATE_HOME=" + strHome + "/.local/state"};
  std::vector<std::string> env = own;
  for (char** p = environ; *p != nullptr; ++p) {
    const char* pszEqual = std::strchr(*p, '=');
    if (pszEqual == nullptr) continue;
    // The key keeps its '=', so an inherited HOMEX=1 is not taken for HOME and is passed on, while
    // inherited HOME and XDG values give way to the test's own.
    const std::string strKey(*p, static_cast<size_t>(pszEqual - *p) + 1);
    const bool bOwn = std::any_of(own.begin(), own.end(), [&](const std::string& s) {
      return s.compare(0, strKey.size(), strKey) == 0;
    });
    if (!bOwn) env.emplace_back(*p);
  }
  return env;
}

// The pointers point into strings, which must outlive them unchanged; the trailing nullptr ends
// the list for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

CScriptProcess::CScriptProcess(const std::string& strProgram, const std::string& strHome,
                               const ScriptProcessOptions& options) {
  // Everything the child needs is made before the fork: between fork and exec it only calls
  // what is safe there.
  std::vector<std::string> args = {"qbscript"};
  args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
  std::vector<std::string> env = EnvironmentWithHome(strHome);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  int in[2];
  int out[2];
  // A failed pipe leaves m_pid at -1, so Started is false and the destructor does nothing.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  CUniqueFd inRead(in[0]);
  m_in.Reset(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  m_out.Reset(out[0]);
  CUniqueFd outWrite(out[1]);
  CUniqueFd null;
  // If the open fails, null stays invalid and the child keeps the test's standard error.
  if (options.bDiscardErrors) null.Reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  m_pid = ::fork();
  // Every pipe end closes at exec; the dup2 copies lack O_CLOEXEC, so the child keeps only its
  // standard streams. A failed execve exits with 127.
  if (m_pid == 0) {
    ::dup2(inRead.Get(), STDIN_FILENO);
    ::dup2(outWrite.Get(), STDOUT_FILENO);
    if (null.IsValid()) ::dup2(null.Get(), STDERR_FILENO);
    ::execve(strProgram.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

CScriptProcess::~CScriptProcess() {
  if (m_pid > 0 && !m_bReaped) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
}

void CScriptProcess::Send(const std::string& strLines) {
  [[maybe_unused]] ssize_t n = ::write(m_in.Get(), strLines.data(), strLines.size());
}

void CScriptProcess::Signal(int nSignal) {
  if (m_pid > 0 && !m_bReaped) ::kill(m_pid, nSignal);
}

bool CScriptProcess::ReadFor(int nMs) {
  pollfd pfd{m_out.Get(), POLLIN, 0};
  // A timeout or poll error counts as output still open; only a read of 0 bytes or an error ends
  // it.
  if (::poll(&pfd, 1, nMs) <= 0) return true;
  char buffer[65536];
  const ssize_t n = ::read(m_out.Get(), buffer, sizeof buffer);
  if (n <= 0) return false;
  m_strOutput.append(buffer, static_cast<size_t>(n));
  return true;
}

bool CScriptProcess::WaitForOutput(const std::string& strText, int nMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(nMs);
  while (m_strOutput.find(strText) == std::string::npos) {
    if (Clock::now() >= deadline || !ReadFor(MsLeft(deadline))) return false;
  }
  return true;
}

int CScriptProcess::WaitForExit(int nMs) {
  if (m_pid <= 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(nMs);
  bool bOutputOpen = true;
  while (!m_bReaped) {
    int nStatus = 0;
    if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
      m_bReaped = true;
      m_nExitStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
      break;
    }
    // Not ended in time: -1, with the child left running for the destructor to kill.
    if (Clock::now() >= deadline) return -1;
    // A short wait: the end is seen within a millisecond or so.
    if (bOutputOpen) {
      bOutputOpen = ReadFor(1);
    } else {
      ::usleep(1000);
    }
  }
  // The run has ended: the rest of its output is already in the pipe.
  const auto drained = Clock::now() + std::chrono::seconds(5);
  while (bOutputOpen && Clock::now() < drained) bOutputOpen = ReadFor(MsLeft(drained));
  return m_nExitStatus;
}

}  // namespace qb
