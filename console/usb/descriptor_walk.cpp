/*
 * Turns raw descriptor bytes into the lines of the Result pane plus at most one error message.
 * Tables give each descriptor's fields as offset, width and name; ReadLe builds each value low
 * byte first and FormatFieldLine prints it. The device and string listings print what arrived and
 * flag a short answer. CConfigWalk walks the configuration listing, stepping from descriptor to
 * descriptor by bLength and checking each against wTotalLength and against the bytes returned. It
 * stops at the first problem, keeping the lines so far. ReadConfigTotalLength serves the first of
 * the two configuration requests and ListConfigDescriptor the second.
 */
#include "console/usb/descriptor_walk.h"

#include <algorithm>
#include <cstdio>

namespace qb {
namespace {

// One descriptor field: nWidth bytes, 1 or 2 in these tables, starting at nOffset.
struct Field {
  uint32_t nOffset;
  uint32_t nWidth;
  const char* pszName;
};

constexpr Field kDeviceFields[] = {
    {0, 1, "bLength"},         {1, 1, "bDescriptorType"},
    {2, 2, "bcdUSB"},          {4, 1, "bDeviceClass"},
    {5, 1, "bDeviceSubClass"}, {6, 1, "bDeviceProtocol"},
    {7, 1, "bMaxPacketSize0"}, {8, 2, "idVendor"},
    {10, 2, "idProduct"},      {12, 2, "bcdDevice"},
    {14, 1, "iManufacturer"},  {15, 1, "iProduct"},
    {16, 1, "iSerialNumber"},  {17, 1, "bNumConfigurations"},
};
// One past the end of the last field, which sits at offset 17. A shorter answer is reported SHORT.
constexpr uint32_t kDeviceSize = 18;

constexpr Field kConfigFields[] = {
    {0, 1, "bLength"},
    {1, 1, "bDescriptorType"},
    {2, 2, "wTotalLength"},
    {4, 1, "bNumInterfaces"},
    {5, 1, "bConfigurationValue"},
    {6, 1, "iConfiguration"},
    {7, 1, "bmAttributes"},
    {8, 1, "MaxPower"},
};
// The bytes Need requires at the current position before this table is printed. The walk itself
// then moves on by bLength.
constexpr uint32_t kConfigSize = 9;

constexpr Field kInterfaceFields[] = {
    {0, 1, "bLength"},
    {1, 1, "bDescriptorType"},
    {2, 1, "bInterfaceNumber"},
    {3, 1, "bAlternateSetting"},
    {4, 1, "bNumEndpoints"},
    {5, 1, "bInterfaceClass"},
    {6, 1, "bInterfaceSubClass"},
    {7, 1, "bInterfaceProtocol"},
    {8, 1, "iInterface"},
};
constexpr uint32_t kInterfaceSize = 9;

constexpr Field kEndpointFields[] = {
    {0, 1, "bLength"},      {1, 1, "bDescriptorType"}, {2, 1, "bEndpointAddress"},
    {3, 1, "bmAttributes"}, {4, 2, "wMaxPacketSize"},  {6, 1, "bInterval"},
};
constexpr uint32_t kEndpointSize = 7;

// Header, abstract control management, union and call management, at fixed offsets.
constexpr Field kFunctionalFields[] = {
    {0, 1, "bFunctionLength1"},     {1, 1, "bDescriptorType1"},
    {2, 1, "bDescriptorSubtype1"},  {3, 2, "bcdCDC"},
    {5, 1, "bFunctionLength2"},     {6, 1, "bDescriptorType2"},
    {7, 1, "bDescriptorSubtype2"},  {8, 1, "bmCapabilities2"},
    {9, 1, "bFunctionLength3"},     {10, 1, "bDescriptorType3"},
    {11, 1, "bDescriptorSubtype3"}, {12, 1, "bMasterInterface"},
    {13, 1, "bSlaveInterface"},     {14, 1, "bFunctionLength4"},
    {15, 1, "bDescriptorType4"},    {16, 1, "bDescriptorSubtype4"},
    {17, 1, "bmCapabilities4"},     {18, 1, "bDataInterface"},
};
// 19 is the last field's offset, 18, plus one. Fewer bytes left after the endpoints are reported
// BAD.
constexpr uint32_t kFunctionalSize = 19;

template <typename... Args>
std::string Format(const char* pszFormat, Args... args) {
  // snprintf cuts off any message longer than the buffer and still ends it with a null.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, pszFormat, args...);
  return buffer;
}

uint32_t ReadLe(std::span<const uint8_t> bytes, uint32_t nOffset, uint32_t nWidth) {
  uint32_t nValue = 0;
  // Counts down from the highest byte. Width 2 over the bytes 0x10, 0x01 gives 0x01 first, then
  // 0x0110.
  for (uint32_t i = nWidth; i-- > 0;) nValue = (nValue << 8) | bytes[nOffset + i];
  return nValue;
}

// Caller has checked that every field lies inside bytes.
template <size_t N>
void AppendFields(std::vector<std::string>& lines, std::span<const uint8_t> bytes,
                  const Field (&fields)[N]) {
  for (const Field& f : fields) {
    lines.push_back(FormatFieldLine(ReadLe(bytes, f.nOffset, f.nWidth), f.pszName));
  }
}

// ReadConfigTotalLength and ListConfigDescriptor both use this wording.
std::string TotalTooSmall(uint32_t nTotal) {
  return Format("Configuration descriptor BAD: wTotalLength 0x%02X is below 9.",
                static_cast<unsigned>(nTotal));
}

std::string ShortAnswer(const char* pszWhat, size_t nGot, uint32_t nWanted) {
  return Format("%s SHORT: %u of %u bytes returned.", pszWhat, static_cast<unsigned>(nGot),
                static_cast<unsigned>(nWanted));
}

// The configuration walk. Positions are checked against the buffer's length (what the
// descriptors promise) and against the bytes returned (what the device delivered).
class CConfigWalk {
 public:
  // Clipping to nTotal means bytes past wTotalLength are never walked, so m_bytes.size() never
  // exceeds m_nTotal.
  CConfigWalk(std::span<const uint8_t> answer, uint32_t nTotal)
      : m_bytes(answer.first(std::min<size_t>(answer.size(), nTotal))), m_nTotal(nTotal) {}

