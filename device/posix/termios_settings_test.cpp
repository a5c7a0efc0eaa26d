/*
 * Checks the translation between CommState and termios2 in both directions. Each test starts from
 * a cooked tty record, writes a CommState into it with CommStateToTermios, then inspects the
 * termios bits directly and reads them back through TermiosToCommState, OutputRate and InputRate.
 * Refusals must leave the record byte for byte as it was, flow-control cases must give back every
 * remembered field, and TermiosKeeps must catch any read-back that lost a written setting. MakeRaw
 * is checked on its own against the same cooked starting point.
 */
#include "device/posix/termios_settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qb {
namespace {

// What a tty reports before anything is set: cooked mode at 38400 bit/s.
termios2 CookedTty() {
  // Zeroed first so every field, including the c_cc slots the tests never set, has a known value
  // before the flags go in.
  termios2 t{};
  t.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL;
  t.c_oflag = OPOST | ONLCR;
  // CS7 with parity, CRTSCTS and IXON start set so each test proves the conversion clears what it
  // does not want instead of finding it already clear; CREAD and HUPCL are bits the conversion
  // must leave alone.
  t.c_cflag = B38400 | CS7 | PARENB | CREAD | HUPCL | CRTSCTS;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  // The speed fields agree with the B38400 code, so the record is self-consistent when MakeRaw's
  // kept rate is checked.
  t.c_ispeed = t.c_ospeed = 38400;
  return t;
}

// ByteSize, Parity and StopBits keep CommState's defaults; the refusal case "1.5 stop bits with 8
// data bits" sets only StopBits, so it relies on the default size being 8.
CommState State8N1(uint32_t nRate) {
  CommState s;
  s.BaudRate = nRate;
  s.Flags = kFlagBinary | (kDtrControlEnable << kDtrControlShift) |
            (kRtsControlEnable << kRtsControlShift);
  return s;
}

TEST(TermiosSettingsTest, EveryRateIsWrittenExactlyAndReadBack) {
  struct Case {
    uint32_t nRate;
    tcflag_t nCode;  // standard rates with their own code, the rest through BOTHER
  };
  // Standard codes at both ends of the range (50 and 4000000) and some between; the BOTHER rows
  // include rates just outside it (1, 49, 4000001), non-standard rates inside it, and the largest
  // uint32_t, which must reach c_ospeed whole.
  const Case cases[] = {
      {50, B50},         {75, B75},         {9600, B9600},
      {115200, B115200}, {500000, B500000}, {4000000, B4000000},
      {1, BOTHER},       {49, BOTHER},      {250000, BOTHER},
      {614400, BOTHER},  {812500, BOTHER},  {937500, BOTHER},
      {2457600, BOTHER}, {4000001, BOTHER}, {4915200, BOTHER},
      {6000000, BOTHER}, {1234567, BOTHER}, {0xFFFFFFFF, BOTHER},
  };
  for (const Case& c : cases) {
    termios2 t = CookedTty();
    ASSERT_TRUE(CommStateToTermios(State8N1(c.nRate), &t)) << c.nRate;
    EXPECT_EQ(t.c_cflag & CBAUD, c.nCode) << c.nRate;
    // Input is written as its own code in CIBAUD rather than left 0 for "same as output", so both
    // fields must carry the code.
    EXPECT_EQ((t.c_cflag & CIBAUD) >> IBSHIFT, c.nCode) << c.nRate;
    EXPECT_EQ(OutputRate(t), c.nRate);
    EXPECT_EQ(InputRate(t), c.nRate);
    // An empty remembered record shows that BaudRate is taken from the tty, not copied from what
    // was remembered.
    EXPECT_EQ(TermiosToCommState(t, CommState{}).BaudRate, c.nRate);
  }
}

TEST(TermiosSettingsTest, FixedRateCodesAreUnderstood) {
  termios2 t{};
  t.c_cflag = B115200;  // no input code: input follows output
  EXPECT_EQ(OutputRate(t), 115200u);
  EXPECT_EQ(InputRate(t), 115200u);
  // Here the input code differs from the output code, so InputRate must read CIBAUD instead of
  // following output.
  t.c_cflag = B4000000 | (B9600 << IBSHIFT);
  EXPECT_EQ(OutputRate(t), 4000000u);
  EXPECT_EQ(InputRate(t), 9600u);
}

TEST(TermiosSettingsTest, SizeParityAndStopBitsMapBothWays) {
  struct Case {
    uint8_t nByteSize;
    uint8_t nParity;
    uint8_t nStopBits;
    tcflag_t nCflag;  // of CSIZE | CSTOPB | PARENB | PARODD | CMSPAR
  };
  // Mark parity is CMSPAR with PARODD and space is CMSPAR without it; the last row is the only
  // 1.5-stop-bit case, carried as CSTOPB beside CS5.
  const Case cases[] = {
      {8, kNoParity, kOneStopBit, CS8},
      {7, kOddParity, kOneStopBit, CS7 | PARENB | PARODD},
      {6, kEvenParity, kTwoStopBits, CS6 | PARENB | CSTOPB},
      {8, kMarkParity, kOneStopBit, CS8 | PARENB | CMSPAR | PARODD},
      {8, kSpaceParity, kTwoStopBits, CS8 | PARENB | CMSPAR | CSTOPB},
      {5, kNoParity, kOneStopBit, CS5},
      {5, kEvenParity, kOne5StopBits, CS5 | PARENB | CSTOPB},
  };
  const tcflag_t nBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
  for (const Case& c : cases) {
    CommState s = State8N1(9600);
    s.ByteSize = c.nByteSize;
    s.Parity = c.nParity;
    s.StopBits = c.nStopBits;
    termios2 t = CookedTty();
    ASSERT_TRUE(CommStateToTermios(s, &t)) << int{c.nByteSize} << int{c.nParity};
    EXPECT_EQ(t.c_cflag & nBits, c.nCflag) << int{c.nByteSize} << int{c.nParity};
    EXPECT_EQ(t.c_cflag & (CREAD | HUPCL), tcflag_t{CREAD | HUPCL});  // others' bits stay
    // Reading back against an empty remembered record proves size, parity and stop bits come from
    // c_cflag.
    EXPECT_EQ(TermiosToCommState(t, CommState{}).ByteSize, c.nByteSize);
    EXPECT_EQ(TermiosToCommState(t, CommState{}).Parity, c.nParity);
    EXPECT_EQ(TermiosToCommState(t, CommState{}).StopBits, c.nStopBits);
  }
}

TEST(TermiosSettingsTest, WhatNoTtyCanDoIsRefusedAndNothingWritten) {
  struct Case {
    const char* pszWhat;
    void (*change)(CommState*);
  };
  // Each change is applied to an otherwise valid 8N1 record at 115200, so a refusal can only come
  // from that one change.
  const Case cases[] = {
      {"rate 0", [](CommState* p) { p->BaudRate = 0; }},
      {"4 data bits", [](CommState* p) { p->ByteSize = 4; }},
      {"9 data bits", [](CommState* p) { p->ByteSize = 9; }},
      {"16 data bits", [](CommState* p) { p->ByteSize = 16; }},
      {"parity code 5", [](CommState* p) { p->Parity = 5; }},
      {"1.5 stop bits with 8 data bits", [](CommState* p) { p->StopBits = kOne5StopBits; }},
      {"1.5 stop bits with 6 data bits",
       [](CommState* p) {
         p->ByteSize = 6;
         p->StopBits = kOne5StopBits;
       }},
      {"2 stop bits with 5 data bits",
       [](CommState* p) {
         p->ByteSize = 5;
         p->StopBits = kTwoStopBits;
       }},
      {"stop-bit code 3", [](CommState* p) { p->StopBits = 3; }},
      {"RTS toggling", [](CommState* p) { p->Flags |= kRtsControlToggle << kRtsControlShift; }},
      {"RTS handshake without CTS flow",
       [](CommState* p) {
         // The RTS field is cleared first because State8N1 already put the enable code there, and
         // OR-ing the handshake code over it would mix the two.
         p->Flags &= ~kFlagRtsControlMask;
         p->Flags |= kRtsControlHandshake << kRtsControlShift;
       }},
      {"XON/XOFF with one character for both",
       [](CommState* p) {
         // Input XON/XOFF is switched on because equal characters are refused only when XON/XOFF
         // flow control is in use.
         p->Flags |= kFlagInX;
         p->XoffChar = p->XonChar;
       }},
  };
  for (const Case& c : cases) {
    CommState s = State8N1(115200);
    c.change(&s);
    termios2 t = CookedTty();
    // A full copy, so the memcmp shows a refusal leaves every byte of the record untouched, not
    // only the flags.
    const termios2 before = t;
    EXPECT_FALSE(CommStateToTermios(s, &t)) << c.pszWhat;
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0) << c.pszWhat;
  }
}

