/*
 * Runs POSIX extended regular expressions in a separate copy of qbscript and talks to it over a
 * Unix socket pair. CMatcherChild is the parent's side. It starts the child on first use, sends a
 * compile or match request (a kind byte, then little-endian u32 lengths), and waits against a
 * deadline taken from the pattern budget. On a timeout, a dead child or an unknown answer it kills
 * and reaps the child, so the next call starts a fresh one. RunPatternMatcher is the child's loop:
 * it caps its own address space, says it is ready, then answers one request at a time with
 * blocking I/O. The public functions take one mutex around the single shared child.
 */
#include "hosts/script/pattern_matcher.h"

#include <malloc.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/quit_request.h"

// Passed to posix_spawn, so the child gets qbscript's environment unchanged.
extern char** environ;

namespace qb {
namespace {

// The sanitizers reserve terabytes of address space up front: under them only the time
// budget holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

// How long a new child may take to start (a sanitized build starts slowly).
constexpr uint32_t kStartMs = 10000;

// Requests and answers, one kind byte each.
constexpr char kCompile = 'C';  // u32 length, pattern
constexpr char kMatch = 'M';    // u32 count, then u32 length and bytes per line
// Sent once by the child, after its limits are in place, and the only first answer that Start
// accepts.
constexpr char kReady = 'R';
// Carries nothing after the kind byte.
constexpr char kCompiled = 'K';
constexpr char kFound = 'F';  // u32 index
// Also the answer to a match request when the child holds no compiled pattern.
constexpr char kNotFound = 'N';
constexpr char kRefused = 'E';  // u32 length, the C library's reason
// Answered when regcomp or regexec reports REG_ESPACE, or when a failed search had come near the
// address-space limit.
constexpr char kNoMemory = 'X';

// Guards both Program() and g_child; each of the three public functions holds it for the whole
// call.
std::mutex g_mutex;

// Set before main by tests: a function's own static is there whenever it is asked for.
std::string& Program() {
  static std::string strProgram;
  return strProgram;
}

void PutU32(std::string* pOut, uint32_t n) {
  // Little-endian, low byte first: 300 becomes the bytes 0x2C, 0x01, 0x00, 0x00, and GetU32 reads
  // them back in the same order.
  for (int i = 0; i < 4; ++i) pOut->push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const char* p) {
  uint32_t n = 0;
  // The cast through uint8_t keeps a byte such as 0xFF from being sign-extended across the upper
  // bits.
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (8 * i);
  return n;
}

std::string Milliseconds(uint32_t nMs) {
  // Whole seconds read as seconds: 2000 gives "2 s", while 1500 gives "1500 ms".
  return nMs % 1000 == 0 ? std::to_string(nMs / 1000) + " s" : std::to_string(nMs) + " ms";
}

std::string MemoryWords() {
  // Shifts bytes down to MiB: the default 256 << 20 gives "256 MiB".
  return std::to_string(GetPatternBudget().nMemoryBytes >> 20) + " MiB";
}

// ---- the child's side: plain blocking reads and writes on its standard input and output ----

bool ReadAll(int hFd, void* pBuffer, size_t nSize) {
  auto* p = static_cast<char*>(pBuffer);
  while (nSize > 0) {
    const ssize_t n = ::read(hFd, p, nSize);
    // A read cut short by a signal is retried; end of file (0) or any other error means the parent
    // is gone or the stream is broken.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    nSize -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int hFd, const std::string& strData) {
  const char* p = strData.data();
  size_t nLeft = strData.size();
  while (nLeft > 0) {
    const ssize_t n = ::write(hFd, p, nLeft);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    nLeft -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadU32(uint32_t* pn) {
  char bytes[4];
  if (!ReadAll(0, bytes, 4)) return false;
  *pn = GetU32(bytes);
  return true;
}

bool ReadText(std::string* pText) {
  uint32_t nLength = 0;
  if (!ReadU32(&nLength)) return false;
  // The string is sized to the announced length first, so the bytes are read straight into it; a
  // length of 0 reads nothing and succeeds.
  pText->resize(nLength);
  return ReadAll(0, pText->data(), nLength);
}

// The C library's matcher may answer "no match" when an allocation fails deep in its
// backtracking rather than report the failure, so a search whose peak resident size came near
// the address-space limit counts as over the memory budget.
uint64_t g_nNearLimitKb = 0;

uint64_t StatusKilobytes(const char* pszField) {
  uint64_t nKb = 0;
  if (FILE* pFile = std::fopen("/proc/self/status", "r")) {
    char szLine[256];
    const size_t nField = std::strlen(pszField);
    while (std::fgets(szLine, sizeof szLine, pFile) != nullptr) {
      if (std::strncmp(szLine, pszField, nField) == 0) {
        // strtoull skips the blanks after the field name and stops at " kB"; the result stays 0
        // when the file cannot be opened or the field is missing.
        nKb = std::strtoull(szLine + nField, nullptr, 10);
        break;
      }
    }
    std::fclose(pFile);
  }
  return nKb;
}

// Gives back what the last search freed, then starts the peak anew from what is left.
void ResetPeakResident() {
  // With no limit in force (set to 0 because setrlimit failed or never ran), the peak is never
  // checked, so there is nothing to reset.
  if (g_nNearLimitKb == 0) return;
  ::malloc_trim(0);
  if (FILE* pFile = std::fopen("/proc/self/clear_refs", "w")) {
    // Writing 5 to clear_refs resets VmHWM, the peak that CameNearMemoryLimit reads, so each
    // search is judged by its own peak.
    std::fputs("5", pFile);
    std::fclose(pFile);
  }
}

bool CameNearMemoryLimit() {
  // VmHWM is the peak resident size in KiB, compared with the mark that LimitAddressSpace set.
  return g_nNearLimitKb != 0 && StatusKilobytes("VmHWM:") >= g_nNearLimitKb;
}

void LimitAddressSpace(uint64_t nBytes) {
  if (!kLimitAddressSpace) return;
  // Beyond what the program already maps: the budget is for the matcher's own work.
  unsigned long nPages = 0;
  if (FILE* pFile = std::fopen("/proc/self/statm", "r")) {
    // The first field of statm is the total program size in pages; if it cannot be read, the
    // budget alone becomes the limit.
    if (std::fscanf(pFile, "%lu", &nPages) != 1) nPages = 0;
    std::fclose(pFile);
  }
  // Example: 50000 pages of 4096 bytes (about 195 MiB) plus a 256 MiB budget gives a cap of about
  // 451 MiB.
  const uint64_t nLimit = nBytes + static_cast<uint64_t>(nPages) * ::sysconf(_SC_PAGESIZE);
  const rlimit limit{nLimit, nLimit};
  if (::setrlimit(RLIMIT_AS, &limit) == 0) {
    // The mark is the resident size now plus three quarters of the budget in KiB; with 256 MiB
    // that is 196608 KiB above the start. It is set only when the limit took effect.
    g_nNearLimitKb = StatusKilobytes("VmRSS:") + nBytes / 1024 * 3 / 4;
  }
}

std::string Refusal(int nError, const regex_t* pCompiled) {
  char szReason[256];
  ::regerror(nError, pCompiled, szReason, sizeof szReason);
  std::string strReply(1, kRefused);
  PutU32(&strReply, static_cast<uint32_t>(std::strlen(szReason)));
  // The answer is kRefused, then the reason's length as u32, then the reason without its NUL;
  // Exchange relies on that length to know where the answer ends.
  return strReply + szReason;
}

// ---- qbscript's side ----

class CMatcherChild {
 public:
  // Kills and reaps any running child when the static g_child is destroyed at exit.
  ~CMatcherChild() { Stop(); }

  PatternResult Compile(const std::string& strPattern, std::string* pWhy) {
    // A repeat of the last pattern that compiled costs no round trip; Stop and the memory or
    // refusal answers clear m_bCompiled, so this shortcut never outlives the child that compiled
    // it.
    if (m_pid > 0 && m_bCompiled && m_strCompiled == strPattern) return PatternResult::kOk;
    if (m_pid <= 0) {
      if (const PatternResult result = Start(pWhy); result != PatternResult::kOk) return result;
    }
    // Cleared before the request, so a failed exchange leaves no stale pattern marked as compiled.
    m_bCompiled = false;
    std::string strRequest(1, kCompile);
    PutU32(&strRequest, static_cast<uint32_t>(strPattern.size()));
    strRequest += strPattern;
    std::string strReply;
    const uint32_t nMs = GetPatternBudget().nCompileMs;
    // Any failure other than a refusal or an answer of kNoMemory has already killed the child
    // inside Exchange; the next call starts another.
    PatternResult result = Exchange(strRequest, nMs, &strReply);
    if (result == PatternResult::kOverTime) {
      *pWhy = "compiling it takes more than " + Milliseconds(nMs) + ", the budget for a pattern";
    } else if (result == PatternResult::kOverMemory) {
      *pWhy = "compiling it needs more than " + MemoryWords() + ", the budget for a pattern";
    } else if (result == PatternResult::kBadPattern) {
      *pWhy = strReply;
    } else if (result == PatternResult::kOk) {
      m_bCompiled = true;
      m_strCompiled = strPattern;
    } else if (result == PatternResult::kInterrupted) {
      *pWhy = "interrupted by a signal";
    } else {
      *pWhy = strReply;
    }
    return result;
  }

  PatternResult Find(const std::string& strPattern, const std::deque<std::string>& lines,
                     size_t* pnIndex, std::string* pWhy) {
    if (const PatternResult result = Compile(strPattern, pWhy); result != PatternResult::kOk) {
      return result;
    }
    std::string strRequest(1, kMatch);
    // Framed as count, then length and bytes for each line: the lines "ab" and "c" go as M, 2, 2,
    // "ab", 1, "c".
    PutU32(&strRequest, static_cast<uint32_t>(lines.size()));
    for (const std::string& strLine : lines) {
      PutU32(&strRequest, static_cast<uint32_t>(strLine.size()));
      strRequest += strLine;
    }
    std::string strReply;
    const uint32_t nMs = GetPatternBudget().nMatchMs;
    const PatternResult result = Exchange(strRequest, nMs, &strReply);
    if (result == PatternResult::kOk) {
      *pnIndex = GetU32(strReply.data());
    } else if (result == PatternResult::kOverTime) {
      *pWhy = "matching it against " + std::to_string(lines.size()) + " lines took more than " +
              Milliseconds(nMs) + ", the budget for one expect";
    } else if (result == PatternResult::kOverMemory) {
      *pWhy = "matching it against " + std::to_string(lines.size()) + " lines needed more than " +
              MemoryWords() + ", the budget for one expect";
    } else if (result == PatternResult::kInterrupted) {
      *pWhy = "interrupted by a signal";
    } else {
      *pWhy = strReply;
    }
    return result;
  }

 private:
  PatternResult Start(std::string* pWhy) {
    // Without a program path set through SetPatternMatcherProgram, no child can be started, and
    // every pattern fails as unavailable.
    if (Program().empty()) {
      *pWhy = "regular expressions are not available here (no matcher program)";
      return PatternResult::kUnavailable;
    }
    int fds[2];
    // SOCK_CLOEXEC keeps both ends out of other children; dup2 in the spawn makes fresh copies on
    // 0 and 1 without that flag, so only those copies reach the matcher.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      *pWhy = std::string("cannot start the matcher: ") + std::strerror(errno);
      return PatternResult::kUnavailable;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Nothing else of qbscript's (a port, a lock) goes to the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // The child starts with no signal blocked, whatever the calling thread has blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string strArgument = kPatternMatcherArgument;
    char* argv[] = {Program().data(), strArgument.data(), nullptr};
    pid_t pid = -1;
    const int nError = ::posix_spawn(&pid, Program().c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (nError != 0) {
      ::close(fds[0]);
      *pWhy = "cannot start the matcher " + Program() + ": " + std::strerror(nError);
      return PatternResult::kUnavailable;
    }
    m_pid = pid;
    m_hSocket = fds[0];
    std::string strReply;
    // An empty request sends nothing and only waits up to kStartMs for the child's first answer.
    const PatternResult result = Exchange(std::string(), kStartMs, &strReply);
    if (result != PatternResult::kOk || strReply != std::string(1, kReady)) {
      Stop();
      if (result == PatternResult::kInterrupted) {
        *pWhy = "interrupted by a signal";
        return result;
      }
      *pWhy = "the matcher " + Program() + " did not start";
      return PatternResult::kUnavailable;
    }
    return PatternResult::kOk;
  }

  void Stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      // SIGKILL cannot be caught, so waitpid returns once the child is gone; reaping it leaves no
      // zombie, and the loop retries a wait cut short by a signal.
      while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (m_hSocket >= 0) ::close(m_hSocket);
    m_pid = -1;
    m_hSocket = -1;
    m_bCompiled = false;
  }

  // Waits until the socket is ready for events or the deadline passes; a signal to qbscript
  // ends the wait. kOk when ready.
  PatternResult WaitFor(short nEvents, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      if (QuitSignal() != 0) return PatternResult::kInterrupted;
      const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - std::chrono::steady_clock::now())
                             .count();
      if (nLeft <= 0) return PatternResult::kOverTime;
      // When QuitFd() is negative, only the socket is polled.
      pollfd fds[2] = {{m_hSocket, nEvents, 0}, {QuitFd(), POLLIN, 0}};
      const int r = ::poll(fds, QuitFd() >= 0 ? 2 : 1, static_cast<int>(nLeft));
      // An interrupted poll loops back and checks QuitSignal and the time left again.
      if (r < 0 && errno != EINTR) return PatternResult::kUnavailable;
      // Any revents counts as ready, including POLLHUP or POLLERR from a dead child; the following
      // send or recv then sees the failure.
      if (r > 0 && fds[0].revents != 0) return PatternResult::kOk;
    }
  }

  // Sends strRequest and reads one whole answer into *pReply (its kind byte first; for a
  // refusal, only the reason), all before nMs pass. The child is ended on any failure.
  PatternResult Exchange(const std::string& strRequest, uint32_t nMs, std::string* pReply) {
    // One deadline covers both sending the request and reading the whole answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    PatternResult result = PatternResult::kOk;
    size_t nSent = 0;
    while (result == PatternResult::kOk && nSent < strRequest.size()) {
      result = WaitFor(POLLOUT, deadline);
      if (result != PatternResult::kOk) break;
      const ssize_t n = ::send(m_hSocket, strRequest.data() + nSent, strRequest.size() - nSent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) nSent += static_cast<size_t>(n);
      // A send error other than a retryable one is reported as kOverMemory, the same as a child
      // that died while reading.
      if (n < 0 && errno != EAGAIN && errno != EINTR) result = PatternResult::kOverMemory;
    }
    std::string strIn;
    // Starts by wanting only the kind byte; the kind then fixes the length: kFound needs 5 bytes,
    // kRefused needs 5 plus its reason's length.
    size_t nWanted = 1;
    while (result == PatternResult::kOk && strIn.size() < nWanted) {
      result = WaitFor(POLLIN, deadline);
      if (result != PatternResult::kOk) break;
      char buffer[512];
      const ssize_t n =
          ::recv(m_hSocket, buffer, std::min(sizeof buffer, nWanted - strIn.size()), MSG_DONTWAIT);
      // End of stream sets the result, and the loop ends on the next check.
      if (n == 0) result = PatternResult::kOverMemory;  // the child died: its memory ran out
      if (n < 0 && errno != EAGAIN && errno != EINTR) result = PatternResult::kOverMemory;
      if (n <= 0) continue;
      strIn.append(buffer, static_cast<size_t>(n));
      if (strIn[0] == kFound) nWanted = 5;
      // Until the u32 has arrived, 5 bytes are wanted; a reason of 12 bytes then raises the goal
      // to 17.
      if (strIn[0] == kRefused) nWanted = strIn.size() >= 5 ? 5 + GetU32(strIn.data() + 1) : 5;
    }
    if (result != PatternResult::kOk) {
      Stop();
      return result;
    }
    switch (strIn[0]) {
      case kReady:
      case kCompiled:
        *pReply = strIn;
        return PatternResult::kOk;
      case kFound:
        *pReply = strIn.substr(1);
        return PatternResult::kOk;
      case kNotFound:
        return PatternResult::kNoMatch;
      case kNoMemory:
        // The child stays alive, but the parent forgets the compiled pattern, so the next request
        // sends it again.
        m_bCompiled = false;
        return PatternResult::kOverMemory;
      case kRefused:
        *pReply = strIn.substr(5);
        m_bCompiled = false;
        return PatternResult::kBadPattern;
      default:
        // An unknown kind leaves the stream in an unknown state, so the child is ended rather than
        // reused.
        Stop();
        *pReply = "the matcher answered what no request asks for";
        return PatternResult::kUnavailable;
    }
  }

  pid_t m_pid = -1;
  int m_hSocket = -1;
  bool m_bCompiled = false;
  std::string m_strCompiled;
};

// One matcher child for the whole run, shared by every caller under g_mutex.
CMatcherChild g_child;

}  // namespace

const PatternBudget& GetPatternBudget() {
  // Built once, on first call, from the member defaults in PatternBudget.
  static const PatternBudget budget;
  return budget;
}

void SetPatternMatcherProgram(std::string strPath) {
  std::lock_guard lock(g_mutex);
  Program() = std::move(strPath);
}

PatternResult CompilePattern(const std::string& strPattern, std::string* pWhy) {
  std::lock_guard lock(g_mutex);
  return g_child.Compile(strPattern, pWhy);
}

PatternResult FindFirstMatch(const std::string& strPattern, const std::deque<std::string>& lines,
                             size_t* pnIndex, std::string* pWhy) {
  std::lock_guard lock(g_mutex);
  return g_child.Find(strPattern, lines, pnIndex, pWhy);
}

int RunPatternMatcher() {
  // Ctrl-C reaches the whole process group: qbscript decides, and ends this child itself.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // Set before the ready byte, so every pattern is compiled and matched under the limit.
  LimitAddressSpace(GetPatternBudget().nMemoryBytes);
  if (!WriteAll(1, std::string(1, kReady))) return 1;
  regex_t compiled{};
  bool bCompiled = false;
  std::vector<std::string> lines;
  for (;;) {
    char kind = 0;
    if (!ReadAll(0, &kind, 1)) break;
    std::string strReply;
    if (kind == kCompile) {
      std::string strPattern;
      if (!ReadText(&strPattern)) break;
      if (bCompiled) ::regfree(&compiled);
      // REG_NOSUB: only whether a line matches is needed, never where.
      const int nError = ::regcomp(&compiled, strPattern.c_str(), REG_EXTENDED | REG_NOSUB);
      bCompiled = nError == 0;
      // REG_ESPACE becomes kNoMemory, so the parent reports a budget failure instead of a bad
      // pattern; any other error becomes a refusal with the library's reason.
      strReply = bCompiled              ? std::string(1, kCompiled)
                 : nError == REG_ESPACE ? std::string(1, kNoMemory)
                                        : Refusal(nError, &compiled);
    } else if (kind == kMatch) {
      uint32_t nCount = 0;
      if (!ReadU32(&nCount)) break;
      lines.resize(nCount);
      for (std::string& strLine : lines) {
        // A broken stream in the middle of a request leaves nothing to answer, so the child ends.
        if (!ReadText(&strLine)) return 1;
      }
      strReply = std::string(1, kNotFound);
      // Resets the peak once per request, so the check covers every line of this expect together.
      ResetPeakResident();
      for (uint32_t i = 0; bCompiled && i < nCount; ++i) {
        // The line's length bounds the search, so a NUL inside the line does not end it early.
        regmatch_t range{};
        // rm_so stays 0 from the value-initialization: the search runs over the whole line, from 0
        // up to its size.
        range.rm_eo = static_cast<regoff_t>(lines[i].size());
        const int nResult = ::regexec(&compiled, lines[i].c_str(), 1, &range, REG_STARTEND);
        if (nResult == REG_ESPACE || (nResult != 0 && CameNearMemoryLimit())) {
          strReply = std::string(1, kNoMemory);
          break;
        }
        if (nResult == 0) {
          strReply = std::string(1, kFound);
          PutU32(&strReply, i);
          break;
        }
      }
      // Lines are not kept between requests.
      lines.clear();
    } else {
      break;
    }
    if (!WriteAll(1, strReply)) break;
  }
  if (bCompiled) ::regfree(&compiled);
  return 0;
}

}  // namespace qb
