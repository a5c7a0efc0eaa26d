// The "Transfer" group: one interrupt packet, and bulk blocks written from a byte value (or a
// counting sequence from it) and read back.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "driver/bridge_requests.h"

namespace qb {
namespace {

// A bulk block is made for one command; larger or negative counts are refused before anything
// is allocated.
constexpr int32_t kMaxBulkLength = 65536;

std::string ByteLine(const char* pszPrefix, uint32_t nIndex, uint8_t nByte) {
  char line[48];
  std::snprintf(line, sizeof line, "%s%u: 0x%02X", pszPrefix, static_cast<unsigned>(nIndex),
                static_cast<unsigned>(nByte));
  return line;
}

// The Len field as a block size, or nullopt after telling the person why not.
std::optional<uint32_t> ReadBulkLength(CConsoleDlg& dlg) {
  const std::string strLen = dlg.GetDlgItemText(IDC_BULK_LEN);
  if (strLen.empty()) {
    dlg.AppendResponseLine("Please fill in LEN.");
    return std::nullopt;
  }
  const int32_t nLen = ReadDec32(strLen);
  if (nLen < 0 || nLen > kMaxBulkLength) {
    dlg.AppendResponseLine("Please fill in LEN from 0 to " + std::to_string(kMaxBulkLength) + ".");
    return std::nullopt;
  }
  return static_cast<uint32_t>(nLen);
}

}  // namespace

void CConsoleDlg::OnIncrement() {
  m_bIncrement = !m_bIncrement;
}

void CConsoleDlg::OnReadInterrupt() {
  // Cleared first, so bytes past a short packet list as 0x00.
  uint8_t packet[kInterruptPacketSize] = {};
  if (!BridgeReadInterrupt(m_hDriver, packet)) {
    AppendResponseLine("READ interrupt FAILED.");
    return;
  }
  AppendResponseLine("READ interrupt Successfully!");
  for (uint32_t i = 0; i < kInterruptPacketSize; ++i) {
    AppendResultLine(ByteLine("Int Data", i, packet[i]));
  }
}

void CConsoleDlg::OnWriteBulk() {
  const std::string strData = GetDlgItemText(IDC_BULK_DATA);
  if (strData.empty()) {
    AppendResponseLine("Please fill in DATA.");
    return;
  }
  const auto nData = static_cast<uint8_t>(ReadHex32(strData) & 0xFF);
  const std::optional<uint32_t> nLen = ReadBulkLength(*this);
  if (!nLen) return;
  std::vector<uint8_t> block(*nLen);
  for (uint32_t i = 0; i < *nLen; ++i) {
    block[i] = m_bIncrement ? static_cast<uint8_t>((nData + i) & 0xFF) : nData;
  }
  const bool bOk = BridgeWriteBulk(m_hDriver, block.data(), *nLen);
  AppendResponseLine(bOk ? "WRITE bulk Successfully!" : "WRITE bulk FAILED.");
}

void CConsoleDlg::OnReadBulk() {
  const std::optional<uint32_t> nLen = ReadBulkLength(*this);
  if (!nLen) return;
  std::vector<uint8_t> block(*nLen);
  uint32_t nReturned = 0;
  if (!BridgeReadBulk(m_hDriver, block.data(), *nLen, &nReturned)) {
    AppendResponseLine("READ bulk FAILED.");
    return;
  }
  // A driver that reports more than the buffer holds is not believed.
  nReturned = std::min(nReturned, *nLen);
  if (nReturned == 0) {
    AppendResponseLine("READ bulk Successfully BUT length is ZERO");
    return;
  }
  AppendResponseLine("READ bulk Successfully!");
  for (uint32_t i = 0; i < nReturned; ++i) AppendResultLine(ByteLine("Bulk Data", i, block[i]));
}

}  // namespace qb
