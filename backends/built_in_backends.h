// The device backends every program serves: registered once, at start-up, before the first
// device opens.
#pragma once

namespace qb {

void RegisterBuiltInBackends();

}  // namespace qb
