// The descriptor listings of the test console, apart from the dialog: each takes the bytes a
// descriptor request returned and gives the lines for the "Result" pane, plus at most one line
// for the "Command Response" pane when the bytes cannot be listed in full. Every field listed
// lies inside the bytes given; a malformed descriptor ends the listing, it is never read past.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qb {

struct DescriptorListing {
  std::vector<std::string> lines;       // "Result" pane
  std::optional<std::string> strError;  // "Command Response" pane
};

inline constexpr const char* kDescriptorSeparator = "------------------------------------------";

// "%s: 0x%02X".
std::string FormatFieldLine(uint32_t nValue, const char* pszName);

// "Offset%3d: 0x%02X - %c"; 0x00 adds no character, other control bytes and bytes of 0x80 and
// above show as '.'.
std::string FormatStringByteLine(uint32_t nOffset, uint8_t nByte);

// answer: the bytes returned for the 18-byte device descriptor request.
DescriptorListing ListDeviceDescriptor(std::span<const uint8_t> answer);

// The configuration set's total length from the first (9-byte) answer; nullopt, with *pError
// set, when the answer is too short to hold it or the length cannot hold the descriptor.
std::optional<uint16_t> ReadConfigTotalLength(std::span<const uint8_t> firstAnswer,
                                              std::string* pError);

// answer: the bytes returned for the second request, whose buffer held nTotalLength bytes.
// Lists the configuration, interface and endpoint descriptors and, when bytes are left over,
// the functional block; ends with the separator once anything has been listed.
DescriptorListing ListConfigDescriptor(std::span<const uint8_t> answer, uint32_t nTotalLength);

// answer: the bytes returned for string descriptor nIndex. Lists the descriptor byte by byte
// up to its length, then the separator.
DescriptorListing ListStringDescriptor(uint32_t nIndex, std::span<const uint8_t> answer);

}  // namespace qb