TEST(TermiosSettingsTest, FlowControlMapsOntoTermiosAndEveryFieldSurvivesARoundTrip) {
  struct Case {
    const char* pszWhat;
    uint32_t nFlags;  // beside binary mode
    bool bCrtscts;
    bool bIxon;
    bool bIxoff;
  };
  // "CTS flow, RTS held high" expects CRTSCTS although RTS is not handshaking, and the DSR/DTR
  // case expects no termios flag at all, since termios has no DSR or DTR flow control.
  const Case cases[] = {
      {"hardware", 0x202C, true, false, false},
      {"software", 0x0300, false, true, true},
      {"none", 0x0000, false, false, false},
      {"CTS flow, RTS held high", kFlagOutxCtsFlow | (kRtsControlEnable << kRtsControlShift), true,
       false, false},
      {"output XON/XOFF only", kFlagOutX | (kDtrControlEnable << kDtrControlShift), false, true,
       false},
      {"DSR flow and DTR handshake alone", 0x0028, false, false, false},
  };
  for (const Case& c : cases) {
    CommState s = State8N1(57600);
    // Continue-on-XOFF is set in every case, yet IXANY must stay clear because that setting is
    // only remembered.
    s.Flags = kFlagBinary | kFlagTxContinueOnXoff | c.nFlags;
    s.XonChar = 0x21;
    s.XoffChar = 0x23;
    // XonLim and EvtChar have no termios field; they survive the round trip only because
    // TermiosToCommState starts from the remembered record s.
    s.XonLim = 100;
    s.EvtChar = 0x7E;
    termios2 t = CookedTty();
    ASSERT_TRUE(CommStateToTermios(s, &t)) << c.pszWhat;
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.bCrtscts) << c.pszWhat;
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.bIxon) << c.pszWhat;
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.bIxoff) << c.pszWhat;
    EXPECT_EQ(t.c_iflag & IXANY, 0u) << c.pszWhat;
    EXPECT_EQ(t.c_cc[VSTART], 0x21);
    EXPECT_EQ(t.c_cc[VSTOP], 0x23);
    EXPECT_EQ(TermiosToCommState(t, s), s) << c.pszWhat;
  }
}

