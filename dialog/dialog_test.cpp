/*
 * Checks CDialog's behaviour as a person would meet it, through a created CSampleDlg. Its message
 * map sends clicks and a selection change to handlers that count or log them, and its
 * DoDataExchange ties three edits and a check box to members with length limits. Input goes in
 * through Click, TypeText, SelectItem, PressEnter and PressEscape. Results are read from control
 * state, from the handlers' records and from the lines the recording host keeps, which Take hands
 * over and clears.
 */
#include "dialog/dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/recording_host.h"

namespace qb {
namespace {

DialogTemplate MakeTemplate() {
  DialogTemplate t;
  t.nId = 50;
  t.strCaption = "Sample";
  t.controls = {
      {10, ControlKind::kCheckBox, "Auto", 0, 0, 10, 10, kStyleAuto | kStyleTabStop, {}},
      {11, ControlKind::kCheckBox, "Plain", 0, 0, 10, 10, kStylePushLike, {}},
      {20, ControlKind::kRadioButton, "A", 0, 0, 10, 10, kStyleAuto | kStyleGroup, {}},
      {21, ControlKind::kRadioButton, "B", 0, 0, 10, 10, kStyleAuto, {}},
      {22, ControlKind::kRadioButton, "C", 0, 0, 10, 10, kStyleAuto, {}},
      {23, ControlKind::kRadioButton, "Other group", 0, 0, 10, 10, kStyleAuto | kStyleGroup, {}},
      {30, ControlKind::kEdit, "", 0, 0, 10, 10, kStyleDigitsOnly, {}},
      {31, ControlKind::kEdit, "0", 0, 0, 10, 10, kStyleUpperCase, {}},
      {32, ControlKind::kEdit, "", 0, 0, 10, 10, kStyleDisabled, {}},
      {33, ControlKind::kEdit, "", 0, 0, 10, 10, 0, {}},
      {40, ControlKind::kDropDownList, "", 0, 0, 10, 10, 0, {"x", "y", ""}},
      {41, ControlKind::kDropDownCombo, "", 0, 0, 10, 10, 0, {"75", "150"}},
      {50, ControlKind::kListBox, "", 0, 0, 10, 10, kStyleVScroll, {}},
      {60, ControlKind::kPushButton, "Go", 0, 0, 10, 10, kStyleTabStop, {}},
      {kIdOk,
       ControlKind::kPushButton,
       "OK",
       0,
       0,
       10,
       10,
       kStyleDefaultButton | kStyleTabStop,
       {}},
  };
  return t;
}

class CSampleDlg : public CDialog {
 public:
  CSampleDlg() : CDialog(MakeTemplate()) {}
  void OnGo() { ++m_nGo; }
  void OnAuto() { m_events.push_back("auto"); }
  void OnPlain() { m_events.push_back("plain"); }
  void OnList() { m_events.push_back("sel " + GetDlgItemText(40)); }
  // The exchange runs these in order and stops at the first failed check, so a too-long 31 leaves
  // m_bAuto, exchanged after it, untouched; DDV_MaxChars also caps typing into 31 once the dialog
  // is shown.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 30, m_strDigits);
    DDX_Text(pDX, 31, m_strUpper);
    DDV_MaxChars(pDX, m_strUpper, 4);
    DDX_Check(pDX, 10, m_bAuto);
    DDX_Text(pDX, 33, m_strUnits);
    DDV_MaxUtf16Units(pDX, m_strUnits, 4);
  }
  const MessageMapEntry* GetMessageMap() const override {
    static const MessageMapEntry kMap[] = {
        QB_ON_CLICKED(60, &CSampleDlg::OnGo), QB_ON_CLICKED(10, &CSampleDlg::OnAuto),
        QB_ON_CLICKED(11, &CSampleDlg::OnPlain), QB_ON_SELCHANGE(40, &CSampleDlg::OnList),
        QB_END_MESSAGE_MAP};
    return kMap;
  }
  int m_nGo = 0;
  std::vector<std::string> m_events;
  std::string m_strDigits;
  // Shown in edit 31 by the exchange at Create, in place of the template's "0".
  std::string m_strUpper = "ab";
  std::string m_strUnits;
  bool m_bAuto = false;
};

class DialogTest : public ::testing::Test {
 protected:
  CRecordingHost m_host;
  CSampleDlg m_dlg;
  void SetUp() override { m_dlg.Create(); }
};

TEST_F(DialogTest, ClicksBehaveAsOnTheDesktop) {
  m_dlg.Click(10);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(10), 1);  // automatic check box toggles itself
  m_dlg.Click(11);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(11), 0);  // plain one changes only when the program sets it
  EXPECT_EQ(m_dlg.m_events, (std::vector<std::string>{"auto", "plain"}));

  // Marks 23 first so that the later clicks in the 20 to 22 group have a mark in another group to
  // leave alone.
  m_dlg.Click(23);
  m_dlg.Click(21);
  EXPECT_EQ(m_dlg.GetCheckedRadioButton(20, 22), 21);
  m_dlg.Click(22);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(21), 0);  // the group clears the others
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(22), 1);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(23), 1);  // another group keeps its mark

  // Both the disabled and the hidden case must drop the click; m_nGo is checked only after both.
  m_dlg.EnableDlgItem(60, false);
  m_dlg.Click(60);
  m_dlg.EnableDlgItem(60, true);
  m_dlg.ShowDlgItem(60, false);
  m_dlg.Click(60);
  EXPECT_EQ(m_dlg.m_nGo, 0);  // a disabled or hidden control takes no click
  m_dlg.ShowDlgItem(60, true);
  m_dlg.Click(60);
  EXPECT_EQ(m_dlg.m_nGo, 1);
}

