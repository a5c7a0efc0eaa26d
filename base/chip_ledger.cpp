#include "base/chip_ledger.h"

namespace qb {
namespace {

IChipLedger* g_pChipLedger = nullptr;  // set by the program before its dialog runs

}  // namespace

IChipLedger* GetChipLedger() {
  return g_pChipLedger;
}

void SetChipLedger(IChipLedger* pLedger) {
  g_pChipLedger = pLedger;
}

}  // namespace qb
