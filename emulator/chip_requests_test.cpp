/*
 * Drives an emulated chip through the bridge requests over a handle to COM3, opened exclusively
 * before every test and closed after it. A table runs every request once, in order, on a new chip;
 * later cases rely on state left by earlier ones. Focused tests then cover vendor registers,
 * remote wake-up, the GP pins, EEPROM write timing on the fixture's clock, descriptors built from
 * the EEPROM, serial-state latching, the bulk pipes, control lines, failure injection, and
 * unplugging.
 */
#include <gtest/gtest.h>

#include "driver/bridge_requests.h"
#include "testing/emulator_fixture.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;

class ChipRequestsTest : public CEmulatorTest {
 protected:
  void SetUp() override {
    CEmulatorTest::SetUp();
    m_h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
    ASSERT_NE(m_h, kInvalidHandle);
    m_pChip = FindEmulatedChip("COM3");
    ASSERT_NE(m_pChip, nullptr);
  }
  void TearDown() override {
    CloseDevice(m_h);
    // Drops this test's reference to the chip before the base fixture tears down.
    m_pChip.reset();
    CEmulatorTest::TearDown();
  }

  // Sends a request; the output buffer starts as 0xEE so untouched bytes show.
  bool Send(uint32_t nCode, const Bytes& in, uint32_t nOut, Bytes* pOut = nullptr) {
    Bytes out(nOut, 0xEE);
    // If the call never sets the count, out grows to 12345 bytes and the comparison fails, which
    // shows the fault.
    uint32_t nReturned = 12345;
    // Empty vectors go in as null pointers, so a zero length always pairs with a null buffer.
    bool bOk = DeviceIoControl(m_h, nCode, in.empty() ? nullptr : in.data(),
                               static_cast<uint32_t>(in.size()), out.empty() ? nullptr : out.data(),
                               nOut, &nReturned);
    // Trimmed to the reported count, so a failed request, which reports 0, compares equal to an
    // empty expectation.
    out.resize(nReturned);
    if (pOut != nullptr) *pOut = out;
    return bOk;
  }

  Bytes Interrupt() {
    Bytes out;
    // Each read takes the serial state, so latched error bits show once.
    EXPECT_TRUE(Send(IOCTL_BRIDGE_READ_INTERRUPT, {}, 10, &out));
    return out;
  }

  DeviceHandle m_h = kInvalidHandle;
  std::shared_ptr<CEmulatedChip> m_pChip;
};

Bytes Zeros(size_t n) {
  return Bytes(n, 0);
}

Bytes WithIndex(uint8_t nIndex) {
  // String requests take a 256-byte input, with the index in byte 0.
  Bytes b(256, 0);
  b[0] = nIndex;
  return b;
}