TEST_F(DialogTest, TypingFiltersAsTheEditsStyleSays) {
  // Digits-only keeps 1, 2 and 3 and drops the letter, the minus and the space.
  m_dlg.TypeText(30, "1a2-3 ");
  EXPECT_EQ(m_dlg.GetDlgItemText(30), "123");
  m_dlg.TypeText(31, "fe0x");
  EXPECT_EQ(m_dlg.GetDlgItemText(31), "FE0X");
  m_dlg.TypeText(32, "typed");
  EXPECT_EQ(m_dlg.GetDlgItemText(32), "");  // disabled
  m_dlg.SetDlgItemText(30, "-5x");          // the program sets any text
  EXPECT_EQ(m_dlg.GetDlgItemText(30), "-5x");
}

TEST_F(DialogTest, DataExchangeBothWaysAndTheLengthLimit) {
  EXPECT_EQ(m_dlg.GetDlgItemText(31), "ab");  // shown at init
  // TypeText replaces the text: "abcdefg" is upper-cased and cut to the 4 of DDV_MaxChars, giving
  // "ABCD".
  m_dlg.TypeText(31, "abcdefg");
  EXPECT_EQ(m_dlg.GetDlgItemText(31), "ABCD");  // the limit set when shown cuts typing
  // Text the program sets skips the typing filter and limit, so the exchange sees 7 characters and
  // fails with a warning box; checking box 10 first shows whether the exchange reached m_bAuto.
  m_dlg.SetDlgItemText(31, "ABCDEFG");
  m_dlg.Click(10);
  EXPECT_FALSE(m_dlg.UpdateData(true));
  EXPECT_EQ(m_host.Take().back(), "box| | warning| Please enter no more than 4 characters.");
  EXPECT_FALSE(m_dlg.m_bAuto);  // the exchange stopped at the failing field
  m_dlg.SetDlgItemText(31, "AB");
  EXPECT_TRUE(m_dlg.UpdateData(true));
  EXPECT_TRUE(m_dlg.m_bAuto);
}

// A text kept as UTF-16: typing and the exchange count code units, where a character beyond
// U+FFFF takes two; typing never splits one.
TEST_F(DialogTest, AUtf16LimitCountsCodeUnits) {
  const char kEmoji[] = "\xF0\x9F\x98\x80";
  const struct {
    std::string typed;
    std::string kept;
  } cases[] = {
      {"abcde", "abcd"},
      {std::string("ab") + kEmoji + "c", std::string("ab") + kEmoji},
      {std::string("abc") + kEmoji, "abc"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97",
       "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xAD\x97"},
  };
  // TypeText replaces the text each time. For example, "abc" plus kEmoji is 3 + 2 = 5 units, so
  // the emoji is dropped whole, while "ab" plus kEmoji is exactly 4 and the "c" after it is cut.
  for (const auto& c : cases) {
    m_dlg.TypeText(33, c.typed);
    EXPECT_EQ(m_dlg.GetDlgItemText(33), c.kept) << c.typed;
    EXPECT_TRUE(m_dlg.UpdateData(true)) << c.typed;
    EXPECT_EQ(m_dlg.m_strUnits, c.kept) << c.typed;
  }
  // Drops the lines recorded during the loop so the next check sees only the warning.
  m_host.Take();
  // This text is 3 + 2 = 5 code units, set past the typing limit; the warning names the UTF-16
  // counting.
  m_dlg.SetDlgItemText(33, std::string("abc") + kEmoji);
  EXPECT_FALSE(m_dlg.UpdateData(true));
  EXPECT_EQ(m_host.Take(), (std::vector<std::string>{
                               "box| | warning| Please enter no more than 4 characters (a "
                               "character beyond U+FFFF, such as an emoji, counts as two)."}));
  // The limit of a plain field still counts characters.
  m_dlg.TypeText(31, std::string(kEmoji) + kEmoji + kEmoji + kEmoji + kEmoji);
  // Five kEmoji in a field limited by DDV_MaxChars keep four, where a UTF-16 count would keep two.
  EXPECT_EQ(m_dlg.GetDlgItemText(31), std::string(kEmoji) + kEmoji + kEmoji + kEmoji);
}

