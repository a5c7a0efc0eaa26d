// "Open TXT" and "Send TXT": the data file shown by the desktop, or sent line by line.
#include <fcntl.h>

#include <vector>

#include "base/clock.h"
#include "base/outside_file.h"
#include "console/datatests/data_file.h"
#include "console/datatests/pane_format.h"
#include "console/datatests/port_block.h"
#include "console/shell/console_dlg.h"
#include "device/device_failure.h"

namespace qb {
namespace {

constexpr uint32_t kPauseBetweenLinesMs = 10;

}  // namespace

void CConsoleDlg::OnOpenTxt() {
  const std::string strPath = DataFilePath();
  OutsideFileError error = OutsideFileError::kNone;
  // Opened without blocking: a FIFO at that path must not stall the window.
  CUniqueFd file = OpenOutsideFile(strPath, O_RDONLY, &error);
  if (error == OutsideFileError::kMissing) {
    // O_EXCL: a file that exists but cannot be read is never emptied.
    file = OpenOutsideFile(strPath, O_WRONLY | O_CREAT | O_EXCL, &error);
  }
  file.Reset();
  ShellOpen(strPath);
}

void CConsoleDlg::OnSendTxt() {
  if (m_hComPort == kInvalidHandle) {
    AppendResponseLine("Choose a COM port to write data.");
    return;
  }
  CDataFileReader reader(DataFilePath());
  if (!reader.IsOpen()) {
    AppendResponseLine("ERROR: DATA.TXT not exist.");
    // The pane's line is the same whatever kept the file from being sent; the real reason goes
    // to the status bar and standard error.
    ReportFileFailure(DataFilePath(), reader.Why());
    return;
  }
  std::string strLine;
  std::vector<uint8_t> bytes;
  long nLinesSent = 0;
  while (reader.ReadLine(&strLine)) {
    if (!CutDataLine(strLine, &bytes)) {
      AppendResponseLine("Data Format ERROR!");
      return;
    }
    uint32_t nWritten = 0;
    if (!WritePortBlockAnswering(*this, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                 &nWritten)) {
      return;  // the window was closed during the write
    }
    AppendResponseLine(FormatLine("WRITE %ld bytes Successfully!", static_cast<long>(nWritten)));
    ++nLinesSent;
    // Every line is a step: a quick write never waits on its own, so the stop is looked at
    // here, and the pause between lines answers as well.
    if (!PauseStep(kPauseBetweenLinesMs)) return;
    if (StopRequested()) {
      if (!IsEnded()) NoteCommandStopped(FormatLine("Send TXT stopped after line %ld", nLinesSent));
      return;
    }
  }
}

}  // namespace qb