  DescriptorListing Run() {
    if (!Need(0, kConfigSize, "configuration")) return Finish();
    m_out.lines.push_back("<< CONFIGURATION DESCRIPTOR >>");
    AppendFields(m_out.lines, m_bytes, kConfigFields);
    // Byte 4 is bNumInterfaces. Advance then moves by bLength rather than by 9, so a longer
    // configuration descriptor's extra bytes are skipped.
    const uint32_t nInterfaces = m_bytes[4];
    if (!Advance()) return Finish();
    for (uint32_t i = 0; i < nInterfaces; ++i) {
      if (!Need(m_nPos, kInterfaceSize, Format("interface %u", i))) return Finish();
      // A blank line separates each interface from what comes before it.
      m_out.lines.emplace_back();
      m_out.lines.push_back("<< INTERFACE DESCRIPTOR >>");
      AppendFields(m_out.lines, m_bytes.subspan(m_nPos), kInterfaceFields);
      const uint32_t nEndpoints = m_bytes[m_nPos + 4];
      if (!Advance()) return Finish();
      for (uint32_t e = 0; e < nEndpoints; ++e) {
        if (!Need(m_nPos, kEndpointSize, Format("endpoint %u", e))) return Finish();
        // Endpoints are numbered by their place under the interface, starting at 0, not by their
        // address.
        m_out.lines.push_back(Format("<< ENDPOINT %u DESCRIPTOR >>", e));
        AppendFields(m_out.lines, m_bytes.subspan(m_nPos), kEndpointFields);
        if (!Advance()) return Finish();
      }
    }
    // Bytes left after the last endpoint are read as one functional block, and only its first 19
    // bytes are listed. In a 58-byte total whose endpoints end at 39, exactly 19 remain.
    if (m_nPos < m_nTotal) {
      const uint32_t nLeft = m_nTotal - m_nPos;
      if (nLeft < kFunctionalSize) {
        Fail(Format("BAD: functional block needs 19 bytes, %u left.", nLeft));
        return Finish();
      }
      // The total is already known to hold the block, so this can fail only for a short delivery.
      if (!Need(m_nPos, kFunctionalSize, "functional block")) return Finish();
      m_out.lines.push_back("<< FUNCTIONAL DESCRIPTOR >>");
      AppendFields(m_out.lines, m_bytes.subspan(m_nPos), kFunctionalFields);
    }
    // A walk that ends cleanly can still have received fewer bytes than wTotalLength. For example,
    // with a 19-byte block at 39 and a total of 60, 58 of 60 bytes are enough to list everything.
    if (m_bytes.size() < m_nTotal) FailShort();
    return Finish();
  }

 private:
  // The descriptor at nPos needs nSize bytes for its fields.
  bool Need(uint32_t nPos, uint32_t nSize, const std::string& strWhat) {
    // The 64-bit sums cannot wrap. Running past wTotalLength is checked first, so it is reported
    // BAD even when the bytes are also short.
    if (uint64_t{nPos} + nSize > m_nTotal) {
      Fail(Format("BAD: %s at offset %u runs past wTotalLength 0x%02X.", strWhat.c_str(), nPos,
                  m_nTotal));
      return false;
    }
    if (uint64_t{nPos} + nSize > m_bytes.size()) {
      FailShort();
      return false;
    }
    return true;
  }

  // Steps over the descriptor at the current position by its bLength.
  bool Advance() {
    // Need has already confirmed this byte is present. A zero would leave the position where it
    // is, so it is refused.
    const uint32_t nLength = m_bytes[m_nPos];
    if (nLength == 0) {
      Fail(Format("BAD: bLength 0x00 at offset %u.", m_nPos));
      return false;
    }
    // Whether the bytes past the new position were delivered is left for the next Need to check.
    if (uint64_t{m_nPos} + nLength > m_nTotal) {
      Fail(Format("BAD: bLength 0x%02X at offset %u runs past wTotalLength 0x%02X.", nLength,
                  m_nPos, m_nTotal));
      return false;
    }
    m_nPos += nLength;
    return true;
  }

