/*
 * Checks the three lenient readers against tables of inputs and the values strtol, atoi and
 * strtoul would give, including clamped, malformed and empty text. Each table is walked in one
 * loop, and a failure prints the input in quotes so an empty case can be told from a blank one.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// Pairs an input with its signed result; the decimal test uses it too.
struct HexCase {
  const char* text;
  int32_t expected;
};

TEST(NumbersTest, ReadHex32FollowsStrtolBase16) {
  // Example: "80000000" is 2^31, one past the signed maximum, so it clamps to 0x7FFFFFFF, while
  // "-80000000" fits exactly as INT32_MIN; "12G4" stops at G and gives 0x12.
  const HexCase cases[] = {
      {"", 0},
      {"ZZ", 0},
      {"0", 0},
      {"1A", 0x1A},
      {"0x1A", 0x1A},
      {"0X1a", 0x1A},
      {"  7f", 0x7F},
      {"\t+10", 0x10},
      {"-5", -5},
      {"-1", -1},
      {"1FF", 0x1FF},
      {"12G4", 0x12},
      {"1A2B3", 0x1A2B3},
      {"0x", 0},
      {"0xZ", 0},
      {"- 1", 0},
      {"7FFFFFFF", 0x7FFFFFFF},
      {"80000000", 0x7FFFFFFF},
      {"FFFFFFFF", 0x7FFFFFFF},
      {"123456789ABCDEF", 0x7FFFFFFF},
      {"-80000000", INT32_MIN},
      {"-80000001", INT32_MIN},
      {"-FFFFFFFFFF", INT32_MIN},
      {" ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadHex32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(NumbersTest, ReadDec32FollowsAtoi) {
  // "0x10" gives 0 because base 10 stops at the x after the 0.
  const HexCase cases[] = {
      {"", 0},
      {"abc", 0},
      {"512", 512},
      {"12ab", 12},
      {" 4800", 4800},
      {"9600baud", 9600},
      {"-3", -3},
      {"+7", 7},
      {"0x10", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-99999999999", INT32_MIN},
      {"6000000", 6000000},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDec32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(NumbersTest, ReadHexU32FollowsStrtoulBase16) {
  struct Case {
    const char* text;
    uint32_t expected;
  };
  // "-1" reads magnitude 1 and negates it modulo 2^32 to 0xFFFFFFFF; "100000000" is 2^32 and
  // clamps to the same value.
  const Case cases[] = {
      {"", 0},
      {"XYZ", 0},
      {"00000000", 0},
      {"1", 1},
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"100000000", 0xFFFFFFFFu},
      {"0x00000001", 1},
      {"-1", 0xFFFFFFFFu},
      {"  abc", 0xABC},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadHexU32(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace qb
