// Descriptor answers come from a device and may be anything.
#include <cstdint>
#include <span>
#include <string>

#include "console/usb/descriptor_walk.h"

namespace {

void CheckLines(const qb::DescriptorListing& listing) {
  for (const std::string& line : listing.lines) {
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        __builtin_trap();  // a pane line never carries raw control bytes
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  std::span<const uint8_t> answer(pData, nSize);
  CheckLines(qb::ListDeviceDescriptor(answer));
  CheckLines(qb::ListStringDescriptor(static_cast<uint32_t>(nSize % 4), answer));
  std::string strError;
  if (auto nTotal = qb::ReadConfigTotalLength(answer.first(nSize < 9 ? nSize : 9), &strError)) {
    CheckLines(qb::ListConfigDescriptor(answer, *nTotal));
  }
  // The buffer the console asked for may be larger than what came back.
  CheckLines(qb::ListConfigDescriptor(answer, static_cast<uint32_t>(nSize + nSize % 40)));
  return 0;
}