TEST(TermiosSettingsTest, FlowControlTheTtyChangedOnItsOwnIsReported) {
  CommState hardware = State8N1(9600);
  hardware.Flags = kFlagBinary | 0x202C;
  termios2 t = CookedTty();
  ASSERT_TRUE(CommStateToTermios(hardware, &t));
  // Dropping CRTSCTS behind the converter's back imitates a tty that refused hardware flow
  // control: the report must show no CTS flow and RTS merely enabled, while the DSR and DTR bits
  // still come from the remembered record.
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  CommState got = TermiosToCommState(t, hardware);
  EXPECT_EQ(got.Flags & kFlagOutxCtsFlow, 0u);
  EXPECT_EQ(RtsControl(got), kRtsControlEnable);
  EXPECT_EQ(got.Flags & 0x0038u, 0x0028u);  // DSR flow and DTR handshake are not the tty's

  CommState none = State8N1(9600);
  ASSERT_TRUE(CommStateToTermios(none, &t));
  // The reverse: CRTSCTS found on a record written without flow control is reported as CTS flow
  // with RTS handshaking.
  t.c_cflag |= CRTSCTS;
  got = TermiosToCommState(t, none);
  EXPECT_NE(got.Flags & kFlagOutxCtsFlow, 0u);
  EXPECT_EQ(RtsControl(got), kRtsControlHandshake);
}

