// A fixed-capacity FIFO of bytes. The capacity is allocated once, so a flood of input can
// never grow it: a push into a full ring is refused and the caller decides what that means
// (an overrun, a write that has to wait).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qb {

class CByteRing {
 public:
  explicit CByteRing(size_t nCapacity) : m_bytes(nCapacity) {}

  size_t Capacity() const { return m_bytes.size(); }
  size_t Size() const { return m_nSize; }
  size_t Room() const { return m_bytes.size() - m_nSize; }
  bool Empty() const { return m_nSize == 0; }
  bool Full() const { return m_nSize == m_bytes.size(); }

  bool Push(uint8_t n) {
    if (Full()) return false;
    m_bytes[(m_nHead + m_nSize) % m_bytes.size()] = n;
    ++m_nSize;
    return true;
  }

  // Pushes what fits; returns the count taken.
  size_t Push(const uint8_t* p, size_t n) {
    size_t nTaken = n < Room() ? n : Room();
    for (size_t i = 0; i < nTaken; ++i) Push(p[i]);
    return nTaken;
  }

  uint8_t Pop() {
    uint8_t n = m_bytes[m_nHead];
    m_nHead = (m_nHead + 1) % m_bytes.size();
    --m_nSize;
    return n;
  }

  size_t Pop(uint8_t* p, size_t n) {
    size_t nTaken = n < m_nSize ? n : m_nSize;
    for (size_t i = 0; i < nTaken; ++i) p[i] = Pop();
    return nTaken;
  }

  void Clear() {
    m_nHead = 0;
    m_nSize = 0;
  }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_nHead = 0;
  size_t m_nSize = 0;
};

}  // namespace qb
