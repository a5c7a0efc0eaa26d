// The words a status bar shows for a port: what a name stands for, and an open port's state
// with the settings it last read or took.
#pragma once

#include <string>
#include <string_view>

#include "platform/comm.h"
#include "platform/device_api.h"

namespace qb {

// "9600 8N1, RTS/CTS": rate, data bits, parity, stop bits and flow control.
std::string FormatCommSettings(const CommState& state);
// "COM4 → /dev/ttyUSB0, USB serial adapter 0403:6001 FT232R USB UART, serial A9XYZ": the
// map's target and what stands behind it; or "COM9: not in the device map".
std::string DescribeDeviceName(std::string_view strName);
// An open handle: "COM4 → /dev/ttyUSB0 · 9600 8N1, no flow control" (its settings as last
// read); an invalid one: "Closed · " and what strSelected stands for.
std::string DescribePortState(DeviceHandle h, std::string_view strSelected);

}  // namespace qb
