#include "base/posix/shell_open.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace qb {
namespace {

constexpr const char* kDefaultOpener = "xdg-open";

// Only stdin, stdout and stderr go to the opener: a descriptor of ours that it kept (an
// open port, a lock) would outlive our own close for as long as the opened program runs.
class CSpawnSetup {
 public:
  CSpawnSetup() {
    ::posix_spawn_file_actions_init(&m_actions);
    ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    ::posix_spawnattr_init(&m_attr);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&m_attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    ::posix_spawnattr_setsigdefault(&m_attr, &defaults);
    ::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~CSpawnSetup() {
    ::posix_spawnattr_destroy(&m_attr);
    ::posix_spawn_file_actions_destroy(&m_actions);
  }
  CSpawnSetup(const CSpawnSetup&) = delete;
  CSpawnSetup& operator=(const CSpawnSetup&) = delete;
  const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
  const posix_spawnattr_t* Attributes() const { return &m_attr; }

 private:
  posix_spawn_file_actions_t m_actions;
  posix_spawnattr_t m_attr;
};

}  // namespace

std::string OpenerOutcome::Describe() const {
  if (Succeeded()) return {};
  if (pid <= 0) {
    if (nStartError == ENOENT) return strOpener + " was not found";
    return strOpener + " could not be started: " + std::strerror(nStartError);
  }
  if (nSignal != 0) return strOpener + " was ended by signal " + std::to_string(nSignal);
  return strOpener + " ended with status " + std::to_string(nExitStatus);
}

std::string DesktopOpener() {
  const char* pszOpener = std::getenv("QB7140_OPENER");
  return pszOpener != nullptr && *pszOpener != '\0' ? pszOpener : kDefaultOpener;
}

void ShellOpenFile(const std::string& strPath, std::function<void(const OpenerOutcome&)> fnEnded) {
  OpenerOutcome outcome;
  outcome.strOpener = DesktopOpener();
  std::string strProgram = outcome.strOpener;
  std::string strArgument = strPath;
  char* argv[] = {strProgram.data(), strArgument.data(), nullptr};
  const CSpawnSetup setup;
  pid_t pid = -1;
  const int nError =
      ::posix_spawnp(&pid, strProgram.c_str(), setup.Actions(), setup.Attributes(), argv, environ);
  if (nError != 0) {
    outcome.nStartError = nError;
    if (fnEnded) fnEnded(outcome);
    return;
  }
  outcome.pid = pid;
  // The opener may run as long as the program it starts; the window must not wait for it.
  std::thread([outcome, fnEnded = std::move(fnEnded)]() mutable {
    int nStatus = 0;
    pid_t nWaited = -1;
    do {
      nWaited = ::waitpid(outcome.pid, &nStatus, 0);
    } while (nWaited < 0 && errno == EINTR);
    if (nWaited != outcome.pid) {
      outcome.nExitStatus = 0;  // reaped elsewhere (SIGCHLD ignored): nothing known against it
    } else if (WIFEXITED(nStatus)) {
      outcome.nExitStatus = WEXITSTATUS(nStatus);
    } else if (WIFSIGNALED(nStatus)) {
      outcome.nSignal = WTERMSIG(nStatus);
    }
    if (fnEnded) fnEnded(outcome);
  }).detach();
}

}  // namespace qb
