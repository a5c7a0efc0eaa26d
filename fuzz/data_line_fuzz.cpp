// Lines of the data file that "Send TXT" sends.
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/datatests/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  std::string_view line(reinterpret_cast<const char*>(pData), nSize);
  if (line.size() > qb::kMaxDataLineChars) line = line.substr(0, qb::kMaxDataLineChars);
  std::vector<uint8_t> bytes;
  if (qb::CutDataLine(line, &bytes) && bytes.size() != (line.size() + 2) / 3) {
    __builtin_trap();  // one byte for each group of three characters
  }
  return 0;
}
