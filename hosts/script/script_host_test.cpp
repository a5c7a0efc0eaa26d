#include "hosts/script/script_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/clock.h"
#include "dialog/dialog_template.h"

namespace qb {
namespace {

enum ProbeId : int {
  kPane = 10,
  kChoice = 11,
  kDigits = 12,
  kUpper = 13,
  kAdd = 14,
  kDisabled = 15,
  kBox = 16,
  kOpen = 17,
  kWorker = 18,
  kPause = 19,
  kMany = 20,
  kBig = 21,
  kStatus = 22,
  kClearCommand = 500,
};

DialogTemplate ProbeTemplate() {
  DialogTemplate t;
  t.nId = 5;
  t.strCaption = "Probe";
  t.controls = {
      {kPane, ControlKind::kListBox, "", 0, 0, 50, 50, 0, {}},
      {kChoice, ControlKind::kDropDownList, "", 0, 0, 20, 40, 0, {"A", "B", ""}},
      {kDigits, ControlKind::kEdit, "", 0, 0, 20, 12, kStyleDigitsOnly, {}},
      {kUpper, ControlKind::kEdit, "", 0, 0, 20, 12, kStyleUpperCase, {}},
      {kAdd, ControlKind::kPushButton, "Add", 0, 0, 20, 12, 0, {}},
      {kDisabled, ControlKind::kPushButton, "Off", 0, 0, 20, 12, kStyleDisabled, {}},
      {kBox, ControlKind::kPushButton, "Box", 0, 0, 20, 12, 0, {}},
      {kOpen, ControlKind::kPushButton, "Open", 0, 0, 20, 12, 0, {}},
      {kWorker, ControlKind::kPushButton, "Worker", 0, 0, 20, 12, 0, {}},
      {kPause, ControlKind::kPushButton, "Pause", 0, 0, 20, 12, 0, {}},
      {kMany, ControlKind::kPushButton, "Many", 0, 0, 20, 12, 0, {}},
      {kBig, ControlKind::kPushButton, "Big", 0, 0, 20, 12, 0, {}},
      {kStatus, ControlKind::kPushButton, "Status", 0, 0, 20, 12, 0, {}},
  };
  return t;
}

// A dialog whose handlers report through every channel the host prints.
class CProbeDlg : public CDialog {
 public:
  CProbeDlg() : CDialog(ProbeTemplate()) {}

  void OnAdd() { AppendPaneLine(kPane, "added"); }
  void OnDisabled() { AppendPaneLine(kPane, "disabled button pressed"); }
  void OnBox() { MessageBox("two\nlines", "Title", MessageIcon::kError); }
  void OnOpen() { ShellOpen("/tmp/probe.txt"); }
  void OnChoice() { AppendPaneLine(kPane, "chose " + GetDlgItemText(kChoice)); }
  void OnClear() { ResetContent(kPane); }
  // A line from another thread is queued; it must print after this handler's own lines.
  void OnWorker() {
    std::thread worker([this] { AppendPaneLine(kPane, "from worker"); });
    worker.join();
    AppendPaneLine(kPane, "handler done");
  }
  // A pause that pumps messages, as a long command does between its steps.
  void OnPause() {
    uint32_t nStart = GetTickCount();
    while (GetTickCount() - nStart < 5000) {
      PumpWaitingMessages();
      WaitForMessage(100);
    }
    AppendPaneLine(kPane, "paused");
  }
  void OnStatus() {
    SetStatusText(0, "COM3 open");
    SetStatusText(1, "");
    SetStatusText(2, "two\nlines");
  }
  // More lines than the host keeps for an expect.
  void OnMany() {
    for (int i = 0; i < 10050; ++i) AppendPaneLine(kPane, "line " + std::to_string(i));
  }
  // Fewer lines than that, but more bytes: 300 of 64 KiB.
  void OnBig() {
    for (int i = 0; i < 300; ++i) {
      AppendPaneLine(kPane, "big " + std::to_string(i) + " " + std::string(65536, 'x'));
    }
  }