TEST_F(ChipRequestsTest, EachRequestInTurnOnANewChip) {
  // The cases share one chip and run in order. "vendor get" sees the 3 from "vendor set", "get
  // feature, wake-up on" follows "set feature 1", and "eeprom read near the end" finds the 0x5A
  // from "eeprom write, last byte".
  struct Case {
    const char* pszWhat;
    uint32_t nCode;
    Bytes in;
    uint32_t nOut;
    bool bOk;
    Bytes out;  // the bytes returned
  };
  // Vendor 0x0E3C, product 0x7140 and release 0x0300, low byte first at bytes 8-13, taken from the
  // factory image.
  const Bytes kDevice = {18, 1, 0x10, 1, 0, 0, 0, 64, 0x3C, 0x0E, 0x40, 0x71, 0, 3, 1, 2, 0, 1};
  // A new chip's first 30 EEPROM bytes: the 11 factory bytes followed by zeros.
  const Bytes kImage = {0x3C, 0x0E, 0x3C, 0x0E, 0x40, 0x71, 0x00, 0x03, 0x01, 0x00,
                        0x44, 0,    0,    0,    0,    0,    0,    0,    0,    0,
                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
  // Descriptor sizes are checked against each other: 9 bytes in and 39 out is refused, while 4 and
  // 4 is accepted and returns the first 4 bytes of the header.
  const Case cases[] = {
      {"device descriptor", IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, Zeros(18), 18, true, kDevice},
      {"device descriptor, short buffer",
       IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR,
       Zeros(17),
       17,
       false,
       {}},
      {"device descriptor, no input", IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, {}, 18, false, {}},
      {"configuration header",
       IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR,
       Zeros(9),
       9,
       true,
       {9, 2, 39, 0, 1, 1, 0, 0xA0, 50}},
      {"configuration, larger buffer",
       IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR,
       Zeros(4),
       4,
       true,
       {9, 2, 39, 0}},
      {"configuration, in and out differ",
       IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR,
       Zeros(9),
       39,
       false,
       {}},
      {"string 0", IOCTL_BRIDGE_GET_STRING_DESCRIPTOR, WithIndex(0), 256, true, {4, 3, 9, 4}},
      {"string 3 without serial",
       IOCTL_BRIDGE_GET_STRING_DESCRIPTOR,
       WithIndex(3),
       256,
       true,
       {2, 3}},
      {"string 4", IOCTL_BRIDGE_GET_STRING_DESCRIPTOR, WithIndex(4), 256, false, {}},
      {"string, small buffer", IOCTL_BRIDGE_GET_STRING_DESCRIPTOR, Zeros(64), 64, false, {}},
      {"vendor set", IOCTL_BRIDGE_VENDOR_SET, {5, 0, 3, 0}, 0, true, {}},
      {"vendor set, 2 bytes", IOCTL_BRIDGE_VENDOR_SET, {5, 0}, 0, false, {}},
      {"vendor get", IOCTL_BRIDGE_VENDOR_GET, {5, 0, 0, 0}, 4, true, {3, 0, 0, 0}},
      {"vendor get, untouched", IOCTL_BRIDGE_VENDOR_GET, {6, 0, 0, 0}, 4, true, {0, 0, 0, 0}},
      {"vendor get, 1-byte answer", IOCTL_BRIDGE_VENDOR_GET, {5, 0, 0, 0}, 1, false, {}},
      {"interrupt",
       IOCTL_BRIDGE_READ_INTERRUPT,
       {},
       10,
       true,
       {0xA1, 0x20, 0, 0, 0, 0, 2, 0, 0, 0}},
      {"interrupt, 8 bytes", IOCTL_BRIDGE_READ_INTERRUPT, {}, 8, false, {}},
      {"write bulk, nothing", IOCTL_BRIDGE_WRITE_BULK, {}, 0, true, {}},
      {"write bulk with output", IOCTL_BRIDGE_WRITE_BULK, {1}, 1, false, {}},
      {"read bulk, nothing arrived", IOCTL_BRIDGE_READ_BULK, {}, 64, true, {}},
      {"control state", IOCTL_BRIDGE_SET_CONTROL_STATE, {0, 0, 0, 0}, 0, true, {}},
      {"control state, 2 bytes", IOCTL_BRIDGE_SET_CONTROL_STATE, {0, 0}, 0, false, {}},
      {"get feature", IOCTL_BRIDGE_GET_FEATURE, {}, 2, true, {0, 0}},
      {"set feature 1", IOCTL_BRIDGE_SET_FEATURE, {1, 0}, 0, true, {}},
      {"set feature 0", IOCTL_BRIDGE_SET_FEATURE, {0, 0}, 0, false, {}},
      {"set feature 0x0101", IOCTL_BRIDGE_SET_FEATURE, {1, 1}, 0, false, {}},
      {"get feature, wake-up on", IOCTL_BRIDGE_GET_FEATURE, {}, 2, true, {2, 0}},
      {"get feature with input", IOCTL_BRIDGE_GET_FEATURE, {0}, 2, false, {}},
      {"clear feature", IOCTL_BRIDGE_CLEAR_FEATURE, {}, 0, true, {}},
      {"clear feature with input", IOCTL_BRIDGE_CLEAR_FEATURE, {1, 0}, 0, false, {}},
      {"eeprom write, last byte", IOCTL_BRIDGE_EEPROM_WRITE, {0xFF, 0x5A}, 0, true, {}},
      {"eeprom write, past the end", IOCTL_BRIDGE_EEPROM_WRITE, {0xFF, 1, 2}, 0, false, {}},
      {"eeprom write, no offset", IOCTL_BRIDGE_EEPROM_WRITE, {}, 0, false, {}},
      {"eeprom read, the image", IOCTL_BRIDGE_EEPROM_READ, {0, 0}, 30, true, kImage},
      {"eeprom read near the end",
       IOCTL_BRIDGE_EEPROM_READ,
       {250, 0},
       30,
       true,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A}},
      {"eeprom read, offset 0x1FF", IOCTL_BRIDGE_EEPROM_READ, {0xFF, 0x01}, 1, false, {}},
      {"eeprom read, 8-bit offset", IOCTL_BRIDGE_EEPROM_READ, {0}, 1, false, {}},
      {"eeprom status", IOCTL_BRIDGE_EEPROM_STATUS, {}, 1, true, {0}},
      {"gp0 output enable", IOCTL_BRIDGE_GP0_OUTPUT_ENABLE, {0}, 0, true, {}},
      {"gp1 set, 2 bytes", IOCTL_BRIDGE_GP1_SET, {1, 0}, 0, false, {}},
      {"gp0 get", IOCTL_BRIDGE_GP0_GET, {}, 1, true, {1}},
      {"gp1 get", IOCTL_BRIDGE_GP1_GET, {}, 1, true, {1}},
      {"gp1 get, 2 bytes", IOCTL_BRIDGE_GP1_GET, {}, 2, false, {}},
      {"no request has n = 15", BridgeRequestCode(15), {}, 0, false, {}},
      {"not a request code", 0x00120000, {}, 0, false, {}},
  };
  // Each case checks both the result and the bytes returned.
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(Send(c.nCode, c.in, c.nOut, &out), c.bOk) << c.pszWhat;
    EXPECT_EQ(out, c.out) << c.pszWhat;
  }
}

