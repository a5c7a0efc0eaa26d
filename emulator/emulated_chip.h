// One emulated QB-7140 bridge chip: its USB side (descriptors, vendor registers, features,
// GP pins, serial-state notification, bulk pipes), its UART with the plug on the far end of
// the cable, and its EEPROM file. Every open handle is a Session; the backend wraps sessions
// as the platform's serial port and bridge objects (emulated_device.h).
//
// Interface, as a program sees it:
// - The COM port opens exclusively (fails while it is open at all) or shared (fails while it
//   is open exclusively); the bridge driver's device follows the same rule on its own. An
//   unplugged chip opens nothing; unplugging kills every open handle for good (a replugged
//   chip is a new device that must be opened again) and resets the chip on replug.
// - Line settings are refused unless the UART can run them (emulated_uart.h). Changing the
//   DTR or RTS control mode drives the line (disable: low, enable: high, handshake: the chip's
//   input flow control); rewriting the same mode leaves it alone. Line commands on a line
//   under handshake control fail.
// - WaitEvent: one waiter at a time; one completion per signalled change; changes that come
//   while nobody waits are OR-ed and complete the next wait at once; a new event mask ends a
//   pending wait with no events; Close and Unplug end it with false.
// - Write takes the block into the 4 KiB transmit buffer and returns; when the buffer fills it
//   sleeps on the platform clock until there is room, up to the write time-out (without one,
//   until the line has made no progress for 5 s), and returns the count taken. Meanwhile
//   GetWriteProgress tells the count taken so far and the time left on the platform clock.
// - Read returns at once with what has arrived by now.
// - Time is the platform clock's; the wire is played lazily up to "now" on every call, and a
//   waiter polls while frames are on the wire so that it sees their events.
//
// Requests: each code has a catalogue size for its input and output; a request that does not
// fit it fails, as the driver refuses it. EEPROM writes take a 5 ms write cycle per 16-byte
// page touched, during which the status byte's bit 0 is set; a read or write that comes
// during the cycle waits for its end first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/comm.h"
#include "device/device_api.h"
#include "emulator/eeprom_file.h"
#include "emulator/emulated_uart.h"
#include "emulator/emulator.h"
#include "emulator/line_events.h"

namespace qb {

class CEmulatedChip {
 public:
  enum class Endpoint { kComPort, kDriver };

  // One open handle. Its fields belong to the chip's lock.
  struct Session {
    Endpoint endpoint = Endpoint::kComPort;
    bool bExclusive = false;
    bool bClosed = false;
    uint64_t nGeneration = 0;  // the plug-in this handle was opened on
    bool bWriting = false;     // a Write runs; write.nLeftMs is unused here
    WriteProgress write;
    uint64_t nWriteDeadlineUs = 0;
  };

  CEmulatedChip(std::string strName, std::string strEepromPath);
  CEmulatedChip(const CEmulatedChip&) = delete;
  CEmulatedChip& operator=(const CEmulatedChip&) = delete;

  const std::string& Name() const { return m_strName; }

  // Handles. Open returns null when the chip is unplugged or the sharing rule refuses.
  std::shared_ptr<Session> Open(Endpoint endpoint, ShareMode mode);
  void Close(Session& session);

  // The bridge requests.
  bool Control(Session& session, uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut,
               uint32_t nOut, uint32_t* pReturned);

  // The serial port.
  bool GetState(Session& session, CommState* pState);
  bool SetState(Session& session, const CommState& state);
  bool GetTimeouts(Session& session, CommTimeouts* pTimeouts);
  bool SetTimeouts(Session& session, const CommTimeouts& timeouts);
  bool EscapeFunction(Session& session, uint32_t nCode);
  bool SetEventMask(Session& session, uint32_t nMask);
  bool GetModemStatus(Session& session, uint32_t* pStatus);
  bool TakeLineErrors(Session& session, uint32_t* pErrors);
  bool WaitEvent(Session& session, uint32_t* pMask);
  uint32_t Write(Session& session, const uint8_t* pData, uint32_t nCount);
  bool GetWriteProgress(Session& session, WriteProgress* pProgress);
  uint32_t Read(Session& session, uint8_t* pBuffer, uint32_t nCount);
  bool SettleEventsForScriptedRun(Session& session, uint32_t nRealMs);

  // Controls, for tests and the script host.
  void SetPlug(bool bLoopBack);
  // Each 0, 1, or -1 = unchanged; a plug's wiring wins while a plug is on.
  void SetInputLines(int nCts, int nDsr, int nDcd, int nRi);
  void SendBreak();
  void InjectError(LineError error);
  void ReceiveFromFarEnd(const std::vector<uint8_t>& bytes);
  void Unplug();
  void Replug();
  void FailNextRequests(uint32_t nCode, uint32_t nCount);
  // Both false with *pWhy set when the EEPROM file cannot be written or read.
  bool PreloadEeprom(uint32_t nOffset, const std::vector<uint8_t>& bytes,
                     std::string* pWhy = nullptr);
  void SetConfigLayout(ConfigLayout layout);
  bool DumpEeprom(std::vector<uint8_t>* pBytes, std::string* pWhy);
  std::vector<uint8_t> DumpEeprom();  // empty when the file cannot be read

  // Observations, for tests and the script host.
  bool IsPlugged();
  LineLevels Lines();
  // What the transmitter sent while no plug was on (the far end's receiver), taken once.
  std::vector<uint8_t> TakeFarEndBytes();

 private:
  struct GpPin {
    bool bOutput = false;
    bool bLevel = true;
  };
  struct OpenCount {
    uint32_t nOpen = 0;
    bool bExclusive = false;
  };
  // Everything the chip holds apart from the EEPROM file.
  struct State {
    bool bPlugged = true;
    uint64_t nGeneration = 1;
    OpenCount comPort;
    OpenCount driver;
    CommTimeouts timeouts;
    CLineEvents events;
    CEmulatedUart uart{events};
    std::vector<uint8_t> vendorRegisters = std::vector<uint8_t>(0x10000, 0);
    bool bRemoteWakeup = false;
    GpPin gp[2];
    ConfigLayout layout = ConfigLayout::kPlain;
    std::map<uint32_t, uint32_t> failNext;
    uint64_t nEepromBusyUntilUs = 0;
  };

  using Lock = std::unique_lock<std::mutex>;

  bool IsLive(const Session& session) const;
  // Brings the wire up to the clock's now.
  void Advance();
  // Wakes waiters when the events or the wire changed.
  void Notify();
  void PowerOn();
  bool TakeInjectedFailure(uint32_t nCode);
  uint32_t SendBlock(Lock& lock, Session& session, const uint8_t* pData, uint32_t nCount,
                     uint64_t nDeadlineUs, bool bHasDeadline);
  void WaitForEeprom(Lock& lock);
  bool ReadEeprom(EepromBytes* pBytes, std::string* pWhy = nullptr);

  // Request handlers (chip_requests.cpp).
  bool Dispatch(Lock& lock, Session& session, uint32_t nCode, const uint8_t* pIn, uint32_t nIn,
                uint8_t* pOut, uint32_t nOut, uint32_t* pReturned);
  bool EepromWrite(Lock& lock, Session& session, const uint8_t* pIn, uint32_t nIn);
  bool EepromRead(Lock& lock, Session& session, const uint8_t* pIn, uint8_t* pOut, uint32_t nOut,
                  uint32_t* pReturned);

  const std::string m_strName;
  const CEepromFile m_eeprom;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  State m_state;
};

}  // namespace qb
