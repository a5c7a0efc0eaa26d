/*
 * Builds the status-bar words for a port from the device map and, for an open port, from its
 * handle's info. DescribePortState looks at the handle once. A handle with no info yields "Closed"
 * and what the selected name maps to. An open one joins its name, its target, its last read
 * settings and, once its device was reported gone, the cause from DescribeGoneCause. The short
 * form prefers the adapter's product and a path cut by ShortPath, while the full form keeps the
 * whole target and FormatDeviceKind's words. Every map lookup goes through Describe, which yields
 * nothing for a name the map lacks.
 */
#include "device/port_status.h"

#include <sys/stat.h>

#include <optional>

#include "device/device_description.h"

namespace qb {
namespace {

constexpr std::string_view kArrow = " \u2192 ";
constexpr std::string_view kSeparator = " \u00B7 ";

// Each kind counts as on when either its flag bits or its handshake control code says so, and the
// kinds join with " + ". For example, CTS output flow plus XON input gives "RTS/CTS + XON/XOFF".
std::string FlowControl(const CommState& s) {
  const bool bRtsCts = (s.Flags & kFlagOutxCtsFlow) != 0 || RtsControl(s) == kRtsControlHandshake;
  const bool bDtrDsr = (s.Flags & kFlagOutxDsrFlow) != 0 || DtrControl(s) == kDtrControlHandshake;
  // Either direction of XON/XOFF is enough.
  const bool bXonXoff = (s.Flags & (kFlagOutX | kFlagInX)) != 0;
  std::string strFlow;
  auto add = [&strFlow](const char* psz) {
    strFlow += (strFlow.empty() ? "" : " + ") + std::string(psz);
  };
  if (bRtsCts) add("RTS/CTS");
  if (bDtrDsr) add("DTR/DSR");
  if (bXonXoff) add("XON/XOFF");
  return strFlow.empty() ? "no flow control" : strFlow;
}

constexpr size_t kShortPathMax = 40;
constexpr size_t kShortPathEnds = 15;  // kept at each end of a part cut in the middle

// What a name stands for in a few words: the adapter's product, or the path shortened and
// what it is.
std::string ShortDescription(const DeviceDescription& d) {
  if (!d.strProduct.empty()) return d.strProduct;
  return ShortPath(d.strTarget) + ", " + FormatDeviceKind(d);
}

std::optional<DeviceDescription> Describe(std::string_view strName) {
  DeviceDescription d;
  if (!DescribeDevice(GetDeviceMap(), strName, &d)) return std::nullopt;
  return d;
}

// "COM4 → /dev/ttyUSB0, USB serial adapter …": the map's target and what stands behind it.
std::string FullDescription(const DeviceDescription& d) {
  return d.strName + std::string(kArrow) + d.strTarget + ", " + FormatDeviceKind(d);
}

std::string NotInTheMap(std::string_view strName) {
  return NormalizeDeviceName(strName) + ": not in the device map";
}

}  // namespace

std::string ShortPath(std::string_view strPath) {
  // A path of at most 40 characters is returned whole, directory and all.
  if (strPath.size() <= kShortPathMax) return std::string(strPath);
  const size_t nSlash = strPath.rfind('/');
  std::string_view base = nSlash == std::string_view::npos ? strPath : strPath.substr(nSlash + 1);
  if (base.size() <= kShortPathMax) return std::string(base);
  // A last part still over 40 characters keeps 15 at each end around one ellipsis. A 60-character
  // link name thus becomes 15 + 1 + 15 = 31 characters.
  return std::string(base.substr(0, kShortPathEnds)) + "\u2026" +
         std::string(base.substr(base.size() - kShortPathEnds));
}

// lstat does not follow links, so a by-id link still present counts as a hang-up even if what it
// points to is gone. An empty or relative target is never looked up and reads "unplugged".
std::string DescribeGoneCause(std::string_view strTarget) {
  struct stat st {};
  if (!strTarget.empty() && strTarget.front() == '/' &&
      ::lstat(std::string(strTarget).c_str(), &st) == 0) {
    return "hang-up";
  }
  return "unplugged";
}

std::string FormatCommSettings(const CommState& state) {
  static constexpr char kParity[] = "NOEMS";
  // Parity indexes the five letters, so 0 gives 'N'; any value of 5 or more shows '?'.
  const char cParity = state.Parity < 5 ? kParity[state.Parity] : '?';
  const char* pszStop = state.StopBits == kOneStopBit     ? "1"
                        : state.StopBits == kOne5StopBits ? "1.5"
                        : state.StopBits == kTwoStopBits  ? "2"
                                                          : "?";
  // For example, BaudRate 9600, ByteSize 8, Parity 0 and one stop bit with no flow flags give
  // "9600 8N1, no flow control".
  return std::to_string(state.BaudRate) + " " + std::to_string(state.ByteSize) + cParity + pszStop +
         ", " + FlowControl(state);
}

std::string DescribeDeviceName(std::string_view strName) {
  std::optional<DeviceDescription> d = Describe(strName);
  return d ? FullDescription(*d) : NotInTheMap(strName);
}

PortStateWords DescribePortState(DeviceHandle h, std::string_view strSelected) {
  const std::string strSeparator(kSeparator);
  std::optional<DeviceHandleInfo> info = GetDeviceHandleInfo(h);
  if (!info) {
    // A selection that normalizes to nothing has no map entry to show.
    if (NormalizeDeviceName(strSelected).empty()) return {"Closed", "Closed"};
    std::optional<DeviceDescription> d = Describe(strSelected);
    if (!d) {
      const std::string s = "Closed" + strSeparator + NotInTheMap(strSelected);
      return {s, s};
    }
    return {"Closed" + strSeparator + d->strName + std::string(kArrow) + ShortDescription(*d),
            "Closed" + strSeparator + FullDescription(*d)};
  }
  std::optional<DeviceDescription> d = Describe(info->strName);
  // The map's description is used only while the name still maps to the target the handle opened.
  // If the map changed since the open, the handle's own target is shown without a kind.
  const bool bSameTarget = d && d->strTarget == info->strTarget;
  const std::string strSettings =
      info->lastState ? FormatCommSettings(*info->lastState) : "settings not read yet";
  const std::string strGone =
      info->bGoneReported ? "gone: " + DescribeGoneCause(info->strTarget) : std::string();
  PortStateWords words;
  // The short form shows the gone cause in place of the settings; the full form below shows both.
  words.strShort =
      info->strName + std::string(kArrow) +
      (bSameTarget && !d->strProduct.empty() ? d->strProduct : ShortPath(info->strTarget)) +
      strSeparator + (strGone.empty() ? strSettings : strGone);
  words.strFull = info->strName + std::string(kArrow) + info->strTarget;
  if (bSameTarget) words.strFull += ", " + FormatDeviceKind(*d);
  words.strFull += strSeparator + strSettings;
  if (!strGone.empty()) words.strFull += strSeparator + strGone;
  return words;
}

}  // namespace qb
