/*
 * Builds the status-bar text for a port. FormatCommSettings turns a CommState into rate, data
 * bits, parity, stop bits and the flow control worked out by FlowControl. DescribePortState uses
 * it for an open handle's last read state and falls back to DescribeDeviceName for a closed one.
 */
#include "platform/port_status.h"

#include <optional>

#include "platform/device_description.h"

namespace qb {
namespace {

constexpr std::string_view kArrow = " \u2192 ";
constexpr std::string_view kSeparator = " \u00B7 ";

std::string FlowControl(const CommState& s) {
  // Either the CTS output check or RTS handshaking counts as RTS/CTS; DTR/DSR is decided the same
  // way.
  const bool bRtsCts = (s.Flags & kFlagOutxCtsFlow) != 0 || RtsControl(s) == kRtsControlHandshake;
  const bool bDtrDsr = (s.Flags & kFlagOutxDsrFlow) != 0 || DtrControl(s) == kDtrControlHandshake;
  const bool bXonXoff = (s.Flags & (kFlagOutX | kFlagInX)) != 0;
  std::string strFlow;
  auto add = [&strFlow](const char* psz) {
    // Names are joined with " + ", so all three set give "RTS/CTS + DTR/DSR + XON/XOFF".
    strFlow += (strFlow.empty() ? "" : " + ") + std::string(psz);
  };
  if (bRtsCts) add("RTS/CTS");
  if (bDtrDsr) add("DTR/DSR");
  if (bXonXoff) add("XON/XOFF");
  return strFlow.empty() ? "no flow control" : strFlow;
}

}  // namespace

std::string FormatCommSettings(const CommState& state) {
  static constexpr char kParity[] = "NOEMS";
  // Parity 0 to 4 picks a letter from "NOEMS" and anything higher shows '?'. With 9600 baud, 8
  // bits, parity 0 and one stop bit, the result begins "9600 8N1".
  const char cParity = state.Parity < 5 ? kParity[state.Parity] : '?';
  const char* pszStop = state.StopBits == kOneStopBit     ? "1"
                        : state.StopBits == kOne5StopBits ? "1.5"
                        : state.StopBits == kTwoStopBits  ? "2"
                                                          : "?";
  return std::to_string(state.BaudRate) + " " + std::to_string(state.ByteSize) + cParity + pszStop +
         ", " + FlowControl(state);
}

std::string DescribeDeviceName(std::string_view strName) {
  DeviceDescription d;
  if (!DescribeDevice(GetDeviceMap(), strName, &d)) {
    return NormalizeDeviceName(strName) + ": not in the device map";
  }
  return d.strName + std::string(kArrow) + d.strTarget + ", " + FormatDeviceKind(d);
}

std::string DescribePortState(DeviceHandle h, std::string_view strSelected) {
  std::optional<DeviceHandleInfo> info = GetDeviceHandleInfo(h);
  if (!info) {
    // A selected name that normalizes to empty gives just "Closed".
    if (NormalizeDeviceName(strSelected).empty()) return "Closed";
    return "Closed" + std::string(kSeparator) + DescribeDeviceName(strSelected);
  }
  std::string s = info->strName + std::string(kArrow) + info->strTarget + std::string(kSeparator);
  return s + (info->lastState ? FormatCommSettings(*info->lastState) : "settings not read yet");
}

}  // namespace qb
