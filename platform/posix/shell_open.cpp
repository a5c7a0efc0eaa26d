#include "platform/posix/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace qb {

bool ShellOpenFile(const std::string& strPath) {
  // The path travels as one argument: nothing in it is interpreted by a shell.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(strPath.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reap the opener when it ends, so that no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace qb
