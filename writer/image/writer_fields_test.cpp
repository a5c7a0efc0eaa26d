#include "writer/image/writer_fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "writer/image/defaults_file.h"
#include "writer/image/form_conversions.h"

namespace qb {
namespace {

// Without a defaults file the form writes the factory image: the built-in values and the
// factory image cannot drift apart.
TEST(WriterFieldTableTest, BuiltInDefaultsBuildTheFactoryImage) {
  const std::string strMissing =
      (std::filesystem::temp_directory_path() / "kilnmark_no_such_dir" / "Kilnmark.ini").string();
  WriterForm form;
  ASSERT_TRUE(LoadDefaultsFile(strMissing, &form));
  EXPECT_EQ(BuildImage(form).bytes, kFactoryImage);

  EepromImage factory;
  factory.bytes = kFactoryImage;
  WriterForm shown;
  ShowImage(factory, &shown);
  for (const WriterIdField& field : kIdFields) {
    EXPECT_EQ(shown.*field.pText, form.*field.pText) << field.pszIniKey;
  }
  EXPECT_EQ(shown.rawBits, form.rawBits);
}

// Each bit of an option byte belongs to at most one visible field, and a choice's value lies
// under its group's masks: a new row that overlaps another would write one field over another.
TEST(WriterFieldTableTest, FieldsClaimDisjointBits) {
  std::set<std::pair<size_t, int>> claimed;
  const auto claim = [&claimed](size_t nOffset, uint8_t nMask, int nControlId) {
    for (int b = 0; b < 8; ++b) {
      if ((nMask >> b & 1) != 0) {
        EXPECT_TRUE(claimed.insert({nOffset, b}).second)
            << "byte " << nOffset << " bit " << b << " again by control " << nControlId;
      }
    }
  };
  for (const WriterChoiceGroup& group : kChoiceGroups) {
    claim(group.nOffset, group.nWriteMask, group.choices.front().nControlId);
    EXPECT_EQ(group.nReadMask & ~group.nWriteMask, 0) << group.choices.front().nControlId;
    std::set<uint8_t> values;
    int nPreviousId = 0;
    for (const WriterChoice& choice : group.choices) {
      EXPECT_EQ(choice.nValue & ~group.nReadMask, 0) << choice.nControlId;
      EXPECT_TRUE(values.insert(choice.nValue).second) << choice.nControlId;
      EXPECT_GT(choice.nControlId, nPreviousId) << "choices in ascending id order";
      nPreviousId = choice.nControlId;
    }
  }
  for (const WriterCheckBit& check : kWakeTriggers)
    claim(check.nOffset, check.nMask, check.nControlId);
}

}  // namespace
}  // namespace qb