TEST_F(ChipRequestsTest, VendorRegistersKeepTheLowByteOfTheParameter) {
  // Register 0x1234 keeps 0xCD, the low byte of 0xABCD; the top index 0xFFFF works too, and the
  // neighbour 0x1235 stays 0.
  ASSERT_TRUE(Send(IOCTL_BRIDGE_VENDOR_SET, {0x34, 0x12, 0xCD, 0xAB}, 0));
  ASSERT_TRUE(Send(IOCTL_BRIDGE_VENDOR_SET, {0xFF, 0xFF, 0x07, 0x00}, 0));
  Bytes out;
  ASSERT_TRUE(Send(IOCTL_BRIDGE_VENDOR_GET, {0x34, 0x12, 0, 0}, 4, &out));
  EXPECT_EQ(out, (Bytes{0xCD, 0, 0, 0}));
  ASSERT_TRUE(Send(IOCTL_BRIDGE_VENDOR_GET, {0xFF, 0xFF, 0, 0}, 4, &out));
  EXPECT_EQ(out[0], 0x07);
  ASSERT_TRUE(Send(IOCTL_BRIDGE_VENDOR_GET, {0x35, 0x12, 0, 0}, 4, &out));
  EXPECT_EQ(out[0], 0x00);
}

TEST_F(ChipRequestsTest, RemoteWakeupIsTheDeviceStatusBit) {
  uint16_t nStatus = 0xFFFF;
  // Feature 1 sets status bit 1, 0x0002, and CLEAR_FEATURE takes it away again.
  ASSERT_TRUE(BridgeSetFeature(m_h, 1));
  ASSERT_TRUE(BridgeGetFeature(m_h, &nStatus));
  EXPECT_EQ(nStatus, 0x0002);
  ASSERT_TRUE(BridgeClearFeature(m_h));
  ASSERT_TRUE(BridgeGetFeature(m_h, &nStatus));
  EXPECT_EQ(nStatus, 0x0000);
}

TEST_F(ChipRequestsTest, GpPinsDriveTheirLatchOnlyWhileTheOutputIsOn) {
  for (int nPin : {0, 1}) {
    uint8_t nLevel = 0xEE;
    // Latching 0 while the output is off still reads the pull-up's 1. Enabling the output then
    // drives the latch, and values 3 and 2 read back as 1 and 0 through bit 0.
    ASSERT_TRUE(BridgeGpSet(m_h, nPin, 0));  // latched, output still off
    ASSERT_TRUE(BridgeGpGet(m_h, nPin, &nLevel));
    EXPECT_EQ(nLevel, 1) << "pull-up of GP" << nPin;
    ASSERT_TRUE(BridgeGpOutputEnable(m_h, nPin, 1));
    ASSERT_TRUE(BridgeGpGet(m_h, nPin, &nLevel));
    EXPECT_EQ(nLevel, 0) << "latch of GP" << nPin;
    ASSERT_TRUE(BridgeGpSet(m_h, nPin, 3));  // only bit 0 reaches the pin
    ASSERT_TRUE(BridgeGpGet(m_h, nPin, &nLevel));
    EXPECT_EQ(nLevel, 1);
    ASSERT_TRUE(BridgeGpSet(m_h, nPin, 2));
    ASSERT_TRUE(BridgeGpGet(m_h, nPin, &nLevel));
    EXPECT_EQ(nLevel, 0);
  }
  // The pins are independent: turning GP0 off leaves GP1 driving low.
  ASSERT_TRUE(BridgeGpOutputEnable(m_h, 0, 0));
  uint8_t nLevel0 = 0;
  uint8_t nLevel1 = 1;
  ASSERT_TRUE(BridgeGpGet(m_h, 0, &nLevel0));
  ASSERT_TRUE(BridgeGpGet(m_h, 1, &nLevel1));
  EXPECT_EQ(nLevel0, 1);
  EXPECT_EQ(nLevel1, 0);
}