  // Every failure path returns right after calling this, so only one message is ever set.
  void Fail(const std::string& strReason) {
    m_out.strError = "Configuration descriptor " + strReason;
  }
  void FailShort() {
    m_out.strError = ShortAnswer("Configuration descriptor", m_bytes.size(), m_nTotal);
  }

  DescriptorListing Finish() {
    // The separator closes only a listing that has lines, so a failure before the heading shows
    // just the error.
    if (!m_out.lines.empty()) m_out.lines.push_back(kDescriptorSeparator);
    return std::move(m_out);
  }

  std::span<const uint8_t> m_bytes;
  uint32_t m_nTotal;
  uint32_t m_nPos = 0;
  DescriptorListing m_out;
};

}  // namespace

std::string FormatFieldLine(uint32_t nValue, const char* pszName) {
  // %02X pads only to two digits: 5 prints as 0x05, and 0x110 prints in full.
  return std::string(pszName) + Format(": 0x%02X", static_cast<unsigned>(nValue));
}

std::string FormatStringByteLine(uint32_t nOffset, uint8_t nByte) {
  // %3u right-aligns the offset, giving "Offset  0" and "Offset 15".
  std::string strLine =
      Format("Offset%3u: 0x%02X - ", static_cast<unsigned>(nOffset), static_cast<unsigned>(nByte));
  // A zero byte, such as the high half of a character, ends the line after the dash.
  if (nByte == 0) return strLine;
  // Control bytes and bytes outside ASCII would reach the pane raw; a stand-in keeps it plain.
  const bool bPrintable = nByte >= 0x20 && nByte < 0x7F;
  strLine += bPrintable ? static_cast<char>(nByte) : '.';
  return strLine;
}

DescriptorListing ListDeviceDescriptor(std::span<const uint8_t> answer) {
  DescriptorListing out;
  out.lines.push_back("<< DEVICE DESCRIPTOR >>");
  for (const Field& f : kDeviceFields) {
    // Stops at the first field that is not wholly present. A 9-byte answer lists up to
    // bMaxPacketSize0, because idVendor needs bytes 8 and 9.
    if (f.nOffset + f.nWidth > answer.size()) break;
    out.lines.push_back(FormatFieldLine(ReadLe(answer, f.nOffset, f.nWidth), f.pszName));
  }
  // The separator follows even a short listing, ahead of the SHORT message.
  out.lines.push_back(kDescriptorSeparator);
  if (answer.size() < kDeviceSize) {
    out.strError = ShortAnswer("Device descriptor", answer.size(), kDeviceSize);
  }
  return out;
}

std::optional<uint16_t> ReadConfigTotalLength(std::span<const uint8_t> firstAnswer,
                                              std::string* pError) {
  // wTotalLength sits at offsets 2 and 3, so 4 bytes are enough here, although the message names
  // 9.
  if (firstAnswer.size() < 4) {
    *pError = ShortAnswer("Configuration descriptor", firstAnswer.size(), kConfigSize);
    return std::nullopt;
  }
  const auto nTotal = static_cast<uint16_t>(ReadLe(firstAnswer, 2, 2));
  if (nTotal < kConfigSize) {
    *pError = TotalTooSmall(nTotal);
    return std::nullopt;
  }
  return nTotal;
}

DescriptorListing ListConfigDescriptor(std::span<const uint8_t> answer, uint32_t nTotalLength) {
  // A total below 9 gets the same message as from ReadConfigTotalLength, and no walk is made.
  if (nTotalLength < kConfigSize) {
    DescriptorListing out;
    out.strError = TotalTooSmall(nTotalLength);
    return out;
  }
  return CConfigWalk(answer, nTotalLength).Run();
}

DescriptorListing ListStringDescriptor(uint32_t nIndex, std::span<const uint8_t> answer) {
  DescriptorListing out;
  if (answer.empty()) {
    out.strError = Format("String descriptor %u SHORT: 0 bytes returned.", nIndex);
  } else {
    // bLength in byte 0 decides how many bytes are listed. With 0x10 and 20 bytes returned, 16
    // lines show; fewer returned than bLength gives the SHORT message. A bLength of 0 lists only
    // the separator and sets no error.
    const uint32_t nLength = answer[0];
    const uint32_t nShown = std::min<uint32_t>(nLength, static_cast<uint32_t>(answer.size()));
    for (uint32_t k = 0; k < nShown; ++k) {
      out.lines.push_back(FormatStringByteLine(k, answer[k]));
    }
    if (nShown < nLength) {
      out.strError = Format("String descriptor %u SHORT: %u of %u bytes returned.", nIndex,
                            static_cast<unsigned>(answer.size()), nLength);
    }
  }
  out.lines.push_back(kDescriptorSeparator);
  return out;
}

}  // namespace qb
