// Counts of what the process holds, for leak checks in soak tests and benchmarks.
#pragma once

#include <cstddef>

namespace qb {

size_t CountThreads();              // entries of /proc/self/task
size_t CountOpenFileDescriptors();  // entries of /proc/self/fd

}  // namespace qb
