// Taking lines out of a dialog's panes: the person's selection, the items the framework adds to
// a pane's context menu, copying and saving.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "device/device_failure.h"
#include "dialog/dialog.h"
#include "testing/pane_budget_scope.h"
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

// A pane of more lines than a small memory budget: what spilled is still every reader's.
class DialogPaneSpillTest : public ::testing::Test {
 protected:
  static constexpr size_t kLines = 200'000;  // about 4 MB in the store, four times the budget

  void SetUp() override {
    std::string strTemplate = std::filesystem::temp_directory_path() / "qb-pane-spill-XXXXXX";
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_dir = strTemplate;
    m_pBudget.emplace(1 << 20, (m_dir / "state").string());
    m_nListener = AddDeviceFailureListener([this](const DeviceFailure& failure) {
      m_failures.push_back(FormatDeviceFailure(failure));
    });
    m_dlg.Create();
  }
  void TearDown() override {
    RemoveDeviceFailureListener(m_nListener);
    m_pBudget.reset();
    std::filesystem::remove_all(m_dir);
  }
  static std::string Line(size_t n) { return "Data" + std::to_string(n + 1) + ": 0x5A"; }
  void AppendLines() {
    for (size_t n = 0; n < kLines; ++n) m_dlg.AppendPaneLine(kResult, Line(n));
  }
  static std::string Joined(size_t nBegin, size_t nEnd, const char* pszAfter) {
    std::string text;
    for (size_t n = nBegin; n < nEnd; ++n) text += Line(n) + pszAfter;
    return text;
  }

  CPaneHost m_host;
  CPaneDlg m_dlg;
  std::filesystem::path m_dir;
  std::optional<testing::CPaneBudgetScope> m_pBudget;
  int m_nListener = 0;
  std::vector<std::string> m_failures;
};

TEST_F(DialogPaneSpillTest, CopySaveAsAndEveryLineReadSeeTheSpilledLines) {
  AppendLines();
  const ControlState& pane = *m_dlg.Control(kResult);
  ASSERT_GT(pane.lines.SpilledBytes(), 2u << 20);
  EXPECT_TRUE(m_failures.empty());
  ASSERT_EQ(m_dlg.GetItemCount(kResult), static_cast<int>(kLines));
  EXPECT_EQ(m_dlg.GetCurSel(kResult), static_cast<int>(kLines - 1));
  for (size_t n = 0; n < kLines; n += 9973) {
    EXPECT_EQ(m_dlg.GetItemText(kResult, static_cast<int>(n)), Line(n));
  }
  // Every line reached the host, in order, as it was added.
  const std::vector<std::string> shown = m_host.Lines(kResult);
  ASSERT_EQ(shown.size(), kLines);
  EXPECT_EQ(shown.front(), Line(0));
  EXPECT_EQ(shown.back(), Line(kLines - 1));

  m_dlg.CopyPane(kResult);
  ASSERT_EQ(m_host.m_clipboard.size(), 1u);
  std::string strAll = Joined(0, kLines, "\n");
  strAll.pop_back();
  EXPECT_TRUE(m_host.m_clipboard[0] == strAll);
  // A selection from the spilled start and the newest line.
  m_dlg.ClickPaneLine(kResult, 10, false, false);
  m_dlg.ClickPaneLine(kResult, 12, true, false);
  m_dlg.ClickPaneLine(kResult, kLines - 1, false, true);
  m_dlg.CopyPane(kResult);
  EXPECT_EQ(m_host.m_clipboard.back(),
            Line(10) + "\n" + Line(11) + "\n" + Line(12) + "\n" + Line(kLines - 1));

  m_host.m_strSavePath = (m_dir / "Result.txt").string();
  m_dlg.SavePaneAs(kResult);
  EXPECT_TRUE(ReadAll(m_dir / "Result.txt") == Joined(0, kLines, "\n"));

  // Emptying the pane gives its memory and its spill file back.
  const size_t nHeldBefore = PaneMemoryHeld();
  m_dlg.ResetContent(kResult);
  EXPECT_EQ(pane.lines.SpilledBytes(), 0u);
  EXPECT_LT(PaneMemoryHeld(), nHeldBefore);
  EXPECT_LE(pane.lines.MemoryBytes(), 64u);
}

TEST_F(DialogPaneSpillTest, APaneThatCannotSpillSaysSoOnceAndKeepsItsLines) {
  std::filesystem::create_directories(m_dir);
  std::ofstream(m_dir / "state") << "a file where the state folder should be";
  SetPaneMemoryBudget(3 << 20);  // below the lines, above half of them
  AppendLines();
  const std::string strFolder = (m_dir / "state" / "qb7140").string();
  ASSERT_EQ(m_failures.size(), 1u);
  EXPECT_EQ(m_failures[0], "Result pane: cannot write: cannot keep lines in " + strFolder +
                               ": Not a directory; they stay in memory");
  EXPECT_EQ(m_dlg.GetItemCount(kResult), static_cast<int>(kLines));
  m_host.m_strSavePath = (m_dir / "Result.txt").string();
  m_dlg.SavePaneAs(kResult);
  EXPECT_TRUE(ReadAll(m_dir / "Result.txt") == Joined(0, kLines, "\n"));

  // Beyond twice the budget new lines are refused, and that is said once too.
  SetPaneMemoryBudget(1 << 20);
  m_host.Take();
  for (int i = 0; i < 100; ++i) m_dlg.AppendPaneLine(kResult, "refused");
  ASSERT_EQ(m_failures.size(), 2u);
  EXPECT_EQ(m_failures[1],
            "Result pane: cannot write: the panes hold twice their memory budget and cannot "
            "spill: new lines are not kept");
  EXPECT_EQ(m_dlg.GetItemCount(kResult), static_cast<int>(kLines));
  EXPECT_EQ(m_dlg.GetCurSel(kResult), static_cast<int>(kLines - 1));
  EXPECT_TRUE(m_host.Take().empty());
}

}  // namespace
}  // namespace qb
