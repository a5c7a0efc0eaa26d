/*
 * Tests CSettings through FromText on texts given inline, and through Load and Save on files in a
 * new temporary folder for each file test. Each text case lists the expected reopen-when-back
 * value and the exact warnings, using "F" as the path.
 */
#include "base/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qb {
namespace {

bool Reopen(const CSettings& settings) {
  // The default of true makes every case whose line is rejected read as true.
  return settings.GetBool(kSettingsConsole, kSettingReopenWhenBack, true);
}

TEST(SettingsTest, ReadsWhatItKnowsAndReportsTheRest) {
  struct Case {
    const char* pszText;
    bool bReopen;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"", true, {}},
      {"[console]\nreopen-when-back = no\n", false, {}},
      {"; a comment\n# another\n\n[Console]\r\n  Reopen-When-Back=OFF  \r\n", false, {}},
      {"[console]\nreopen-when-back = yes\n", true, {}},
      {"[console]\nreopen-when-back = maybe\n",
       true,
       {"F:2: reopen-when-back is yes or no, not \"maybe\""}},
      {"reopen-when-back = no\n", true, {"F:1: unknown setting \"reopen-when-back\""}},
      {"[other]\nreopen-when-back = no\n",
       true,
       {"F:2: unknown setting \"other/reopen-when-back\""}},
      {"[console\nreopen-when-back = no\n",
       true,
       {"F:1: a section line ends with ']': \"[console\"",
        "F:2: unknown setting \"reopen-when-back\""}},
      {"[console]\nreopen-when-back\n\x01\xFF = no\n",
       true,
       {"F:2: not a KEY = VALUE line: \"reopen-when-back\"",
        "F:3: unknown setting \"console/\\x01\\xFF\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszText);
    const CSettings settings = CSettings::FromText(c.pszText, "F");
    EXPECT_EQ(Reopen(settings), c.bReopen);
    EXPECT_EQ(settings.Warnings(), c.warnings);
  }
}

TEST(SettingsTest, TimeStampsAreAConsoleSettingOfTheirOwn) {
  const CSettings settings = CSettings::FromText(
      "[console]\ntime-stamps = yes\nreopen-when-back = no\n[other]\ntime-stamps = no\n", "F");
  EXPECT_TRUE(settings.GetBool(kSettingsConsole, kSettingTimeStamps, false));
  EXPECT_FALSE(Reopen(settings));
  EXPECT_EQ(settings.Warnings(),
            std::vector<std::string>{"F:5: unknown setting \"other/time-stamps\""});
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so afterwards the string holds the name of the folder
    // it made.
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-settings-XXXXXX");
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strDir = strTemplate;
  }
  void TearDown() override {
    std::error_code ec;
    // The owner is given full access first so that remove_all can enter and delete everything;
    // errors go to ec instead of throwing.
    std::filesystem::permissions(m_strDir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_strDir, ec);
  }
  std::string m_strDir;
};

TEST_F(SettingsFileTest, AWrittenSettingIsReadBackAndAMissingFileGivesTheDefaults) {
  const std::string strPath = m_strDir + "/qb7140/settings.ini";
  // The qb7140 folder does not exist yet, so this counts as a missing file: no warnings and the
  // defaults.
  CSettings settings = CSettings::Load(strPath);
  EXPECT_TRUE(settings.Warnings().empty());
  EXPECT_TRUE(Reopen(settings));
  settings.SetBool(kSettingsConsole, kSettingReopenWhenBack, false);
  std::string strReason;
  ASSERT_TRUE(settings.Save(strPath, &strReason)) << strReason;
  const CSettings again = CSettings::Load(strPath);
  EXPECT_TRUE(again.Warnings().empty()) << again.Warnings().front();
  EXPECT_FALSE(Reopen(again));
  // The temporary file must have been renamed onto the target.
  EXPECT_FALSE(std::filesystem::exists(strPath + ".new"));
}

TEST_F(SettingsFileTest, AFileThatIsNoSettingsFileIsReportedAndIgnored) {
  const std::string strFolder = m_strDir + "/settings.ini";
  // A folder at the settings path is not a regular file, and the warning starts with the path
  // followed by that reason.
  ASSERT_TRUE(std::filesystem::create_directory(strFolder));
  const CSettings folder = CSettings::Load(strFolder);
  ASSERT_EQ(folder.Warnings().size(), 1u);
  EXPECT_EQ(folder.Warnings()[0].rfind(strFolder + ": not a regular file", 0), 0u)
      << folder.Warnings()[0];
  EXPECT_TRUE(Reopen(folder));

  const std::string strLarge = m_strDir + "/large.ini";
  // 70000 bytes is more than the 64 KiB limit, so not even the valid first line is read.
  std::ofstream(strLarge) << "[console]\nreopen-when-back = no\n" << std::string(70000, ';');
  const CSettings large = CSettings::Load(strLarge);
  ASSERT_EQ(large.Warnings().size(), 1u);
  EXPECT_TRUE(Reopen(large));
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenSaysWhy) {
  const std::string strBlocker = m_strDir + "/not-a-folder";
  // A regular file where a folder is needed makes the save fail. Whether that happens at the
  // folder step or at the open, the reason contains the blocker's path.
  std::ofstream(strBlocker) << "x";
  CSettings settings;
  settings.SetBool(kSettingsConsole, kSettingReopenWhenBack, false);
  std::string strReason;
  EXPECT_FALSE(settings.Save(strBlocker + "/settings.ini", &strReason));
  EXPECT_NE(strReason.find(strBlocker), std::string::npos) << strReason;
}

}  // namespace
}  // namespace qb