 protected:
  bool OnInitDialog() override {
    SetLimitText(kUpper, 4);
    return CDialog::OnInitDialog();
  }
  void OnDestroy() override { AppendPaneLine(kPane, "destroyed"); }
  void OnContextMenu(int nIdUnder, int x, int y) override {
    static const MenuTemplate kMenu{7, "Menu", {{kClearCommand, "&Clear"}}};
    if (nIdUnder == kPane) TrackPopupMenu(kMenu, x, y);
  }
  const MessageMapEntry* GetMessageMap() const override {
    static const MessageMapEntry kMap[] = {
        QB_ON_CLICKED(kAdd, &CProbeDlg::OnAdd),
        QB_ON_CLICKED(kDisabled, &CProbeDlg::OnDisabled),
        QB_ON_CLICKED(kBox, &CProbeDlg::OnBox),
        QB_ON_CLICKED(kOpen, &CProbeDlg::OnOpen),
        QB_ON_CLICKED(kWorker, &CProbeDlg::OnWorker),
        QB_ON_CLICKED(kPause, &CProbeDlg::OnPause),
        QB_ON_CLICKED(kMany, &CProbeDlg::OnMany),
        QB_ON_CLICKED(kBig, &CProbeDlg::OnBig),
        QB_ON_CLICKED(kStatus, &CProbeDlg::OnStatus),
        QB_ON_SELCHANGE(kChoice, &CProbeDlg::OnChoice),
        QB_ON_COMMAND(kClearCommand, &CProbeDlg::OnClear),
        QB_END_MESSAGE_MAP,
    };
    return kMap;
  }
};

struct RunResult {
  std::string strOutput;
  std::string strError;
  int nResult = 0;
  int nStatus = 0;  // the exit status qbscript gives
};

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClock(&m_clock); }
  void TearDown() override {
    SetDialogHost(nullptr);
    SetClock(nullptr);
  }

  // Runs the probe dialog under a script (without its start line), then the lines left.
  RunResult Run(const std::string& strScript) {
    std::istringstream in(strScript);
    std::ostringstream out;
    CScriptReader reader(in);
    CScriptHost host(reader, out, true);
    SetDialogHost(&host);
    RunResult r;
    {
      CProbeDlg dlg;
      r.nResult = dlg.DoModal();
    }
    host.RunRemaining();
    SetDialogHost(nullptr);
    r.strOutput = out.str();
    r.strError = host.Error();
    r.nStatus = host.ExitStatus();
    return r;
  }

  CVirtualClock m_clock;
};

TEST_F(ScriptHostTest, PrintsWhatTheDialogShowsInOrder) {
  struct Case {
    const char* pszScript;
    const char* pszOutput;
  };
  const Case cases[] = {
      // Every channel; a disabled button takes no click; the end of the script ends the
      // dialog, so its destroy handler still runs.
      {"click 14\nclick 15\nclick 16\nclick 17\n",
       "10| added\nbox| Title| error| two\\nlines\nopen| /tmp/probe.txt\n10| destroyed\n"},
      // Items by exact text, the empty one included.
      {"select 11 B\nselect 11 \nshow 11\n",
       "10| chose B\n10| chose \nshow| 11 text=\"\" sel=2 check=0 enabled=1 visible=1 lines=3\n"
       "10| destroyed\n"},
      // Typing filters and limits; set does not filter; show escapes quotes and backslashes.
      {"type 12 a1b2 3\nshow 12\ntype 13 abcdef\nshow 13\nset 12 a\"b\\c\nshow 12\n",
       "show| 12 text=\"123\" sel=-1 check=0 enabled=1 visible=1 lines=0\n"
       "show| 13 text=\"ABCD\" sel=-1 check=0 enabled=1 visible=1 lines=0\n"
       "show| 12 text=\"a\\\"b\\\\c\" sel=-1 check=0 enabled=1 visible=1 lines=0\n"
       "10| destroyed\n"},
      // A menu answers with the asked command only; no menu over other controls.
      {"click 14\ncontext 10\ncontext 11 500\nshow 10\ncontext 10 500\nshow 10\n",
       "10| added\n"
       "show| 10 text=\"added\" sel=0 check=0 enabled=1 visible=1 lines=1\n"
       "clear| 10\n"
       "show| 10 text=\"\" sel=-1 check=0 enabled=1 visible=1 lines=0\n"
       "10| destroyed\n"},
      // The status bar: none yet, then three fields, an empty one and a line break among them.
      {"show status\nclick 22\nshow status\n",
       "status|\nstatus| COM3 open| | two\\nlines\n10| destroyed\n"},
      {"click 18\n", "10| handler done\n10| from worker\n10| destroyed\n"},
      {"click 19\n", "10| paused\n10| destroyed\n"},
      // After the end, wait and device commands still run.
      {"close\nwait 10\n", "10| destroyed\n"},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.pszScript);
    EXPECT_EQ(r.strOutput, c.pszOutput) << c.pszScript;
    EXPECT_EQ(r.strError, "") << c.pszScript;
  }
}

