/*
 * Tests CPaneSelection only through its public calls: sequences of clicks with and without Shift
 * and Ctrl, checked against the ranges they leave, and then membership, counting, SelectAll and
 * Clear. Describe writes the ranges as half-open intervals such as "[1,3)[4,6)", so each expected
 * selection reads as one string, and an empty selection as an empty string.
 */
#include "dialog/pane_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

// One click: the line, and whether Shift and Ctrl were held.
struct ClickStep {
  size_t nLine;
  bool bShift;
  bool bCtrl;
};

std::string Describe(const std::vector<LineRange>& ranges) {
  std::string text;
  for (const LineRange& r : ranges) {
    text += "[" + std::to_string(r.nBegin) + "," + std::to_string(r.nEnd) + ")";
  }
  return text;
}

// Each case starts from a fresh selection, and its name is printed when the ranges differ.
TEST(PaneSelectionTest, ClicksWithShiftAndCtrlSelectAsInAnyList) {
  const struct {
    const char* pszName;
    std::vector<ClickStep> clicks;
    const char* pszRanges;
  } kCases[] = {
      {"a click selects one line", {{4, false, false}}, "[4,5)"},
      {"a second click replaces it", {{4, false, false}, {9, false, false}}, "[9,10)"},
      {"shift extends down from the anchor", {{4, false, false}, {7, true, false}}, "[4,8)"},
      {"shift extends up from the anchor", {{4, false, false}, {1, true, false}}, "[1,5)"},
      {"shift again keeps the anchor",
       {{4, false, false}, {7, true, false}, {2, true, false}},
       "[2,5)"},
      {"shift without an anchor is a plain click", {{6, true, false}}, "[6,7)"},
      {"ctrl adds a line apart", {{1, false, false}, {5, false, true}}, "[1,2)[5,6)"},
      {"ctrl next to a range joins it", {{1, false, false}, {2, false, true}}, "[1,3)"},
      {"ctrl on a selected line takes it out, splitting its range",
       {{1, false, false}, {5, true, false}, {3, false, true}},
       "[1,3)[4,6)"},
      {"ctrl on the only selected line leaves nothing", {{3, false, false}, {3, false, true}}, ""},
      {"ctrl moves the anchor for the next shift",
       {{1, false, false}, {8, false, true}, {10, true, false}},
       "[8,11)"},
      {"ctrl+shift adds a range and keeps the rest",
       {{1, false, false}, {8, false, true}, {10, true, true}},
       "[1,2)[8,11)"},
      {"ctrl+shift over selected lines merges them",
       {{2, false, false}, {6, false, true}, {0, true, true}, {9, false, true}},
       "[0,7)[9,10)"},
  };
  for (const auto& c : kCases) {
    CPaneSelection selection;
    // Clicks are applied in order, because the anchor each click leaves decides what the next
    // Shift click does.
    for (const ClickStep& step : c.clicks) selection.Click(step.nLine, step.bShift, step.bCtrl);
    EXPECT_EQ(Describe(selection.Ranges()), c.pszRanges) << c.pszName;
  }
}

TEST(PaneSelectionTest, MembershipCountAllAndClear) {
  CPaneSelection selection;
  EXPECT_TRUE(selection.IsEmpty());
  // A click on 2, a Shift-click on 4 and a Ctrl-click on 9 leave [2,5)[9,10), which the table
  // checks line by line.
  selection.Click(2, false, false);
  selection.Click(4, true, false);
  selection.Click(9, false, true);
  const bool kSelected[] = {false, false, true, true, true, false, false, false, false, true};
  for (size_t i = 0; i < std::size(kSelected); ++i) {
    EXPECT_EQ(selection.IsSelected(i), kSelected[i]) << i;
  }
  EXPECT_FALSE(selection.IsSelected(10));
  // The count of 4 is the three lines of [2,5) plus the one line of [9,10).
  EXPECT_EQ(selection.Count(), 4u);

  // A million lines are one range.
  selection.SelectAll(1000000);
  EXPECT_EQ(Describe(selection.Ranges()), "[0,1000000)");
  EXPECT_EQ(selection.Count(), 1000000u);
  EXPECT_TRUE(selection.IsSelected(999999));
  // SelectAll with zero lines leaves no range at all.
  selection.SelectAll(0);
  EXPECT_TRUE(selection.IsEmpty());

  // Clear also forgets the anchor: Shift then starts afresh.
  selection.Click(3, false, false);
  selection.Clear();
  EXPECT_TRUE(selection.IsEmpty());
  // Clear removed the anchor, so this Shift-click acts as a plain click.
  selection.Click(6, true, false);
  EXPECT_EQ(Describe(selection.Ranges()), "[6,7)");
}

}  // namespace
}  // namespace qb
