// CPU time the benchmarks divide by elapsed time to give a share of a core.
#pragma once

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace qb {

inline double CpuClockSeconds(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// All threads of this process, user and system time.
inline double ProcessCpuSeconds() {
  return CpuClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The calling thread only.
inline double ThreadCpuSeconds() {
  return CpuClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Another process's user and system time from /proc; a negative value when it cannot be read.
inline double OtherProcessCpuSeconds(pid_t nPid) {
  std::ifstream stat("/proc/" + std::to_string(nPid) + "/stat");
  const std::string strStat((std::istreambuf_iterator<char>(stat)),
                            std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses; the fields after it are plain.
  const size_t nEnd = strStat.rfind(')');
  if (nEnd == std::string::npos) return -1;
  std::string strField;
  size_t nField = 2;  // the field the name ends
  unsigned long long nUser = 0, nSystem = 0;
  size_t nPos = nEnd + 1;
  while (nPos < strStat.size() && nField < 15) {
    while (nPos < strStat.size() && strStat[nPos] == ' ') ++nPos;
    const size_t nNext = strStat.find(' ', nPos);
    strField = strStat.substr(nPos, nNext - nPos);
    ++nField;
    if (nField == 14) nUser = std::stoull(strField);
    if (nField == 15) nSystem = std::stoull(strField);
    if (nNext == std::string::npos) break;
    nPos = nNext;
  }
  if (nField < 15) return -1;
  return static_cast<double>(nUser + nSystem) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace qb