TEST_F(ScriptHostTest, EnterPressesTheFocusedButtonAndOnlyTheCloseBoxEndsTheDialog) {
  struct Case {
    const char* pszScript;
    const char* pszOutput;
  };
  // "Add" after the keys still runs: neither key ended the dialog.
  const Case kCases[] = {
      {"key escape\nkey enter\nkey enter 12\nclick 14\n", "10| added\n10| destroyed\n"},
      {"key enter 14\n", "10| added\n10| destroyed\n"},
      {"key enter 15\n", "10| destroyed\n"},  // a disabled button takes no Enter
      {"close\n", "10| destroyed\n"},
  };
  for (const Case& c : kCases) {
    RunResult r = Run(c.pszScript);
    EXPECT_EQ(r.strOutput, c.pszOutput) << c.pszScript;
    EXPECT_EQ(r.strError, "") << c.pszScript;
  }
  EXPECT_EQ(Run("close\nclick 14\n").strError,
            "line 2: the dialog has ended; only device, wait and expect commands can follow");
}

TEST_F(ScriptHostTest, WaitMovesTheVirtualClock) {
  uint32_t nBefore = m_clock.GetTickCount();
  Run("wait 1500\nclose\nwait 500\n");
  EXPECT_EQ(m_clock.GetTickCount() - nBefore, 2000u);
}

TEST_F(ScriptHostTest, StopsAtTheFirstBadLine) {
  struct Case {
    const char* pszScript;
    const char* pszOutput;
    const char* pszError;
  };
  const Case cases[] = {
      {"click 14\n\n# note\nbogus\nclick 14\n", "10| added\n10| destroyed\n",
       "line 4: unknown command 'bogus'"},
      {"click 99\n", "10| destroyed\n", "line 1: dialog 5 has no control 99"},
      {"select 11 C\n", "10| destroyed\n", "line 1: list 11 has no item \"C\""},
      {"select 12 1\n", "10| destroyed\n", "line 1: control 12 is no list"},
      {"type 14 x\n", "10| destroyed\n", "line 1: control 14 is no edit or combo box"},
      {"set 11 x\n", "10| destroyed\n", "line 1: control 11 is no edit or combo box"},
      {"context 10 501\n", "10| destroyed\n", "line 1: menu 7 has no command 501"},
      {"start test\n", "10| destroyed\n", "line 1: a program can only be started by the first"},
      {"close\nshow 10\n", "10| destroyed\n",
       "line 2: the dialog has ended; only device, wait and expect"},
      {"close\ndevice NOWHERE break\n", "10| destroyed\n",
       "line 2: 'NOWHERE' is not an emulated device"},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.pszScript);
    EXPECT_EQ(r.strOutput, c.pszOutput) << c.pszScript;
    EXPECT_EQ(r.strError.rfind(c.pszError, 0), 0u) << c.pszScript << " gave: " << r.strError;
  }
}

