/*
 * Holds test helpers for the tty backend. CPtyPair opens a non-blocking pty master and records the
 * slave's path; CTtyAsCom7 points COM7 at a tty through the device map. WriteAll and ReadFor loop
 * over non-blocking descriptors and wait in poll until a deadline. CChildProcess starts a program
 * with posix_spawn, can pipe its standard output back, and is killed and reaped on destruction.
 * FindProgram searches PATH, and WaitForPath polls for a path to appear.
 */
#include "testing/pty_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "device/device_api.h"
#include "device/posix/posix_serial.h"

extern char** environ;

namespace qb {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The count is rounded up, so a deadline 0.4 ms away gives 1, not 0. Once past, it gives 0 and
  // poll returns at once.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

CPtyPair::CPtyPair() : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  // On any failure the master is reset, so IsOpen reports false.
  if (!m_master.IsValid() || ::grantpt(m_master.Get()) != 0 || ::unlockpt(m_master.Get()) != 0) {
    m_master.Reset();
    return;
  }
  char name[128];
  if (::ptsname_r(m_master.Get(), name, sizeof name) != 0) {
    m_master.Reset();
    return;
  }
  m_strSlavePath = name;
  ::fcntl(m_master.Get(), F_SETFL, ::fcntl(m_master.Get(), F_GETFL) | O_NONBLOCK);
}

CTtyAsCom7::CTtyAsCom7(const std::string& strTtyPath) {
  RegisterPosixSerialBackend();
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM7 = " + strTtyPath + "\n"));
}

CTtyAsCom7::~CTtyAsCom7() {
  // The defaults are restored, not whatever map was set before.
  SetDeviceMap(CDeviceMap::Defaults());
}

size_t WriteAll(int hFd, const std::vector<uint8_t>& bytes, uint32_t nRealMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(nRealMs);
  size_t nDone = 0;
  while (nDone < bytes.size()) {
    ssize_t r = ::write(hFd, bytes.data() + nDone, bytes.size() - nDone);
    if (r > 0) {
      nDone += static_cast<size_t>(r);
      continue;
    }
    // EAGAIN, EINTR and a zero-byte write fall through to poll; any other error stops with a
    // partial count.
    if (r < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd fd{hFd, POLLOUT, 0};
    // A poll timeout or error ends the loop, and the bytes written so far are returned.
    if (::poll(&fd, 1, MsLeft(deadline)) <= 0) break;
  }
  return nDone;
}

std::vector<uint8_t> ReadFor(int hFd, size_t nCount, uint32_t nRealMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(nRealMs);
  std::vector<uint8_t> got;
  while (got.size() < nCount) {
    uint8_t buffer[65536];
    size_t nWant = std::min(nCount - got.size(), sizeof buffer);
    ssize_t r = ::read(hFd, buffer, nWant);
    if (r > 0) {
      got.insert(got.end(), buffer, buffer + r);
      continue;
    }
    // A zero-byte read stops the loop, as does any error other than EAGAIN or EINTR.
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) break;
    pollfd fd{hFd, POLLIN, 0};
    if (::poll(&fd, 1, MsLeft(deadline)) <= 0) break;
  }
  return got;
}

void CPtyFarEnd::Send(const std::vector<uint8_t>& bytes) {
  // The wait is fixed at 5000 ms, and the written count is not passed on.
  WriteAll(m_hMaster, bytes, 5000);
}

std::vector<uint8_t> CPtyFarEnd::Receive(size_t nCount, uint32_t nRealMs) {
  return ReadFor(m_hMaster, nCount, nRealMs);
}

CChildProcess::~CChildProcess() {
  // m_pid is still positive only if Wait never reaped the child, so the blocking waitpid can be
  // reached here.
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
}

bool CChildProcess::Start(const std::vector<std::string>& args, bool bCaptureOutput) {
  std::vector<char*> argv;
  // posix_spawn takes char*; the strings outlive the call because args does.
  for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  CUniqueFd writeEnd;
  if (bCaptureOutput) {
    int fds[2];
    // Both ends are close-on-exec; dup2 gives the child a stdout without that flag, so only
    // descriptor 1 survives exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    m_output.Reset(fds[0]);
    // The parent's copy of the write end closes when writeEnd goes out of scope, so a read sees
    // end of file once the child exits.
    writeEnd.Reset(fds[1]);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  }
  // posix_spawn does not search PATH, so args[0] must be a path, such as one from FindProgram.
  int r = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // A failed spawn leaves no pid for the destructor to kill.
  if (r != 0) m_pid = -1;
  if (m_output.IsValid()) {
    ::fcntl(m_output.Get(), F_SETFL, ::fcntl(m_output.Get(), F_GETFL) | O_NONBLOCK);
  }
  return r == 0;
}

int CChildProcess::Wait(uint32_t nRealMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(nRealMs);
  while (m_pid > 0) {
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_pid = -1;
      // Death by signal gives -1, the same value as a timeout.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A result of 0 means the child is still running; it is checked again every 5 ms.
    if (r < 0 || Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

std::string FindProgram(const std::string& strName) {
  const char* pszPath = ::getenv("PATH");
  std::string path = pszPath != nullptr ? pszPath : "/usr/bin:/bin";
  size_t nStart = 0;
  // Using <= also tries the entry after a trailing colon. With PATH "/a:/b" the candidates are
  // /a/name, then /b/name.
  while (nStart <= path.size()) {
    size_t nEnd = path.find(':', nStart);
    if (nEnd == std::string::npos) nEnd = path.size();
    std::string candidate = path.substr(nStart, nEnd - nStart) + "/" + strName;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    nStart = nEnd + 1;
  }
  return {};
}

bool WaitForPath(const std::string& strPath, uint32_t nRealMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(nRealMs);
  struct stat st {};
  // stat follows links, so a link counts only once its target exists.
  while (::stat(strPath.c_str(), &st) != 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace qb
