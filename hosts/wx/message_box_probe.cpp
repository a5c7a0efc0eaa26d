#include "hosts/wx/message_box_probe.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <algorithm>

#include "hosts/wx/wx_text.h"

// Xlib last: its macros (None, Status, ...) would clash with names in the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qb::gui_test {
namespace {

// Which colour marks each kind of icon (red, yellow, blue); p points at R, G, B.
using ColourTest = bool (*)(const unsigned char* p);

bool IsRed(const unsigned char* p) {
  return p[0] > 160 && p[1] < 90 && p[2] < 90;
}
bool IsYellow(const unsigned char* p) {
  return p[0] > 200 && p[1] > 150 && p[2] < 90;
}
bool IsBlue(const unsigned char* p) {
  return p[2] > 150 && p[0] < 90 && p[1] < 140;
}

ColourTest ColourOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError:
      return IsRed;
    case MessageIcon::kWarning:
      return IsYellow;
    case MessageIcon::kInformation:
      return IsBlue;
  }
  return IsRed;
}

// The share of an image's pixels that pass fnColour; transparent ones never do.
double ShareOfPixels(const wxImage& image, ColourTest fnColour) {
  const int nPixels = image.GetWidth() * image.GetHeight();
  if (nPixels == 0) return 0;
  int nMatching = 0;
  for (int i = 0; i < nPixels; ++i) {
    if (image.HasAlpha() && image.GetAlpha()[i] < 128) continue;
    if (fnColour(image.GetData() + 3 * i)) ++nMatching;
  }
  return static_cast<double>(nMatching) / nPixels;
}

// What the screen shows where the window is, read from the X server's frame buffer. (A copy
// through the toolkit's screen device leaves out the areas of the top-level windows.)
wxImage Screenshot(const wxWindow& window) {
  const wxRect rect(window.GetScreenPosition(), window.GetSize());
  wxImage image(std::max(rect.width, 1), std::max(rect.height, 1));
  Display* pDisplay = XOpenDisplay(nullptr);
  if (pDisplay == nullptr) return image;
  XImage* pImage = XGetImage(pDisplay, DefaultRootWindow(pDisplay), rect.x, rect.y,
                             static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                             AllPlanes, ZPixmap);
  if (pImage != nullptr) {
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long nPixel = XGetPixel(pImage, x, y);
        image.SetRGB(x, y, (nPixel >> 16) & 0xFF, (nPixel >> 8) & 0xFF, nPixel & 0xFF);
      }
    }
    XDestroyImage(pImage);
  }
  XCloseDisplay(pDisplay);
  return image;
}

constexpr int kStepMs = 50;

}  // namespace

wxString SingleBlanks(const wxString& strText) {
  wxString strOut;
  bool bBlank = false;
  for (wxUniChar ch : strText) {
    const bool bSpace = ch == ' ' || ch == '\n' || ch == '\t';
    if (bSpace && bBlank) continue;
    strOut += bSpace ? wxUniChar(' ') : ch;
    bBlank = bSpace;
  }
  return strOut;
}

CMessageBoxWindow* ShownMessageBox() {
  for (wxWindow* pWindow : wxTopLevelWindows) {
    auto* pBox = dynamic_cast<CMessageBoxWindow*>(pWindow);
    if (pBox != nullptr && pBox->IsShownOnScreen()) return pBox;
  }
  return nullptr;
}

CAnswerBox::CAnswerBox() {
  // Each step runs from a timer of whatever loop runs (the box's own modal loop). The timer
  // is started again only after a step: a timer that is always due would keep the toolkit from
  // ever painting the box, since painting waits for the loop to be idle.
  m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    Step();
    if (!m_bAnswered) m_timer.StartOnce(kStepMs);
  });
  m_timer.StartOnce(kStepMs);
}

CAnswerBox::~CAnswerBox() {
  m_timer.Stop();
}

bool CAnswerBox::WaitForIt(int nTimeoutMs) {
  return WaitUntil([this] { return m_bAnswered; }, nTimeoutMs);
}

void CAnswerBox::Step() {
  if (m_bAnswered) return;
  CMessageBoxWindow* pBox = ShownMessageBox();
  if (pBox == nullptr) return;
  if (!m_seen.bSeen) {
    Read(*pBox);
    m_paintWatch.Start();
  }
  wxStaticBitmap& icon = *pBox->GetIconWindow();
  const ColourTest fnColour = ColourOf(pBox->GetIconKind());
  m_seen.dScreenShare = ShareOfPixels(Screenshot(icon), fnColour);
  // Answered once the screen under the icon shows the icon's colour, or after 3 s without.
  if (m_seen.dScreenShare > 0.3 || m_paintWatch.Time() > 3000) {
    m_seen.dElsewhereShare = ShareOfPixels(Screenshot(*pBox->GetOkButton()), fnColour);
    Click(*pBox->GetOkButton());
    m_bAnswered = true;
  }
}

void CAnswerBox::Read(CMessageBoxWindow& box) {
  m_seen.bSeen = true;
  m_seen.strTitle = box.GetTitle();
  m_seen.strText = box.GetText();
  m_seen.iconKind = box.GetIconKind();
  m_seen.bFixedSize = (box.GetWindowStyle() & (wxRESIZE_BORDER | wxMAXIMIZE_BOX)) == 0;
  for (wxWindow* pChild : box.GetChildren()) {
    auto* pButton = dynamic_cast<wxButton*>(pChild);
    if (pButton != nullptr && pButton->IsShown()) m_seen.buttons.push_back(pButton->GetLabel());
    auto* pLabel = dynamic_cast<wxStaticText*>(pChild);
    if (pLabel != nullptr && pLabel->IsShown()) {
      m_seen.strShownText += SingleBlanks(pLabel->GetLabelText());
    }
  }
  const wxStaticBitmap& icon = *box.GetIconWindow();
  const wxBitmap bitmap = icon.GetBitmap();
  m_seen.bIconShown = icon.IsShownOnScreen() && bitmap.IsOk() && bitmap.GetWidth() >= 16 &&
                      icon.GetSize().x >= bitmap.GetWidth();
  if (bitmap.IsOk()) {
    m_seen.dIconShare = ShareOfPixels(bitmap.ConvertToImage(), ColourOf(box.GetIconKind()));
  }
}

void ExpectIconOfKind(const SeenBox& seen, MessageIcon icon) {
  ASSERT_TRUE(seen.bSeen);
  EXPECT_EQ(ToUtf8(seen.strShownText), ToUtf8(SingleBlanks(seen.strText)));
  EXPECT_EQ(seen.iconKind, icon);
  EXPECT_TRUE(seen.bIconShown);
  EXPECT_GT(seen.dIconShare, 0.3) << "share of the icon's pixels in its kind's colour";
  EXPECT_GT(seen.dScreenShare, 0.3) << "share of the screen under the icon in that colour";
  EXPECT_LT(seen.dElsewhereShare, 0.05) << "the colour is the icon's, not the whole box's";
  EXPECT_TRUE(seen.bFixedSize);
  EXPECT_EQ(seen.buttons, std::vector<wxString>{"OK"});
}

}  // namespace qb::gui_test
