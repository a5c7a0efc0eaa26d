/*
 * Calls ReadPort in pieces of at most 4096 bytes until nCount bytes arrive or the deadline passes,
 * and records a test failure if any read returns more than was asked for.
 */
#include "testing/read_port_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qb {

std::vector<uint8_t> ReadPortUntil(DeviceHandle h, size_t nCount, uint32_t nRealMs) {
  std::vector<uint8_t> got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nRealMs);
  while (got.size() < nCount) {
    uint8_t buffer[4096];
    size_t nWant = std::min(nCount - got.size(), sizeof buffer);
    uint32_t n = ReadPort(h, buffer, static_cast<uint32_t>(nWant));
    EXPECT_LE(n, nWant);
    got.insert(got.end(), buffer, buffer + n);
    // The deadline is checked only after an empty read, so a steady stream of data keeps the loop
    // going past it until nCount is reached.
    if (n == 0) {
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return got;
}

}  // namespace qb
