// Translation between the port's line-settings record (CommState) and a Linux tty's termios2.
//
// What termios can express is written to the tty and read back from it: the rate (a standard
// rate with its own code, 50 to 4000000 bit/s, so that stty and tcgetattr read it; any other
// through BOTHER), 5 to 8 data bits, one or two stop bits (with 5 data bits the tty's second
// stop bit is one and a half, as on the 16550), none/odd/even/mark/space parity (mark and
// space through CMSPAR), output waiting for CTS with RTS as the receiver's handshake
// (CRTSCTS), XON/XOFF on output and input (IXON, IXOFF) and the two XON/XOFF characters.
//
// Refused, because no tty setting gives them: rate 0 (it would hang the line up), fewer than
// 5 or more than 8 data bits, 1.5 stop bits with 6 to 8 data bits, 2 stop bits with 5 data
// bits, parity codes above 4, RTS toggling around each transmission, RTS handshaking without
// output waiting for CTS (CRTSCTS always makes output wait for CTS), and XON/XOFF flow
// control whose two characters are the same.
//
// Accepted and remembered, so that GetState gives them back, but not enforced by the tty:
// output waiting for DSR and DTR handshaking (termios has no DSR/DTR flow control; DTR stays
// as last commanded), DSR sensitivity, continuing after XOFF, parity checking, the error and
// null-byte replacements, abort on error, the XON/XOFF thresholds (the kernel keeps its own),
// and the error, end-of-file and event characters (no event character is watched for).
// Output waiting for CTS with RTS held (not handshaking) is had as CRTSCTS: the tty then also
// lowers RTS while its input buffer is full.
#pragma once

// termios2 comes from the kernel's header; <termios.h> must not be included beside it.
#include <asm/termbits.h>

#include <cstdint>

#include "device/comm.h"

namespace qb {

// The rates the tty sends and receives at; 0 for a rate code it does not know.
uint32_t OutputRate(const termios2& t);
uint32_t InputRate(const termios2& t);

// Bytes pass unchanged both ways: no echo, line editing, signals or character translation,
// breaks do not become bytes (they are counted as events), the modem lines never hang the tty
// up, the receiver is on, 8 data bits without parity, no flow control. The rate is kept.
void MakeRaw(termios2* pT);

// Writes the settings of state into *pT, which holds the tty's current record. Returns false
// and leaves *pT as it was when the record asks for something a tty cannot do.
bool CommStateToTermios(const CommState& state, termios2* pT);

// The record a port reports: remembered (the last record it accepted) with every field that
// termios expresses taken from the tty.
CommState TermiosToCommState(const termios2& t, const CommState& remembered);

// True when got (read back from the tty) keeps every setting that CommStateToTermios wrote
// into wanted; some ttys silently change what they cannot do.
bool TermiosKeeps(const termios2& wanted, const termios2& got);

}  // namespace qb
