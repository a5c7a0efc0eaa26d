/*
 * Checks the shell part of the console on both platform families: the fixed start-up defaults, how
 * the COM port choice follows into the driver name, clearing through the context menu, and Clear
 * All. Each test sets the family override and resets g_nContextPane before creating the dialog,
 * and destroys the dialog before clearing the override. The recording host answers menu choices
 * and records pane operations for the assertions.
 */
#include "console/shell/console_dlg.h"

#include <gtest/gtest.h>

#include "console/shell/console_resource.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

class ConsoleShellTest : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override {
    Family f = GetParam();
    // The override is in place before Create, so the version check in OnInitDialog sees the tested
    // family.
    SetPlatformFamilyOverride(&f);
    // Reset because the global would otherwise carry the pane recorded by an earlier test.
    g_nContextPane = 0;
    m_dlg.Create();
  }
  void TearDown() override {
    m_dlg.Destroy();
    SetPlatformFamilyOverride(nullptr);
  }
  // Declared before m_dlg, so the host exists for the dialog's whole life, from Create to Destroy.
  CRecordingHost m_host;
  CConsoleDlg m_dlg;
};

TEST_P(ConsoleShellTest, StartsWithTheFixedDefaults) {
  const bool bNt = GetParam() == Family::kNt;
  EXPECT_EQ(m_dlg.m_bWinNT, bNt);
  struct Case {
    int id;
    const char* text;
  };
  const Case texts[] = {
      {IDC_COM_PORT, "COM3"}, {IDC_SIZE, "8"},      {IDC_STOP_BITS, "1"},
      {IDC_PARITY, "None"},   {IDC_RATE, "115200"}, {IDC_LEN, "512"},
      {IDC_LOOP_TIMES, "1"},  {IDC_FIX_BYTE, "0"},  {IDC_DRIVER_NAME, bNt ? "COM3" : "USBCOM-1"},
  };
  for (const auto& c : texts) EXPECT_EQ(m_dlg.GetDlgItemText(c.id), c.text) << c.id;
  for (int id : {IDC_RAND, IDC_FIX, IDC_INCREMENT, IDC_DTR, IDC_RTS, IDC_HW_FLOW, IDC_SW_FLOW,
                 IDC_NO_FLOW, IDC_LOG, IDC_GP0_OUTPUT_ENABLE, IDC_GP1_OUTPUT_ENABLE}) {
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(id), 0) << id;
  }
  for (int id : {IDC_LOG, IDC_GP0_SET, IDC_GP1_SET, IDC_GP0_VALUE, IDC_GP1_VALUE}) {
    EXPECT_FALSE(m_dlg.IsDlgItemEnabled(id)) << id;
  }
  EXPECT_EQ(m_dlg.GetItemCount(IDC_COM_PORT), 16);
  EXPECT_EQ(m_dlg.GetItemCount(IDC_RATE), 31);
  EXPECT_EQ(m_dlg.GetItemCount(IDC_RESPONSE_PANE), 0);
  EXPECT_EQ(m_dlg.GetItemCount(IDC_RESULT_PANE), 0);
}

TEST_P(ConsoleShellTest, ChoosingAComPortFollowsIntoDriverNameOnNtOnly) {
  const bool bNt = GetParam() == Family::kNt;
  // Index 11 is expected to read "COM12". On the other family the driver name stays USBCOM-1
  // whatever port is chosen.
  m_dlg.SelectItem(IDC_COM_PORT, 11);
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_DRIVER_NAME), bNt ? "COM12" : "USBCOM-1");
  m_dlg.SelectItem(IDC_COM_PORT, 15);
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_DRIVER_NAME), bNt ? "" : "USBCOM-1");
}

TEST_P(ConsoleShellTest, ContextMenuClearsOnlyThePaneUnderIt) {
  struct Case {
    int nUnder;
    int32_t nPane;
    int nResponseLeft;
    int nResultLeft;
    int nMenus;
  };
  // In the last row no menu is shown and g_nContextPane stays 0, so both panes keep their line.
  const Case cases[] = {
      {IDC_RESULT_PANE, 1, 1, 0, 1},
      {IDC_RESPONSE_PANE, 2, 0, 1, 1},
      {IDC_LEN, 0, 1, 1, 0},  // no menu elsewhere; the recorded pane stays
  };
  for (const auto& c : cases) {
    g_nContextPane = 0;
    m_host.m_nMenusShown = 0;
    m_dlg.AppendResponseLine("r");
    m_dlg.AppendResultLine("d");
    m_host.m_nMenuChoice = 32771;
    m_dlg.ContextMenu(c.nUnder, 5, 5);
    EXPECT_EQ(g_nContextPane, c.nPane);
    EXPECT_EQ(m_host.m_nMenusShown, c.nMenus);
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESPONSE_PANE), c.nResponseLeft);
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESULT_PANE), c.nResultLeft);
    // Emptying both panes here means each case starts with exactly one line in each pane.
    m_dlg.Click(IDC_CLEAR_ALL);
  }
}

TEST_P(ConsoleShellTest, ClearAllEmptiesBothPanesAndTheNewLineIsCurrent) {
  for (int i = 0; i < 100; ++i) m_dlg.AppendResultLine("line");
  // Each appended line becomes the selection, so after 100 lines the current index is 99.
  EXPECT_EQ(m_dlg.GetCurSel(IDC_RESULT_PANE), 99);
  m_dlg.Click(IDC_CLEAR_ALL);
  EXPECT_EQ(m_dlg.GetItemCount(IDC_RESULT_PANE), 0);
  m_host.Take();
  m_dlg.Click(IDC_CLEAR_ALL);
  // Clearing is recorded even when the panes are already empty, with the result pane (1002) first
  // and then the response pane (1001), the order OnClearAll uses.
  EXPECT_EQ(m_host.Take(), (std::vector<std::string>{"clear| 1002", "clear| 1001"}));
}

INSTANTIATE_TEST_SUITE_P(Families, ConsoleShellTest, ::testing::Values(Family::kNt, Family::k9x),
                         [](const auto& param) {
                           // Instance names are Nt and W9x, one per family.
                           return param.param == Family::kNt ? "Nt" : "W9x";
                         });

}  // namespace
}  // namespace qb
