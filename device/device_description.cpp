/*
 * Builds a DeviceDescription for a name of a device map and renders it as a sentence, padded table
 * lines or JSON. A target that matches a tty the map found is described from the tty's kind, USB
 * ids, product and serial. Any other target is described by the backend that serves it. The list
 * functions describe every map entry in the order Entries gives them, and the one-argument
 * DescribeDevice uses the map currently in force.
 */
#include "device/device_description.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "device/device_api.h"
#include "device/device_backend.h"

namespace qb {
namespace {

std::string Hex4(uint16_t n) {
  char buf[8];
  // "%04x" gives four lowercase hex digits, padded with zeros, e.g. 0x403 becomes "0403"; a
  // uint16_t never needs more than four, well within the buffer.
  std::snprintf(buf, sizeof buf, "%04x", n);
  return buf;
}

const char* KindOf(TtyKind kind) {
  switch (kind) {
    case TtyKind::kUsbSerial:
      return "USB serial adapter";
    case TtyKind::kUsbAcm:
      return "USB ACM device";
    case TtyKind::kPlatformUart:
      return "platform UART";
  }
  // Reached only for a value outside the listed enumerators.
  return "tty";
}

// Manufacturer and product, without saying the maker twice when the product already does.
std::string ProductText(const FoundTty& tty) {
  if (tty.strManufacturer.empty()) return tty.strProduct;
  if (tty.strProduct.empty()) return tty.strManufacturer;
  // A product that starts with the maker is used alone: maker "AB" with product "AB X1" gives "AB
  // X1", not "AB AB X1".
  if (tty.strProduct.compare(0, tty.strManufacturer.size(), tty.strManufacturer) == 0) {
    return tty.strProduct;
  }
  return tty.strManufacturer + " " + tty.strProduct;
}

// A JSON string: quotes, backslashes and control characters escaped; bytes that are not UTF-8
// (a device may name itself so) become U+FFFD, so the output is always valid JSON.
std::string JsonString(std::string_view text) {
  std::string r = "\"";
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the lead byte; a byte that cannot lead a sequence (a
    // continuation byte 0x80 to 0xBF, or 0xF8 and up) gets 0.
    size_t nLength = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 0;
    // The lead byte alone is not trusted. If IsUtf8 rejects the bytes it claims, only this one
    // byte is replaced and the scan resumes at the next, so valid text after a bad byte is kept.
    if (nLength > 1 && !IsUtf8(text.substr(i, nLength))) nLength = 0;
    if (nLength == 0) {
      r += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      r += buf;
    } else {
      r.append(text.substr(i, nLength));
    }
    i += nLength;
  }
  return r + '"';
}

std::string JsonOrNull(const std::string& text) {
  return text.empty() ? std::string("null") : JsonString(text);
}

}  // namespace

bool DescribeDevice(const CDeviceMap& map, std::string_view strName,
                    DeviceDescription* pDescription) {
  std::string name = map.CanonicalName(strName);
  if (name.empty()) return false;
  DeviceDescription d;
  d.strName = name;
  // Dereferenced unchecked: a non-empty canonical name is taken to be one the map resolves.
  d.strTarget = *map.Resolve(name);
  if (const FoundTty* pTty = map.FindTty(d.strTarget); pTty != nullptr) {
    d.strKind = KindOf(pTty->kind);
    // Vendor and product ids are given only for adapters, as two four-digit hex numbers joined by
    // a colon.
    if (pTty->IsAdapter())
      d.strVendorProduct = Hex4(pTty->nVendorId) + ":" + Hex4(pTty->nProductId);
    d.strProduct = ProductText(*pTty);
    d.strSerial = pTty->strSerial;
  } else {
    d.strKind = DescribeTargetKind(map, d.strTarget);
  }
  *pDescription = std::move(d);
  return true;
}

std::vector<DeviceDescription> DescribeDevices(const CDeviceMap& map) {
  std::vector<DeviceDescription> all;
  for (const auto& [name, target] : map.Entries()) {
    DeviceDescription d;
    // A name that cannot be described is skipped rather than failing the whole list.
    if (DescribeDevice(map, name, &d)) all.push_back(std::move(d));
  }
  return all;
}

std::string FormatDeviceKind(const DeviceDescription& d) {
  std::string s = d.strKind;
  if (!d.strVendorProduct.empty()) s += " " + d.strVendorProduct;
  if (!d.strProduct.empty()) s += " " + d.strProduct;
  if (!d.strSerial.empty()) s += ", serial " + d.strSerial;
  return s;
}

std::string FormatDeviceDescription(const DeviceDescription& d) {
  return d.strName + ": " + d.strTarget + ", " + FormatDeviceKind(d);
}

std::vector<std::string> DeviceListLines(const CDeviceMap& map) {
  std::vector<DeviceDescription> all = DescribeDevices(map);
  size_t nNameWidth = 0;
  size_t nTargetWidth = 0;
  for (const DeviceDescription& d : all) {
    nNameWidth = std::max(nNameWidth, d.strName.size());
    nTargetWidth = std::max(nTargetWidth, d.strTarget.size());
  }
  std::vector<std::string> lines;
  for (const DeviceDescription& d : all) {
    std::string line = d.strName;
    // Each column is as wide as its longest entry plus two spaces: names "COM4" and "COM10" give
    // width 5, so every target starts at column 7.
    line.resize(nNameWidth + 2, ' ');
    line += d.strTarget;
    line.resize(nNameWidth + 2 + nTargetWidth + 2, ' ');
    lines.push_back(line + FormatDeviceKind(d));
  }
  return lines;
}

std::string DeviceListJson(const CDeviceMap& map) {
  std::string json = "[";
  // The first object follows "[" on a new line, later ones follow ",\n"; an empty map gives
  // "[\n]\n".
  const char* pszSeparator = "\n";
  for (const DeviceDescription& d : DescribeDevices(map)) {
    json += pszSeparator;
    json += "  {\"name\": " + JsonString(d.strName) + ", \"target\": " + JsonString(d.strTarget) +
            ", \"kind\": " + JsonString(d.strKind) +
            ", \"usb_id\": " + JsonOrNull(d.strVendorProduct) +
            ", \"product\": " + JsonOrNull(d.strProduct) +
            ", \"serial\": " + JsonOrNull(d.strSerial) + "}";
    pszSeparator = ",\n";
  }
  return json + "\n]\n";
}

std::string DescribeDevice(std::string_view strName) {
  DeviceDescription d;
  if (DescribeDevice(GetDeviceMap(), strName, &d)) return FormatDeviceDescription(d);
  // For a name not in the map, the normalized form is echoed, or "(no name)" when it normalizes to
  // nothing.
  std::string name = NormalizeDeviceName(strName);
  return (name.empty() ? std::string("(no name)") : name) + ": not in the device map";
}

}  // namespace qb
