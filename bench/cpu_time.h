// CPU time the benchmarks divide by elapsed time to give a share of a core.
#pragma once

#include <time.h>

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

}  // namespace qb
