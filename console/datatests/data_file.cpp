/*
 * Builds the data file's path from the home directory, loads the file whole into memory through
 * ReadOutsideFile capped at kMaxDataFileBytes, and hands out lines from a read position;
 * CutDataLine turns each line into bytes.
 */
#include "console/datatests/data_file.h"

#include <cerrno>
#include <cstring>

#include "base/numbers.h"
#include "base/outside_file.h"
#include "base/paths.h"

namespace qb {

std::string DataFilePath() {
  std::string strDir = HomeDir();
  if (strDir.empty() || strDir.back() != '/') strDir += '/';
  return strDir + "DATA.TXT";
}

CDataFileReader::CDataFileReader(const std::string& strPath) {
  const OutsideFileError error = ReadOutsideFile(strPath, kMaxDataFileBytes, &m_strText);
  // errno is taken at once, before clearing or building strings can change it; only the default
  // case reports it.
  const int nErrno = errno;
  m_bOpen = error == OutsideFileError::kNone;
  if (m_bOpen) return;
  m_strText.clear();
  switch (error) {
    case OutsideFileError::kMissing:
      m_strWhy = "no such file (Open TXT makes an empty one)";
      break;
    case OutsideFileError::kNotRegular:
      m_strWhy = "not a regular file";
      break;
    case OutsideFileError::kTooLarge:
      // kMaxDataFileBytes >> 20 gives 16, so the message says 16 MiB.
      m_strWhy = "larger than " + std::to_string(kMaxDataFileBytes >> 20) +
                 " MiB, the most a data file may hold; split it into smaller files";
      break;
    default:
      m_strWhy = std::strerror(nErrno);
      break;
  }
}

bool CDataFileReader::ReadLine(std::string* pLine) {
  pLine->clear();
  const std::string& text = m_strText;
  // A CR LF pair adds one character, so 510 characters plus CR LF make a 511-character line ending
  // in '\n'.
  while (pLine->size() < kMaxDataLineChars && m_nPos < text.size()) {
    char c = text[m_nPos++];
    // Files written on other systems end lines with CR LF; they read as one line end.
    if (c == '\r' && m_nPos < text.size() && text[m_nPos] == '\n') {
      c = '\n';
      ++m_nPos;
    }
    pLine->push_back(c);
    if (c == '\n') break;
  }
  return !pLine->empty();
}

bool CutDataLine(std::string_view line, std::vector<uint8_t>* pBytes) {
  pBytes->clear();
  // Groups start at 0, 3, 6 and so on, and the last can be one character, so "0102\n" gives "01"
  // and "2\n".
  for (size_t nStart = 0; nStart < line.size(); nStart += 3) {
    const std::string_view value = line.substr(nStart, 2);
    if (value.find(' ') != std::string_view::npos) return false;
    pBytes->push_back(static_cast<uint8_t>(ReadHex32(value) & 0xFF));
  }
  return true;
}

}  // namespace qb
