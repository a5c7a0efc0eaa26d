// Behaviour every serial port shares, whatever stands behind it (the in-memory fake, the
// emulated chip, a tty): one suite, instantiated for every kind of port in
// serial_port_suite_test.cpp. A port under test comes with its far end, through which the
// test plays the device on the other side.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device/device_api.h"

namespace qb {

class ISerialFarEnd {
 public:
  virtual ~ISerialFarEnd() = default;
  // Bytes sent to the port, as the device on the other side would send them.
  virtual void Send(const std::vector<uint8_t>& bytes) = 0;
  // Up to nCount bytes the port has sent, waiting up to nRealMs real milliseconds for them.
  virtual std::vector<uint8_t> Receive(size_t nCount, uint32_t nRealMs) = 0;
};

struct SerialPortUnderTest {
  DeviceHandle h = kInvalidHandle;  // opened exclusively
  std::shared_ptr<ISerialFarEnd> pFarEnd;
  std::shared_ptr<void> pKeepAlive;  // whatever must live as long as the port
};

struct SerialPortKind {
  std::string strName;
  std::function<SerialPortUnderTest()> open;
};

// s with the given rate and 8 data bits, no parity, one stop bit.
inline CommState With8N1(CommState s, uint32_t nRate) {
  s.BaudRate = nRate;
  s.ByteSize = 8;
  s.Parity = kNoParity;
  s.StopBits = kOneStopBit;
  return s;
}

inline void PrintTo(const SerialPortKind& kind, std::ostream* pOut) {
  *pOut << kind.strName;
}

class SerialPortSuite : public ::testing::TestWithParam<SerialPortKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  SerialPortUnderTest m_port;
};

}  // namespace qb