TEST_F(ChipRequestsTest, EepromWriteReportsItsWriteCycleAndReadsWaitForIt) {
  Bytes in = {0};
  // Offset 0 followed by 30 data bytes, 0x40 to 0x5D, touching pages 0 and 1.
  for (int i = 0; i < 30; ++i) in.push_back(static_cast<uint8_t>(0x40 + i));
  uint64_t nStartUs = m_clock.GetMicroseconds();
  ASSERT_TRUE(Send(IOCTL_BRIDGE_EEPROM_WRITE, in, 0));
  Bytes status;
  ASSERT_TRUE(Send(IOCTL_BRIDGE_EEPROM_STATUS, {}, 1, &status));
  EXPECT_EQ(status, Bytes{1});
  // Busy until 10 ms: still 1 at 9 ms, 0 at 10 ms.
  m_clock.Sleep(9);  // two pages take 10 ms
  ASSERT_TRUE(Send(IOCTL_BRIDGE_EEPROM_STATUS, {}, 1, &status));
  EXPECT_EQ(status, Bytes{1});
  m_clock.Sleep(1);
  ASSERT_TRUE(Send(IOCTL_BRIDGE_EEPROM_STATUS, {}, 1, &status));
  EXPECT_EQ(status, Bytes{0});

  // A read right after a write is held back until the cycle ends, then sees the new bytes.
  ASSERT_TRUE(Send(IOCTL_BRIDGE_EEPROM_WRITE, {0x10, 0xA5}, 0));
  uint64_t nWrittenUs = m_clock.GetMicroseconds();
  Bytes out;
  ASSERT_TRUE(Send(IOCTL_BRIDGE_EEPROM_READ, {0x10, 0}, 1, &out));
  EXPECT_EQ(out, Bytes{0xA5});
  // The read returns no sooner than 5000 µs after the write, and well within a second of the
  // start.
  EXPECT_GE(m_clock.GetMicroseconds(), nWrittenUs + 5000);
  EXPECT_LT(m_clock.GetMicroseconds(), nStartUs + 1000000);
  ASSERT_TRUE(Send(IOCTL_BRIDGE_EEPROM_READ, {0, 0}, 30, &out));
  // Bytes 0-15 still hold the first write; byte 16 now holds 0xA5.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(in.begin() + 1, in.begin() + 17));
  EXPECT_EQ(out[16], 0xA5);
}

