// Applying the dialog's line settings to the port and listing the port's settings.
#include <cstdio>
#include <string>

#include "base/numbers.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"

namespace qb {
namespace {

constexpr const char* kParityNames[] = {"None", "Odd", "Even", "Mark", "Space"};
constexpr const char* kStopBitNames[] = {"1", "1.5", "2"};

// A code no conforming port reports is shown as its number.
template <size_t N>
std::string CodeName(const char* const (&names)[N], uint8_t nCode) {
  return nCode < N ? std::string(names[nCode]) : std::to_string(nCode);
}

}  // namespace

void CConsoleDlg::OnSetPortStatus() {
  if (m_hComPort == kInvalidHandle) {
    AppendResponseLine("Choose a COM port to set status.");
    return;
  }
  if (!GetCommState(m_hComPort, &m_dcb)) {
    AppendResponseLine("SET port status FAILED because cannot get status.");
    return;
  }
  m_dcb.BaudRate = static_cast<uint32_t>(ReadDec32(GetDlgItemText(IDC_RATE)));
  m_dcb.ByteSize = static_cast<uint8_t>(ReadDec32(GetDlgItemText(IDC_SIZE)));
  // The index as the list reports it; no selection reads as -1.
  m_dcb.StopBits = static_cast<uint8_t>(GetCurSel(IDC_STOP_BITS));
  m_dcb.Parity = static_cast<uint8_t>(GetCurSel(IDC_PARITY));
  const bool bWideChar = m_dcb.ByteSize == 6 || m_dcb.ByteSize == 7 || m_dcb.ByteSize == 8;
  if ((bWideChar && m_dcb.StopBits == kOne5StopBits) ||
      (m_dcb.ByteSize == 5 && m_dcb.StopBits == kTwoStopBits)) {
    AppendResponseLine("ERROR - CANNOT set such combination.");
    return;
  }
  // With 5 data bits the list's "1" and "1.5" are the port's codes 1 and 2.
  if (m_dcb.ByteSize == 5) m_dcb.StopBits = static_cast<uint8_t>(m_dcb.StopBits + 1);
  AppendResponseLine(SetCommState(m_hComPort, m_dcb) ? "SET port status Successfully!"
                                                     : "SET port status FAILED.");
}

void CConsoleDlg::OnGetPortStatus() {
  if (m_hComPort == kInvalidHandle) {
    AppendResponseLine("Choose a COM port to get status.");
    return;
  }
  if (!GetCommState(m_hComPort, &m_dcb)) {
    AppendResponseLine("GET port status FAILED.");
    return;
  }
  if (m_dcb.ByteSize == 5 && m_dcb.StopBits > 0) {
    m_dcb.StopBits = static_cast<uint8_t>(m_dcb.StopBits - 1);
  }
  char szLine[64];
  // The rate is shown as a signed 32-bit number, as the listing has always shown it.
  std::snprintf(szLine, sizeof szLine, "BaudRate: %ld",
                static_cast<long>(static_cast<int32_t>(m_dcb.BaudRate)));
  AppendResultLine(szLine);
  AppendResultLine("Parity: " + CodeName(kParityNames, m_dcb.Parity));
  std::snprintf(szLine, sizeof szLine, "ByteSize: %d", static_cast<int>(m_dcb.ByteSize));
  AppendResultLine(szLine);
  AppendResultLine("StopBits: " + CodeName(kStopBitNames, m_dcb.StopBits));
  AppendResultLine("------------------------------------------");
}

}  // namespace qb
