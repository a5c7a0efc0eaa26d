// Taking lines out of a dialog's panes: the person's selection, the items the framework adds to
// a pane's context menu, copying and saving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dialog/dialog.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

constexpr int kResult = 1002;
constexpr int kLog = 1001;
constexpr int kEdit = 1022;
constexpr int kClearCommand = 32771;

DialogTemplate MakePaneTemplate() {
  DialogTemplate t;
  t.nId = 60;
  t.strCaption = "Panes";
  t.controls = {
      {kNoId, ControlKind::kGroupBox, "&Result", 100, 0, 60, 100, 0, {}},
      {kResult, ControlKind::kListBox, "", 105, 10, 50, 80, kStyleNoSelection, {}},
      {kLog, ControlKind::kListBox, "", 0, 0, 90, 40, kStyleNoSelection, {}},
      {kEdit, ControlKind::kEdit, "", 0, 50, 20, 12, 0, {}},
  };
  return t;
}

// Shows a menu with one command of its own over either pane, as the console does.
class CPaneDlg : public CDialog {
 public:
  CPaneDlg() : CDialog(MakePaneTemplate()) {}
  void OnContextMenu(int nIdUnder, int x, int y) override {
    if (nIdUnder != kResult && nIdUnder != kLog) return;
    m_nClearPane = nIdUnder;
    MenuTemplate menu{130, "Menu", {{kClearCommand, "&Clear"}}};
    menu.items.insert(menu.items.end(), m_extraItems.begin(), m_extraItems.end());
    TrackPopupMenu(menu, x, y);
  }
  std::vector<MenuItem> m_extraItems;  // a further group after the program's first
  void OnClear() { ResetContent(m_nClearPane); }
  const MessageMapEntry* GetMessageMap() const override {
    static const MessageMapEntry kMap[] = {QB_ON_COMMAND(kClearCommand, &CPaneDlg::OnClear),
                                           QB_END_MESSAGE_MAP};
    return kMap;
  }
  int m_nClearPane = kNoId;
};

class CPaneHost : public CRecordingHost {
 public:
  int TrackPopupMenu(CDialog& dlg, const MenuTemplate& menu, int x, int y) override {
    m_menuItems = menu.items;
    return CRecordingHost::TrackPopupMenu(dlg, menu, x, y);
  }
  void SetClipboardText(CDialog&, const std::string& strText) override {
    m_clipboard.push_back(strText);
  }
  std::string ChooseSaveFile(CDialog&, const std::string& strName) override {
    m_strSuggested = strName;
    return m_strSavePath;
  }
  std::vector<MenuItem> m_menuItems;
  std::vector<std::string> m_clipboard;
  std::string m_strSuggested;
  std::string m_strSavePath;
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class DialogPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dlg.Create();
    for (const char* psz : {"first", "second", "third", "fourth"})
      m_dlg.AppendPaneLine(kResult, psz);
    m_dlg.AppendPaneLine(kLog, "log line");
    m_host.Take();
  }
  void TearDown() override {
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
  }
  std::filesystem::path ScratchDir() {
    m_dir = std::filesystem::temp_directory_path() / ("qb-dialog-pane-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_dir);
    return m_dir;
  }
  void ChooseFromMenu(int nIdUnder, int nCommand) {
    m_host.m_nMenuChoice = nCommand;
    m_dlg.ContextMenu(nIdUnder, 0, 0);
    m_host.m_nMenuChoice = 0;
  }

  CPaneHost m_host;
  CPaneDlg m_dlg;
  std::filesystem::path m_dir;
};

TEST_F(DialogPaneTest, APanesMenuKeepsTheProgramsItemsFirstThenCopyAndSaveAs) {
  m_dlg.ContextMenu(kResult, 0, 0);
  const std::vector<std::pair<int, std::string>> kExpected = {{kClearCommand, "&Clear"},
                                                              {0, ""},
                                                              {kCommandPaneCopy, "&Copy"},
                                                              {kCommandPaneSaveAs, "&Save As..."}};
  ASSERT_EQ(m_host.m_menuItems.size(), kExpected.size());
  for (size_t i = 0; i < kExpected.size(); ++i) {
    EXPECT_EQ(m_host.m_menuItems[i].nCommand, kExpected[i].first) << i;
    EXPECT_EQ(m_host.m_menuItems[i].strText, kExpected[i].second) << i;
  }
  // A menu shown outside a context request over a pane keeps only its own items.
  m_dlg.TrackPopupMenu(MenuTemplate{7, "Other", {{500, "Other"}}}, 0, 0);
  ASSERT_EQ(m_host.m_menuItems.size(), 1u);
  // The program's own command still reaches the program.
  ChooseFromMenu(kResult, kClearCommand);
  EXPECT_EQ(m_dlg.GetItemCount(kResult), 0);
  EXPECT_EQ(m_dlg.GetItemCount(kLog), 1);
}

