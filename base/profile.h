// Profile (INI) files: "[section]" lines, then "key=value" lines, in UTF-8 (a byte-order mark
// is skipped) or in UTF-16 with its byte-order mark. Section and key names match
// without regard to case; a value is trimmed of surrounding blanks and of one pair of enclosing
// quotes; a key present with an empty value gives an empty text; the first occurrence wins.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "base/outside_file.h"

namespace qb {

// Profile files are small; a larger file is not a profile and is not read at all.
inline constexpr size_t kMaxProfileBytes = 1 << 20;

class CProfile {
 public:
  // Reads the file; a file that is missing, not a regular file, larger than kMaxProfileBytes
  // or unreadable gives an empty profile. Returns whether it was read; *pError says why not.
  bool Load(const std::string& strPath);
  bool Load(const std::string& strPath, OutsideFileError* pError);
  void Parse(std::string_view text);
  // False when the file last loaded was not text in one of the encodings above; its bytes were
  // then parsed as they are.
  bool IsText() const { return m_bText; }

  // False when the section or key is missing.
  bool Lookup(std::string_view section, std::string_view key, std::string* pValue) const;
  // All keys of a section, by their names as written.
  std::map<std::string, std::string> Section(std::string_view section) const;

 private:
  struct Entry {
    std::string strKey;
    std::string strValue;
  };
  std::map<std::string, std::map<std::string, Entry>> m_sections;  // lower-case names
  std::map<std::string, std::string> m_empty;
  bool m_bText = true;
};

// The value of section/key in the file, or strDefault when the file, section or key is
// missing, cut to nBufferSize - 1 bytes as a caller's buffer of nBufferSize bytes would hold it.
std::string GetProfileString(const std::string& strPath, std::string_view section,
                             std::string_view key, std::string_view strDefault, size_t nBufferSize);

}  // namespace qb
