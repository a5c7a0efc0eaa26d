// The tables both stores keep, and what the stores share in reading them.
#pragma once

#include <string>

#include "ledger/ledger.h"

namespace qb {

// One row: the range and, for SQLite, the index of the next reservation.
inline constexpr const char* kRangeTable = "qb_ledger_range";
// One row per chip; serial is UNIQUE, so even a faulty counter could not hand one out twice.
inline constexpr const char* kChipTable = "qb_ledger_chips";

// The columns of a chip row in the order every SELECT of the stores lists them.
inline constexpr const char* kChipColumns =
    "id, serial, state, image, offsets, vendor_id, product_id, release_no, station, user_name, "
    "program_version, device_name, device_target, started_ms, ended_ms, note";

bool IsOpenState(ChipState state);  // reserved and written records await their next state

}  // namespace qb
