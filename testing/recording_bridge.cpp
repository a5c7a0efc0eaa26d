/*
 * Records each bridge request and answers it either from a test's rules or from the wrapped
 * bridge, and hands out closable handles over one shared recorder. Control appends the request,
 * walks the rules newest first under the mutex to choose an answer, then runs that answer, or the
 * wrapped bridge, after the lock is released. AskInner lets an answer reach the wrapped bridge
 * without being recorded or matched again.
 */
#include "testing/recording_bridge.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qb {
namespace {

class CBridgeHandle final : public IBridgeControl {
 public:
  explicit CBridgeHandle(std::shared_ptr<CRecordingBridge> pBridge)
      : m_pBridge(std::move(pBridge)) {}
  bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut, uint32_t nOut,
               uint32_t* pReturned) override {
    // A closed handle returns false with nothing returned and never calls the bridge, so nothing
    // more is recorded; other handles on the same bridge keep working.
    if (m_bClosed) {
      *pReturned = 0;
      return false;
    }
    return m_pBridge->Control(nCode, pIn, nIn, pOut, nOut, pReturned);
  }
  void Close() override { m_bClosed = true; }

 private:
  std::shared_ptr<CRecordingBridge> m_pBridge;
  std::atomic<bool> m_bClosed{false};
};

}  // namespace

CRecordingBridge::CRecordingBridge(std::shared_ptr<IBridgeControl> pInner)
    : m_pInner(std::move(pInner)) {}

CRecordingBridge::~CRecordingBridge() = default;

bool CRecordingBridge::Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut,
                               uint32_t nOut, uint32_t* pReturned) {
  Answer answer;
  // The input is copied so that Requests and the answers still have it after the caller's buffer
  // is gone; a null pIn with nIn 0 gives an empty input.
  Request request{nCode, std::vector<uint8_t>(pIn, pIn + nIn), nOut};
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    // Every matching rule counts the request, even after a newer rule has already taken it, so
    // each window counts all requests of its code since the rule was set. Example: with nFrom 1
    // and nCount 2, the requests seen as 0, 1, 2 and 3 go answered, taken, taken, answered.
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
      if (it->nCode != kEveryCode && it->nCode != nCode) continue;
      const int nSeen = it->nSeen++;
      if (!answer && nSeen >= it->nFrom && nSeen - it->nFrom < it->nCount) answer = it->answer;
    }
  }
  *pReturned = 0;
  // Outside the lock: the wrapped bridge may wait (an EEPROM write cycle).
  if (answer) return answer(*this, request, pOut, nOut, pReturned);
  return m_pInner && m_pInner->Control(nCode, pIn, nIn, pOut, nOut, pReturned);
}

void CRecordingBridge::Close() {
  if (m_pInner) m_pInner->Close();
}

bool CRecordingBridge::AskInner(const Request& request, uint8_t* pOut, uint32_t nOut,
                                uint32_t* pReturned) {
  *pReturned = 0;
  return m_pInner &&
         m_pInner->Control(request.nCode, request.input.data(),
                           static_cast<uint32_t>(request.input.size()), pOut, nOut, pReturned);
}

std::vector<CRecordingBridge::Request> CRecordingBridge::Requests() {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::vector<CRecordingBridge::Request> CRecordingBridge::RequestsWithCode(uint32_t nCode) {
  std::lock_guard lock(m_mutex);
  std::vector<Request> requests;
  for (const Request& r : m_requests) {
    if (r.nCode == nCode) requests.push_back(r);
  }
  return requests;
}

void CRecordingBridge::ForgetRequests() {
  std::lock_guard lock(m_mutex);
  m_requests.clear();
}

void CRecordingBridge::AnswerWith(uint32_t nCode, Answer answer, int nFrom, int nCount) {
  std::lock_guard lock(m_mutex);
  m_rules.push_back(Rule{nCode, nFrom, nCount, std::move(answer)});
}

void CRecordingBridge::AnswerBytes(uint32_t nCode, std::vector<uint8_t> bytes,
                                   std::optional<uint32_t> nReported) {
  AnswerWith(nCode,
             [bytes = std::move(bytes), nReported](CRecordingBridge&, const Request&, uint8_t* pOut,
                                                   uint32_t nOut, uint32_t* pReturned) {
               // With bytes {1,2,3} and nOut 2, two bytes are copied and pReturned gets nReported
               // if it was given, else 2; a zero nOut copies nothing.
               const uint32_t nCopied = std::min(nOut, static_cast<uint32_t>(bytes.size()));
               if (nCopied != 0) std::memcpy(pOut, bytes.data(), nCopied);
               *pReturned = nReported.value_or(nCopied);
               return true;
             });
}

void CRecordingBridge::Fail(uint32_t nCode, int nFrom, int nCount) {
  AnswerWith(
      nCode,
      [](CRecordingBridge&, const Request&, uint8_t*, uint32_t, uint32_t* pReturned) {
        *pReturned = 0;
        return false;
      },
      nFrom, nCount);
}

std::shared_ptr<IBridgeControl> BridgeHandleOn(std::shared_ptr<CRecordingBridge> pBridge) {
  return std::make_shared<CBridgeHandle>(std::move(pBridge));
}

void CRecordingBridge::ForgetRules() {
  std::lock_guard lock(m_mutex);
  m_rules.clear();
}

}  // namespace qb
