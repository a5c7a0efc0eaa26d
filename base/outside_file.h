// Files that come from outside the program (the device map, the defaults file, the data file,
// an emulated chip's EEPROM) may be anything a person or another program put at that path: a
// FIFO, a device, a directory, a link to /dev/zero. They are opened without blocking, taken only
// when they are regular files, and read up to a limit the caller states, so that no such file
// can stall a program or grow its memory without bound.
#pragma once

#include <cstddef>
#include <string>

#include "base/posix/unique_fd.h"

namespace qb {

enum class OutsideFileError {
  kNone,
  kMissing,     // no such file (a dangling link included)
  kNotRegular,  // a FIFO, device, socket or directory
  kTooLarge,    // more bytes than the caller's limit
  kUnreadable,  // no permission, an I/O error, ...
};

// Opens strPath with nFlags (O_RDONLY or O_RDWR, with O_CREAT a new file gets mode 0600;
// O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added) and keeps it only when it is a regular file.
// O_NONBLOCK stays set on the descriptor; it changes nothing for a regular file.
CUniqueFd OpenOutsideFile(const std::string& strPath, int nFlags, OutsideFileError* pError);

// Reads the whole file into *pText when it is a regular file of at most nMaxBytes bytes.
// On kTooLarge *pText holds the first nMaxBytes bytes; on other errors it is empty.
OutsideFileError ReadOutsideFile(const std::string& strPath, size_t nMaxBytes, std::string* pText);

// Reads up to nCount bytes from an open descriptor, retrying short reads and interruptions;
// returns the count read (less at the end of the file) or -1 on an error.
long ReadUpTo(int hFd, void* pBuffer, size_t nCount);

// A short reason for messages: "no such file", "not a regular file", ...
const char* DescribeOutsideFileError(OutsideFileError error);

}  // namespace qb
