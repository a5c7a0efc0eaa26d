// What stands behind a device name, in words: for the console's status bar and for
// `qbscript --list-devices`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/device_map.h"

namespace qb {

struct DeviceDescription {
  std::string strName;           // canonical: "COM4"
  std::string strTarget;         // the map's right-hand side
  std::string strKind;           // "emulated chip", "USB serial adapter", "tty", ...
  std::string strVendorProduct;  // "0403:6001"; empty when not on USB
  std::string strProduct;        // manufacturer and product as the device names them
  std::string strSerial;         // empty when the device has none
};

// The description of strName in map; false when the map does not name it.
bool DescribeDevice(const CDeviceMap& map, std::string_view strName,
                    DeviceDescription* pDescription);
// Every name of map, in name order.
std::vector<DeviceDescription> DescribeDevices(const CDeviceMap& map);

// "COM4: /dev/ttyUSB0, USB serial adapter 0403:6001 FTDI FT232R USB UART, serial A9XYZ"
std::string FormatDeviceDescription(const DeviceDescription& description);

// "USB serial adapter 0403:6001 FTDI FT232R USB UART, serial A9XYZ": what it is, in words.
std::string FormatDeviceKind(const DeviceDescription& description);

// One line per name of map: name and target (each padded to the longest), what it is.
std::vector<std::string> DeviceListLines(const CDeviceMap& map);
// The same list as a JSON array of objects with the keys name, target, kind, usb_id
// ("0403:6001"), product and serial (null when unknown), one object a line.
std::string DeviceListJson(const CDeviceMap& map);

// The line for strName in the map in force, or "NAME: not in the device map".
std::string DescribeDevice(std::string_view strName);

}  // namespace qb
