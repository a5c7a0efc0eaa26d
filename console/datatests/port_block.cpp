/*
 * Block helpers that skip zero-length transfers around the port's write and read. The write runs
 * as a blocking step of the dialog with three callbacks: the write itself, one that closes the
 * console's port, and one that shows write progress at most every 500 ms. The progress note is
 * cleared afterwards if one was shown.
 */
#include "console/datatests/port_block.h"

#include <chrono>

#include "console/datatests/write_progress_note.h"
#include "console/shell/console_dlg.h"

namespace qb {

uint32_t WritePortBlock(DeviceHandle hPort, const uint8_t* pBytes, uint32_t nCount) {
  if (nCount == 0) return 0;
  return WritePort(hPort, pBytes, nCount);
}

bool WritePortBlockAnswering(CConsoleDlg& dlg, const uint8_t* pBytes, uint32_t nCount,
                             uint32_t* pnWritten) {
  // Real time, as the window answers: a write that ends within the first half second shows
  // nothing, a longer one is shown twice a second.
  constexpr auto kNoteEvery = std::chrono::milliseconds(500);
  *pnWritten = 0;
  // Nothing is written. The result still reports whether the dialog has ended, so callers stop the
  // same way they would after a real write.
  if (nCount == 0) return !dlg.IsEnded();
  // The write and the progress note use the handle taken here. The close callback rereads
  // m_hComPort and skips a port that is already closed.
  const DeviceHandle hPort = dlg.m_hComPort;
  auto nextNote = std::chrono::steady_clock::now() + kNoteEvery;
  bool bNoteShown = false;
  const bool bGoOn =
      dlg.RunBlockingStep([&] { *pnWritten = WritePortBlock(hPort, pBytes, nCount); },
                          [&dlg] {
                            if (dlg.m_hComPort == kInvalidHandle) return;
                            CloseDevice(dlg.m_hComPort);
                            dlg.m_hComPort = kInvalidHandle;
                          },
                          [&] {
                            const auto now = std::chrono::steady_clock::now();
                            if (now < nextNote) return;
                            nextNote = now + kNoteEvery;
                            WriteProgress progress;
                            if (!GetWriteProgress(hPort, &progress)) return;
                            dlg.ShowWriteProgress(FormatWriteProgressNote(progress));
                            bNoteShown = true;
                          });
  // The status note is cleared only if one was shown, so a short write leaves the status bar as it
  // was.
  if (bNoteShown) dlg.ShowWriteProgress({});
  return bGoOn;
}

uint32_t ReadPortBlock(DeviceHandle hPort, uint8_t* pBuffer, uint32_t nCount) {
  if (nCount == 0) return 0;
  return ReadPort(hPort, pBuffer, nCount);
}

}  // namespace qb
