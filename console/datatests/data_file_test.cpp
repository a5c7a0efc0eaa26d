/*
 * Checks byte cutting case by case, line reading through a temporary file written in binary, a
 * missing file and the data path built from HOME; every table case names its own line or case when
 * it fails.
 */
#include "console/datatests/data_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(CutDataLineTest, GroupsOfThreeGiveOneByteEach) {
  struct Case {
    const char* line;
    Bytes expected;
  };
  const Case cases[] = {
      {"01 02 03\n", {0x01, 0x02, 0x03}},
      {"01 02 03", {0x01, 0x02, 0x03}},
      {"0a ff\n", {0x0A, 0xFF}},
      {"01,02;03\n", {0x01, 0x02, 0x03}},
      {"0102\n", {0x01, 0x02}},  // the second value is the 4th character and the line end
      {"0102", {0x01, 0x02}},
      {"A\n", {0x0A}},
      {"A", {0x0A}},
      {"\n", {0x00}},
      {"01 02 \n", {0x01, 0x02, 0x00}},
      {"GG\n", {0x00}},
      {"-1\n", {0xFF}},
      {"+F\n", {0x0F}},
      {"\t5\n", {0x05}},  // white space other than the blank is skipped
      {"0x\n", {0x00}},
      {"7G 1\n", {0x07, 0x01}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // Starting from 0xEE shows that earlier contents are cleared rather than appended to.
    Bytes bytes{0xEE};
    EXPECT_TRUE(CutDataLine(c.line, &bytes)) << c.line;
    EXPECT_EQ(bytes, c.expected) << c.line;
  }
}

TEST(CutDataLineTest, BlankInAValuesPlaceIsAFormatError) {
  // Each line has a blank in the first or second place of some group; "01 0 ", for one, ends with
  // the group "0 ".
  for (const char* line : {" 01\n", "01  02\n", "01 02  03\n", "0 \n", "01 0 ", "01 02  "}) {
    Bytes bytes;
    EXPECT_FALSE(CutDataLine(line, &bytes)) << '"' << line << '"';
  }
}

class DataFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qb_datafile_XXXXXX";
    // mkstemp makes a new unique file; it is closed at once so the reader opens it by path.
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    m_strPath = tmpl;
  }
  void TearDown() override { std::remove(m_strPath.c_str()); }

  std::vector<std::string> ReadAll(const std::string& strContent) {
    // Binary mode writes CR bytes as given, so the CR LF cases reach the reader unchanged.
    std::ofstream(m_strPath, std::ios::binary | std::ios::trunc) << strContent;
    CDataFileReader reader(m_strPath);
    EXPECT_TRUE(reader.IsOpen());
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(&line)) lines.push_back(line);
    EXPECT_FALSE(reader.ReadLine(&line)) << "stays at the end";
    return lines;
  }

  std::string m_strPath;
};

TEST_F(DataFileReaderTest, LinesAsTextModeGivesThem) {
  // s511 fills one read exactly, so its line end comes back as a line of its own.
  const std::string s511(511, '1');
  const std::string s600(600, '2');
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"two lines", "01 02\n03\n", {"01 02\n", "03\n"}},
      {"no final line end", "01\n02", {"01\n", "02"}},
      {"CR LF is one line end", "01 02\r\n03\r\n", {"01 02\n", "03\n"}},
      {"lone CR stays", "01\r02\n", {"01\r02\n"}},
      {"CR at the very end stays", "01\r", {"01\r"}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"600 characters are cut after 511",
       s600 + "\n",
       {s600.substr(0, 511), s600.substr(511) + "\n"}},
      {"511 characters leave the line end alone", s511 + "\n", {s511, "\n"}},
      {"CR LF counts as one character",
       std::string(510, '3') + "\r\n4",
       {std::string(510, '3') + "\n", "4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.content), c.lines) << c.name;
}

TEST(DataFileReaderMissingTest, MissingFileDoesNotOpen) {
  CDataFileReader reader("/nonexistent-dir/DATA.TXT");
  EXPECT_FALSE(reader.IsOpen());
  std::string line = "x";
  EXPECT_FALSE(reader.ReadLine(&line));
  // A reader that did not open holds no text, and ReadLine still empties the line it is given.
  EXPECT_TRUE(line.empty());
}

TEST(DataFilePathTest, IsDataTxtInTheHomeDirectory) {
  const char* pOld = std::getenv("HOME");
  // HOME is saved and set back so later tests in the process see it as before.
  const std::string strOld = pOld != nullptr ? pOld : "";
  setenv("HOME", "/home/engineer", 1);
  EXPECT_EQ(DataFilePath(), "/home/engineer/DATA.TXT");
  // A home of "/" already ends in a slash, so none is added.
  setenv("HOME", "/", 1);
  EXPECT_EQ(DataFilePath(), "/DATA.TXT");
  setenv("HOME", strOld.c_str(), 1);
}

}  // namespace
}  // namespace qb
