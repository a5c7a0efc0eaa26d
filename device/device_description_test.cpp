/*
 * Tests that device descriptions say what stands behind each name. Each test builds a map from
 * text and may attach found ttys. It then checks one entry's text from DescribeDevice and
 * FormatDeviceDescription, the text for the map in force, the aligned list lines, and the JSON
 * list.
 */
#include "device/device_description.h"

#include <gtest/gtest.h>

#include "device/device_api.h"
#include "testing/sample_adapters.h"

namespace qb {
namespace {

TEST(DeviceDescriptionTest, SaysWhatStandsBehindEachName) {
  CDeviceMap map = CDeviceMap::FromText(
      "[devices]\nCOM3 = emulated\nUSBCOM-1 = emulated:COM3\nUSBCOM-2 = emulated:COM10\n"
      "COM4 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0\n"
      "COM5 = /dev/ttyS0\nCOM6 = /nonexistent/ttyUSB7\nCOM7 = /dev/null\nCOM8 = fake\n");
  FoundTty uart;
  uart.strTty = "ttyS0";
  uart.strDevPath = "/dev/ttyS0";
  // The found ttys let COM4's stable link and COM5's /dev path be matched to an adapter and a
  // UART. COM6 and COM7 match no found tty, and only COM6 is expected as not present.
  map.SetFoundTtys({SampleUsbAdapter(), uart});

  // The first name has the "\\.\" prefix and lower case, which shows that lookups normalize the
  // name. USBCOM-2 points at COM10, which the map lacks, and that is reported rather than refused.
  const std::pair<const char*, const char*> cases[] = {
      {"\\\\.\\com3", "COM3: emulated, emulated chip"},
      {"USBCOM-1", "USBCOM-1: emulated:COM3, bridge driver of COM3's emulated chip"},
      {"USBCOM-2", "USBCOM-2: emulated:COM10, bridge driver of COM10, not in the map"},
      {"COM4",
       "COM4: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0, USB serial adapter "
       "0403:6001 FTDI FT232R USB UART, serial A9XYZ"},
      {"COM5", "COM5: /dev/ttyS0, platform UART"},
      {"COM6", "COM6: /nonexistent/ttyUSB7, tty, not present"},
      {"COM7", "COM7: /dev/null, tty"},
      {"COM8", "COM8: fake, unknown kind of target"},
  };
  for (const auto& [name, expected] : cases) {
    DeviceDescription d;
    ASSERT_TRUE(DescribeDevice(map, name, &d)) << name;
    EXPECT_EQ(FormatDeviceDescription(d), expected);
  }
  DeviceDescription d;
  // A name missing from the map gives false rather than a description.
  EXPECT_FALSE(DescribeDevice(map, "COM9", &d));
  // DescribeDevices yields exactly one description per map entry.
  EXPECT_EQ(DescribeDevices(map).size(), map.Entries().size());
}

// The manufacturer "Arduino" already begins the product "Arduino Uno", so the expected text names
// it once. Product id 0x43 prints as four hex digits, 0043.
TEST(DeviceDescriptionTest, ManufacturerIsNotSaidTwice) {
  CDeviceMap map = CDeviceMap::FromText("[devices]\nCOM4 = /dev/ttyACM0\n");
  FoundTty acm;
  acm.strDevPath = "/dev/ttyACM0";
  acm.kind = TtyKind::kUsbAcm;
  acm.nVendorId = 0x2341;
  acm.nProductId = 0x43;
  acm.strManufacturer = "Arduino";
  acm.strProduct = "Arduino Uno";
  map.SetFoundTtys({acm});
  DeviceDescription d;
  ASSERT_TRUE(DescribeDevice(map, "COM4", &d));
  EXPECT_EQ(FormatDeviceDescription(d), "COM4: /dev/ttyACM0, USB ACM device 2341:0043 Arduino Uno");
}

TEST(DeviceDescriptionTest, TheMapInForceDescribesAName) {
  // With the defaults installed, the one-argument DescribeDevice always returns text, even for an
  // unknown name. An empty name shows as "(no name)".
  SetDeviceMap(CDeviceMap::Defaults());
  EXPECT_EQ(DescribeDevice("com3"), "COM3: emulated, emulated chip");
  EXPECT_EQ(DescribeDevice("\\\\.\\COM9"), "COM9: not in the device map");
  EXPECT_EQ(DescribeDevice(""), "(no name): not in the device map");
}

TEST(DeviceDescriptionTest, TheListLinesUpItsColumns) {
  CDeviceMap map = CDeviceMap::FromText(
      "[devices]\nCOM3 = emulated\nUSBCOM-1 = emulated:COM3\nCOM12 = /nonexistent/tty-link\n");
  // Rows follow the map's string order, so COM12 sorts before COM3. The widest name, USBCOM-1, has
  // 8 characters, so every name column is padded to 10; targets are padded the same way.
  EXPECT_EQ(DeviceListLines(map),
            (std::vector<std::string>{
                "COM12     /nonexistent/tty-link  tty, not present",
                "COM3      emulated               emulated chip",
                "USBCOM-1  emulated:COM3          bridge driver of COM3's emulated chip"}));
  EXPECT_TRUE(DeviceListLines(CDeviceMap()).empty());
}

TEST(DeviceDescriptionTest, TheJsonListHasEveryFieldAndStaysValid) {
  CDeviceMap map = CDeviceMap::FromText(
      "[devices]\nCOM3 = emulated\n"
      "COM4 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0\n");
  FoundTty odd = SampleUsbAdapter();
  // A device's own strings may hold quotes, control bytes and bytes that are not UTF-8.
  odd.strManufacturer = "";
  odd.strProduct = "Say \"hi\"\\\t\xff\xC3\xA9";
  odd.strSerial = "";
  map.SetFoundTtys({odd});
  // The device's own product text has its quote, backslash and tab escaped. An entry without an
  // adapter, like COM3, has null for usb_id, product and serial.
  EXPECT_EQ(DeviceListJson(map),
            "[\n"
            "  {\"name\": \"COM3\", \"target\": \"emulated\", \"kind\": \"emulated chip\", "
            "\"usb_id\": null, \"product\": null, \"serial\": null},\n"
            "  {\"name\": \"COM4\", \"target\": "
            "\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0\", \"kind\": \"USB "
            "serial adapter\", \"usb_id\": \"0403:6001\", \"product\": \"Say \\\"hi\\\"\\\\\\u0009"
            "\xEF\xBF\xBD\xC3\xA9\", \"serial\": null}\n"
            "]\n");
  // An empty map still gives a valid, empty JSON array.
  EXPECT_EQ(DeviceListJson(CDeviceMap()), "[\n]\n");
}

}  // namespace
}  // namespace qb
