// The EEPROM writer in a real window, driven by synthetic input through the toolkit's event
// path; its message boxes are answered through the toolkit's modal-dialog test hook.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/message_box.h"
#include "hosts/wx/program_icons.h"
#include "testing/writer_boxes.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/dialog/writer_resource.h"

namespace qb {
namespace {

using gui_test::Click;
using gui_test::PressKey;
using gui_test::RunDialog;
using gui_test::WaitUntil;
using gui_test::Widget;

// Expects a message box with this title, text, icon and a single OK button, and answers OK.
class CExpectBox : public wxExpectModalBase<CMessageBoxWindow, CExpectBox> {
 public:
  CExpectBox(const char* pszTitle, const char* pszText, MessageIcon icon)
      : m_strTitle(wxString::FromUTF8(pszTitle)),
        m_strText(wxString::FromUTF8(pszText)),
        m_icon(icon),
        m_pnShown(std::make_shared<int>(0)) {}
  explicit CExpectBox(const WriterBox& box) : CExpectBox(box.pszTitle, box.pszText, box.icon) {}
  int Shown() const { return *m_pnShown; }

 protected:
  int OnInvoked(CMessageBoxWindow* pBox) const override {
    ++*m_pnShown;
    EXPECT_EQ(pBox->GetTitle(), m_strTitle);
    EXPECT_EQ(pBox->GetText(), m_strText);
    EXPECT_EQ(pBox->GetIconKind(), m_icon);
    std::vector<wxString> buttons;
    for (wxWindow* pChild : pBox->GetChildren()) {
      if (auto* pButton = dynamic_cast<wxButton*>(pChild)) buttons.push_back(pButton->GetLabel());
    }
    EXPECT_EQ(buttons, std::vector<wxString>{"OK"});
    return wxID_OK;
  }

 private:
  wxString m_strTitle;
  wxString m_strText;
  MessageIcon m_icon;
  std::shared_ptr<int> m_pnShown;  // shared by the copies the hook keeps
};

class WriterWindowTest : public ::testing::Test {
 protected:
  WriterWindowTest() { SetDialogHost(&m_host); }
  ~WriterWindowTest() override { SetDialogHost(nullptr); }

  static wxString Text(CDialogWindow& window, int nId) {
    return static_cast<wxTextCtrl&>(Widget(window, nId)).GetValue();
  }
  // Runs the person's action and waits until the command it starts has shown the box.
  static void ExpectBox(const std::function<void()>& fnAction, const CExpectBox& box) {
    wxTEST_DIALOG(
        {
          fnAction();
          EXPECT_TRUE(WaitUntil([&] { return box.Shown() == 1; }));
        },
        box);
  }
  void EndByClosing(CDialogWindow& window) { gui_test::EndByClosing(window, m_dlg); }

  CWxHost m_host{WriterIcons()};
  CWriterDlg m_dlg;
};

TEST_F(WriterWindowTest, ShowsEveryControlOfTheTemplateAsTheModelHoldsIt) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    gui_test::ExpectWindowShowsModel(window);
    EndByClosing(window);
  });
}

TEST_F(WriterWindowTest, TypedIdsAreWrittenAndReadBackWithTheirMessageBoxes) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    // Letters become capitals and the edit takes four characters.
    Click(Widget(window, IDC_VENDOR_ID));
    PressKey('a', wxMOD_CONTROL);
    gui_test::TypeText("ab12c");
    EXPECT_EQ(Text(window, IDC_VENDOR_ID), "AB12");
    EXPECT_EQ(m_dlg.GetDlgItemText(IDC_VENDOR_ID), "AB12");

    ExpectBox([&] { Click(Widget(window, IDC_WRITE_EEPROM)); }, CExpectBox(kWriteOkBox));
    // "&Read EEPROM" by its letter this time.
    m_dlg.SetDlgItemText(IDC_VENDOR_ID, "");
    ExpectBox([] { PressKey('r', wxMOD_ALT); }, CExpectBox(kReadOkBox));
    EXPECT_EQ(Text(window, IDC_VENDOR_ID), "AB12");

    Click(Widget(window, IDC_PRODUCT_ID));
    PressKey('a', wxMOD_CONTROL);
    PressKey(WXK_DELETE);
    EXPECT_EQ(m_dlg.GetDlgItemText(IDC_PRODUCT_ID), "");
    ExpectBox([&] { Click(Widget(window, IDC_WRITE_EEPROM)); }, CExpectBox(kFillInBox));
    EndByClosing(window);
  });
}

