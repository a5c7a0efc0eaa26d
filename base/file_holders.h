// Which processes hold a file, for messages that name the program in the way ("in use by
// minicom (pid 4711)"). Read from /proc: each process's descriptors that lead to the file, and
// the locks the kernel lists in those descriptors' fdinfo.
#pragma once

#include <string>
#include <vector>

namespace qb {

struct FileHolder {
  long nPid = 0;
  std::string strName;      // the command name; empty when /proc does not tell
  bool bLock = false;       // a descriptor of it holds a lock (flock or a record lock) on the file
  bool bOtherSide = false;  // it also holds the master side of this pseudo-terminal
  bool bSelf = false;       // this process
};

// Every process with a descriptor that leads to the file at strPath (for a device file: to the
// same device), in pid order. strProcRoot is /proc.
std::vector<FileHolder> FindFileHolders(const std::string& strPath,
                                        const std::string& strProcRoot = "/proc");

// The processes holding a lock on the file, or, when none does, those that have it open, other
// than this process and than the holders of a pseudo-terminal's master side (which keep its
// slave open only so that it stays up).
std::vector<FileHolder> HoldersInTheWay(const std::vector<FileHolder>& holders);

// "minicom (pid 4711)"; several as "a (pid 1), b (pid 2) and c (pid 3)"; beyond nMaxNamed the
// rest are counted: "..., e (pid 5) and 7 more".
std::string NameHolders(const std::vector<FileHolder>& holders, size_t nMaxNamed = 4);

}  // namespace qb