TEST_F(ChipRequestsTest, DescriptorsFollowTheEepromAndTheChosenLayout) {
  // The writer's reset blanks the signature: the chip falls back to its own identity.
  ASSERT_TRUE(
      m_pChip->PreloadEeprom(0, {0x3C, 0x0E, 0x34, 0x12, 0x78, 0x56, 0x00, 0x01, 0, 0, 0x20}));
  uint8_t device[18] = {};
  ASSERT_TRUE(BridgeGetDeviceDescriptor(m_h, device));
  EXPECT_EQ(device[8] | (device[9] << 8), 0x1234);
  EXPECT_EQ(device[10] | (device[11] << 8), 0x5678);
  EXPECT_EQ(device[12] | (device[13] << 8), 0x0100);
  uint8_t config[64] = {};
  ASSERT_TRUE(BridgeGetConfigDescriptor(m_h, config, 9));
  // bMaxPower counts 2 mA units, so 500 mA reads as 250.
  EXPECT_EQ(config[8], 250);

  std::vector<uint8_t> blank(30, 0);
  // Zeros 29 bytes from offset 0, the signature among them.
  ASSERT_TRUE(BridgeEepromWrite(m_h, 0, blank.data() + 1, 29));
  ASSERT_TRUE(BridgeGetDeviceDescriptor(m_h, device));
  EXPECT_EQ(device[8] | (device[9] << 8), 0x0E3C);
  EXPECT_EQ(device[10] | (device[11] << 8), 0x7140);

  // The functional layout grows the set from 39 to 58 bytes. The blank EEPROM now gives the 100 mA
  // load, so byte 8 reads 50. A 5-byte class-specific descriptor of type 0x24 begins at byte 39.
  m_pChip->SetConfigLayout(ConfigLayout::kFunctional);
  ASSERT_TRUE(BridgeGetConfigDescriptor(m_h, config, 9));
  ASSERT_EQ(config[2], 58);
  ASSERT_TRUE(BridgeGetConfigDescriptor(m_h, config, 58));
  EXPECT_EQ(config[8], 50);
  EXPECT_EQ(config[39], 5);
  EXPECT_EQ(config[40], 0x24);
}

// The state byte follows the CDC serial-state bits: 0x01 DCD, 0x02 DSR, 0x04 break, 0x08 ring,
// 0x10 framing, 0x20 parity, 0x40 overrun.
TEST_F(ChipRequestsTest, SerialStateReportsLinesAndLatchesErrorsUntilRead) {
  EXPECT_EQ(Interrupt()[8], 0x00);
  ASSERT_TRUE(BridgeSetControlState(m_h, 1));  // DTR up: DSR and DCD on the loop-back plug
  EXPECT_EQ(Interrupt()[8], 0x03);
  m_pChip->SetInputLines(-1, -1, -1, 1);  // RI is not wired by the plug
  m_pChip->InjectError(LineError::kParity);
  m_pChip->InjectError(LineError::kFraming);
  m_pChip->SendBreak();
  EXPECT_EQ(Interrupt()[8], 0x03 | 0x08 | 0x04 | 0x10 | 0x20);
  // The error and break bits clear once read; the line bits 0x0B stay.
  EXPECT_EQ(Interrupt()[8], 0x03 | 0x08);
  m_pChip->InjectError(LineError::kOverrun);
  Bytes packet = Interrupt();
  EXPECT_EQ(packet, (Bytes{0xA1, 0x20, 0, 0, 0, 0, 2, 0, 0x4B, 0}));
}

TEST_F(ChipRequestsTest, BulkPipesUseTheUartAndItsReceiveBuffer) {
  CommState state;
  ASSERT_TRUE(GetCommState(m_h, &state));
  // At 9600 bit/s a 10-bit frame takes about 1.04 ms, so the three bytes coming back through the
  // loop-back take about 3.1 ms.
  state.BaudRate = 9600;
  ASSERT_TRUE(SetCommState(m_h, state));
  const uint8_t data[3] = {0x41, 0x42, 0x43};
  ASSERT_TRUE(BridgeWriteBulk(m_h, data, 3));
  uint8_t buffer[64] = {};
  uint32_t nReturned = 99;
  ASSERT_TRUE(BridgeReadBulk(m_h, buffer, 64, &nReturned));
  EXPECT_EQ(nReturned, 0u);  // still on the wire: 3 frames take 3.1 ms at 9600 bit/s
  m_clock.Sleep(3);
  ASSERT_TRUE(BridgeReadBulk(m_h, buffer, 64, &nReturned));
  // At 3 ms two frames have arrived; the third lands by 4 ms.
  EXPECT_EQ(nReturned, 2u);
  m_clock.Sleep(1);
  uint8_t n = 0;
  EXPECT_EQ(ReadPort(m_h, &n, 1), 1u);  // the COM port reads the same buffer
  EXPECT_EQ(n, 0x43);
}