TEST_F(DialogPaneTest, AProgramsFurtherGroupFollowsCopyAndSaveAs) {
  m_dlg.m_extraItems = {MenuItem{0, ""}, MenuItem{501, "Setting", true, true}};
  m_dlg.ContextMenu(kLog, 0, 0);
  const std::vector<std::pair<int, std::string>> kExpected = {
      {kClearCommand, "&Clear"},           {0, ""}, {kCommandPaneCopy, "&Copy"},
      {kCommandPaneSaveAs, "&Save As..."}, {0, ""}, {501, "Setting"}};
  ASSERT_EQ(m_host.m_menuItems.size(), kExpected.size());
  for (size_t i = 0; i < kExpected.size(); ++i) {
    EXPECT_EQ(m_host.m_menuItems[i].nCommand, kExpected[i].first) << i;
    EXPECT_EQ(m_host.m_menuItems[i].strText, kExpected[i].second) << i;
  }
  EXPECT_TRUE(m_host.m_menuItems.back().bCheckable);
  EXPECT_TRUE(m_host.m_menuItems.back().bChecked);
}

TEST_F(DialogPaneTest, CopyTakesTheSelectedLinesOrTheWholePane) {
  // Nothing selected: the whole pane, from the menu of the pane it was opened over.
  ChooseFromMenu(kResult, kCommandPaneCopy);
  ChooseFromMenu(kLog, kCommandPaneCopy);
  m_dlg.ClickPaneLine(kResult, 3, false, false);
  m_dlg.ClickPaneLine(kResult, 1, false, true);
  m_dlg.CopyPane(kResult);  // Ctrl+C
  // Shift and Ctrl act on the pane's own selection, not the program's current line.
  EXPECT_EQ(m_dlg.GetCurSel(kResult), 3);
  m_dlg.ClickPaneLine(kResult, 0, false, false);
  m_dlg.ClickPaneLine(kResult, 2, true, false);
  m_dlg.CopyPane(kResult);
  m_dlg.SelectAllPaneLines(kResult);
  m_dlg.CopyPane(kResult);
  EXPECT_EQ(m_host.m_clipboard,
            (std::vector<std::string>{"first\nsecond\nthird\nfourth", "log line", "second\nfourth",
                                      "first\nsecond\nthird", "first\nsecond\nthird\nfourth"}));
  // A click past the last line or on what is no pane selects nothing.
  m_dlg.ClickPaneLine(kLog, 5, false, false);
  m_dlg.ClickPaneLine(kEdit, 0, false, false);
  EXPECT_TRUE(m_dlg.Control(kLog)->selection.IsEmpty());
  // Emptying a pane forgets its selection: Copy then takes the new lines.
  m_dlg.ResetContent(kResult);
  EXPECT_TRUE(m_dlg.Control(kResult)->selection.IsEmpty());
  m_dlg.AppendPaneLine(kResult, "new");
  m_dlg.CopyPane(kResult);
  EXPECT_EQ(m_host.m_clipboard.back(), "new");
}

TEST_F(DialogPaneTest, SaveAsWritesEveryLineToTheChosenFile) {
  const std::filesystem::path path = ScratchDir() / "saved.txt";
  m_dlg.ClickPaneLine(kResult, 1, false, false);  // a selection does not limit a save
  m_host.m_strSavePath = path.string();
  ChooseFromMenu(kResult, kCommandPaneSaveAs);
  EXPECT_EQ(m_host.m_strSuggested, "Result.txt");  // named after the pane's group box
  EXPECT_EQ(ReadAll(path), "first\nsecond\nthird\nfourth\n");
  m_host.m_strSavePath = (m_dir / "log.txt").string();
  m_dlg.SavePaneAs(kLog);
  EXPECT_EQ(m_host.m_strSuggested, "Lines.txt");
  EXPECT_EQ(ReadAll(m_dir / "log.txt"), "log line\n");
  // Cancelling the file chooser writes nothing and says nothing.
  m_host.m_strSavePath.clear();
  ChooseFromMenu(kResult, kCommandPaneSaveAs);
  EXPECT_EQ(m_host.Take(), (std::vector<std::string>{"menu| 130", "menu| 130"}));
}

TEST_F(DialogPaneTest, AFailedSaveIsShownInABoxNamingThePathAndTheReason) {
  const std::string strPath = (ScratchDir() / "missing" / "Result.txt").string();
  m_host.m_strSavePath = strPath;
  m_dlg.SavePaneAs(kResult);
  EXPECT_EQ(m_host.Take(),
            (std::vector<std::string>{"box| | error| The lines could not be saved to " + strPath +
                                      ": No such file or directory."}));
  EXPECT_EQ(m_dlg.GetItemCount(kResult), 4);
}

}  // namespace
}  // namespace qb
