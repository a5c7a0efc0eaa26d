// Placeholder until the emulated bridge lands.
#include "emulator/emulator.h"

namespace qb {

void RegisterEmulatedBridge() {}
std::shared_ptr<CEmulatedChip> FindEmulatedChip(const std::string&) { return nullptr; }
void ResetEmulatedChips() {}

}  // namespace qb
