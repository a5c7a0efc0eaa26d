// Real ttys in the device map: a target that is a path ("COM4 = /dev/ttyUSB0", or a
// /dev/serial/by-id/... link) opens that tty as a serial port. A tty has no bridge behind it,
// so every control request on its handle fails.
#pragma once

namespace qb {

// Registers the backend for targets beginning with "/", and the finder that gives USB serial
// adapters and ACM devices COM names of their own (tty_finder.h, com_names.h).
void RegisterPosixSerialBackend();

}  // namespace qb
