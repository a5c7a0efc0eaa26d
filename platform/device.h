// What an opened device offers: a serial port, a bridge that answers control requests, or
// both (a COM port with the bridge behind it). Backends (the emulated bridge, real ttys)
// implement these; programs reach them only through handles (device_api.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/comm.h"

namespace qb {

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
  // Returns at once with up to nCount bytes already received.
  virtual uint32_t Read(uint8_t* pBuffer, uint32_t nCount) = 0;
  // Ends a pending WaitEvent and fails every later operation. Called once, when the handle is
  // closed.
  virtual void Close() = 0;
  // For scripted runs: waits up to nRealMs until every event already signalled has been taken
  // by a waiter and the waiter is back waiting (or nobody waits). True when that state came.
  virtual bool SettleEventsForScriptedRun(uint32_t /*nRealMs*/) { return true; }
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
