// "Device Desc.", "Config Desc." and "String Desc.": ask the bridge for its descriptors and
// list them in the "Result" pane.
#include <algorithm>
#include <vector>

#include "console/shell/console_dlg.h"
#include "console/usb/descriptor_walk.h"
#include "driver/bridge_requests.h"

namespace qb {
namespace {

// The line each descriptor command shows when no driver handle is open.
constexpr const char* kNoDriver = "USB port is not opened.";

// The bytes the driver says it filled, never more than the buffer holds.
std::span<const uint8_t> Answered(const uint8_t* pBuffer, uint32_t nSize, uint32_t nReturned) {
  // Clipping stops a driver count larger than the buffer from reading past it: 30 returned into an
  // 18-byte buffer gives 18 bytes.
  return {pBuffer, std::min(nSize, nReturned)};
}

// Lines listed before a problem still reach the Result pane; the error, if any, follows in the
// Response pane.
void Show(CConsoleDlg& dlg, const DescriptorListing& listing) {
  for (const std::string& strLine : listing.lines) dlg.AppendResultLine(strLine);
  if (listing.strError) dlg.AppendResponseLine(*listing.strError);
}

}  // namespace

void CConsoleDlg::AppendFieldLine(uint32_t nValue, const char* pszName) {
  AppendResultLine(FormatFieldLine(nValue, pszName));
}

void CConsoleDlg::OnDeviceDesc() {
  if (m_hDriver == kInvalidHandle) {
    AppendResponseLine(kNoDriver);
    return;
  }
  // Zeroed, so any bytes the driver leaves unwritten hold a known value.
  uint8_t buffer[kDeviceDescriptorSize] = {};
  uint32_t nReturned = 0;
  if (!BridgeGetDeviceDescriptor(m_hDriver, buffer, &nReturned)) {
    AppendResponseLine("GET device descriptor FAILED.");
    return;
  }
  Show(*this, ListDeviceDescriptor(Answered(buffer, sizeof buffer, nReturned)));
}

void CConsoleDlg::OnConfigDesc() {
  if (m_hDriver == kInvalidHandle) {
    AppendResponseLine(kNoDriver);
    return;
  }
  // The first request fetches only the header, to learn wTotalLength before the second request is
  // sized.
  uint8_t header[kConfigDescriptorHeaderSize] = {};
  uint32_t nReturned = 0;
  if (!BridgeGetConfigDescriptor(m_hDriver, header, sizeof header, &nReturned)) {
    AppendResponseLine("GET configuration descriptor FAILED.");
    return;
  }
  std::string strError;
  std::optional<uint16_t> nTotal =
      ReadConfigTotalLength(Answered(header, sizeof header, nReturned), &strError);
  if (!nTotal) {
    AppendResponseLine(strError);
    return;
  }
  std::vector<uint8_t> buffer(*nTotal);
  nReturned = 0;
  if (!BridgeGetConfigDescriptor(m_hDriver, buffer.data(), *nTotal, &nReturned)) {
    AppendResponseLine("GET configuration descriptor FAILED.");
    return;
  }
  // Passing wTotalLength as well lets the walk tell a short delivery apart from descriptors that
  // run past it.
  Show(*this, ListConfigDescriptor(Answered(buffer.data(), *nTotal, nReturned), *nTotal));
}

void CConsoleDlg::OnStringDesc() {
  if (m_hDriver == kInvalidHandle) {
    AppendResponseLine(kNoDriver);
    return;
  }
  std::vector<uint8_t> buffer(kStringDescriptorBufferSize);
  for (uint8_t nIndex = 0; nIndex <= 3; ++nIndex) {
    // The buffer is cleared for each index, and the index goes in byte 0 of the buffer the request
    // sends.
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    buffer[0] = nIndex;
    uint32_t nReturned = 0;
    // A failure stops the loop, and the listings of earlier indices stay shown.
    if (!BridgeGetStringDescriptor(m_hDriver, buffer.data(), &nReturned)) {
      AppendResponseLine("GET string descriptor FAILED.");
      return;
    }
    Show(*this, ListStringDescriptor(
                    nIndex, Answered(buffer.data(), kStringDescriptorBufferSize, nReturned)));
  }
}

}  // namespace qb
