// Message boxes as a person meets them: provoked through the window, shown on the screen with
// the icon of their kind, answered by clicking OK. (The warning box: open_txt_gui_test.cpp.)
#include <gtest/gtest.h>

#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/message_box_probe.h"
#include "hosts/wx/program_icons.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/dialog/writer_resource.h"

namespace qb {
namespace {

using gui_test::CAnswerBox;
using gui_test::Click;
using gui_test::ExpectIconOfKind;
using gui_test::PressKey;
using gui_test::RunDialog;
using gui_test::Widget;

TEST(MessageBoxIconTest, TheWritersErrorAndInformationBoxesShowTheirIcons) {
  CWxHost host{WriterIcons()};
  SetDialogHost(&host);
  CWriterDlg dlg;
  RunDialog(host, dlg, [&](CDialogWindow& window) {
    {
      CAnswerBox answer;
      Click(Widget(window, IDC_WRITE_EEPROM));
      ASSERT_TRUE(answer.WaitForIt());
      EXPECT_EQ(answer.Seen().strTitle, "Notification");
      EXPECT_EQ(answer.Seen().strText, "Write EEPROM successfully!");
      ExpectIconOfKind(answer.Seen(), MessageIcon::kInformation);
    }
    {
      Click(Widget(window, IDC_PRODUCT_ID));
      PressKey('a', wxMOD_CONTROL);
      PressKey(WXK_DELETE);
      CAnswerBox answer;
      Click(Widget(window, IDC_WRITE_EEPROM));
      ASSERT_TRUE(answer.WaitForIt());
      EXPECT_EQ(answer.Seen().strTitle, "ERROR");
      EXPECT_EQ(answer.Seen().strText, "Please fill in VID & PID");
      ExpectIconOfKind(answer.Seen(), MessageIcon::kError);
    }
    gui_test::EndByClosing(window, dlg);
  });
  SetDialogHost(nullptr);
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}
