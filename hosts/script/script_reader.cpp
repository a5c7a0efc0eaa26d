#include "hosts/script/script_reader.h"

#include "hosts/script/script_parser.h"

namespace qb {

CScriptReader::Result CScriptReader::Next(ScriptCommand* pCommand, std::string* pError) {
  std::string strLine;
  while (std::getline(m_in, strLine)) {
    ++m_nLine;
    if (!ParseScriptLine(strLine, pCommand, pError)) return Result::kError;
    if (pCommand->verb != ScriptVerb::kNone) return Result::kCommand;
  }
  return Result::kEnd;
}

}  // namespace qb
