// The modem-line lamps of the console's status bar, and the words that say what a line event
// was beyond its pane line: the level a line changed to, the kind of line error.
#pragma once

#include <cstdint>
#include <string>

namespace qb {

// "DTR+ RTS+ CTS- DSR- DCD- RI-" from kModem... bits: + lit, - dark.
std::string FormatLamps(uint32_t nModemStatus);

// What the port told about one or more line events.
struct LineEventFacts {
  uint32_t nEvents = 0;  // kEv... bits
  bool bLinesKnown = false;
  uint32_t nModemStatus = 0;  // the lines after the events (kModem... bits)
  bool bErrorsKnown = false;
  uint32_t nLineErrors = 0;  // kLineError... bits taken with the events
};

// The events in the order of their pane lines, joined by ", ": "framing error", "parity
// error", "overrun" (or "line error" when the port cannot tell which), "CTS on", "DSR off",
// "break", "RI on", "DCD off" (or "CTS changed" when the lines cannot be read). Empty for
// events that have no pane line.
std::string DescribeLineEvent(const LineEventFacts& facts);

}  // namespace qb
