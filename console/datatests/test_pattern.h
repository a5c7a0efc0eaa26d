// The test bytes that Write Data and the loop check send, and the process-wide random source
// they share: one sequence from program start, never reseeded, so a run is reproducible.
#pragma once

#include <cstdint>
#include <string_view>

namespace qb {

struct TestPatternSettings {
  bool useRandom = false;
  bool useFixed = false;
  uint8_t fixByte = 0;
};

// Fills count bytes of pBlock: random bytes without XON/XOFF, else fixByte, else the low 8
// bits of the position. A count of 0 or less stores nothing.
void FillTestPattern(uint8_t* pBlock, int32_t nCount, const TestPatternSettings& settings);

// One step of the generator: a value 0 to 32767.
uint32_t NextRandomValue();

// The fixed byte as the "Fix  0x" edit gives it: hexadecimal, low 8 bits.
uint8_t ReadFixByte(std::string_view strText);

// Puts the generator back to its state at program start (for tests).
void ResetTestPatternGenerator();

}  // namespace qb
