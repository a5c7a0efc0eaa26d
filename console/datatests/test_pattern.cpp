#include "console/datatests/test_pattern.h"

#include "base/numbers.h"

namespace qb {

namespace {

constexpr uint32_t kInitialState = 1;
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

// Owned by the UI thread; Write Data and the loop check continue the same sequence.
uint32_t g_nRandomState = kInitialState;

}  // namespace

uint32_t NextRandomValue() {
  g_nRandomState = g_nRandomState * 214013u + 2531011u;
  return (g_nRandomState >> 16) & 0x7FFFu;
}

void ResetTestPatternGenerator() {
  g_nRandomState = kInitialState;
}

uint8_t ReadFixByte(std::string_view strText) {
  return static_cast<uint8_t>(ReadHex32(strText) & 0xFF);
}

void FillTestPattern(uint8_t* pBlock, int32_t nCount, const TestPatternSettings& settings) {
  for (int32_t i = 0; i < nCount; ++i) {
    if (settings.useRandom) {
      // XON and XOFF would be taken as flow control by a port with software flow on.
      uint8_t b = 0;
      do {
        b = static_cast<uint8_t>(NextRandomValue() & 0xFF);
      } while (b == kXon || b == kXoff);
      pBlock[i] = b;
    } else if (settings.useFixed) {
      pBlock[i] = settings.fixByte;
    } else {
      pBlock[i] = static_cast<uint8_t>(i & 0xFF);
    }
  }
}

}  // namespace qb
