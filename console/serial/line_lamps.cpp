/*
 * Builds the status bar's lamp text and the detail for line events, and keeps the dialog's lamp
 * state shared between the monitor thread and the UI thread. The monitor ORs event bits in through
 * NoteLineEvents. On idle the UI thread takes them in TakeLineEventsForLamps: it rereads the
 * lines, takes line errors for an error or break, logs the detail and keeps it for LineLampsText.
 * ForgetLineLamps resets the whole state.
 */
#include "console/serial/line_lamps.h"

#include <vector>

#include "console/shell/console_dlg.h"
#include "device/comm.h"

namespace qb {
namespace {

// A bit of the port's modem status or line errors, and its name.
struct NamedBit {
  uint32_t nBit;
  const char* pszName;
};

constexpr NamedBit kLamps[] = {{kModemDtrOn, "DTR"}, {kModemRtsOn, "RTS"},  {kModemCtsOn, "CTS"},
                               {kModemDsrOn, "DSR"}, {kModemRlsdOn, "DCD"}, {kModemRingOn, "RI"}};

constexpr NamedBit kErrorKinds[] = {{kLineErrorFraming, "framing error"},
                                    {kLineErrorParity, "parity error"},
                                    {kLineErrorOverrun, "overrun"}};

// The pane's order: a line error, CTS, DSR, a break, RI, DCD.
struct LineChange {
  uint32_t nEvent;
  uint32_t nLine;
  const char* pszName;
};

// The break entry has no line and a null name, and DescribeLineEvent writes "break" for it. Line
// errors are written before this table is walked.
constexpr LineChange kLineChanges[] = {{kEvCts, kModemCtsOn, "CTS"},
                                       {kEvDsr, kModemDsrOn, "DSR"},
                                       {kEvBreak, 0, nullptr},
                                       {kEvRing, kModemRingOn, "RI"},
                                       {kEvRlsd, kModemRlsdOn, "DCD"}};

void Join(std::string* pText, const std::string& strPart) {
  if (!pText->empty()) *pText += ", ";
  *pText += strPart;
}

}  // namespace

// With the DTR and CTS bits set: "DTR+ RTS- CTS+ DSR- DCD- RI-".
std::string FormatLamps(uint32_t nModemStatus) {
  std::string strText;
  for (const NamedBit& lamp : kLamps) {
    if (!strText.empty()) strText += ' ';
    strText += lamp.pszName;
    strText += (nModemStatus & lamp.nBit) != 0 ? '+' : '-';
  }
  return strText;
}

std::string DescribeLineEvent(const LineEventFacts& facts) {
  std::string strText;
  if ((facts.nEvents & kEvErr) != 0) {
    std::string strKinds;
    if (facts.bErrorsKnown) {
      // kLineErrorBreak is not among the kinds, so errors carrying only a break bit give "line
      // error".
      for (const NamedBit& kind : kErrorKinds) {
        if ((facts.nLineErrors & kind.nBit) != 0) Join(&strKinds, kind.pszName);
      }
    }
    // Errors already taken with an earlier event, or a port that cannot tell.
    Join(&strText, strKinds.empty() ? "line error" : strKinds);
  }
  for (const LineChange& change : kLineChanges) {
    if ((facts.nEvents & change.nEvent) == 0) continue;
    if (change.pszName == nullptr) {
      Join(&strText, "break");
    } else if (!facts.bLinesKnown) {
      Join(&strText, std::string(change.pszName) + " changed");
    } else {
      Join(&strText, std::string(change.pszName) +
                         ((facts.nModemStatus & change.nLine) != 0 ? " on" : " off"));
    }
  }
  return strText;
}

void CConsoleDlg::NoteLineEvents(uint32_t nEvents) {
  // Events from several waits merge until the UI thread takes them. The bits are atomic because
  // the monitor thread writes them.
  m_nLampEvents.fetch_or(nEvents);
  RequestIdleUpdate();
}

void CConsoleDlg::ReadLineLamps() {
  if (m_hComPort == kInvalidHandle) return;
  uint32_t nStatus = 0;
  m_bLampsKnown = GetCommModemStatus(m_hComPort, &nStatus);
  // A failed read keeps the old status, but LineLampsText ignores it while m_bLampsKnown is false.
  if (m_bLampsKnown) m_nLampStatus = nStatus;
}

void CConsoleDlg::TakeLineEventsForLamps() {
  // The exchange takes and clears in one step, so bits noted meanwhile wait for the next update.
  const uint32_t nEvents = m_nLampEvents.exchange(0);
  if (nEvents == 0 || m_hComPort == kInvalidHandle) return;
  ReadLineLamps();
  LineEventFacts facts;
  facts.nEvents = nEvents;
  facts.bLinesKnown = m_bLampsKnown;
  facts.nModemStatus = m_nLampStatus;
  // Errors are taken once: a later error event finds them gone and reads as "line error".
  if ((nEvents & (kEvErr | kEvBreak)) != 0) {
    facts.bErrorsKnown = TakeCommErrors(m_hComPort, &facts.nLineErrors);
  }
  std::string strDetail = DescribeLineEvent(facts);
  // With no detail, the previous one stays shown.
  if (strDetail.empty()) return;
  // The pane says only that something changed; a running log keeps what it was.
  LogNote(strDetail);
  m_strLampDetail = std::move(strDetail);
}

void CConsoleDlg::ForgetLineLamps() {
  m_nLampEvents.store(0);
  m_bLampsKnown = false;
  m_nLampStatus = 0;
  m_strLampDetail.clear();
}

std::string CConsoleDlg::LineLampsText() const {
  // A closed or lost port shows every lamp dark.
  if (m_hComPort == kInvalidHandle || m_bPortGone) return FormatLamps(0);
  // A port without readable lines shows the outputs as last commanded and its inputs dark.
  const uint32_t nStatus =
      m_bLampsKnown ? m_nLampStatus : (m_bDtrOn ? kModemDtrOn : 0) | (m_bRtsOn ? kModemRtsOn : 0);
  std::string strText = FormatLamps(nStatus);
  if (!m_strLampDetail.empty()) strText += " \u00B7 " + m_strLampDetail;
  return strText;
}

}  // namespace qb
