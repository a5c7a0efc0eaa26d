#include "writer/dialog/writer_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "writer/image/writer_fields.h"

namespace qb {
namespace {

const ControlTemplate* FindControl(int nId) {
  for (const ControlTemplate& control : WriterDialogTemplate().controls) {
    if (control.nId == nId) return &control;
  }
  return nullptr;
}

// Every control the field table names is placed, as the kind of control its row needs.
TEST(WriterFieldTableTest, EveryFieldHasItsControl) {
  struct Expected {
    int nId;
    ControlKind kind;
  };
  std::vector<Expected> expected;
  for (const WriterIdField& field : kIdFields)
    expected.push_back({field.nControlId, ControlKind::kEdit});
  expected.push_back({kSerialField.nTextControlId, ControlKind::kEdit});
  expected.push_back({kSerialField.nSwitchControlId, ControlKind::kCheckBox});
  for (const WriterChoiceGroup& group : kChoiceGroups) {
    for (const WriterChoice& choice : group.choices) {
      expected.push_back({choice.nControlId, ControlKind::kRadioButton});
    }
  }
  for (const WriterCheckBit& check : kWakeTriggers) {
    expected.push_back({check.nControlId, ControlKind::kCheckBox});
  }
  for (int i = 0; i < kRawBitCount; ++i) expected.push_back({IDC_RAW_BIT0 + i, ControlKind::kEdit});
  for (const Expected& e : expected) {
    const ControlTemplate* pControl = FindControl(e.nId);
    ASSERT_NE(pControl, nullptr) << e.nId;
    EXPECT_EQ(pControl->kind, e.kind) << e.nId;
  }
  for (int i = 0; i < kRawBitCount; ++i) {
    EXPECT_NE(FindControl(IDC_RAW_BIT0 + i)->nStyle & kStyleHidden, 0u) << i;
  }
}

// A radio group of the dialog runs from one control with the group style to the next; each
// choice group of the table must be exactly one of them, or checking a button would clear a
// button of another field, or a button would belong to no field.
TEST(WriterFieldTableTest, ChoiceGroupsAreTheDialogsRadioGroups) {
  std::vector<std::set<int>> dialogGroups;
  bool bInGroup = false;
  for (const ControlTemplate& control : WriterDialogTemplate().controls) {
    if ((control.nStyle & kStyleGroup) != 0 || !bInGroup) {
      dialogGroups.emplace_back();
      bInGroup = true;
    }
    if (control.kind == ControlKind::kRadioButton) dialogGroups.back().insert(control.nId);
  }
  std::erase_if(dialogGroups, [](const std::set<int>& ids) { return ids.empty(); });

  std::vector<std::set<int>> tableGroups;
  for (const WriterChoiceGroup& group : kChoiceGroups) {
    std::set<int> ids;
    for (const WriterChoice& choice : group.choices) ids.insert(choice.nControlId);
    tableGroups.push_back(ids);
  }
  std::sort(dialogGroups.begin(), dialogGroups.end());
  std::sort(tableGroups.begin(), tableGroups.end());
  EXPECT_EQ(dialogGroups, tableGroups);
}

}  // namespace
}  // namespace qb
