// Reads a script line by line, as the run needs it, so that a script can also be fed in
// while it runs (a pipe on a production line).
#pragma once

#include <istream>
#include <string>

#include "hosts/script/script_command.h"

namespace qb {

class CScriptReader {
 public:
  enum class Result { kCommand, kEnd, kError };

  explicit CScriptReader(std::istream& in) : m_in(in) {}

  // Skips blank lines and comments; on kError *pError says what is wrong with the line.
  Result Next(ScriptCommand* pCommand, std::string* pError);
  // The number of the line read last (1 for the first).
  int LineNumber() const { return m_nLine; }

 private:
  std::istream& m_in;
  int m_nLine = 0;
};

}  // namespace qb