// The write's two pauses of a second keep the window answering; the command buttons are off
// meanwhile, so a click on one is visibly not taken, and on again once the command is done.
TEST_F(WriterWindowTest, CommandButtonsAreOffWhileAWriteRunsAndOnAfterIt) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    const int kButtons[] = {IDC_READ_EEPROM, IDC_WRITE_EEPROM, IDC_RESET_EEPROM,
                            IDC_WRITER_DEFAULT};
    auto enabledButtons = [&] {
      int nEnabled = 0;
      for (int nId : kButtons) nEnabled += Widget(window, nId).IsEnabled() ? 1 : 0;
      return nEnabled;
    };
    int nEnabledDuringPause = -1;
    gui_test::CWhen duringPause([&] { return m_dlg.IsInBlockingStep(); },
                                [&] {
                                  nEnabledDuringPause = enabledButtons();
                                  // A second box (the read's) would fail the expectation below.
                                  Click(Widget(window, IDC_READ_EEPROM));
                                });
    ExpectBox([&] { Click(Widget(window, IDC_WRITE_EEPROM)); }, CExpectBox(kWriteOkBox));
    EXPECT_TRUE(duringPause.HasFired());
    EXPECT_EQ(nEnabledDuringPause, 0);
    EXPECT_TRUE(WaitUntil([&] { return enabledButtons() == 4; }));
    EndByClosing(window);
  });
}

TEST_F(WriterWindowTest, AnIdThatIsNoHexNumberIsRefusedAndNothingIsWritten) {
  const std::vector<uint8_t> before = FindEmulatedChip("COM3")->DumpEeprom();
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    Click(Widget(window, IDC_VENDOR_ID));
    PressKey('a', wxMOD_CONTROL);
    gui_test::TypeText("zzg9");
    ExpectBox([&] { Click(Widget(window, IDC_WRITE_EEPROM)); },
              CExpectBox("ERROR",
                         "Vendor ID (VID) must be 1 to 4 hexadecimal digits (0-9, A-F), not "
                         "\"ZZG9\". Nothing was written.",
                         MessageIcon::kError));
    EndByClosing(window);
  });
  EXPECT_EQ(FindEmulatedChip("COM3")->DumpEeprom(), before);
}

TEST_F(WriterWindowTest, TypingLandsInEveryEditWhereTheCaretIs) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    gui_test::ExpectTypingLandsInEveryEdit(window);
    EndByClosing(window);
  });
}

TEST_F(WriterWindowTest, EnterAndEscapeInAnEditKeepTheFormAndEnterOnExitEndsIt) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    Click(Widget(window, IDC_VENDOR_ID));
    PressKey('a', wxMOD_CONTROL);
    gui_test::TypeText("12");
    // Exit is the default button, yet Enter in an edit does not press it.
    PressKey(WXK_RETURN);
    PressKey(WXK_ESCAPE);
    gui_test::Settle(100);
    EXPECT_FALSE(m_dlg.IsEnded());
    EXPECT_EQ(Text(window, IDC_VENDOR_ID), "12");
    Widget(window, IDC_EXIT).SetFocus();
    gui_test::Settle(50);
    PressKey(WXK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return m_dlg.IsEnded(); }));
    EXPECT_EQ(m_dlg.Result(), kIdOk);
    EXPECT_EQ(m_dlg.m_strVendorID, "12");
  });
}

TEST_F(WriterWindowTest, TheAboutBoxOpensFromTheWindowMenu) {
  bool bAboutShown = false;
  RunDialog(
      m_host, m_dlg,
      [&](CDialogWindow& window) {
        bool bMenuOpen = false;
        window.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
          bMenuOpen = true;
          event.Skip();
        });
        // The about item's letter is A; the right click lands on the dialog's own surface.
        gui_test::CWhen chooseAbout([&] { return bMenuOpen; }, [] { PressKey('a'); });
        wxUIActionSimulator sim;
        sim.MouseMove(window.ClientToScreen(wxPoint(3, 3)));
        gui_test::Settle(30);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(WaitUntil([&] { return bAboutShown; }));
        EXPECT_TRUE(chooseAbout.HasFired());
        EndByClosing(window);
      },
      [&](CDialogWindow& about) {
        bAboutShown = true;
        gui_test::ExpectWindowShowsModel(about);
        EXPECT_EQ(about.GetTitle(), wxString::FromUTF8("關於 Kilnmark"));
        // Enter presses the default button, which ends the box as OK.
        wxUIActionSimulator().MouseMove(gui_test::CentreOf(about));
        gui_test::Settle(30);
        PressKey(WXK_RETURN);
        EXPECT_TRUE(WaitUntil([&] { return about.Model().IsEnded(); }));
        EXPECT_EQ(about.Model().Result(), kIdOk);
      });
  EXPECT_TRUE(bAboutShown);
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}
