/*
 * Reads a script one line at a time straight from the stream buffer, refusing a line before it
 * grows past kMaxScriptLineBytes, and parses lines until one holds a command. Next counts every
 * line it reads, including blank lines, comments and a too-long line, so LineNumber names the line
 * an error came from.
 */
#include "hosts/script/script_reader.h"

#include "hosts/script/script_parser.h"

#include <string>

namespace qb {

namespace {

enum class LineRead { kLine, kEnd, kTooLong };

// One line without its '\n'; stops at kMaxScriptLineBytes instead of growing further.
LineRead ReadCappedLine(std::istream& in, std::string* pLine) {
  pLine->clear();
  std::streambuf* pBuffer = in.rdbuf();
  bool bAny = false;
  for (;;) {
    // Reads byte by byte through the streambuf, so a line can be cut off at the cap without
    // buffering the rest of it.
    const int c = pBuffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      // A last line without '\n' is still a line; end is reported only when no byte at all was
      // read.
      return bAny ? LineRead::kLine : LineRead::kEnd;
    }
    bAny = true;
    if (c == '\n') return LineRead::kLine;
    // The cap is checked after the newline test, so a line of exactly the cap followed by '\n' is
    // accepted; one byte more gives kTooLong, with that byte already consumed.
    if (pLine->size() == kMaxScriptLineBytes) return LineRead::kTooLong;
    pLine->push_back(static_cast<char>(c));
  }
}

}  // namespace

CScriptReader::Result CScriptReader::Next(ScriptCommand* pCommand, std::string* pError) {
  std::string strLine;
  for (;;) {
    const LineRead read = ReadCappedLine(m_in, &strLine);
    if (read == LineRead::kEnd) return Result::kEnd;
    ++m_nLine;
    if (read == LineRead::kTooLong) {
      *pError = "a script line may hold at most " + std::to_string(kMaxScriptLineBytes) + " bytes";
      return Result::kError;
    }
    if (!ParseScriptLine(strLine, pCommand, pError)) return Result::kError;
    // Blank and comment lines leave verb kNone, so the loop reads on to the next line.
    if (pCommand->verb != ScriptVerb::kNone) return Result::kCommand;
  }
}

}  // namespace qb
