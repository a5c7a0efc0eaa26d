#include "backends/built_in_backends.h"

#include "emulator/emulator.h"
#include "platform/posix/posix_serial.h"

namespace qb {

// One line per backend. The order is the order of the target forms in the map's warnings.
void RegisterBuiltInBackends() {
  RegisterEmulatedBridge();
  RegisterPosixSerialBackend();
}

}  // namespace qb
