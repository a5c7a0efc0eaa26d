// What an opened device offers: a serial port, a bridge that answers control requests, or
// both (a COM port with the bridge behind it). Backends (the emulated bridge, real ttys)
// implement these; programs reach them only through handles (device_api.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/comm.h"

namespace qb {

// How far a port's Write has come, for a window to show while the write waits.
struct WriteProgress {
  uint32_t nTaken = 0;  // bytes the port has taken so far
  uint32_t nTotal = 0;  // bytes of the block
  bool bHasDeadline = false;
  uint32_t nLeftMs = 0;  // until the write time-out, on the port's own clock
};

class ISerialPort {
 public:
  virtual ~ISerialPort() = default;
  // Settings the device cannot take are refused (false), never silently changed.
  virtual bool GetState(CommState* pState) = 0;
  virtual bool SetState(const CommState& state) = 0;
  virtual bool GetTimeouts(CommTimeouts* pTimeouts) = 0;
  virtual bool SetTimeouts(const CommTimeouts& timeouts) = 0;
  virtual bool EscapeFunction(uint32_t nCode) = 0;
  virtual bool SetEventMask(uint32_t nMask) = 0;
  // Blocks until an event of the mask occurs (true, *pMask = the events of that one
  // completion) or the port is closed or lost (false). Events that occur while nobody waits
  // are kept and complete the next wait at once.
  virtual bool WaitEvent(uint32_t* pMask) = 0;
  // Writes the whole block or stops when the write time-out runs out; returns the count the
  // port took.
  virtual uint32_t Write(const uint8_t* pData, uint32_t nCount) = 0;
  // Any thread: while a Write runs, true with how far it has come; false when none runs.
  virtual bool GetWriteProgress(WriteProgress* /*pProgress*/) { return false; }
  // Returns at once with up to nCount bytes already received.
  virtual uint32_t Read(uint8_t* pBuffer, uint32_t nCount) = 0;
  // The modem lines now (kModem... bits). False when the port has no modem lines to read.
  virtual bool GetModemStatus(uint32_t* /*pStatus*/) { return false; }
  // The line errors (kLineError... bits) seen since the last call, which are then forgotten.
  // False when the port cannot tell which errors it had.
  virtual bool TakeLineErrors(uint32_t* /*pErrors*/) { return false; }
  // Ends a pending WaitEvent and fails every later operation. Called once, when the handle is
  // closed.
  virtual void Close() = 0;
};

class IBridgeControl {
 public:
  virtual ~IBridgeControl() = default;
  // One control request: input bytes, output buffer; *pReturned = bytes written to pOut.
  virtual bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut,
                       uint32_t nOut, uint32_t* pReturned) = 0;
  virtual void Close() {}
};

struct OpenedDevice {
  std::shared_ptr<ISerialPort> pPort;       // null: not a serial port
  std::shared_ptr<IBridgeControl> pBridge;  // null: no bridge behind it
};

}  // namespace qb
