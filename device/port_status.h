// The words a status bar shows for a port: what a name stands for, and an open port's state
// with the settings it last read or took.
#pragma once

#include <string>
#include <string_view>

#include "device/comm.h"
#include "device/device_api.h"

namespace qb {

// "9600 8N1, RTS/CTS": rate, data bits, parity, stop bits and flow control.
std::string FormatCommSettings(const CommState& state);
// "COM4 → /dev/ttyUSB0, USB serial adapter 0403:6001 FT232R USB UART, serial A9XYZ": the
// map's target and what stands behind it; or "COM9: not in the device map".
std::string DescribeDeviceName(std::string_view strName);
// A status field's words for a port. strShort fits a field: an open handle is
// "COM4 → FTDI FT232R USB UART · 9600 8N1, no flow control" (the adapter's product, or its
// path shortened, and the settings as last read or taken), and "COM4 → … · gone: hang-up"
// once its device went away; an invalid one is "Closed · " and what strSelected stands for.
// strFull says the same for the field's tip: the whole path and what stands behind it.
struct PortStateWords {
  std::string strShort;
  std::string strFull;
};
// Both from one look at the handle and the device map.
PortStateWords DescribePortState(DeviceHandle h, std::string_view strSelected);
// A path cut to fit a status field: whole when short, else its last part, cut in the middle
// when that is long too.
std::string ShortPath(std::string_view strPath);
// "hang-up" while the device's path (or link) is still there, "unplugged" once it is not.
std::string DescribeGoneCause(std::string_view strTarget);

}  // namespace qb
