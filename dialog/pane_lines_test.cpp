/*
 * Tests how pane lines leave the program: PaneLineAsUtf8 passes valid UTF-8 through and widens
 * every other line byte by byte, PaneLinesText joins the selected lines or every line, and
 * SavePaneLines writes, replaces or refuses a file. Each save test works in a folder of its own
 * under the temporary directory, so Entries can show that no file but the expected ones is left
 * behind. Saves that could block, or must fail at a resource limit, run through RunInChildWithin,
 * and an empty result there means the child did not end in time.
 */
#include "dialog/pane_lines.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "testing/special_files.h"

namespace qb {
namespace {

// The file is read in binary mode, so its bytes come back with no line-end translation; a file
// that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A line that is valid UTF-8 passes unchanged, while any invalid sequence makes the whole line be
// taken as Latin-1: byte 0xE9 becomes the two bytes C3 A9, and each byte of a cut-short or
// overlong sequence is widened on its own.
TEST(PaneLinesTest, LinesBecomeUtf8AsThePaneShowsThem) {
  const struct {
    std::string line;
    std::string utf8;
  } kCases[] = {
      {"OPEN COM3 port Successfully!", "OPEN COM3 port Successfully!"},
      {"", ""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE4\xB8\xAD \xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      // Not UTF-8: every byte is taken as Latin-1.
      {"caf\xE9", "caf\xC3\xA9"},
      {std::string("\xFF\x00z", 3), std::string("\xC3\xBF\x00z", 4)},
      {"cut \xE4\xB8", "cut \xC3\xA4\xC2\xB8"},                  // a sequence cut short
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                          // an overlong form
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},              // a surrogate
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // beyond U+10FFFF
  };
  // The line is streamed after a failed check so that the output names the failing case; the case
  // with the embedded NUL is built with an explicit length so the NUL is kept.
  for (const auto& c : kCases) EXPECT_EQ(PaneLineAsUtf8(c.line), c.utf8) << c.line;
}

// With nothing selected, every line is joined; the empty third line shows as two newlines in a
// row, and no newline follows the last line.
TEST(PaneLinesTest, TextIsTheSelectedLinesOrEveryLine) {
  const std::vector<std::string> kLines = {"zero", "one", "", "three", "caf\xE9"};
  CPaneSelection selection;
  EXPECT_EQ(PaneLinesText(kLines, selection), "zero\none\n\nthree\ncaf\xC3\xA9");
  // Lines in the pane's order, whatever order they were picked in.
  selection.Click(4, false, false);
  selection.Click(1, false, true);
  selection.Click(2, false, true);
  EXPECT_EQ(PaneLinesText(kLines, selection), "one\n\ncaf\xC3\xA9");
  selection.Click(2, false, false);
  EXPECT_EQ(PaneLinesText(kLines, selection), "");  // the one empty line
  // No lines and no selection also give empty text.
  EXPECT_EQ(PaneLinesText({}, CPaneSelection()), "");
}

// Gives each save test a fresh folder that is removed again afterwards.
class PaneSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests from sharing a
    // folder.
    m_dir = std::filesystem::temp_directory_path() /
            ("qb-pane-save-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Anything left under the same name by an earlier run is cleared before the test starts.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path m_dir;
};

TEST_F(PaneSaveTest, WritesEveryLineWithANewlineAndReplacesALongerFile) {
  const std::filesystem::path path = m_dir / "Result.txt";
  // The old file is 5000 bytes, longer than the new lines, so a save that kept the old tail would
  // show up in the comparison.
  std::ofstream(path) << std::string(5000, 'x');
  std::string strReason;
  ASSERT_TRUE(SavePaneLines({"55 AA", "", "caf\xE9", "last"}, path.string(), &strReason))
      << strReason;
  EXPECT_EQ(ReadAll(path), "55 AA\n\ncaf\xC3\xA9\nlast\n");
  // Saving no lines leaves an empty file, not the old content.
  ASSERT_TRUE(SavePaneLines({}, path.string(), &strReason));
  EXPECT_EQ(ReadAll(path), "");
}

// The lines total over a megabyte, so the whole output must arrive byte for byte and in order.
TEST_F(PaneSaveTest, ManyLinesArriveWhole) {
  std::vector<std::string> lines;
  std::ostringstream expected;
  for (int i = 0; i < 100000; ++i) {
    lines.push_back(std::to_string(i) + ": 55 AA 00 FF");
    expected << lines.back() << '\n';
  }
  const std::filesystem::path path = m_dir / "many.txt";
  std::string strReason;
  ASSERT_TRUE(SavePaneLines(lines, path.string(), &strReason)) << strReason;
  EXPECT_EQ(ReadAll(path), expected.str());
}

TEST_F(PaneSaveTest, RefusesWhatIsNoRegularFileWithAReasonAndWithoutBlocking) {
  const struct {
    const char* pszName;
    std::function<std::string()> fnMake;  // returns the path to save to
    const char* pszReason;
  } kCases[] = {
      {"missing folder", [&] { return (m_dir / "nowhere" / "x.txt").string(); },
       "No such file or directory"},
      {"directory",
       [&] {
         // The folder is made when the case runs, so each case builds what its path names.
         std::filesystem::create_directory(m_dir / "folder");
         return (m_dir / "folder").string();
       },
       "Is a directory"},
      {"FIFO",
       [&] {
         ::mkfifo((m_dir / "fifo").c_str(), 0600);
         return (m_dir / "fifo").string();
       },
       "not a regular file"},
      {"device", [] { return std::string("/dev/null"); }, "not a regular file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszName);
    // The path is made in this process before the child starts, so the FIFO or folder already
    // exists when the save looks at it.
    const std::string strPath = c.fnMake();
    // A FIFO could block a writer forever: the save runs in a child that is killed in time.
    const std::optional<std::string> outcome = testing::RunInChildWithin(5000, [&] {
      std::string strReason;
      // The child returns "saved" or the reason, so an unexpected success also fails the
      // comparison.
      return SavePaneLines({"line"}, strPath, &strReason) ? std::string("saved") : strReason;
    });
    ASSERT_TRUE(outcome.has_value()) << "the save did not end";
    EXPECT_EQ(*outcome, c.pszReason);
  }
}

// Names are sorted, so the comparison does not depend on directory order.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A save that fails halfway (here at the file-size limit, as on a full disk) leaves the old
// file as it was, and no partial file beside it.
TEST_F(PaneSaveTest, AFailedSaveLeavesTheOldFileWholeAndNoPartialFile) {
  const std::filesystem::path path = m_dir / "Result.txt";
  std::ofstream(path) << "the old lines\n";
  // 20000 lines of 51 bytes come to 1,020,000 bytes, far past the 64 KiB limit set below.
  const std::vector<std::string> lines(20000, std::string(50, '5'));
  const std::optional<std::string> outcome = testing::RunInChildWithin(10000, [&] {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    // The limit is set only inside the child, so this process can still write freely.
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string strReason;
    return SavePaneLines(lines, path.string(), &strReason) ? std::string("saved") : strReason;
  });
  ASSERT_TRUE(outcome.has_value());
  // The reason is strerror's text for EFBIG.
  EXPECT_EQ(*outcome, "File too large");
  const std::string strAfter = ReadAll(path);
  EXPECT_TRUE(strAfter == "the old lines\n")
      << "the old file now holds " << strAfter.size() << " bytes";
  // Only the old file remains: the partial new file was removed.
  EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"Result.txt"});
}

TEST_F(PaneSaveTest, ReplacingKeepsTheFilesModeAndALinkToIt) {
  const std::filesystem::path real = m_dir / "real.txt";
  const std::filesystem::path link = m_dir / "link.txt";
  std::ofstream(real) << "old\n";
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink("real.txt", link);
  std::string strReason;
  // Saving through the symbolic link writes the file it points to, and the link and mode 0640 both
  // survive.
  ASSERT_TRUE(SavePaneLines({"new"}, link.string(), &strReason)) << strReason;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadAll(real), "new\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A new file gets the mode any new file would.
  const mode_t nUmask = ::umask(022);
  // The umask is fixed at 022, so the expected mode does not depend on the umask of whoever runs
  // the test.
  const std::filesystem::path fresh = m_dir / "fresh.txt";
  ASSERT_TRUE(SavePaneLines({"x"}, fresh.string(), &strReason)) << strReason;
  ::umask(nUmask);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // No temporary file is left beside any of them.
  EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"fresh.txt", "link.txt", "real.txt"}));
}

}  // namespace
}  // namespace qb