TEST_F(DialogTest, SelectionAndPanes) {
  // OnList reads field 40's text, so "sel y" shows that the handler runs after the new selection
  // is shown.
  m_dlg.SelectItem(40, 1);
  EXPECT_EQ(m_dlg.m_events.back(), "sel y");
  m_dlg.SelectItem(41, 1);
  EXPECT_EQ(m_dlg.GetDlgItemText(41), "150");
  // A combo keeps any typed text, unlike a drop-down list.
  m_dlg.TypeText(41, "9600x");
  EXPECT_EQ(m_dlg.GetDlgItemText(41), "9600x");

  m_dlg.AppendPaneLine(50, "one");
  m_dlg.AppendPaneLine(50, "two");
  EXPECT_EQ(m_dlg.GetCurSel(50), 1);  // the new line is the current one
  m_dlg.ResetContent(50);
  EXPECT_EQ(m_dlg.GetItemCount(50), 0);
  // The host logs each appended line as "id| text" and a reset as "clear| id".
  EXPECT_EQ(m_host.Take(), (std::vector<std::string>{"50| one", "50| two", "clear| 50"}));
}

TEST_F(DialogTest, AnotherThreadsAppendsNeverWaitAndKeepTheirOrder) {
  // The UI thread is busy (not pumping) while the worker appends; the worker must finish.
  std::atomic<bool> bDone{false};
  // Appends from another thread are only queued. The join returns before any pump, which shows
  // they never wait, and PumpWaitingMessages then shows all 1000 in the order appended.
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) m_dlg.AppendPaneLine(50, std::to_string(i));
    bDone = true;
  });
  worker.join();
  EXPECT_TRUE(bDone);
  EXPECT_EQ(m_dlg.GetItemCount(50), 0);  // nothing shown until the UI thread pumps
  m_dlg.PumpWaitingMessages();
  ASSERT_EQ(m_dlg.GetItemCount(50), 1000);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(m_dlg.GetItemText(50, i), std::to_string(i));
}

TEST_F(DialogTest, EnterPressesOnlyAFocusedPushButtonAndNeitherKeyEndsTheDialog) {
  struct Case {
    const char* pszKey;
    int nFocus;  // Enter only
    int nGo;     // presses of "Go" after the key
  };
  const Case kCases[] = {
      {"Enter", 60, 1},     // the focused push button is pressed
      {"Enter", 30, 0},     // in an edit: nothing, not even the default button
      {"Enter", 10, 0},     // on a check box: nothing
      {"Enter", kNoId, 0},  // nothing focused
      {"Escape", kNoId, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pszKey) + " on " + std::to_string(c.nFocus));
    CSampleDlg dlg;
    dlg.Create();
    if (std::string(c.pszKey) == "Enter") {
      dlg.PressEnter(c.nFocus);
    } else {
      dlg.PressEscape();
    }
    EXPECT_EQ(dlg.m_nGo, c.nGo);
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_EQ(dlg.IsDlgButtonChecked(10), 0);
  }
}

TEST_F(DialogTest, EnterOnADisabledButtonDoesNothingAndTheCloseBoxCancels) {
  m_dlg.EnableDlgItem(60, false);
  // Enter on a focused but disabled push button presses nothing.
  m_dlg.PressEnter(60);
  EXPECT_EQ(m_dlg.m_nGo, 0);
  m_dlg.CloseBox();
  EXPECT_TRUE(m_dlg.IsEnded());
  EXPECT_EQ(m_dlg.Result(), kIdCancel);
}

}  // namespace
}  // namespace qb