TEST_F(ScriptHostTest, ExpectLooksAtTheLinesPrintedSinceTheLastExpect) {
  struct Case {
    const char* pszScript;
    int nStatus;
    const char* pszError;  // the whole message
  };
  const Case cases[] = {
      {"click 14\nexpect 10| added\n", 0, ""},
      {"click 16\nexpect ~^box\\| Title\\| error\\| two\\\\nlines$\n", 0, ""},
      // A regular expression is searched for anywhere in the line.
      {"click 14\nexpect ~dde\n", 0, ""},
      {"click 14\nclick 16\nexpect ~^\\d+\\| (added|removed)$\n", 0, ""},
      // Lines of the dialog's end count too.
      {"click 14\nclose\nexpect 10| destroyed\n", 0, ""},
      {"click 14\nclick 17\nexpect 10| adde\n", 1,
       "line 3: expect failed: no line equals \"10| adde\" among the 2 printed since the start:\n"
       "  10| added\n"
       "  open| /tmp/probe.txt"},
      {"click 14\nexpect ~^10\\| removed\n", 1,
       "line 2: expect failed: no line matches the regular expression \"^10\\| removed\" among the "
       "1 "
       "printed since the start:\n"
       "  10| added"},
      // The next expect looks at the lines after the one matched: expects in a row check
      // lines in their order, and a line matched once is gone.
      {"click 14\nclick 16\nexpect 10| added\nexpect ~Title\n", 0, ""},
      {"click 14\nexpect 10| added\nexpect 10| added\n", 1,
       "line 3: expect failed: no line equals \"10| added\" among the 0 printed after the one "
       "line 2 matched"},
      {"click 14\nclick 16\nexpect ~Title\nexpect 10| added\n", 1,
       "line 4: expect failed: no line equals \"10| added\" among the 0 printed after the one "
       "line 3 matched"},
      {"expect ~(\n", 2, "line 1: bad regular expression '('"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.pszScript);
    EXPECT_EQ(r.nStatus, c.nStatus) << c.pszScript;
    if (c.nStatus == 2) {
      EXPECT_EQ(r.strError.rfind(c.pszError, 0), 0u) << c.pszScript << " gave: " << r.strError;
    } else {
      EXPECT_EQ(r.strError, c.pszError) << c.pszScript;
    }
  }
  // Nothing after a failed expect runs; the dialog still ends as a cancel.
  EXPECT_EQ(Run("expect x\nclick 14\n").strOutput, "10| destroyed\n");
}

TEST_F(ScriptHostTest, ExpectKeepsTheNewestLinesAndShowsTheLastTwenty) {
  RunResult r = Run("click 20\nexpect 10| line 10049\nclick 20\nexpect 10| line 49\n");
  EXPECT_EQ(r.nStatus, 1);
  std::string strWant =
      "line 4: expect failed: no line equals \"10| line 49\" among the 10050 printed after the one "
      "line 2 matched (the first 50 not kept to compare), the last 20:";
  for (int i = 10030; i < 10050; ++i) strWant += "\n  10| line " + std::to_string(i);
  EXPECT_EQ(r.strError, strWant);

  RunResult kept = Run("click 20\nexpect 10| line 50\n");
  EXPECT_EQ(kept.nStatus, 0) << kept.strError;
}

TEST_F(ScriptHostTest, ExpectKeepsLinesWithinAByteBudget) {
  // 300 lines of 64 KiB: the oldest go so that the rest fit in 16 MiB.
  RunResult r = Run("click 21\nexpect ~^10\\| big 0 \n");
  EXPECT_EQ(r.nStatus, 1);
  EXPECT_NE(r.strError.find("among the 300 printed since the start (the first 45 not kept"),
            std::string::npos)
      << r.strError.substr(0, 300);
  RunResult kept = Run("click 21\nexpect ~^10\\| big 45 \nexpect ~^10\\| big 299 \n");
  EXPECT_EQ(kept.nStatus, 0) << kept.strError.substr(0, 300);
}

TEST_F(ScriptHostTest, AnExpectOverItsBudgetIsAScriptErrorNamingThePattern) {
  const std::string strSet = "set 12 " + std::string(400, 'a') + "\nshow 12\n";
  RunResult r = Run(strSet + "expect ~(a*)*\\1b\nclick 14\n");
  EXPECT_EQ(r.nStatus, 2);
  EXPECT_EQ(r.strError.substr(0, r.strError.find(" against")),
            "line 3: expect stopped: the regular expression \"(a*)*\\1b\": matching it");
  EXPECT_EQ(r.strOutput.find("10| added"), std::string::npos) << "the script stops there";
  RunResult c = Run("expect ~((a{255}){255}){255}\n");
  EXPECT_EQ(c.nStatus, 2);
  EXPECT_NE(c.strError.find("line 1: bad regular expression '((a{255}){255}){255}': compiling"),
            std::string::npos)
      << c.strError;
}

