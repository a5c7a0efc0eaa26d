// The bridge for tests: wraps any bridge (by default an emulated chip of its own), records
// every request, and answers or fails the requests a test chooses in the wrapped bridge's
// place. Requests no rule takes go through to the wrapped bridge.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "device/device.h"

namespace qb {

class CRecordingBridge final : public IBridgeControl {
 public:
  struct Request {
    uint32_t nCode;
    std::vector<uint8_t> input;
    uint32_t nOutSize;
  };
  // Answers one request in the wrapped bridge's place; it may ask the wrapped bridge itself
  // (AskInner) and change what came back.
  using Answer = std::function<bool(CRecordingBridge& bridge, const Request& request, uint8_t* pOut,
                                    uint32_t nOut, uint32_t* pReturned)>;
  static constexpr uint32_t kEveryCode = 0;  // a rule for requests of any code

  // Over an emulated chip of its own, with the factory EEPROM (emulated_recording_bridge.h;
  // library qb_testing_emulated).
  CRecordingBridge();
  // Over pInner; with none, a request no rule takes fails.
  explicit CRecordingBridge(std::shared_ptr<IBridgeControl> pInner);
  ~CRecordingBridge() override;
  CRecordingBridge(const CRecordingBridge&) = delete;
  CRecordingBridge& operator=(const CRecordingBridge&) = delete;

  bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut, uint32_t nOut,
               uint32_t* pReturned) override;
  void Close() override;
  // The request as the wrapped bridge answers it, without rules or recording.
  bool AskInner(const Request& request, uint8_t* pOut, uint32_t nOut, uint32_t* pReturned);

  std::vector<Request> Requests();
  std::vector<Request> RequestsWithCode(uint32_t nCode);
  void ForgetRequests();

  // Rules. The newest rule that takes a request answers it. A rule counts the requests of its
  // code that come after it was set and takes nCount of them from the nFrom-th (0: the next).
  void AnswerWith(uint32_t nCode, Answer answer, int nFrom = 0, int nCount = INT_MAX);
  // Copies as much of bytes as fits and reports nReported, or else the count copied.
  void AnswerBytes(uint32_t nCode, std::vector<uint8_t> bytes,
                   std::optional<uint32_t> nReported = std::nullopt);
  void Fail(uint32_t nCode, int nFrom = 0, int nCount = INT_MAX);
  void ForgetRules();

 private:
  struct Rule {
    uint32_t nCode;
    int nFrom;
    int nCount;
    Answer answer;
    int nSeen = 0;
  };

  std::mutex m_mutex;
  std::shared_ptr<IBridgeControl> m_pInner;
  std::vector<Request> m_requests;
  std::vector<Rule> m_rules;
};

// What one open handle on pBridge gives: its requests go to pBridge until the handle is
// closed; closing it leaves pBridge, and what pBridge wraps, open for the next handle.
std::shared_ptr<IBridgeControl> BridgeHandleOn(std::shared_ptr<CRecordingBridge> pBridge);

}  // namespace qb
