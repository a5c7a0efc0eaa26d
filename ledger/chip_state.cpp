#include "ledger/ledger.h"

#include <cstdio>

#include "ledger/ledger_schema.h"

namespace qb {
namespace {

struct StateName {
  ChipState state;
  const char* pszName;
};

constexpr StateName kStateNames[] = {
    {ChipState::kReserved, "reserved"},       {ChipState::kWritten, "written"},
    {ChipState::kVerified, "verified"},       {ChipState::kFailed, "failed"},
    {ChipState::kInterrupted, "interrupted"}, {ChipState::kVoided, "voided"},
};

}  // namespace

const char* ChipStateName(ChipState state) {
  for (const StateName& entry : kStateNames) {
    if (entry.state == state) return entry.pszName;
  }
  return "reserved";
}

std::optional<ChipState> ParseChipState(const std::string& strName) {
  for (const StateName& entry : kStateNames) {
    if (strName == entry.pszName) return entry.state;
  }
  return std::nullopt;
}

std::optional<uint32_t> SerialAt(const SerialRange& range, int64_t nIndex) {
  if (nIndex < 0 || range.nLast < range.nFirst || range.nStep == 0) return std::nullopt;
  const uint64_t nIndexes = (range.nLast - range.nFirst) / range.nStep;
  if (static_cast<uint64_t>(nIndex) > nIndexes) return std::nullopt;
  return static_cast<uint32_t>(range.nFirst + static_cast<uint64_t>(nIndex) * range.nStep);
}

std::string SerialText(uint32_t nSerial) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", nSerial);
  return text;
}

bool IsOpenState(ChipState state) {
  return state == ChipState::kReserved || state == ChipState::kWritten;
}

}  // namespace qb
