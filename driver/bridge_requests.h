// The bridge driver's control requests: codes, and one operation per request that builds and
// reads its exact little-endian buffers. Code = 0x222000 + 4n (device type 0x22, function
// 0x800 + n, buffered); no request has n = 15 to 19. Every operation is synchronous and
// returns the request's success.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/device_api.h"
#include "driver/eeprom_layout.h"

namespace qb {

constexpr uint32_t BridgeRequestCode(uint32_t n) {
  return 0x222000u + 4u * n;
}

constexpr uint32_t IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR = BridgeRequestCode(0);
constexpr uint32_t IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR = BridgeRequestCode(1);
constexpr uint32_t IOCTL_BRIDGE_GET_STRING_DESCRIPTOR = BridgeRequestCode(2);
constexpr uint32_t IOCTL_BRIDGE_VENDOR_SET = BridgeRequestCode(3);
constexpr uint32_t IOCTL_BRIDGE_VENDOR_GET = BridgeRequestCode(4);
constexpr uint32_t IOCTL_BRIDGE_READ_INTERRUPT = BridgeRequestCode(5);
constexpr uint32_t IOCTL_BRIDGE_WRITE_BULK = BridgeRequestCode(6);
constexpr uint32_t IOCTL_BRIDGE_READ_BULK = BridgeRequestCode(7);
constexpr uint32_t IOCTL_BRIDGE_SET_CONTROL_STATE = BridgeRequestCode(8);
constexpr uint32_t IOCTL_BRIDGE_SET_FEATURE = BridgeRequestCode(9);
constexpr uint32_t IOCTL_BRIDGE_EEPROM_WRITE = BridgeRequestCode(10);
constexpr uint32_t IOCTL_BRIDGE_EEPROM_READ = BridgeRequestCode(11);
constexpr uint32_t IOCTL_BRIDGE_EEPROM_STATUS = BridgeRequestCode(12);
constexpr uint32_t IOCTL_BRIDGE_GET_FEATURE = BridgeRequestCode(13);
constexpr uint32_t IOCTL_BRIDGE_CLEAR_FEATURE = BridgeRequestCode(14);
constexpr uint32_t IOCTL_BRIDGE_GP0_OUTPUT_ENABLE = BridgeRequestCode(20);
constexpr uint32_t IOCTL_BRIDGE_GP1_OUTPUT_ENABLE = BridgeRequestCode(21);
constexpr uint32_t IOCTL_BRIDGE_GP0_SET = BridgeRequestCode(22);
constexpr uint32_t IOCTL_BRIDGE_GP1_SET = BridgeRequestCode(23);
constexpr uint32_t IOCTL_BRIDGE_GP0_GET = BridgeRequestCode(24);
constexpr uint32_t IOCTL_BRIDGE_GP1_GET = BridgeRequestCode(25);

// Sizes fixed by the catalogue.
constexpr uint32_t kDeviceDescriptorSize = 18;
constexpr uint32_t kConfigDescriptorHeaderSize = 9;
constexpr uint32_t kConfigDescriptorMaxSize = 0xFFFF;  // what wTotalLength can name
constexpr uint32_t kStringDescriptorBufferSize = 256;
constexpr uint32_t kVendorRequestSize = 4;  // command, parameter or answer (16-bit each)
constexpr uint32_t kInterruptPacketSize = 10;
constexpr uint32_t kControlStateSize = 4;
constexpr uint32_t kFeatureSize = 2;
constexpr uint32_t kEepromWriteOffsetSize = 1;  // the data bytes follow
constexpr uint32_t kEepromReadOffsetSize = 2;
constexpr uint32_t kEepromStatusSize = 1;
constexpr uint32_t kGpValueSize = 1;  // enable, or pin level
constexpr uint32_t kAnySize = UINT32_MAX;

// The input and output sizes a request takes. A shared request passes one buffer both ways,
// so its two sizes agree.
struct BridgeRequestShape {
  uint32_t nInMin;
  uint32_t nInMax;
  uint32_t nOutMin;
  uint32_t nOutMax;
  bool bShared;
};

struct BridgeRequestInfo {
  uint32_t nCode;
  const char* pszName;
  BridgeRequestShape shape;
};

// All requests in code order; nullptr-named entry ends the table.
const BridgeRequestInfo* BridgeRequests();
// 0 when the name is not a request's.
uint32_t FindBridgeRequestCode(std::string_view name);
// nullptr when the code is not a request's.
const char* BridgeRequestName(uint32_t nCode);
const BridgeRequestInfo* FindBridgeRequest(uint32_t nCode);
// True when the sizes are ones the request takes.
bool FitsBridgeRequestShape(const BridgeRequestShape& shape, uint32_t nIn, uint32_t nOut);

// One operation per request. Buffers shared between input and output are noted. pReturned,
// where offered, receives the count the driver reports (0 on failure).
bool BridgeGetDeviceDescriptor(DeviceHandle h, uint8_t* pBuffer18,
                               uint32_t* pReturned = nullptr);  // shared, 18
bool BridgeGetConfigDescriptor(DeviceHandle h, uint8_t* pBuffer, uint32_t nSize,
                               uint32_t* pReturned = nullptr);  // shared, N
bool BridgeGetStringDescriptor(DeviceHandle h, uint8_t* pBuffer256,
                               uint32_t* pReturned = nullptr);  // shared; byte 0 = index
bool BridgeVendorSet(DeviceHandle h, uint16_t nCommand, uint16_t nParameter);
bool BridgeVendorGet(DeviceHandle h, uint16_t nCommand, uint8_t* pBuffer4);  // shared, 4
bool BridgeReadInterrupt(DeviceHandle h, uint8_t* pBuffer10);
bool BridgeWriteBulk(DeviceHandle h, const uint8_t* pData, uint32_t nCount);
bool BridgeReadBulk(DeviceHandle h, uint8_t* pBuffer, uint32_t nSize, uint32_t* pReturned);
bool BridgeSetControlState(DeviceHandle h, uint32_t nState);
bool BridgeSetFeature(DeviceHandle h, uint16_t nFeature);
// Input: start offset (8-bit) then the data bytes.
bool BridgeEepromWrite(DeviceHandle h, uint8_t nOffset, const uint8_t* pData, uint32_t nCount);
// Input: start offset (16-bit); output: nCount bytes from the offset.
bool BridgeEepromRead(DeviceHandle h, uint16_t nOffset, uint8_t* pBuffer, uint32_t nCount,
                      uint32_t* pReturned);
bool BridgeEepromStatus(DeviceHandle h, uint8_t* pStatus);
bool BridgeGetFeature(DeviceHandle h, uint16_t* pValue);  // *pValue is 0 before the request
bool BridgeClearFeature(DeviceHandle h);
bool BridgeGpOutputEnable(DeviceHandle h, int nPin, uint8_t nEnable);  // nPin 0 or 1
bool BridgeGpSet(DeviceHandle h, int nPin, uint8_t nLevel);
bool BridgeGpGet(DeviceHandle h, int nPin, uint8_t* pLevel);

}  // namespace qb
