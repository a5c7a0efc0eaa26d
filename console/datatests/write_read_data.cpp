// "&Write Data" and "&Read Data": one block out, or what has arrived listed byte by byte.
#include <vector>

#include "base/numbers.h"
#include "console/datatests/data_counts.h"
#include "console/datatests/pane_format.h"
#include "console/datatests/port_block.h"
#include "console/datatests/test_pattern.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"

namespace qb {
namespace {

// The block length from the Len edit, or false once its one refusal line is in the pane.
bool ReadBlockLength(CConsoleDlg& dlg, int32_t* pnLength) {
  const std::string strLen = dlg.GetDlgItemText(IDC_LEN);
  if (strLen.empty()) {
    dlg.AppendResponseLine("Please fill in data length.");
    return false;
  }
  *pnLength = ReadDec32(strLen);
  if (!IsAcceptedDataLength(*pnLength)) {
    dlg.AppendResponseLine(kDataLengthRefused);
    return false;
  }
  return true;
}

}  // namespace

void CConsoleDlg::OnWriteData() {
  UpdateData(true);
  if (m_hComPort == kInvalidHandle) {
    AppendResponseLine("Choose a COM port to write data.");
    return;
  }
  int32_t nLength = 0;
  if (!ReadBlockLength(*this, &nLength)) return;
  const TestPatternSettings settings{m_bRand, m_bFix, ReadFixByte(m_strFixByte)};
  std::vector<uint8_t> block(static_cast<size_t>(nLength));
  FillTestPattern(block.data(), nLength, settings);
  uint32_t nWritten = 0;
  if (!WritePortBlockAnswering(*this, block.data(), static_cast<uint32_t>(block.size()),
                               &nWritten)) {
    return;  // the window was closed during the write
  }
  AppendResponseLine(FormatLine("WRITE %ld bytes Successfully!", static_cast<long>(nWritten)));
}

void CConsoleDlg::OnReadData() {
  // Takes the Len text as it stands: this command runs no data exchange.
  if (m_hComPort == kInvalidHandle) {
    AppendResponseLine("Choose a COM port to read data.");
    return;
  }
  int32_t nLength = 0;
  if (!ReadBlockLength(*this, &nLength)) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(nLength));
  const uint32_t nRead =
      ReadPortBlock(m_hComPort, buffer.data(), static_cast<uint32_t>(buffer.size()));
  for (uint32_t k = 1; k <= nRead; ++k) {
    AppendResultLine(FormatLine("Data%d: 0x%02X", static_cast<int>(k), buffer[k - 1]));
    // A megabyte is a million lines: a signal must not wait for all of them.
    if (k % 4096 == 0 && StopRequested() && IsEnded()) return;
  }
  if (nRead != 0) {
    AppendResponseLine(FormatLine("READ %ld bytes Successfully!", static_cast<long>(nRead)));
  } else {
    AppendResponseLine("READ data FAILED.");
  }
}

}  // namespace qb
