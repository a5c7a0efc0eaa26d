#include "console/datatests/port_block.h"

namespace qb {

uint32_t WritePortBlock(DeviceHandle hPort, const uint8_t* pBytes, uint32_t nCount) {
  if (nCount == 0) return 0;
  return WritePort(hPort, pBytes, nCount);
}

uint32_t ReadPortBlock(DeviceHandle hPort, uint8_t* pBuffer, uint32_t nCount) {
  if (nCount == 0) return 0;
  return ReadPort(hPort, pBuffer, nCount);
}

}  // namespace qb
