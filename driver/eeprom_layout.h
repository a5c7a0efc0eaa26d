// The chip's configuration EEPROM and the 30-byte configuration image it reads its USB
// identity and hardware options from, stored from offset 0: where each field lies, what the
// option bits mean, and the image the chip comes from the factory with. Multi-byte fields are
// little-endian. The writer builds and reads images by it; the emulated chip takes its
// identity from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qb {

// The whole EEPROM: the 8-bit start offset of IOCTL_BRIDGE_EEPROM_WRITE reaches every byte.
constexpr size_t kEepromSize = 256;

constexpr uint32_t kEepromImageSize = 30;
constexpr uint16_t kImageSignature = 0x0E3C;  // bytes 0-1 of a programmed EEPROM
constexpr uint8_t kSerialFlag = 0x69;         // byte 11: a serial number follows

// Byte offsets.
constexpr size_t kOffsetSignature = 0;
constexpr size_t kOffsetVendorId = 2;
constexpr size_t kOffsetProductId = 4;
constexpr size_t kOffsetRelease = 6;
constexpr size_t kOffsetDcr0 = 8;  // DCR0, DCR1, DCR2 follow one another
constexpr size_t kOffsetDcr1 = 9;  // no bit of it has a meaning of its own here
constexpr size_t kOffsetDcr2 = 10;
constexpr size_t kOffsetSerialFlag = 11;
constexpr size_t kOffsetSerial = 12;  // UTF-16LE, up to 8 units and a zero unit
constexpr size_t kSerialUnits = 9;    // the serial area's size in code units, terminator included
constexpr size_t kSerialMaxUnits = kSerialUnits - 1;  // the longest serial number a write stores

// DCR0. A flow-control choice is written into bits 7-4 and read from bits 7-5.
constexpr uint8_t kDcr0FlowWriteMask = 0xF0;
constexpr uint8_t kDcr0FlowReadMask = 0xE0;
constexpr uint8_t kDcr0FlowNone = 0x00;
constexpr uint8_t kDcr0FlowHardware = 0x60;
constexpr uint8_t kDcr0FlowSoftware = 0xC0;
// Bits 1-0, the shutdown pin mode.
constexpr uint8_t kDcr0ShutdownMask = 0x03;
constexpr uint8_t kDcr0ShutdownHigh = 0x00;
constexpr uint8_t kDcr0ShutdownLowSuspend = 0x01;  // output low during suspend
constexpr uint8_t kDcr0ShutdownLow = 0x02;
constexpr uint8_t kDcr0ShutdownHighSuspend = 0x03;  // output high during suspend

// DCR2. Bits 7-6, serial port output during suspend: 01 disabled, 10 set high; 00 and 11 name
// no choice.
constexpr uint8_t kDcr2OutputMask = 0xC0;
constexpr uint8_t kDcr2OutputDisable = 0x40;
constexpr uint8_t kDcr2OutputHigh = 0x80;
constexpr uint8_t kDcr2LightLoad = 0x00;  // 100 mA
constexpr uint8_t kDcr2HeavyLoad = 0x20;  // 500 mA
// Bits 4-0: wake-up triggers.
constexpr uint8_t kDcr2WakeRxd = 0x10;
constexpr uint8_t kDcr2WakeDsr = 0x08;
constexpr uint8_t kDcr2WakeRi = 0x04;
constexpr uint8_t kDcr2WakeDcd = 0x02;
constexpr uint8_t kDcr2WakeCts = 0x01;

// VID 0E3C, PID 7140, release 0300, option bytes 01 00 44, no serial number. The writer's
// built-in defaults are these values.
constexpr std::array<uint8_t, kEepromImageSize> kFactoryImage = {0x3C, 0x0E, 0x3C, 0x0E, 0x40, 0x71,
                                                                 0x00, 0x03, 0x01, 0x00, 0x44};

// The little-endian 16-bit field at nOffset of an image.
uint16_t ImageField16(const uint8_t* pImage, size_t nOffset);
// True when bytes 0-1 of the image hold the signature.
bool HasImageSignature(const uint8_t* pImage);
// The serial area's code units up to the first zero unit, or all nine when there is none;
// whether the serial flag is set is the caller's question.
std::u16string ImageSerialUnits(const uint8_t* pImage);

}  // namespace qb