// Replaces both rate codes at once; nIn is given unshifted and moved into CIBAUD here, and the
// speed fields matter only for BOTHER.
void SetRate(termios2* pT, tcflag_t nOut, tcflag_t nIn, speed_t nOutSpeed, speed_t nInSpeed) {
  pT->c_cflag = (pT->c_cflag & ~static_cast<tcflag_t>(CBAUD | CIBAUD)) | nOut | (nIn << IBSHIFT);
  pT->c_ospeed = nOutSpeed;
  pT->c_ispeed = nInSpeed;
}

TEST(TermiosSettingsTest, AReadBackThatDiffersInAnyWrittenSettingIsCaught) {
  // 921600 has its own code, so the written record uses B921600; the BOTHER case at the same speed
  // must still count as kept because only the resulting rate is compared.
  CommState s = State8N1(921600);
  s.ByteSize = 7;
  s.Parity = kMarkParity;
  s.Flags |= kFlagOutX;
  termios2 wanted = CookedTty();
  ASSERT_TRUE(CommStateToTermios(s, &wanted));
  struct Case {
    const char* pszWhat;
    void (*change)(termios2*);
    bool bKept;
  };
  // "rate rounded" models a driver choosing the nearest rate it can make; "size forced to 8" works
  // by OR because CS8 fills all of CSIZE, turning CS7 into CS8.
  const Case cases[] = {
      {"unchanged", [](termios2*) {}, true},
      {"the rate through BOTHER", [](termios2* p) { SetRate(p, BOTHER, BOTHER, 921600, 921600); },
       true},
      {"other flags", [](termios2* p) { p->c_cflag ^= HUPCL; }, true},
      {"rate rounded", [](termios2* p) { SetRate(p, BOTHER, BOTHER, 923076, 923076); }, false},
      {"input rate only", [](termios2* p) { SetRate(p, B921600, BOTHER, 921600, 9600); }, false},
      {"size forced to 8", [](termios2* p) { p->c_cflag |= CS8; }, false},
      {"parity dropped",
       [](termios2* p) { p->c_cflag &= ~static_cast<tcflag_t>(PARENB | CMSPAR | PARODD); }, false},
      {"mark parity without CMSPAR",
       [](termios2* p) { p->c_cflag &= ~static_cast<tcflag_t>(CMSPAR); }, false},
      {"CRTSCTS added", [](termios2* p) { p->c_cflag |= CRTSCTS; }, false},
      {"IXON dropped", [](termios2* p) { p->c_iflag &= ~static_cast<tcflag_t>(IXON); }, false},
      {"XON character changed", [](termios2* p) { p->c_cc[VSTART] = 0; }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of wanted, so changes never pile up across cases.
    termios2 got = wanted;
    c.change(&got);
    EXPECT_EQ(TermiosKeeps(wanted, got), c.bKept) << c.pszWhat;
  }
}

TEST(TermiosSettingsTest, RawModeLetsBytesThroughUnchanged) {
  termios2 t = CookedTty();
  MakeRaw(&t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | BRKINT), 0u);
  // IGNBRK set while BRKINT is clear means a break becomes neither a byte nor a signal.
  EXPECT_NE(t.c_iflag & IGNBRK, 0u);
  // CLOCAL keeps the modem lines from hanging the tty up and CREAD keeps the receiver on; the
  // cooked record's CS7, PARENB and CRTSCTS must all be gone.
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CRTSCTS | CREAD | CLOCAL),
            tcflag_t{CS8 | CREAD | CLOCAL});
  // The rate is the one setting raw mode keeps from the cooked record.
  EXPECT_EQ(OutputRate(t), 38400u);
}

}  // namespace
}  // namespace qb
