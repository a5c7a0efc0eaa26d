/*
 * Tests the spill-file helpers in a scratch folder under the system temp directory. The name
 * matcher runs against names it should accept and names it should reject. The clean-up runs
 * against the files of a reaped child and of this process. Opening runs against a nested folder
 * that does not exist yet and against a path that is a regular file.
 */
#include "dialog/pane_spill_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qb {
namespace {

// Accepted names carry a pid and six characters such as aB3xYz or 000000. The rejected ones have
// five characters, a trailing tilde, a dash, a pid with a leading zero, an empty or oversized pid,
// no .tmp, another prefix, or another shape altogether.
TEST(PaneSpillFileTest, OnlyNamesThisProgramMakesAreSpillFiles) {
  const struct {
    const char* pszName;
    bool bOurs;
    pid_t nPid;
  } kCases[] = {
      {"pane-lines.4242.aB3xYz.tmp", true, 4242},  {"pane-lines.1.000000.tmp", true, 1},
      {"pane-lines.4242.aB3xY.tmp", false, 0},    // five random characters
      {"pane-lines.4242.aB3xYz.tmp~", false, 0},  // an editor's backup of one
      {"pane-lines.4242.aB3-Yz.tmp", false, 0},    {"pane-lines.04242.aB3xYz.tmp", false, 0},
      {"pane-lines..aB3xYz.tmp", false, 0},        {"pane-lines.99999999999.aB3xYz.tmp", false, 0},
      {"pane-lines.4242.aB3xYz", false, 0},        {"pane-lines.backup", false, 0},
      {"my-pane-lines.4242.aB3xYz.tmp", false, 0}, {"COM3.eeprom.aB3xYz", false, 0},
  };
  for (const auto& c : kCases) {
    pid_t nPid = 0;
    EXPECT_EQ(IsPaneSpillFileName(c.pszName, &nPid), c.bOurs) << c.pszName;
    // The pid is compared only for names that are accepted.
    if (c.bOurs) {
      EXPECT_EQ(nPid, c.nPid) << c.pszName;
    }
  }
}

TEST(PaneSpillFileTest, CleanUpRemovesOnlySpillFilesOfEndedProcesses) {
  std::string strTemplate = std::filesystem::temp_directory_path() / "qb-spill-XXXXXX";
  ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
  const std::filesystem::path dir = strTemplate;
  // A process that has ended: its pid is free until the system hands it out again.
  const pid_t nChild = ::fork();
  ASSERT_GE(nChild, 0);
  if (nChild == 0) ::_exit(0);
  // Reaping the child means its pid names no process, not even a zombie, until the system hands it
  // out again.
  ASSERT_EQ(::waitpid(nChild, nullptr, 0), nChild);
  const std::string strDead = std::to_string(nChild);
  const std::string strAlive = std::to_string(::getpid());
  const std::vector<std::string> kFiles = {
      "pane-lines." + strDead + ".aB3xYz.tmp",       // stale: goes
      "pane-lines." + strAlive + ".aB3xYz.tmp",      // this process's own: stays
      "pane-lines." + strDead + ".aB3xYz.tmp.keep",  // a person's copy: stays
      "pane-lines.backup",
      "COM3.eeprom.aB3xYz",
  };
  for (const std::string& strName : kFiles) std::ofstream(dir / strName) << "x";
  // Only the first name, the reaped child's, goes; the living pid, the extra suffix and the other
  // shapes stay.
  EXPECT_EQ(RemoveStalePaneSpillFiles(dir.string()), 1u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  // Everything but the first entry is expected to remain.
  std::vector<std::string> expected(kFiles.begin() + 1, kFiles.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  std::filesystem::remove_all(dir);
}

TEST(PaneSpillFileTest, ASpillFileHasNoNameAndTakesData) {
  std::string strTemplate = std::filesystem::temp_directory_path() / "qb-spill-XXXXXX";
  ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
  // Both levels are missing, so opening has to create them.
  const std::filesystem::path dir = std::filesystem::path(strTemplate) / "made" / "here";
  std::string strReason;
  const int hFd = OpenPaneSpillFile(dir.string(), &strReason);
  ASSERT_GE(hFd, 0) << strReason;
  EXPECT_EQ(::pwrite(hFd, "lines", 5, 0), 5);
  char buffer[5] = {};
  EXPECT_EQ(::pread(hFd, buffer, 5, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "lines");
  // The folder has no entry while the descriptor reads and writes, so the file has no name.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ::close(hFd);
  // A regular file stands where the folder should be; the reason is the strerror text for ENOTDIR.
  std::ofstream(std::filesystem::path(strTemplate) / "file") << "x";
  EXPECT_EQ(OpenPaneSpillFile((std::filesystem::path(strTemplate) / "file").string(), &strReason),
            -1);
  EXPECT_EQ(strReason, "Not a directory");
  std::filesystem::remove_all(strTemplate);
}

}  // namespace
}  // namespace qb
