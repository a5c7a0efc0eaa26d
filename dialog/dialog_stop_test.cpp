// Stopping a long command: Escape, the close box and a quit request (a signal) all reach the
// command through StopRequested at its next step; only Escape leaves the dialog open.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/clock.h"
#include "base/quit_request.h"
#include "dialog/dialog.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

constexpr int kRun = 60;
constexpr int kBlock = 61;
constexpr int kSteps = 10;

DialogTemplate StopTemplate() {
  DialogTemplate t;
  t.nId = 51;
  t.strCaption = "Stop";
  t.controls = {
      {kRun, ControlKind::kPushButton, "Run", 0, 0, 10, 10, 0, {}},
      {kBlock, ControlKind::kPushButton, "Block", 0, 0, 10, 10, 0, {}},
  };
  return t;
}

// A command of kSteps steps with a pause after each, as Send TXT runs its lines; and one that
// blocks in a step until it is aborted, as a write the far end does not take.
class CStopDlg : public CDialog {
 public:
  CStopDlg() : CDialog(StopTemplate()) {}
  void OnRun() {
    for (m_nStepsDone = 0; m_nStepsDone < kSteps;) {
      ++m_nStepsDone;
      if (!PauseStep(10) || StopRequested()) return;
    }
  }
  void OnBlock() {
    std::atomic<bool> bAborted{false};
    m_bStepReturned = RunBlockingStep(
        [&] {
          while (!bAborted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] {
          bAborted = true;
          m_bAbortRan = true;
        });
  }
  void OnCancel() override {
    ++m_nCancels;  // the close handling
    CDialog::OnCancel();
  }
  const MessageMapEntry* GetMessageMap() const override {
    static const MessageMapEntry kMap[] = {QB_ON_CLICKED(kRun, &CStopDlg::OnRun),
                                           QB_ON_CLICKED(kBlock, &CStopDlg::OnBlock),
                                           QB_END_MESSAGE_MAP};
    return kMap;
  }
  int m_nStepsDone = 0;
  int m_nCancels = 0;
  bool m_bAbortRan = false;
  bool m_bStepReturned = true;
};

// Does what a person (or a signal) does at the n-th time the window is let answer.
class CActAtPumpHost final : public CRecordingHost {
 public:
  bool PumpDuringBlockingStep(CDialog& dlg) override {
    if (++m_nPumps == m_nActAt && m_fnAct) m_fnAct(dlg);
    return true;
  }
  int m_nActAt = 0;
  int m_nPumps = 0;
  std::function<void(CDialog&)> m_fnAct;
};

class DialogStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&m_clock);
    InstallQuitSignalHandlers();
  }
  void TearDown() override {
    ClearQuitRequest();
    SetClock(nullptr);
  }
  CVirtualClock m_clock;
  CActAtPumpHost m_host;
};

TEST_F(DialogStopTest, EscapeStopsTheCommandTheCloseBoxAndASignalEndTheDialog) {
  struct Case {
    const char* name;
    std::function<void(CDialog&)> fnAct;
    bool bEnded;
  };
  const Case cases[] = {
      {"Escape", [](CDialog& dlg) { dlg.PressEscape(); }, false},
      {"close box", [](CDialog& dlg) { dlg.CloseBox(); }, true},
      {"SIGTERM", [](CDialog&) { ::raise(SIGTERM); }, true},
      {"SIGHUP", [](CDialog&) { ::raise(SIGHUP); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearQuitRequest();
    CStopDlg dlg;
    dlg.Create();
    m_host.m_nPumps = 0;
    m_host.m_nActAt = 3;
    m_host.m_fnAct = c.fnAct;
    dlg.Click(kRun);
    EXPECT_EQ(dlg.m_nStepsDone, 3) << "the command stops at the step after the request";
    EXPECT_EQ(dlg.IsEnded(), c.bEnded);
    EXPECT_EQ(dlg.m_nCancels, c.bEnded ? 1 : 0) << "the close handling runs once";
    if (!c.bEnded) {
      // The stop was for that command: the next one runs through.
      EXPECT_FALSE(dlg.IsCommandStopRequested());
      m_host.m_fnAct = nullptr;
      dlg.Click(kRun);
      EXPECT_EQ(dlg.m_nStepsDone, kSteps);
    }
  }
}

TEST_F(DialogStopTest, EscapeWithNoCommandRunningStopsNothingLater) {
  CStopDlg dlg;
  dlg.Create();
  dlg.PressEscape();
  dlg.Click(kRun);
  EXPECT_EQ(dlg.m_nStepsDone, kSteps);
  EXPECT_FALSE(dlg.IsEnded());
}

TEST_F(DialogStopTest, ASignalAbortsABlockingStep) {
  CStopDlg dlg;
  dlg.Create();
  m_host.m_nActAt = 2;
  m_host.m_fnAct = [](CDialog&) { RequestQuit(SIGINT); };
  dlg.Click(kBlock);
  EXPECT_TRUE(dlg.m_bAbortRan);
  EXPECT_FALSE(dlg.m_bStepReturned);
  EXPECT_TRUE(dlg.IsEnded());
  EXPECT_EQ(dlg.m_nCancels, 1);
}

}  // namespace
}  // namespace qb
