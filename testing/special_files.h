// Special files put where a program expects an outside file, and a way to run a reader of
// them with a bound on its time: a reader that blocks on a FIFO or reads /dev/zero forever
// runs in a child process that is killed when the bound passes, so the test ends either way.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace qb::testing {

enum class SpecialFile { kFifo, kDevZeroLink, kDirectory, kDanglingLink };

inline constexpr SpecialFile kSpecialFiles[] = {SpecialFile::kFifo, SpecialFile::kDevZeroLink,
                                                SpecialFile::kDirectory,
                                                SpecialFile::kDanglingLink};

inline const char* SpecialFileName(SpecialFile kind) {
  switch (kind) {
    case SpecialFile::kFifo:
      return "FIFO";
    case SpecialFile::kDevZeroLink:
      return "link to /dev/zero";
    case SpecialFile::kDirectory:
      return "directory";
    case SpecialFile::kDanglingLink:
      return "dangling link";
  }
  return "?";
}

// Puts a special file of the given kind at strPath (which must not exist yet).
inline bool MakeSpecialFile(SpecialFile kind, const std::string& strPath) {
  switch (kind) {
    case SpecialFile::kFifo:
      return ::mkfifo(strPath.c_str(), 0600) == 0;
    case SpecialFile::kDevZeroLink:
      return ::symlink("/dev/zero", strPath.c_str()) == 0;
    case SpecialFile::kDirectory:
      return ::mkdir(strPath.c_str(), 0700) == 0;
    case SpecialFile::kDanglingLink:
      return ::symlink((strPath + ".nowhere").c_str(), strPath.c_str()) == 0;
  }
  return false;
}

// Runs fn in a child process and returns the text it gave, or nothing when it did not end
// within nTimeoutMs (the child is killed then) or died.
inline std::optional<std::string> RunInChildWithin(int nTimeoutMs,
                                                   const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    const std::string result = fn();
    size_t nDone = 0;
    while (nDone < result.size()) {
      const ssize_t n = ::write(fds[1], result.data() + nDone, result.size() - nDone);
      if (n <= 0) break;
      nDone += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  bool bEnded = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  while (!bEnded) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{fds[0], POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.append(buffer, static_cast<size_t>(n));
    } else {
      bEnded = true;  // the child closed its end: it has finished
    }
  }
  ::close(fds[0]);
  if (!bEnded) ::kill(pid, SIGKILL);
  int nStatus = 0;
  ::waitpid(pid, &nStatus, 0);
  if (!bEnded || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) return std::nullopt;
  return result;
}

}  // namespace qb::testing
