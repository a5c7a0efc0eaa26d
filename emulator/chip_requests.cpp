// The chip's answers to the bridge driver's requests: one dispatch, one named case per
// request, each checked first against its catalogue sizes.
#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "device/device_failure.h"
#include "driver/bridge_requests.h"
#include "emulator/descriptors.h"
#include "emulator/emulated_chip.h"

namespace qb {
namespace {

// An EEPROM write cycle per 16-byte page touched.
constexpr uint32_t kEepromPageSize = 16;
// Each 16-byte page a write touches adds this much busy time. A 30-byte write from offset 0 spans
// two pages, 10 000 µs.
constexpr uint64_t kEepromPageWriteUs = 5000;
// Reported in the single status byte while the clock is still before the busy deadline.
constexpr uint8_t kEepromStatusBusy = 0x01;
// The only feature selector SET_FEATURE accepts; any other 16-bit value, 0 or 0x0101 among them,
// is refused.
constexpr uint16_t kFeatureRemoteWakeup = 1;
// Bit 1 of the two-byte GET_FEATURE status, sent low byte first as 02 00.
constexpr uint16_t kStatusRemoteWakeup = 0x0002;

// Refuses a non-zero length paired with a null buffer, a code with no catalogue entry, and sizes
// the entry's shape does not accept. Dispatch runs only after this passes, which is why its cases
// read pIn and write pOut without size checks of their own.
bool FitsCatalogue(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, const uint8_t* pOut,
                   uint32_t nOut) {
  if ((nIn != 0 && pIn == nullptr) || (nOut != 0 && pOut == nullptr)) return false;
  const BridgeRequestInfo* pRequest = FindBridgeRequest(nCode);
  return pRequest != nullptr && FitsBridgeRequestShape(pRequest->shape, nIn, nOut);
}

// Bytes {0x34, 0x12} give 0x1234.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Four bytes, lowest first: {0xFD, 0xFF, 0xFF, 0xFF} give 0xFFFFFFFD.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Copies as much of the answer as fits and returns that count. A 39-byte configuration set asked
// for with a 9-byte buffer yields just its first 9 bytes.
uint32_t CopyOut(const std::vector<uint8_t>& bytes, uint8_t* pOut, uint32_t nOut) {
  auto n = static_cast<uint32_t>(std::min<size_t>(bytes.size(), nOut));
  std::memcpy(pOut, bytes.data(), n);
  return n;
}

// The same clock that WaitForEeprom sleeps on, so busy deadlines and waits agree.
uint64_t NowUs() {
  return GetClock().GetMicroseconds();
}

}  // namespace

// Holds m_mutex for the whole request. Advance runs before the case and Notify after it, and both
// run only for a request that got past the checks. On any failure the returned count is reported
// as 0.
bool CEmulatedChip::Control(Session& session, uint32_t nCode, const uint8_t* pIn, uint32_t nIn,
                            uint8_t* pOut, uint32_t nOut, uint32_t* pReturned) {
  uint32_t nReturned = 0;
  Lock lock(m_mutex);
  // The order matters. An injected failure is taken only while the session is live, and it is
  // taken before the size check, so a request of the wrong size still uses one up.
  bool bOk =
      IsLive(session) && !TakeInjectedFailure(nCode) && FitsCatalogue(nCode, pIn, nIn, pOut, nOut);
  if (bOk) {
    Advance();
    bOk = Dispatch(lock, session, nCode, pIn, nIn, pOut, nOut, &nReturned);
    Notify();
  }
  // A failed case may already have written into pOut, but its count is never passed on.
  if (pReturned != nullptr) *pReturned = bOk ? nReturned : 0;
  return bOk;
}

// The lock is passed in so that cases which wait on the EEPROM can release it while they sleep.
bool CEmulatedChip::Dispatch(Lock& lock, Session& session, uint32_t nCode, const uint8_t* pIn,
                             uint32_t nIn, uint8_t* pOut, uint32_t nOut, uint32_t* pReturned) {
  switch (nCode) {
    case IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR: {
      // The EEPROM is read again on every descriptor request, so the descriptors follow whatever
      // was last written. An unreadable EEPROM arrives here as all 0xFF.
      EepromBytes eeprom;
      ReadEeprom(&eeprom);
      *pReturned = CopyOut(DeviceDescriptor(IdentityFromEeprom(eeprom)), pOut, nOut);
      return true;
    }
    case IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR: {
      EepromBytes eeprom;
      ReadEeprom(&eeprom);
      *pReturned =
          CopyOut(ConfigurationSet(IdentityFromEeprom(eeprom), m_state.layout), pOut, nOut);
      return true;
    }
    case IOCTL_BRIDGE_GET_STRING_DESCRIPTOR: {
      EepromBytes eeprom;
      ReadEeprom(&eeprom);
      // pIn[0] is the string index; the catalogue shape has already guaranteed the input is there.
      auto descriptor = StringDescriptor(IdentityFromEeprom(eeprom), pIn[0]);
      if (!descriptor) return false;  // the device stalls an unknown index
      *pReturned = CopyOut(*descriptor, pOut, nOut);
      return true;
    }
    case IOCTL_BRIDGE_VENDOR_SET:
      // The first word picks the register and only the low byte of the second word is kept: {0x34,
      // 0x12, 0xCD, 0xAB} stores 0xCD at 0x1234.
      m_state.vendorRegisters[Le16(pIn)] = static_cast<uint8_t>(Le16(pIn + 2) & 0xFF);
      return true;
    case IOCTL_BRIDGE_VENDOR_GET:
      // The whole answer is zeroed, and only its first byte carries the register, so a 4-byte
      // answer reads {value, 0, 0, 0}.
      std::memset(pOut, 0, nOut);
      pOut[0] = m_state.vendorRegisters[Le16(pIn)];
      *pReturned = nOut;
      return true;
    case IOCTL_BRIDGE_READ_INTERRUPT: {
      // Serial-state notification: class request to interface 0, two data bytes.
      uint16_t nState = m_state.uart.TakeSerialState();
      // Bytes 6-7 give the data length, 2, and the state follows low byte first.
      const uint8_t packet[kInterruptPacketSize] = {0xA1,
                                                    0x20,
                                                    0,
                                                    0,
                                                    0,
                                                    0,
                                                    2,
                                                    0,
                                                    static_cast<uint8_t>(nState & 0xFF),
                                                    static_cast<uint8_t>(nState >> 8)};
      std::memcpy(pOut, packet, sizeof packet);
      *pReturned = sizeof packet;
      return true;
    }
    case IOCTL_BRIDGE_WRITE_BULK:
      // The transfer completes once the chip has taken every byte; a line that stands still
      // makes the driver give up.
      return SendBlock(lock, session, pIn, nIn, 0, false) == nIn;
    case IOCTL_BRIDGE_READ_BULK:
      *pReturned = static_cast<uint32_t>(m_state.uart.Read(pOut, nOut));
      return true;
    case IOCTL_BRIDGE_SET_CONTROL_STATE: {
      uint32_t nState = Le32(pIn);
      // Bit 0 is DTR and bit 1 is RTS; all other bits are ignored. A refusal from the UART, such
      // as RTS under handshake, fails the request.
      return m_state.uart.SetLineState((nState & 1) != 0, (nState & 2) != 0);
    }
    case IOCTL_BRIDGE_SET_FEATURE:
      if (Le16(pIn) != kFeatureRemoteWakeup) return false;
      m_state.bRemoteWakeup = true;
      return true;
    case IOCTL_BRIDGE_EEPROM_WRITE:
      return EepromWrite(lock, session, pIn, nIn);
    case IOCTL_BRIDGE_EEPROM_READ:
      return EepromRead(lock, session, pIn, pOut, nOut, pReturned);
    case IOCTL_BRIDGE_EEPROM_STATUS:
      // Compares against the deadline EepromWrite set; a chip that has never been written reads 0.
      pOut[0] = NowUs() < m_state.nEepromBusyUntilUs ? kEepromStatusBusy : 0;
      *pReturned = 1;
      return true;
    case IOCTL_BRIDGE_GET_FEATURE: {
      uint16_t nStatus = m_state.bRemoteWakeup ? kStatusRemoteWakeup : 0;
      pOut[0] = static_cast<uint8_t>(nStatus & 0xFF);
      pOut[1] = static_cast<uint8_t>(nStatus >> 8);
      *pReturned = 2;
      return true;
    }
    case IOCTL_BRIDGE_CLEAR_FEATURE:
      m_state.bRemoteWakeup = false;
      return true;
    case IOCTL_BRIDGE_GP0_OUTPUT_ENABLE:
    case IOCTL_BRIDGE_GP1_OUTPUT_ENABLE:
      // The comparison gives index 1 for GP1 codes and 0 for GP0 codes. Only bit 0 of the input
      // counts.
      m_state.gp[nCode == IOCTL_BRIDGE_GP1_OUTPUT_ENABLE].bOutput = (pIn[0] & 1) != 0;
      return true;
    case IOCTL_BRIDGE_GP0_SET:
    case IOCTL_BRIDGE_GP1_SET:
      m_state.gp[nCode == IOCTL_BRIDGE_GP1_SET].bLevel = (pIn[0] & 1) != 0;
      return true;
    case IOCTL_BRIDGE_GP0_GET:
    case IOCTL_BRIDGE_GP1_GET: {
      // A pin whose output is off reads its pull-up.
      const GpPin& pin = m_state.gp[nCode == IOCTL_BRIDGE_GP1_GET];
      // Reads 1 while the output is off, whatever the latch holds; otherwise it reads the latch.
      pOut[0] = !pin.bOutput || pin.bLevel ? 1 : 0;
      *pReturned = 1;
      return true;
    }
    default:
      // Catalogue codes without a case here end up failing too.
      return false;
  }
}

bool CEmulatedChip::EepromWrite(Lock& lock, Session& session, const uint8_t* pIn, uint32_t nIn) {
  // Byte 0 is the start offset and the rest is data. A write of the offset alone stores nothing
  // and starts no write cycle.
  uint32_t nOffset = pIn[0];
  uint32_t nCount = nIn - kEepromWriteOffsetSize;
  // The offset plus the count may reach 256 but not pass it. One byte at 0xFF is accepted; two
  // bytes at 0xFF make 257 and are refused.
  if (nOffset + nCount > kEepromSize) return false;
  WaitForEeprom(lock);
  // WaitForEeprom may have dropped the lock, so the session is checked again: the chip may have
  // been unplugged meanwhile.
  if (!IsLive(session)) return false;
  std::string strWhy;
  if (!m_eeprom.Write(nOffset, pIn + kEepromWriteOffsetSize, nCount, &strWhy)) {
    SetDeviceErrorReason("the EEPROM was not written: " + strWhy);
    return false;
  }
  if (nCount != 0) {
    // Counts the pages from the first byte to the last. Offset 0 with 30 bytes gives 29/16 - 0 + 1
    // = 2 pages; offset 0x10 with one byte gives 1 - 1 + 1 = 1 page.
    uint64_t nPages = (nOffset + nCount - 1) / kEepromPageSize - nOffset / kEepromPageSize + 1;
    // This sets the deadline rather than adding to it. WaitForEeprom above has already let any
    // earlier cycle run out.
    m_state.nEepromBusyUntilUs = NowUs() + nPages * kEepromPageWriteUs;
  }
  return true;
}

bool CEmulatedChip::EepromRead(Lock& lock, Session& session, const uint8_t* pIn, uint8_t* pOut,
                               uint32_t nOut, uint32_t* pReturned) {
  // A 16-bit offset, so {0xFF, 0x01} means 0x1FF and is refused.
  uint32_t nOffset = Le16(pIn);
  if (nOffset >= kEepromSize) return false;
  WaitForEeprom(lock);
  EepromBytes eeprom;
  if (!IsLive(session)) return false;
  std::string strWhy;
  if (!ReadEeprom(&eeprom, &strWhy)) {
    SetDeviceErrorReason("the EEPROM was not read: " + strWhy);
    return false;
  }
  // Stops at the end of the EEPROM: offset 250 with a 30-byte buffer returns 6 bytes.
  uint32_t nCount = std::min<uint32_t>(nOut, kEepromSize - nOffset);
  std::memcpy(pOut, eeprom.data() + nOffset, nCount);
  *pReturned = nCount;
  return true;
}

// Loops because the deadline may move while the lock is released. A wait longer than 256 pages'
// worth, 1 280 000 µs, is longer than any write can set, so it is not waited for.
void CEmulatedChip::WaitForEeprom(Lock& lock) {
  // The chip holds a request back until the EEPROM has finished its write cycle.
  for (;;) {
    uint64_t nNowUs = NowUs();
    uint64_t nUntilUs = m_state.nEepromBusyUntilUs;
    if (nNowUs >= nUntilUs || nUntilUs - nNowUs > kEepromSize * kEepromPageWriteUs) return;
    // Releasing the lock lets other requests run during the sleep.
    lock.unlock();
    GetClock().SleepMicroseconds(nUntilUs - nNowUs);
    lock.lock();
  }
}

// On failure the bytes are still filled, so callers that ignore the result build their answers
// from an erased-looking EEPROM.
bool CEmulatedChip::ReadEeprom(EepromBytes* pBytes, std::string* pWhy) {
  if (m_eeprom.Read(pBytes, pWhy)) return true;
  pBytes->fill(0xFF);  // an unreadable EEPROM looks erased
  return false;
}

}  // namespace qb
