// Reads a script line by line, as the run needs it, so that a script can also be fed in
// while it runs (a pipe on a production line).
#pragma once

#include <istream>
#include <string>

#include "hosts/script/script_command.h"

namespace qb {

// No command comes near this; a longer line is refused before it can fill the memory.
inline constexpr size_t kMaxScriptLineBytes = 64 * 1024;

class CScriptReader {
 public:
  enum class Result { kCommand, kEnd, kError };

  explicit CScriptReader(std::istream& in) : m_in(in) {}

  // Skips blank lines and comments; on kError *pError says what is wrong with the line (a
  // line longer than kMaxScriptLineBytes is one; the rest of it is not read).
  Result Next(ScriptCommand* pCommand, std::string* pError);
  // The number of the line read last (1 for the first).
  int LineNumber() const { return m_nLine; }

 private:
  std::istream& m_in;
  int m_nLine = 0;
};

}  // namespace qb
