/*
 * Checks the test pattern generator: the random sequence after a reset and how it carries on
 * across fills, that XON and XOFF draws are dropped yet still advance the generator, the counting
 * and fixed patterns, non-positive counts, and the lenient hex reading of the fixed byte. The
 * fixture resets the shared generator before each case, and cases that fill more than once reset
 * it again themselves, since every fill continues the same process-wide state.
 */
#include "console/datatests/test_pattern.h"

#include <gtest/gtest.h>

#include <vector>

namespace qb {
namespace {

// A non-positive count gives an empty vector, so data() may point at no storage while the fill is
// still passed nCount; the fill must then store nothing.
std::vector<uint8_t> Fill(int32_t nCount, const TestPatternSettings& settings) {
  std::vector<uint8_t> block(static_cast<size_t>(nCount > 0 ? nCount : 0));
  FillTestPattern(block.data(), nCount, settings);
  return block;
}

class TestPatternTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTestPatternGenerator(); }
};

TEST_F(TestPatternTest, RandomSequenceStartsAsAfterProgramStartAndContinues) {
  const TestPatternSettings random{true, false, 0};
  EXPECT_EQ(Fill(4, random), (std::vector<uint8_t>{0x29, 0x23, 0xBE, 0x84}));
  EXPECT_EQ(Fill(4, random), (std::vector<uint8_t>{0xE1, 0x6C, 0xD6, 0xAE}));
}

TEST_F(TestPatternTest, RandomSkipsXonXoffAndTheRejectedDrawIsSpent) {
  // The raw draws, with XON and XOFF taken out, are exactly the block's bytes.
  std::vector<uint8_t> raw;
  // These are the same low bytes the fill keeps, so filtering them by hand predicts the block only
  // if each rejected draw still uses up a generator step.
  for (int i = 0; i < 4096; ++i) raw.push_back(static_cast<uint8_t>(NextRandomValue() & 0xFF));
  std::vector<uint8_t> accepted;
  for (uint8_t b : raw) {
    if (b != 0x11 && b != 0x13) accepted.push_back(b);
  }
  ASSERT_LT(accepted.size(), raw.size()) << "the sequence should hold some XON/XOFF draws";

  // Back to the state the raw draws started from, so the fill sees the same sequence.
  ResetTestPatternGenerator();
  const auto block = Fill(static_cast<int32_t>(accepted.size()), {true, false, 0});
  EXPECT_EQ(block, accepted);
}

TEST_F(TestPatternTest, PatternRules) {
  std::vector<uint8_t> counting300;
  for (int i = 0; i < 256; ++i) counting300.push_back(static_cast<uint8_t>(i));
  // 256 counting bytes and then 0 to 0x2B, 44 more, make 300, showing the position's low 8 bits
  // wrap back to 0.
  for (int i = 0; i <= 0x2B; ++i) counting300.push_back(static_cast<uint8_t>(i));
  struct Case {
    const char* name;
    TestPatternSettings settings;
    int32_t nCount;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"counting wraps after 0xFF", {false, false, 0x55}, 300, counting300},
      {"fixed XON is not filtered", {false, true, 0x11}, 3, {0x11, 0x11, 0x11}},
      {"fixed 0xFF", {false, true, 0xFF}, 2, {0xFF, 0xFF}},
      {"random wins over fixed", {true, true, 0x00}, 4, {0x29, 0x23, 0xBE, 0x84}},
      {"zero count", {false, false, 0}, 0, {}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh generator, so "random wins over fixed" expects the same first
    // four bytes as the sequence test.
    ResetTestPatternGenerator();
    EXPECT_EQ(Fill(c.nCount, c.settings), c.expected) << c.name;
  }
}

TEST_F(TestPatternTest, NonPositiveCountStoresNothingAndDrawsNothing) {
  for (int32_t nCount : {0, -1, INT32_MIN}) {
    // Any store would change sentinel[0] from 0xA5.
    uint8_t sentinel[2] = {0xA5, 0xA5};
    FillTestPattern(sentinel, nCount, {true, false, 0});
    EXPECT_EQ(sentinel[0], 0xA5) << nCount;
  }
  // After the non-positive calls the next draw is still the sequence's first byte, so those calls
  // drew nothing.
  EXPECT_EQ(Fill(1, {true, false, 0}), std::vector<uint8_t>{0x29});
}

TEST(ReadFixByteTest, TakesTheLowByteOfALenientHexReading) {
  struct Case {
    const char* text;
    uint8_t expected;
  };
  const Case cases[] = {
      {"0", 0x00},    {"11", 0x11},  {"1FF", 0xFF}, {"ZZ", 0x00},   {"", 0x00},
      {"0x1f", 0x1F}, {" 7e", 0x7E}, {"-1", 0xFF},  {"12G4", 0x12},
  };
  // These cases expect a leading blank and a 0x prefix to be accepted, reading to stop at the
  // first non-hex character, text with no hex digits to give 0, and "-1" to leave 0xFF as its low
  // byte.
  for (const auto& c : cases) EXPECT_EQ(ReadFixByte(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qb
