// The data file that "Open TXT" shows and "Send TXT" sends: DATA.TXT in the home directory,
// lines of two-digit hexadecimal byte values, one write per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

std::string DataFilePath();

// A line is taken at most this many characters at a time; a longer one is several lines.
inline constexpr size_t kMaxDataLineChars = 511;

// The largest data file that is sent: 16 MiB is about 98,000 full lines, over 16 minutes of
// sending at the pause between lines.
inline constexpr size_t kMaxDataFileBytes = size_t{16} << 20;

// Reads the data file as text: a CR LF pair is one line end ('\n'), a lone CR stays. Only a
// regular file of at most kMaxDataFileBytes opens; a FIFO, a device, a directory or a larger
// file reads as a file that cannot be opened.
class CDataFileReader {
 public:
  explicit CDataFileReader(const std::string& strPath);
  bool IsOpen() const { return m_bOpen; }
  // Why the file did not open, in plain words; empty when it did.
  const std::string& Why() const { return m_strWhy; }
  // The next line with its line end, cut after kMaxDataLineChars; false when none is left.
  bool ReadLine(std::string* pLine);

 private:
  bool m_bOpen = false;
  std::string m_strWhy;
  std::string m_strText;
  size_t m_nPos = 0;
};

// Cuts a line (its line end included) into groups of three characters; each group gives one
// byte from its first two characters, read as hexadecimal. False when a blank stands in
// either of those places.
bool CutDataLine(std::string_view line, std::vector<uint8_t>* pBytes);

}  // namespace qb
