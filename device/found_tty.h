// A tty found on the machine (in sysfs): what it is and how to open it. Serial adapters on USB
// and ACM devices get COM names of their own; platform UARTs are only described.
#pragma once

#include <cstdint>
#include <string>

namespace qb {

enum class TtyKind { kUsbSerial, kUsbAcm, kPlatformUart };

struct FoundTty {
  std::string strTty;       // "ttyUSB0"
  std::string strDevPath;   // "/dev/ttyUSB0"
  std::string strByIdPath;  // "/dev/serial/by-id/usb-..." or empty
  TtyKind kind = TtyKind::kPlatformUart;
  uint16_t nVendorId = 0;
  uint16_t nProductId = 0;
  std::string strManufacturer;
  std::string strProduct;
  std::string strSerial;
  // Stays the same when the adapter is unplugged and plugged in again; empty for platform UARTs.
  // Units that share vendor, product and serial number share it too.
  std::string strIdentity;
  // The USB port it is plugged into ("1-1.2"), which tells such units apart; empty for UARTs.
  std::string strUsbPath;
  // What of it could not be read ("PATH: not a regular file"); such a tty gets no COM name.
  std::string strProblem;
  // The COM name it was given; empty when the device map names it or it is not taken.
  std::string strComName;

  // The path it opens through: the stable link when there is one.
  const std::string& Target() const { return strByIdPath.empty() ? strDevPath : strByIdPath; }
  bool IsAdapter() const { return kind != TtyKind::kPlatformUart; }
};

}  // namespace qb