// The pane menu's Copy prints what would go to the clipboard; Save As takes the path of the
// last savefile once, and is cancelled without one.
TEST_F(ScriptHostTest, PaneCopyAndSaveAsGoThroughTheScript) {
  const std::string strPath = ::testing::TempDir() + "qbscript_pane_save.txt";
  std::remove(strPath.c_str());
  const std::string strCopy = "context 10 " + std::to_string(kCommandPaneCopy) + "\n";
  const std::string strSave = "context 10 " + std::to_string(kCommandPaneSaveAs) + "\n";
  RunResult r = Run("click 14\nclick 14\n" + strCopy + strSave + "savefile " + strPath + "\n" +
                    strSave + strSave);
  ASSERT_EQ(r.strError, "");
  EXPECT_NE(r.strOutput.find("clipboard| added\\nadded\n"), std::string::npos) << r.strOutput;
  const std::string strSaves = r.strOutput.substr(r.strOutput.find("save| "));
  EXPECT_EQ(
      strSaves.substr(0, strSaves.find("10| destroyed")),
      "save| Lines.txt| cancelled\nsave| Lines.txt| " + strPath + "\nsave| Lines.txt| cancelled\n");
  std::ifstream saved(strPath, std::ios::binary);
  const std::string strSaved{std::istreambuf_iterator<char>(saved), {}};
  EXPECT_EQ(strSaved, "added\nadded\n");
  std::remove(strPath.c_str());
}

TEST_F(ScriptHostTest, ARegularExpressionTakesALongLineWhole) {
  // show| 12 text="xx...x" ...: a line of 60000 bytes. A matcher that recursed per character
  // ran out of stack on it, and one that backtracks took exponential time on nested repeats.
  const std::string strSet = "set 12 " + std::string(60000, 'x') + "\nshow 12\n";
  struct Case {
    const char* pszExpect;
    int nStatus;
  };
  const Case cases[] = {
      {"expect ~^show\\| 12 text=\"(x|y)+", 0},
      {"expect ~(x|y)+\" sel=-1", 0},
      {"expect ~((((((((((x))))))))))+\" sel", 0},
      {"expect ~lines=0$", 0},
      {"expect ~x$", 1},
      {"expect ~(x*)*z", 1},
  };
  for (const Case& c : cases) {
    RunResult r = Run(strSet + c.pszExpect + "\n");
    EXPECT_EQ(r.nStatus, c.nStatus) << c.pszExpect << ": " << r.strError.substr(0, 200);
  }
  // Whole-text expects compare the whole line.
  EXPECT_EQ(Run(strSet + "expect show| 12 text=\"" + std::string(60000, 'x') +
                "\" sel=-1 check=0 enabled=1 visible=1 lines=0\n")
                .nStatus,
            0);
}

TEST(ScriptHostStart, TheFirstCommandMustStartAProgram) {
  struct Case {
    const char* pszScript;
    bool bOk;
    ScriptProgram program;
    const char* pszError;
  };
  const Case cases[] = {
      {"# comment\n\nstart Kilnmark\n", true, ScriptProgram::kWriter, ""},
      {"start test\n", true, ScriptProgram::kConsole, ""},
      {"", false, ScriptProgram::kConsole, "line 0: the script starts no program"},
      {"# only a comment\n", false, ScriptProgram::kConsole, "line 1: the script starts no"},
      {"click 1003\n", false, ScriptProgram::kConsole, "line 1: the first command must be start"},
      {"start nothing\n", false, ScriptProgram::kConsole, "line 1: usage: start test|Kilnmark"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.pszScript);
    std::ostringstream out;
    CScriptReader reader(in);
    CScriptHost host(reader, out, true);
    ScriptProgram program = ScriptProgram::kConsole;
    EXPECT_EQ(host.ReadStart(&program), c.bOk) << c.pszScript;
    if (c.bOk) {
      EXPECT_EQ(program, c.program) << c.pszScript;
    }
    EXPECT_EQ(host.Error().rfind(c.pszError, 0), 0u) << c.pszScript << " gave: " << host.Error();
  }
}

}  // namespace
}  // namespace qb
