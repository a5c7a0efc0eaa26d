// Message boxes read as a person sees them: the next shown box is found, read while it is on
// the screen (its icon's pixels included) and answered with a click on OK.
#pragma once

#include <wx/stopwatch.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <vector>

#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/message_box.h"

namespace qb::gui_test {

// The message box shown now, or null.
CMessageBoxWindow* ShownMessageBox();

struct SeenBox {
  bool bSeen = false;
  wxString strTitle;
  wxString strText;       // as given to the box
  wxString strShownText;  // as the box shows it, white space (wrapping) made single blanks
  MessageIcon iconKind = MessageIcon::kError;
  bool bIconShown = false;     // a shown bitmap window with a bitmap in it
  double dIconShare = 0;       // the icon's own pixels in its kind's colour
  double dScreenShare = 0;     // the screen where the icon is, in that colour
  double dElsewhereShare = 1;  // the screen where the OK button is, in that colour
  bool bFixedSize = false;     // no resize border, no maximise button
  std::vector<wxString> buttons;
};

// Answers the next message box shown, whatever loop runs meanwhile (a command's handler).
class CAnswerBox {
 public:
  CAnswerBox();
  ~CAnswerBox();
  CAnswerBox(const CAnswerBox&) = delete;
  CAnswerBox& operator=(const CAnswerBox&) = delete;
  const SeenBox& Seen() const { return m_seen; }
  // Runs the event loop until the box was answered.
  bool WaitForIt(int nTimeoutMs = 10000);

 private:
  void Step();
  void Read(CMessageBoxWindow& box);

  SeenBox m_seen;
  bool m_bAnswered = false;
  wxStopWatch m_paintWatch;
  wxTimer m_timer;
};

// Text with every run of white space made one blank: how wrapping is compared away.
wxString SingleBlanks(const wxString& strText);

// The box showed the icon of this kind, on the screen, and a single OK button.
void ExpectIconOfKind(const SeenBox& seen, MessageIcon icon);

}  // namespace qb::gui_test
