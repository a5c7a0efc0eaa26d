#include "device/posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "device/device_failure.h"
#include "device/posix/termios_settings.h"
#include "device/posix/tty_reasons.h"

namespace qb {
namespace {

// How often a waiting port looks at the counters for breaks and errors, which no wake-up
// reports. Close does not depend on it: it wakes the waiter at once.
constexpr int kCheckIntervalMs = 25;

// What one read() of a tty hands over at most: the line discipline's buffer.
constexpr uint32_t kLineBufferBytes = 4095;
// How long a read waits for more input the far end held back while the tty's buffers were
// full, after each pause and in all.
constexpr int kHeldBackInputMs = 100;
constexpr int kHeldBackTotalMs = 1000;

constexpr int kWatchedLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;

bool GetTermios(int hFd, termios2* pT) {
  return ::ioctl(hFd, TCGETS2, pT) == 0;
}

bool SetTermios(int hFd, const termios2& t) {
  return ::ioctl(hFd, TCSETS2, &t) == 0;
}

// A tty without modem lines (a pseudo-terminal) answers line requests with ENOTTY or EINVAL;
// there the request does nothing and counts as done.
bool LineRequest(int hFd, unsigned long nRequest, int nBits) {
  if (::ioctl(hFd, nRequest, &nBits) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

bool SimpleRequest(int hFd, unsigned long nRequest, int nArgument) {
  if (::ioctl(hFd, nRequest, nArgument) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

// Keeps the reason of a failed tty call for the handle layer; a tty that answers with an I/O
// error has hung up or lost its adapter.
void SetErrnoReason(int nErrno) {
  if (nErrno == EIO || nErrno == ENXIO || nErrno == ENODEV) {
    SetDeviceErrorReason(DescribeTtyGone(), true);
  } else {
    SetDeviceErrorReason(std::strerror(nErrno));
  }
}

void Signal(int hEventFd) {
  uint64_t n = 1;
  [[maybe_unused]] ssize_t r = ::write(hEventFd, &n, sizeof n);
}

}  // namespace

// Marks a call that uses the descriptors, so that Close releases them only after it left.
class CPosixSerialPort::CUse {
 public:
  explicit CUse(CPosixSerialPort& port) : m_port(port), m_bEntered(port.Enter()) {}
  ~CUse() {
    if (m_bEntered) m_port.Leave();
  }
  CUse(const CUse&) = delete;
  CUse& operator=(const CUse&) = delete;
  explicit operator bool() const { return m_bEntered; }

 private:
  CPosixSerialPort& m_port;
  bool m_bEntered;
};

std::shared_ptr<CPosixSerialPort> CPosixSerialPort::Open(const std::string& strPath,
                                                         ShareMode mode) {
  // Non-blocking, so that opening never waits for carrier and reads return at once.
  auto fail = [&strPath](int nErrno) {
    SetDeviceErrorReason(DescribeTtyOpenError(nErrno, strPath));
    return nullptr;
  };
  CUniqueFd tty(::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!tty.IsValid()) return fail(errno);
  termios2 t{};
  if (!GetTermios(tty.Get(), &t)) return fail(ENOTTY);
  bool bExclusive = mode == ShareMode::kExclusive;
  if (::flock(tty.Get(), (bExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return fail(errno);
  if (bExclusive && ::ioctl(tty.Get(), TIOCEXCL) != 0) return fail(errno);
  auto release = [&] {
    if (bExclusive) ::ioctl(tty.Get(), TIOCNXCL);
  };
  MakeRaw(&t);
  CUniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  CUniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!SetTermios(tty.Get(), t) || !stop.IsValid() || !wake.IsValid() ||
      !GetTermios(tty.Get(), &t)) {
    int nErrno = errno;
    release();
    return fail(nErrno);
  }
  CommState initial;
  initial.Flags = kFlagBinary | (kDtrControlEnable << kDtrControlShift) |
                  (kRtsControlEnable << kRtsControlShift);
  return std::shared_ptr<CPosixSerialPort>(new CPosixSerialPort(std::move(tty), std::move(stop),
                                                                std::move(wake), bExclusive,
                                                                TermiosToCommState(t, initial)));
}

CPosixSerialPort::CPosixSerialPort(CUniqueFd tty, CUniqueFd stop, CUniqueFd wake, bool bExclusive,
                                   const CommState& initial)
    : m_tty(std::move(tty)),
      m_stop(std::move(stop)),
      m_wake(std::move(wake)),
      m_bExclusive(bExclusive),
      m_state(initial) {
  LineSnapshot now = ReadLineSnapshot(m_tty.Get());
  m_bHasCounters = now.bHasCounters;
  m_bWatchLines = now.bHasCounters || now.bHasLines;
  m_tracker.Reset(0, now);
  m_errorsTaken = now;
}

CPosixSerialPort::~CPosixSerialPort() {
  Close();
}

bool CPosixSerialPort::Enter() {
  std::lock_guard lock(m_mutex);
  if (m_bClosed) return false;
  ++m_nUsers;
  return true;
}

void CPosixSerialPort::Leave() {
  std::lock_guard lock(m_mutex);
  if (--m_nUsers == 0) m_cv.notify_all();
}

void CPosixSerialPort::Wake() {
  Signal(m_wake.Get());
}

bool CPosixSerialPort::GetState(CommState* pState) {
  CUse use(*this);
  if (!use) return false;
  std::lock_guard lock(m_mutex);
  termios2 t{};
  if (!GetTermios(m_tty.Get(), &t)) {
    SetErrnoReason(errno);
    return false;
  }
  *pState = TermiosToCommState(t, m_state);
  return true;
}

bool CPosixSerialPort::SetState(const CommState& state) {
  CUse use(*this);
  if (!use) return false;
  std::lock_guard lock(m_mutex);
  termios2 before{};
  if (!GetTermios(m_tty.Get(), &before)) {
    SetErrnoReason(errno);
    return false;
  }
  termios2 wanted = before;
  if (!CommStateToTermios(state, &wanted)) return false;
  if (!SetTermios(m_tty.Get(), wanted)) {
    SetErrnoReason(errno);
    return false;
  }
  termios2 got{};
  if (!GetTermios(m_tty.Get(), &got) || !TermiosKeeps(wanted, got)) {
    SetTermios(m_tty.Get(), before);  // the port keeps the settings it had
    SetDeviceErrorReason("the tty cannot take these settings (it changed them)");
    return false;
  }
  ApplyLineControls(m_state, state);
  m_state = state;
  return true;
}

// A DTR or RTS control code that changes drives its line: "disable" lowers it, "enable"
// raises it; under handshaking the line is left to the flow control. Writing the same code
// again leaves the line as the last line command set it.
void CPosixSerialPort::ApplyLineControls(const CommState& before, const CommState& after) {
  int hFd = m_tty.Get();
  uint32_t nDtr = DtrControl(after);
  if (nDtr != DtrControl(before)) {
    if (nDtr == kDtrControlDisable) LineRequest(hFd, TIOCMBIC, TIOCM_DTR);
    if (nDtr == kDtrControlEnable) LineRequest(hFd, TIOCMBIS, TIOCM_DTR);
  }
  uint32_t nRts = RtsControl(after);
  if (nRts != RtsControl(before)) {
    if (nRts == kRtsControlDisable) LineRequest(hFd, TIOCMBIC, TIOCM_RTS);
    if (nRts == kRtsControlEnable) LineRequest(hFd, TIOCMBIS, TIOCM_RTS);
  }
}

bool CPosixSerialPort::GetTimeouts(CommTimeouts* pTimeouts) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed) return false;
  *pTimeouts = m_timeouts;
  return true;
}

bool CPosixSerialPort::SetTimeouts(const CommTimeouts& timeouts) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed) return false;
  m_timeouts = timeouts;
  return true;
}

bool CPosixSerialPort::EscapeFunction(uint32_t nCode) {
  CUse use(*this);
  if (!use) return false;
  int hFd = m_tty.Get();
  bool bDtrHandshake = false;
  bool bRtsHandshake = false;
  {
    std::lock_guard lock(m_mutex);
    bDtrHandshake = DtrControl(m_state) == kDtrControlHandshake;
    bRtsHandshake = RtsControl(m_state) == kRtsControlHandshake;
  }
  // A line under handshake control belongs to the flow control, not to line commands.
  if ((nCode == kSetDtr || nCode == kClrDtr) && bDtrHandshake) return false;
  if ((nCode == kSetRts || nCode == kClrRts) && bRtsHandshake) return false;
  switch (nCode) {
    case kSetDtr:
      return LineRequest(hFd, TIOCMBIS, TIOCM_DTR);
    case kClrDtr:
      return LineRequest(hFd, TIOCMBIC, TIOCM_DTR);
    case kSetRts:
      return LineRequest(hFd, TIOCMBIS, TIOCM_RTS);
    case kClrRts:
      return LineRequest(hFd, TIOCMBIC, TIOCM_RTS);
    case kSetBreak:
      return SimpleRequest(hFd, TIOCSBRK, 0);
    case kClrBreak:
      return SimpleRequest(hFd, TIOCCBRK, 0);
    case kSetXoff:  // transmit as if XOFF had been received
      return ::ioctl(hFd, TCXONC, TCOOFF) == 0;
    case kSetXon:
      return ::ioctl(hFd, TCXONC, TCOON) == 0;
    default:
      return false;
  }
}

bool CPosixSerialPort::SetEventMask(uint32_t nMask) {
  CUse use(*this);
  if (!use) return false;
  {
    std::lock_guard lock(m_mutex);
    m_tracker.Reset(nMask, ReadLineSnapshot(m_tty.Get()));
    ++m_nMaskChanges;
  }
  Wake();
  return true;
}

bool CPosixSerialPort::GetModemStatus(uint32_t* pStatus) {
  CUse use(*this);
  if (!use) return false;
  int nLines = 0;
  if (::ioctl(m_tty.Get(), TIOCMGET, &nLines) != 0) return false;
  LineSnapshot now;
  now.bHasLines = true;
  now.nLines = static_cast<uint32_t>(nLines);
  return ModemStatusOf(now, pStatus);
}

bool CPosixSerialPort::TakeLineErrors(uint32_t* pErrors) {
  CUse use(*this);
  if (!use) return false;
  std::lock_guard lock(m_mutex);
  if (!m_bHasCounters) return false;
  LineSnapshot now = ReadLineSnapshot(m_tty.Get());
  if (!now.bHasCounters) return false;
  *pErrors = LineErrorsBetween(m_errorsTaken, now);
  m_errorsTaken = now;
  return true;
}

void CPosixSerialPort::StartModemWaitLocked() {
  if (m_bModemWaitTried || !m_bHasCounters) return;
  m_bModemWaitTried = true;
  // Line changes wake the waiter at once where the driver can wait for them; the periodic
  // look at the counters still sees every change, so a driver without the wait loses nothing.
  int hFd = m_tty.Get();
  m_modemWait.Start([this, hFd] {
    if (::ioctl(hFd, TIOCMIWAIT, kWatchedLines) == 0) {
      Wake();
      return true;
    }
    return errno == EINTR;
  });
}

// Waits for a poke, the stop signal, the tty going away, or the time-out. False when the wait
// cannot go on (closed, or the tty hung up).
bool CPosixSerialPort::WaitForWake(int nTimeoutMs) {
  pollfd fds[3] = {{m_stop.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}, {m_tty.Get(), 0, 0}};
  int r = ::poll(fds, 3, nTimeoutMs);
  if (r < 0) return errno == EINTR;
  if (fds[0].revents != 0) return false;
  if ((fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    SetDeviceErrorReason(DescribeTtyGone(), true);
    return false;
  }
  if (fds[1].revents != 0) {
    uint64_t n = 0;
    [[maybe_unused]] ssize_t nRead = ::read(m_wake.Get(), &n, sizeof n);
  }
  return true;
}

bool CPosixSerialPort::WaitEvent(uint32_t* pMask) {
  CUse use(*this);
  if (!use) return false;
  std::unique_lock lock(m_mutex);
  ++m_nWaiters;
  m_bEverWaited = true;
  m_cv.notify_all();
  StartModemWaitLocked();
  const uint64_t nMaskChanges = m_nMaskChanges;
  bool bEvent = false;
  while (!m_bClosed) {
    if (m_nMaskChanges != nMaskChanges) {  // a new mask ends the wait with no events
      *pMask = 0;
      bEvent = true;
      break;
    }
    m_tracker.Update(ReadLineSnapshot(m_tty.Get()));
    if (m_tracker.Pending() != 0) {
      *pMask = m_tracker.Take();
      bEvent = true;
      break;
    }
    lock.unlock();
    bool bGoOn = WaitForWake(m_bWatchLines ? kCheckIntervalMs : -1);
    lock.lock();
    if (!bGoOn) {
      if (!m_bClosed) m_bHungUp = true;
      break;
    }
  }
  --m_nWaiters;
  m_cv.notify_all();
  return bEvent;
}

bool CPosixSerialPort::SettleEventsForScriptedRun(uint32_t nRealMs) {
  CUse use(*this);
  if (!use) return true;
  std::unique_lock lock(m_mutex);
  if (!m_bEverWaited) return true;  // nobody watches this port's events
  // Nobody takes the events of a tty that has hung up: its waits end at once.
  if (m_bHungUp || HasHungUp()) return true;
  m_tracker.Update(ReadLineSnapshot(m_tty.Get()));
  Wake();
  return m_cv.wait_for(lock, std::chrono::milliseconds(nRealMs), [this] {
    return m_bClosed || m_bHungUp || (m_tracker.Pending() == 0 && m_nWaiters > 0);
  });
}

bool CPosixSerialPort::HasHungUp() {
  pollfd fd{m_tty.Get(), 0, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool CPosixSerialPort::IsClosed() {
  std::lock_guard lock(m_mutex);
  return m_bClosed;
}

bool CPosixSerialPort::WaitWritable(int nTimeoutMs) {
  pollfd fds[2] = {{m_tty.Get(), POLLOUT, 0}, {m_stop.Get(), POLLIN, 0}};
  int r = ::poll(fds, 2, nTimeoutMs);
  if (r < 0) return errno == EINTR;
  // On an error or hang-up the next write reports it.
  return r > 0 && fds[1].revents == 0;
}

uint32_t CPosixSerialPort::Write(const uint8_t* pData, uint32_t nCount) {
  CUse use(*this);
  if (!use || nCount == 0) return 0;
  CommTimeouts timeouts;
  {
    std::lock_guard lock(m_mutex);
    timeouts = m_timeouts;
  }
  // Real time: the tty drains in real time, whatever clock the programs' pauses follow.
  using Clock = std::chrono::steady_clock;
  uint64_t nLimitMs =
      uint64_t{timeouts.WriteTotalTimeoutMultiplier} * nCount + timeouts.WriteTotalTimeoutConstant;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(nLimitMs);
  {
    std::lock_guard lock(m_mutex);
    m_bWriting = true;
    m_write = WriteProgress{0, nCount, nLimitMs != 0, 0};
    m_writeDeadline = deadline;
  }
  uint32_t nDone = 0;
  while (nDone < nCount) {
    ssize_t r = ::write(m_tty.Get(), pData + nDone, nCount - nDone);
    if (r > 0) {
      nDone += static_cast<uint32_t>(r);
      std::lock_guard lock(m_mutex);
      m_write.nTaken = nDone;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {  // the tty has gone away
      SetErrnoReason(errno);
      break;
    }
    int nWaitMs = -1;
    if (nLimitMs != 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      nWaitMs = static_cast<int>(std::min<int64_t>(left, INT_MAX));
    }
    if (!WaitWritable(nWaitMs)) break;
  }
  {
    std::lock_guard lock(m_mutex);
    m_bWriting = false;
  }
  if (nDone < nCount && !GetDeviceErrorReason() && !IsClosed()) {
    SetDeviceErrorReason("timed out after " + std::to_string(nLimitMs) + " ms with " +
                         std::to_string(nDone) + " of " + std::to_string(nCount) +
                         " bytes sent: the far end takes no data (held by flow control?)");
  }
  return nDone;
}

bool CPosixSerialPort::GetWriteProgress(WriteProgress* pProgress) {
  std::lock_guard lock(m_mutex);
  if (!m_bWriting) return false;
  *pProgress = m_write;
  if (m_write.bHasDeadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_writeDeadline -
                                                                   std::chrono::steady_clock::now())
                          .count();
    pProgress->nLeftMs = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, UINT32_MAX));
  }
  return true;
}

uint32_t CPosixSerialPort::Read(uint8_t* pBuffer, uint32_t nCount) {
  CUse use(*this);
  if (!use) return 0;
  // One read() hands over at most the line buffer (4095 bytes), so read on until the count
  // is reached or nothing more has arrived. Input beyond the tty's buffers is held back by
  // the far end (a pseudo-terminal's writer, a handshake) until they drain: once a read has
  // taken more than a line buffer, held-back input gets a short while after each pause to
  // come in, within an overall bound.
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline{};
  uint32_t nDone = 0;
  while (nDone < nCount) {
    ssize_t r = ::read(m_tty.Get(), pBuffer + nDone, nCount - nDone);
    if (r > 0) {
      nDone += static_cast<uint32_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {  // the tty has gone away
      SetErrnoReason(errno);
      break;
    }
    if (r == 0) break;
    if (nDone < kLineBufferBytes) break;  // what arrived fitted the tty: nothing is held back
    if (deadline == Clock::time_point{}) {
      deadline = Clock::now() + std::chrono::milliseconds(kHeldBackTotalMs);
    }
    auto nLeftMs = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (nLeftMs <= 0) break;
    if (!WaitReadable(static_cast<int>(std::min<int64_t>(nLeftMs, kHeldBackInputMs)))) break;
  }
  return nDone;
}

bool CPosixSerialPort::WaitReadable(int nTimeoutMs) {
  pollfd fds[2] = {{m_tty.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
  int r = ::poll(fds, 2, nTimeoutMs);
  return r > 0 && fds[1].revents == 0 && (fds[0].revents & POLLIN) != 0;
}

void CPosixSerialPort::Close() {
  {
    std::lock_guard lock(m_mutex);
    if (m_bClosed) return;
    m_bClosed = true;
  }
  m_cv.notify_all();
  Signal(m_stop.Get());
  m_modemWait.Stop();
  {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_nUsers == 0; });
  }
  // Unsent output is dropped, so that closing never waits for a tty that cannot send (the
  // kernel would otherwise wait up to its closing time, 30 s by default).
  ::ioctl(m_tty.Get(), TCFLSH, TCOFLUSH);
  // The exclusive flag outlives this descriptor on some ttys (a pseudo-terminal's slave).
  if (m_bExclusive) ::ioctl(m_tty.Get(), TIOCNXCL);
  m_tty.Reset();  // also releases the lock
  m_stop.Reset();
  m_wake.Reset();
}

}  // namespace qb
