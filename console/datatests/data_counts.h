// The counts the data tests accept. A block is allocated per command (twice per cycle in the
// loop check), so its length is bounded; a cycle count only has to be reachable by counting
// down, so only a negative one is refused.
#pragma once

#include <cstdint>

namespace qb {

// 1 MiB: far above any block that can come back within the loop check's pause at the
// highest rate (about 60 000 bytes), and still trivial to allocate.
inline constexpr int32_t kMaxDataLength = 1 << 20;

inline constexpr char kDataLengthRefused[] = "ERROR: data length must be 0 to 1048576.";
inline constexpr char kLoopTimesRefused[] = "ERROR: loop times must not be negative.";

inline bool IsAcceptedDataLength(int32_t nLength) {
  return nLength >= 0 && nLength <= kMaxDataLength;
}

inline bool IsAcceptedLoopTimes(int32_t nTimes) {
  return nTimes >= 0;
}

}  // namespace qb
