// Owns one file descriptor and closes it when it goes out of scope, so that every early
// return of an open sequence releases what it had acquired.
#pragma once

#include <unistd.h>

#include <utility>

namespace qb {

class CUniqueFd {
 public:
  CUniqueFd() = default;
  explicit CUniqueFd(int hFd) : m_hFd(hFd) {}
  CUniqueFd(CUniqueFd&& other) noexcept : m_hFd(std::exchange(other.m_hFd, -1)) {}
  CUniqueFd& operator=(CUniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.m_hFd, -1));
    return *this;
  }
  CUniqueFd(const CUniqueFd&) = delete;
  CUniqueFd& operator=(const CUniqueFd&) = delete;
  ~CUniqueFd() { Reset(); }

  int Get() const { return m_hFd; }
  bool IsValid() const { return m_hFd >= 0; }
  // Gives the descriptor up without closing it, for a caller that closes it and checks.
  int Release() { return std::exchange(m_hFd, -1); }
  void Reset(int hFd = -1) {
    if (m_hFd >= 0) ::close(m_hFd);
    m_hFd = hFd;
  }

 private:
  int m_hFd = -1;
};

}  // namespace qb
