#include "backends/built_in_backends.h"

#include "device/posix/posix_serial.h"
#include "emulator/emulator.h"

namespace qb {

// One line per backend. The order is the order of the target forms in the map's warnings.
void RegisterBuiltInBackends() {
  RegisterEmulatedBridge();
  RegisterPosixSerialBackend();
}

}  // namespace qb
