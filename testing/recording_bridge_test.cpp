// The recording bridge every bridge test stands on: what it records, which rule answers, and
// what reaches the bridge it wraps.
#include "testing/recording_bridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/bridge_requests.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;

// Sends one GP0 level request; the answer byte, or -1 when the request failed.
int AskGp0(IBridgeControl& bridge) {
  uint8_t level = 0xEE;
  uint32_t nReturned = 0;
  if (!bridge.Control(IOCTL_BRIDGE_GP0_GET, nullptr, 0, &level, 1, &nReturned)) return -1;
  return nReturned == 1 ? level : -2;
}

TEST(RecordingBridgeTest, RequestsNoRuleTakesReachTheEmulatedChipAndAreRecorded) {
  CRecordingBridge bridge;
  uint8_t descriptor[kDeviceDescriptorSize] = {};
  uint32_t nReturned = 0;
  Bytes in(kDeviceDescriptorSize, 0);
  in[0] = 7;
  ASSERT_TRUE(bridge.Control(IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, in.data(), kDeviceDescriptorSize,
                             descriptor, sizeof descriptor, &nReturned));
  EXPECT_EQ(nReturned, kDeviceDescriptorSize);
  EXPECT_EQ(descriptor[10] | descriptor[11] << 8, 0x7140);  // the factory product id
  EXPECT_EQ(AskGp0(bridge), 1);                             // a pin that is no output reads high

  const auto requests = bridge.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].nCode, IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR);
  EXPECT_EQ(requests[0].input, in);
  EXPECT_EQ(requests[0].nOutSize, kDeviceDescriptorSize);
  EXPECT_EQ(bridge.RequestsWithCode(IOCTL_BRIDGE_GP0_GET).size(), 1u);
  bridge.ForgetRequests();
  EXPECT_TRUE(bridge.Requests().empty());
}

TEST(RecordingBridgeTest, AFailureTakesTheRequestsOfItsWindowCountedFromWhenItWasSet) {
  struct Case {
    const char* pszWhat;
    int nFrom;
    int nCount;
    std::vector<int> answers;  // of four requests
  };
  const Case cases[] = {
      {"every one", 0, INT_MAX, {-1, -1, -1, -1}},
      {"the next one", 0, 1, {-1, 1, 1, 1}},
      {"the second and third", 1, 2, {1, -1, -1, 1}},
      {"none", 0, 0, {1, 1, 1, 1}},
  };
  CRecordingBridge bridge;
  EXPECT_EQ(AskGp0(bridge), 1);  // a request before the rule does not count for it
  for (const Case& c : cases) {
    bridge.ForgetRules();
    bridge.Fail(IOCTL_BRIDGE_GP0_GET, c.nFrom, c.nCount);
    bridge.Fail(IOCTL_BRIDGE_GP1_GET);  // another code's rule leaves GP0 alone
    std::vector<int> answers;
    for (int i = 0; i < 4; ++i) answers.push_back(AskGp0(bridge));
    EXPECT_EQ(answers, c.answers) << c.pszWhat;
  }
}

TEST(RecordingBridgeTest, TheNewestRuleAnswersAndCanChangeWhatTheChipGave) {
  CRecordingBridge bridge;
  bridge.AnswerBytes(CRecordingBridge::kEveryCode, {0x10});
  EXPECT_EQ(AskGp0(bridge), 0x10);
  bridge.AnswerWith(IOCTL_BRIDGE_GP0_GET,
                    [](CRecordingBridge& self, const CRecordingBridge::Request& r, uint8_t* pOut,
                       uint32_t nOut, uint32_t* pReturned) {
                      const bool bOk = self.AskInner(r, pOut, nOut, pReturned);
                      pOut[0] = static_cast<uint8_t>(pOut[0] + 0x40);
                      return bOk;
                    });
  EXPECT_EQ(AskGp0(bridge), 0x41);  // the chip's 1, changed
  bridge.AnswerBytes(IOCTL_BRIDGE_GP0_GET, {1, 2, 3}, 0);
  uint8_t out[2] = {};
  uint32_t nReturned = 99;
  EXPECT_TRUE(bridge.Control(IOCTL_BRIDGE_GP0_GET, nullptr, 0, out, 2, &nReturned));
  EXPECT_EQ(nReturned, 0u);  // the count reported, not the count copied
  EXPECT_EQ(out[1], 2);      // as much as fits was copied
  bridge.ForgetRules();
  EXPECT_EQ(AskGp0(bridge), 1);
  EXPECT_EQ(bridge.Requests().size(), 4u);  // answered by rules or not, all recorded
}

TEST(RecordingBridgeTest, WithoutAWrappedBridgeWhatNoRuleTakesFails) {
  CRecordingBridge bridge(nullptr);
  EXPECT_EQ(AskGp0(bridge), -1);
  bridge.AnswerBytes(IOCTL_BRIDGE_GP0_GET, {0});
  EXPECT_EQ(AskGp0(bridge), 0);
  EXPECT_EQ(bridge.Requests().size(), 2u);
}

TEST(RecordingBridgeTest, ClosingAHandleEndsOnlyThatHandle) {
  auto pBridge = std::make_shared<CRecordingBridge>();
  std::shared_ptr<IBridgeControl> pFirst = BridgeHandleOn(pBridge);
  EXPECT_EQ(AskGp0(*pFirst), 1);
  pFirst->Close();
  EXPECT_EQ(AskGp0(*pFirst), -1);
  EXPECT_EQ(pBridge->Requests().size(), 1u);  // a closed handle sends nothing
  EXPECT_EQ(AskGp0(*BridgeHandleOn(pBridge)), 1);
}

}  // namespace
}  // namespace qb
