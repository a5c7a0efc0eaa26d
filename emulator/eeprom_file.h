// The chip's 256-byte configuration EEPROM, kept in a file so that it survives the process
// and is shared by every program that reaches the same chip.
//
// Every change is a read-modify-write under an exclusive flock on a companion lock file
// ("<file>.lock", never replaced, so the lock outlives the data file's replacement): the
// current image is read again under the lock, changed, written to a temporary file in the same
// directory and renamed over the old one. Readers therefore see either the old or the new
// image, never a torn one, and two writers never lose each other's bytes. A missing file holds
// the factory image; a short file reads as erased (0xFF) beyond its end; a path that holds
// something other than a regular file (a FIFO, a device, a directory) fails every request.
//
// The lock is waited for at most kEepromLockWaitMs: a program stopped while it holds the lock
// makes the others' requests fail instead of freezing them. A writer that died before its
// rename leaves "<file>.qb7140-tmp.XXXXXX"; the next writer removes such files under the lock,
// and only those: the mark in the name, a plain file of the same user, no larger than an image.
// Reading
// needs no write access: in a read-only folder the lock file is opened for reading, or, when
// there is none, the data file is read without it (nothing can replace it there).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/eeprom_layout.h"

namespace qb {

constexpr int kEepromLockWaitMs = 1000;
using EepromBytes = std::array<uint8_t, kEepromSize>;

// The factory image in the first 30 bytes, the rest erased.
EepromBytes FactoryEeprom();

class CEepromFile {
 public:
  explicit CEepromFile(std::string strPath);

  // On failure each says why in *pWhy, in plain words: the lock held by another program (named
  // when /proc tells), a folder that cannot be written, a file that is not a regular file, ...
  // False when the file exists but cannot be read.
  bool Read(EepromBytes* pBytes, std::string* pWhy = nullptr) const;
  // False beyond the end (nothing is written then) or when the file cannot be replaced.
  bool Write(size_t nOffset, const uint8_t* pData, size_t nCount,
             std::string* pWhy = nullptr) const;
  // Writes the factory image when there is no file yet.
  bool CreateIfMissing(std::string* pWhy = nullptr) const;

 private:
  std::string m_strPath;
  std::string m_strLockPath;
};

}  // namespace qb
