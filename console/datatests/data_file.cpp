#include "console/datatests/data_file.h"

#include "platform/numbers.h"
#include "platform/paths.h"

namespace qb {

std::string DataFilePath() {
  std::string strDir = HomeDir();
  if (strDir.empty() || strDir.back() != '/') strDir += '/';
  return strDir + "DATA.TXT";
}

CDataFileReader::CDataFileReader(const std::string& strPath)
    : m_pFile(std::fopen(strPath.c_str(), "r")) {}

bool CDataFileReader::ReadLine(std::string* pLine) {
  pLine->clear();
  if (!m_pFile) return false;
  std::FILE* pFile = m_pFile.get();
  while (pLine->size() < kMaxDataLineChars) {
    int c = std::getc(pFile);
    if (c == EOF) break;
    if (c == '\r') {
      // Files written on other systems end lines with CR LF; they read as one line end.
      int next = std::getc(pFile);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, pFile);
      }
    }
    pLine->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !pLine->empty();
}

bool CutDataLine(std::string_view line, std::vector<uint8_t>* pBytes) {
  pBytes->clear();
  for (size_t nStart = 0; nStart < line.size(); nStart += 3) {
    const std::string_view value = line.substr(nStart, 2);
    if (value.find(' ') != std::string_view::npos) return false;
    pBytes->push_back(static_cast<uint8_t>(ReadHex32(value) & 0xFF));
  }
  return true;
}

}  // namespace qb
