/*
 * Catalogues the bridge driver's requests and sends each one with its buffer laid out. A table
 * gives every request its code, name and allowed input and output sizes; lookups walk it to the
 * nullptr-named end. Each operation packs its arguments little-endian, then calls Send, or
 * SendShared when one buffer goes both ways, and returns the request's success.
 */
#include "driver/bridge_requests.h"

#include <cstring>
#include <vector>

namespace qb {
namespace {

// An EEPROM write sends one offset byte then at most kEepromSize data bytes.
constexpr uint32_t kEepromWriteMax = kEepromWriteOffsetSize + kEepromSize;

// Each shape is {in min, in max, out min, out max, shared}; kAnySize as a maximum admits any size,
// and the final nullptr-named entry stops every walk.
constexpr BridgeRequestInfo kRequests[] = {
    {IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR,
     "IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR",
     {kDeviceDescriptorSize, kDeviceDescriptorSize, kDeviceDescriptorSize, kDeviceDescriptorSize,
      true}},
    {IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR,
     "IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR",
     {1, kConfigDescriptorMaxSize, 1, kConfigDescriptorMaxSize, true}},
    {IOCTL_BRIDGE_GET_STRING_DESCRIPTOR,
     "IOCTL_BRIDGE_GET_STRING_DESCRIPTOR",
     {kStringDescriptorBufferSize, kStringDescriptorBufferSize, kStringDescriptorBufferSize,
      kStringDescriptorBufferSize, true}},
    {IOCTL_BRIDGE_VENDOR_SET,
     "IOCTL_BRIDGE_VENDOR_SET",
     {kVendorRequestSize, kVendorRequestSize, 0, 0, false}},
    {IOCTL_BRIDGE_VENDOR_GET,
     "IOCTL_BRIDGE_VENDOR_GET",
     {kVendorRequestSize, kVendorRequestSize, kVendorRequestSize, kVendorRequestSize, true}},
    {IOCTL_BRIDGE_READ_INTERRUPT,
     "IOCTL_BRIDGE_READ_INTERRUPT",
     {0, 0, kInterruptPacketSize, kInterruptPacketSize, false}},
    {IOCTL_BRIDGE_WRITE_BULK, "IOCTL_BRIDGE_WRITE_BULK", {0, kAnySize, 0, 0, false}},
    {IOCTL_BRIDGE_READ_BULK, "IOCTL_BRIDGE_READ_BULK", {0, 0, 0, kAnySize, false}},
    {IOCTL_BRIDGE_SET_CONTROL_STATE,
     "IOCTL_BRIDGE_SET_CONTROL_STATE",
     {kControlStateSize, kControlStateSize, 0, 0, false}},
    {IOCTL_BRIDGE_SET_FEATURE,
     "IOCTL_BRIDGE_SET_FEATURE",
     {kFeatureSize, kFeatureSize, 0, 0, false}},
    {IOCTL_BRIDGE_EEPROM_WRITE,
     "IOCTL_BRIDGE_EEPROM_WRITE",
     {kEepromWriteOffsetSize, kEepromWriteMax, 0, 0, false}},
    {IOCTL_BRIDGE_EEPROM_READ,
     "IOCTL_BRIDGE_EEPROM_READ",
     {kEepromReadOffsetSize, kEepromReadOffsetSize, 0, kEepromSize, false}},
    {IOCTL_BRIDGE_EEPROM_STATUS,
     "IOCTL_BRIDGE_EEPROM_STATUS",
     {0, 0, kEepromStatusSize, kEepromStatusSize, false}},
    {IOCTL_BRIDGE_GET_FEATURE,
     "IOCTL_BRIDGE_GET_FEATURE",
     {0, 0, kFeatureSize, kFeatureSize, false}},
    {IOCTL_BRIDGE_CLEAR_FEATURE, "IOCTL_BRIDGE_CLEAR_FEATURE", {0, 0, 0, 0, false}},
    {IOCTL_BRIDGE_GP0_OUTPUT_ENABLE,
     "IOCTL_BRIDGE_GP0_OUTPUT_ENABLE",
     {kGpValueSize, kGpValueSize, 0, 0, false}},
    {IOCTL_BRIDGE_GP1_OUTPUT_ENABLE,
     "IOCTL_BRIDGE_GP1_OUTPUT_ENABLE",
     {kGpValueSize, kGpValueSize, 0, 0, false}},
    {IOCTL_BRIDGE_GP0_SET, "IOCTL_BRIDGE_GP0_SET", {kGpValueSize, kGpValueSize, 0, 0, false}},
    {IOCTL_BRIDGE_GP1_SET, "IOCTL_BRIDGE_GP1_SET", {kGpValueSize, kGpValueSize, 0, 0, false}},
    {IOCTL_BRIDGE_GP0_GET, "IOCTL_BRIDGE_GP0_GET", {0, 0, kGpValueSize, kGpValueSize, false}},
    {IOCTL_BRIDGE_GP1_GET, "IOCTL_BRIDGE_GP1_GET", {0, 0, kGpValueSize, kGpValueSize, false}},
    {0, nullptr, {}},
};

// Passes pReturned the count from DeviceIoControl even when the request fails.
bool Send(DeviceHandle h, uint32_t nCode, const void* pIn, uint32_t nIn, void* pOut, uint32_t nOut,
          uint32_t* pReturned = nullptr) {
  uint32_t nReturned = 0;
  bool ok = DeviceIoControl(h, nCode, pIn, nIn, pOut, nOut, &nReturned);
  if (pReturned != nullptr) *pReturned = nReturned;
  return ok;
}

// A shared buffer: the same bytes go in and come back.
bool SendShared(DeviceHandle h, uint32_t nCode, uint8_t* pBuffer, uint32_t nSize,
                uint32_t* pReturned = nullptr) {
  // A copy keeps the input apart from pBuffer, which the answer overwrites.
  std::vector<uint8_t> in(pBuffer, pBuffer + nSize);
  return Send(h, nCode, in.data(), nSize, pBuffer, nSize, pReturned);
}

// Low byte first: 0x2345 becomes 45 23.
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

const BridgeRequestInfo* BridgeRequests() {
  return kRequests;
}

uint32_t FindBridgeRequestCode(std::string_view name) {
  // Linear walk; a name in no entry reaches the sentinel.
  for (const BridgeRequestInfo* p = kRequests; p->pszName != nullptr; ++p) {
    if (name == p->pszName) return p->nCode;
  }
  // 0 cannot collide with a code, since every code is at least 0x222000.
  return 0;
}

const BridgeRequestInfo* FindBridgeRequest(uint32_t nCode) {
  for (const BridgeRequestInfo* p = kRequests; p->pszName != nullptr; ++p) {
    if (p->nCode == nCode) return p;
  }
  return nullptr;
}

const char* BridgeRequestName(uint32_t nCode) {
  const BridgeRequestInfo* p = FindBridgeRequest(nCode);
  return p != nullptr ? p->pszName : nullptr;
}

bool FitsBridgeRequestShape(const BridgeRequestShape& shape, uint32_t nIn, uint32_t nOut) {
  // Example: the config descriptor shape takes 9 in and 9 out, but not 9 in and 10 out because it
  // is shared, nor 0 and 0 because both minimums are 1.
  return nIn >= shape.nInMin && nIn <= shape.nInMax && nOut >= shape.nOutMin &&
         nOut <= shape.nOutMax && (!shape.bShared || nIn == nOut);
}

bool BridgeGetDeviceDescriptor(DeviceHandle h, uint8_t* pBuffer18, uint32_t* pReturned) {
  return SendShared(h, IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, pBuffer18, kDeviceDescriptorSize,
                    pReturned);
}

bool BridgeGetConfigDescriptor(DeviceHandle h, uint8_t* pBuffer, uint32_t nSize,
                               uint32_t* pReturned) {
  return SendShared(h, IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR, pBuffer, nSize, pReturned);
}

bool BridgeGetStringDescriptor(DeviceHandle h, uint8_t* pBuffer256, uint32_t* pReturned) {
  return SendShared(h, IOCTL_BRIDGE_GET_STRING_DESCRIPTOR, pBuffer256, kStringDescriptorBufferSize,
                    pReturned);
}

bool BridgeVendorSet(DeviceHandle h, uint16_t nCommand, uint16_t nParameter) {
  // Four bytes: command, then parameter, each 16-bit little-endian; nothing comes back.
  uint8_t in[kVendorRequestSize];
  PutLe16(in, nCommand);
  PutLe16(in + 2, nParameter);
  return Send(h, IOCTL_BRIDGE_VENDOR_SET, in, sizeof in, nullptr, 0);
}

bool BridgeVendorGet(DeviceHandle h, uint16_t nCommand, uint8_t* pBuffer4) {
  // The command is written into the caller's buffer, which then carries the answer; the parameter
  // half is sent as zero.
  PutLe16(pBuffer4, nCommand);
  PutLe16(pBuffer4 + 2, 0);
  return SendShared(h, IOCTL_BRIDGE_VENDOR_GET, pBuffer4, kVendorRequestSize);
}

bool BridgeReadInterrupt(DeviceHandle h, uint8_t* pBuffer10) {
  return Send(h, IOCTL_BRIDGE_READ_INTERRUPT, nullptr, 0, pBuffer10, kInterruptPacketSize);
}

bool BridgeWriteBulk(DeviceHandle h, const uint8_t* pData, uint32_t nCount) {
  return Send(h, IOCTL_BRIDGE_WRITE_BULK, pData, nCount, nullptr, 0);
}

bool BridgeReadBulk(DeviceHandle h, uint8_t* pBuffer, uint32_t nSize, uint32_t* pReturned) {
  return Send(h, IOCTL_BRIDGE_READ_BULK, nullptr, 0, pBuffer, nSize, pReturned);
}

bool BridgeSetControlState(DeviceHandle h, uint32_t nState) {
  uint8_t in[kControlStateSize];
  // Low word first, then high: 0x7FFFFFFF goes out as FF FF FF 7F.
  PutLe16(in, static_cast<uint16_t>(nState & 0xFFFF));
  PutLe16(in + 2, static_cast<uint16_t>(nState >> 16));
  return Send(h, IOCTL_BRIDGE_SET_CONTROL_STATE, in, sizeof in, nullptr, 0);
}

bool BridgeSetFeature(DeviceHandle h, uint16_t nFeature) {
  uint8_t in[kFeatureSize];
  PutLe16(in, nFeature);
  return Send(h, IOCTL_BRIDGE_SET_FEATURE, in, sizeof in, nullptr, 0);
}

bool BridgeEepromWrite(DeviceHandle h, uint8_t nOffset, const uint8_t* pData, uint32_t nCount) {
  // One offset byte followed by nCount data bytes in a single buffer.
  std::vector<uint8_t> in(kEepromWriteOffsetSize + static_cast<size_t>(nCount));
  in[0] = nOffset;
  // With nCount 0 only the offset is sent and pData is not read.
  if (nCount != 0) std::memcpy(in.data() + kEepromWriteOffsetSize, pData, nCount);
  return Send(h, IOCTL_BRIDGE_EEPROM_WRITE, in.data(), static_cast<uint32_t>(in.size()), nullptr,
              0);
}

bool BridgeEepromRead(DeviceHandle h, uint16_t nOffset, uint8_t* pBuffer, uint32_t nCount,
                      uint32_t* pReturned) {
  uint8_t in[kEepromReadOffsetSize];
  // Unlike the write, the read offset is 16-bit.
  PutLe16(in, nOffset);
  return Send(h, IOCTL_BRIDGE_EEPROM_READ, in, sizeof in, pBuffer, nCount, pReturned);
}

bool BridgeEepromStatus(DeviceHandle h, uint8_t* pStatus) {
  return Send(h, IOCTL_BRIDGE_EEPROM_STATUS, nullptr, 0, pStatus, kEepromStatusSize);
}

bool BridgeGetFeature(DeviceHandle h, uint16_t* pValue) {
  // Zeroed first, so a request that writes nothing yields 0.
  uint8_t out[kFeatureSize] = {0, 0};
  bool ok = Send(h, IOCTL_BRIDGE_GET_FEATURE, nullptr, 0, out, sizeof out);
  *pValue = static_cast<uint16_t>(out[0] | (out[1] << 8));
  return ok;
}

bool BridgeClearFeature(DeviceHandle h) {
  return Send(h, IOCTL_BRIDGE_CLEAR_FEATURE, nullptr, 0, nullptr, 0);
}

bool BridgeGpOutputEnable(DeviceHandle h, int nPin, uint8_t nEnable) {
  // nPin 0 selects GP0; every other value selects GP1.
  uint32_t code = nPin == 0 ? IOCTL_BRIDGE_GP0_OUTPUT_ENABLE : IOCTL_BRIDGE_GP1_OUTPUT_ENABLE;
  return Send(h, code, &nEnable, kGpValueSize, nullptr, 0);
}

bool BridgeGpSet(DeviceHandle h, int nPin, uint8_t nLevel) {
  uint32_t code = nPin == 0 ? IOCTL_BRIDGE_GP0_SET : IOCTL_BRIDGE_GP1_SET;
  return Send(h, code, &nLevel, kGpValueSize, nullptr, 0);
}

bool BridgeGpGet(DeviceHandle h, int nPin, uint8_t* pLevel) {
  uint32_t code = nPin == 0 ? IOCTL_BRIDGE_GP0_GET : IOCTL_BRIDGE_GP1_GET;
  return Send(h, code, nullptr, 0, pLevel, kGpValueSize);
}

}  // namespace qb
