// A USB serial adapter as the tty finder reports one, for tests of what the programs say about
// found devices.
#pragma once

#include "device/found_tty.h"

namespace qb {

inline constexpr const char* kSampleAdapterById =
    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0";

inline FoundTty SampleUsbAdapter() {
  FoundTty adapter;
  adapter.strTty = "ttyUSB0";
  adapter.strDevPath = "/dev/ttyUSB0";
  adapter.strByIdPath = kSampleAdapterById;
  adapter.kind = TtyKind::kUsbSerial;
  adapter.nVendorId = 0x0403;
  adapter.nProductId = 0x6001;
  adapter.strManufacturer = "FTDI";
  adapter.strProduct = "FT232R USB UART";
  adapter.strSerial = "A9XYZ";
  return adapter;
}

}  // namespace qb
