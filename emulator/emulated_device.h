// What one open handle on an emulated chip gives the platform: the serial port (COM port
// handles only) and the bridge behind it, sharing one session so that closing the handle
// closes it once.
#pragma once

#include <memory>

#include "device/device.h"
#include "emulator/emulated_chip.h"

namespace qb {

// Forwards every serial-port call to the chip with its session; the chip does all checks, so calls
// after Close or Unplug fail there rather than here.
class CEmulatedPort final : public ISerialPort {
 public:
  // Holds shared ownership of both, so the chip and session outlive the platform handle; a
  // CEmulatedBridge built on the same session closes the same handle.
  CEmulatedPort(std::shared_ptr<CEmulatedChip> pChip,
                std::shared_ptr<CEmulatedChip::Session> pSession)
      : m_pChip(std::move(pChip)), m_pSession(std::move(pSession)) {}

  bool GetState(CommState* pState) override { return m_pChip->GetState(*m_pSession, pState); }
  bool SetState(const CommState& state) override { return m_pChip->SetState(*m_pSession, state); }
  bool GetTimeouts(CommTimeouts* pTimeouts) override {
    return m_pChip->GetTimeouts(*m_pSession, pTimeouts);
  }
  bool SetTimeouts(const CommTimeouts& timeouts) override {
    return m_pChip->SetTimeouts(*m_pSession, timeouts);
  }
  bool EscapeFunction(uint32_t nCode) override {
    return m_pChip->EscapeFunction(*m_pSession, nCode);
  }
  bool SetEventMask(uint32_t nMask) override { return m_pChip->SetEventMask(*m_pSession, nMask); }
  bool WaitEvent(uint32_t* pMask) override { return m_pChip->WaitEvent(*m_pSession, pMask); }
  bool GetModemStatus(uint32_t* pStatus) override {
    return m_pChip->GetModemStatus(*m_pSession, pStatus);
  }
  bool TakeLineErrors(uint32_t* pErrors) override {
    return m_pChip->TakeLineErrors(*m_pSession, pErrors);
  }
  uint32_t Write(const uint8_t* pData, uint32_t nCount) override {
    return m_pChip->Write(*m_pSession, pData, nCount);
  }
  bool GetWriteProgress(WriteProgress* pProgress) override {
    return m_pChip->GetWriteProgress(*m_pSession, pProgress);
  }
  uint32_t Read(uint8_t* pBuffer, uint32_t nCount) override {
    return m_pChip->Read(*m_pSession, pBuffer, nCount);
  }
  // May run more than once or from both wrappers: the chip's bClosed flag makes every later call
  // return at once.
  void Close() override { m_pChip->Close(*m_pSession); }
  // The backend's scripted-run settling (device_backend.h).
  bool SettleEventsForScriptedRun(uint32_t nRealMs) {
    // Waits in real time, up to nRealMs, until this session's events have all been taken; true at
    // once on a dead session.
    return m_pChip->SettleEventsForScriptedRun(*m_pSession, nRealMs);
  }

 private:
  std::shared_ptr<CEmulatedChip> m_pChip;
  std::shared_ptr<CEmulatedChip::Session> m_pSession;
};

// Bridge side of the same handle: each request goes to the chip's Control with the shared session,
// which applies its own liveness and size checks.
class CEmulatedBridge final : public IBridgeControl {
 public:
  CEmulatedBridge(std::shared_ptr<CEmulatedChip> pChip,
                  std::shared_ptr<CEmulatedChip::Session> pSession)
      : m_pChip(std::move(pChip)), m_pSession(std::move(pSession)) {}

  bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut, uint32_t nOut,
               uint32_t* pReturned) override {
    return m_pChip->Control(*m_pSession, nCode, pIn, nIn, pOut, nOut, pReturned);
  }
  // Closes the session shared with the port wrapper, so whichever wrapper closes first closes the
  // handle.
  void Close() override { m_pChip->Close(*m_pSession); }

 private:
  std::shared_ptr<CEmulatedChip> m_pChip;
  std::shared_ptr<CEmulatedChip::Session> m_pSession;
};

}  // namespace qb
