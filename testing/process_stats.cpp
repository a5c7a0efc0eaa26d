/*
 * Counts the entries of directories under /proc/self.
 */
#include "testing/process_stats.h"

#include <dirent.h>

namespace qb {
namespace {

size_t CountEntries(const char* pszDir) {
  size_t n = 0;
  if (DIR* pDir = opendir(pszDir)) {
    while (readdir(pDir) != nullptr) ++n;
    closedir(pDir);
  }
  return n;
}

}  // namespace

size_t CountThreads() {
  return CountEntries("/proc/self/task");
}

size_t CountOpenFileDescriptors() {
  return CountEntries("/proc/self/fd");
}

}  // namespace qb