TEST_F(ChipRequestsTest, ControlStateDrivesDtrAndRtsLikeTheLineCommands) {
  // 0x2 raises RTS alone, and CTS follows RTS through the loop-back plug.
  ASSERT_TRUE(BridgeSetControlState(m_h, 0x2));
  LineLevels lines = m_pChip->Lines();
  EXPECT_FALSE(lines.bDtr);
  EXPECT_TRUE(lines.bRts);
  EXPECT_TRUE(lines.bCts);
  // Bit 0 is set and bit 1 clear, so DTR rises and RTS drops; DCD follows DTR.
  ASSERT_TRUE(BridgeSetControlState(m_h, 0xFFFFFFFD));  // other bits are not lines
  lines = m_pChip->Lines();
  EXPECT_TRUE(lines.bDtr);
  EXPECT_FALSE(lines.bRts);
  EXPECT_TRUE(lines.bDcd);

  CommState state;
  ASSERT_TRUE(GetCommState(m_h, &state));
  state.Flags = (state.Flags & ~kFlagRtsControlMask) | (kRtsControlHandshake << kRtsControlShift);
  ASSERT_TRUE(SetCommState(m_h, state));
  // Under RTS handshake the request fails and changes nothing, so DTR, which 0x0 would have
  // lowered, stays up.
  EXPECT_FALSE(BridgeSetControlState(m_h, 0x0));  // RTS belongs to the handshake
  EXPECT_TRUE(m_pChip->Lines().bDtr);
}

TEST_F(ChipRequestsTest, InjectedFailuresCountDownPerCode) {
  // Two failures are queued for this code only; GET_FEATURE is not affected.
  m_pChip->FailNextRequests(IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR, 2);
  uint8_t device[18];
  uint16_t nStatus = 0;
  EXPECT_TRUE(BridgeGetFeature(m_h, &nStatus));
  EXPECT_FALSE(BridgeGetDeviceDescriptor(m_h, device));
  EXPECT_FALSE(BridgeGetDeviceDescriptor(m_h, device));
  EXPECT_TRUE(BridgeGetDeviceDescriptor(m_h, device));
  // A failed request changes nothing.
  m_pChip->FailNextRequests(IOCTL_BRIDGE_SET_FEATURE, 1);
  EXPECT_FALSE(BridgeSetFeature(m_h, 1));
  EXPECT_TRUE(BridgeGetFeature(m_h, &nStatus));
  EXPECT_EQ(nStatus, 0);
  // A count of 0 replaces the pending 5, so the next request succeeds.
  m_pChip->FailNextRequests(IOCTL_BRIDGE_SET_FEATURE, 5);
  m_pChip->FailNextRequests(IOCTL_BRIDGE_SET_FEATURE, 0);  // withdrawn
  EXPECT_TRUE(BridgeSetFeature(m_h, 1));
}

TEST_F(ChipRequestsTest, UnpluggedChipFailsEveryRequestAndComesBackReset) {
  ASSERT_TRUE(BridgeVendorSet(m_h, 7, 0x99));
  ASSERT_TRUE(BridgeSetFeature(m_h, 1));
  m_pChip->Unplug();
  // Every catalogue request is sent twice, once with input and no output and once with no input
  // and one output byte, and each must fail.
  for (const BridgeRequestInfo* p = BridgeRequests(); p->pszName != nullptr; ++p) {
    Bytes out;
    Bytes in(p->nCode == IOCTL_BRIDGE_GET_STRING_DESCRIPTOR ? 256 : 4, 0);
    EXPECT_FALSE(Send(p->nCode, in, 0, &out)) << p->pszName;
    EXPECT_FALSE(Send(p->nCode, {}, 1, &out)) << p->pszName;
  }
  uint8_t device[18];
  EXPECT_FALSE(BridgeGetDeviceDescriptor(m_h, device));
  // Neither name opens while the chip is out.
  EXPECT_EQ(OpenDeviceHandle("COM3", ShareMode::kShared), kInvalidHandle);
  EXPECT_EQ(OpenDeviceHandle("USBCOM-1", ShareMode::kShared), kInvalidHandle);

  m_pChip->Replug();
  // Replugging does not revive handles opened before the unplug.
  EXPECT_FALSE(BridgeGetDeviceDescriptor(m_h, device));  // the old handle stays dead
  DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_TRUE(BridgeGetDeviceDescriptor(h, device));
  uint8_t answer[4];
  ASSERT_TRUE(BridgeVendorGet(h, 7, answer));
  // The vendor register and the wake-up bit set before the unplug are both back at 0.
  EXPECT_EQ(answer[0], 0);  // registers start afresh after power-up
  uint16_t nStatus = 1;
  ASSERT_TRUE(BridgeGetFeature(h, &nStatus));
  EXPECT_EQ(nStatus, 0);
  CloseDevice(h);
}

}  // namespace
}  // namespace qb
