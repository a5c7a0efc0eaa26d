/*
 * Tests ReadOutsideFile and OpenOutsideFile on regular files, on each special file kind and on an
 * unreadable file, and checks that the profile reader and the device map fall back in the same
 * way. SetUp gives each test a fresh temporary directory, which TearDown removes. Calls that could
 * block on a special file run in a child under RunInChildWithin, so a hang shows as a missing
 * result instead of a stuck run. The last test checks how CDeviceMap stores and looks up names.
 */
#include "base/outside_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/profile.h"
#include "device/device_map.h"
#include "testing/special_files.h"

namespace qb {
namespace {

using qb::testing::kSpecialFiles;
using qb::testing::MakeSpecialFile;
using qb::testing::RunInChildWithin;
using qb::testing::SpecialFile;
using qb::testing::SpecialFileName;

// How long each child may take; a call that blocked on a special file exceeds it and yields no
// result.
constexpr int kBoundMs = 5000;

class OutsideFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = ::testing::TempDir() + "outside_file_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, hence data(); on failure the test stops before
    // m_strDir is set.
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strDir = strTemplate;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(m_strDir, ec);
  }
  // Each call replaces the file at that name; binary mode keeps the bytes as given.
  std::string Write(const std::string& strName, const std::string& strText) {
    const std::string strPath = m_strDir + "/" + strName;
    std::ofstream(strPath, std::ios::binary) << strText;
    return strPath;
  }

  std::string m_strDir;
};

TEST_F(OutsideFileTest, ReadsRegularFilesWithinTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    size_t nLimit;
    OutsideFileError error;
    std::string expected;
  };
  const std::string big(70000, 'x');
  // For 70000 bytes with limit 70000: four full 16384-byte reads make 65536, then 4465 are asked
  // and 4464 come, so the loop ends at end of file; with limit 40000 the third read asks 7233, the
  // size reaches 40001 and is cut to 40000.
  const Case cases[] = {
      {"empty", "", 10, OutsideFileError::kNone, ""},
      {"just fits", "0123456789", 10, OutsideFileError::kNone, "0123456789"},
      {"one over", "0123456789A", 10, OutsideFileError::kTooLarge, "0123456789"},
      {"several buffers", big, big.size(), OutsideFileError::kNone, big},
      {"several buffers, over", big, 40000, OutsideFileError::kTooLarge, big.substr(0, 40000)},
  };
  for (const Case& c : cases) {
    const std::string strPath = Write("file", c.text);
    // A non-empty start shows that the result replaces the string rather than appending to it.
    std::string text = "left over";
    EXPECT_EQ(ReadOutsideFile(strPath, c.nLimit, &text), c.error) << c.what;
    EXPECT_EQ(text, c.expected) << c.what;
  }
}

TEST_F(OutsideFileTest, SpecialFilesAreRefusedWithoutBlocking) {
  for (SpecialFile kind : kSpecialFiles) {
    const std::string strPath = m_strDir + "/special";
    ASSERT_TRUE(MakeSpecialFile(kind, strPath)) << SpecialFileName(kind);
    // A dangling link is opened through to nothing, so it reads as missing rather than as a
    // special file.
    const OutsideFileError expected = kind == SpecialFile::kDanglingLink
                                          ? OutsideFileError::kMissing
                                          : OutsideFileError::kNotRegular;
    // Each call runs in a child so that a blocking open or read costs only that child and the
    // bound.
    auto result = RunInChildWithin(kBoundMs, [&] {
      std::string text;
      const auto readError = ReadOutsideFile(strPath, 1 << 20, &text);
      OutsideFileError writeError;
      CUniqueFd fd = OpenOutsideFile(strPath, O_RDWR, &writeError);
      return std::string(DescribeOutsideFileError(readError)) + "/" +
             DescribeOutsideFileError(writeError) + "/" + std::to_string(text.size()) + "/" +
             (fd.IsValid() ? "open" : "closed");
    });
    ASSERT_TRUE(result.has_value()) << SpecialFileName(kind) << ": did not end in time";
    const std::string strWhy = DescribeOutsideFileError(expected);
    // Both opens give the same reason, no bytes were kept and no descriptor stayed open.
    EXPECT_EQ(*result, strWhy + "/" + strWhy + "/0/closed") << SpecialFileName(kind);
    std::error_code ec;
    std::filesystem::remove(strPath, ec);
  }
}

// Opening a FIFO write-only without blocking and with no reader fails with ENXIO, which must map
// to kNotRegular.
TEST_F(OutsideFileTest, AFifoOpenedForWritingWithoutAReaderIsNotAFile) {
  const std::string strPath = m_strDir + "/fifo";
  ASSERT_TRUE(MakeSpecialFile(SpecialFile::kFifo, strPath));
  auto result = RunInChildWithin(kBoundMs, [&] {
    OutsideFileError error;
    CUniqueFd fd = OpenOutsideFile(strPath, O_WRONLY, &error);
    return std::string(DescribeOutsideFileError(error));
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "not a regular file");
}

TEST_F(OutsideFileTest, UnreadableFileIsReportedSo) {
  // Root passes permission checks, so mode 0 would not make the file unreadable.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string strPath = Write("locked", "[a]\nb=c\n");
  ::chmod(strPath.c_str(), 0);
  std::string text;
  EXPECT_EQ(ReadOutsideFile(strPath, 100, &text), OutsideFileError::kUnreadable);
}

// The profile reader and the device map take special files as missing ones: the profile is
// empty and the device map holds its defaults, with the reason for standard error.
TEST_F(OutsideFileTest, ProfileAndDeviceMapFallBackOnSpecialFiles) {
  for (SpecialFile kind : kSpecialFiles) {
    const std::string strPath = m_strDir + "/devices.ini";
    // The same path is reused for each kind and removed at the end of the loop.
    ASSERT_TRUE(MakeSpecialFile(kind, strPath)) << SpecialFileName(kind);
    auto result = RunInChildWithin(kBoundMs, [&] {
      CProfile profile;
      OutsideFileError error;
      const bool bLoaded = profile.Load(strPath, &error);
      std::string strWhy;
      CDeviceMap map = CDeviceMap::FromFile(strPath, &strWhy);
      return std::string(bLoaded ? "loaded" : "not loaded") + "|" +
             DescribeOutsideFileError(error) + "|" + map.Resolve("COM3").value_or("-") + "|" +
             map.Resolve("USBCOM-1").value_or("-") + "|" + strWhy;
    });
    ASSERT_TRUE(result.has_value()) << SpecialFileName(kind) << ": did not end in time";
    // A missing file leaves strWhy empty, while every other kind gets a message naming the path
    // and the built-in devices.
    if (kind == SpecialFile::kDanglingLink) {
      EXPECT_EQ(*result, "not loaded|no such file|emulated|emulated:COM3|");
    } else {
      EXPECT_EQ(*result, "not loaded|not a regular file|emulated|emulated:COM3|" + strPath +
                             ": not a regular file; using the built-in devices COM3 and "
                             "USBCOM-1")
          << SpecialFileName(kind);
    }
    std::error_code ec;
    std::filesystem::remove(strPath, ec);
  }
}

TEST_F(OutsideFileTest, OversizedProfileIsNotReadAtAll) {
  // The padding alone is kMaxProfileBytes long, so the whole file exceeds the limit by its first
  // two lines.
  const std::string strPath =
      Write("Kilnmark.ini", "[Application]\nVendorID=1234\n" + std::string(kMaxProfileBytes, ';'));
  CProfile profile;
  OutsideFileError error;
  EXPECT_FALSE(profile.Load(strPath, &error));
  EXPECT_EQ(error, OutsideFileError::kTooLarge);
  std::string value;
  // The key in the first line is not found either: an oversized file is not read in part.
  EXPECT_FALSE(profile.Lookup("Application", "VendorID", &value));
  std::string strWhy;
  // The device map reads the same file and names the reason in strWhy.
  CDeviceMap map = CDeviceMap::FromFile(strPath, &strWhy);
  EXPECT_EQ(map.Resolve("COM3"), "emulated");
  EXPECT_NE(strWhy.find("too large"), std::string::npos) << strWhy;
}

// Names are stored and looked up with one rule: one optional prefix, and a name that still
// starts with a prefix after it is no name, neither in the file nor when looked up.
TEST(DeviceMapNamesTest, StoringAndResolvingFollowOneRule) {
  // Per the test's cases, a name carrying the prefix twice is dropped when stored, and lookups
  // ignore case and one prefix.
  CDeviceMap map = CDeviceMap::FromText(
      "[devices]\n"
      "\\\\.\\\\\\.\\A = emulated\n"
      "\\\\.\\b = /dev/ttyS9\n"
      "C = emulated\n");
  struct Case {
    const char* name;
    const char* target;  // "-": does not resolve
  };
  const Case cases[] = {
      {"A", "-"},          {"\\\\.\\A", "-"},          {"\\\\.\\\\\\.\\A", "-"},
      {"B", "/dev/ttyS9"}, {"\\\\.\\b", "/dev/ttyS9"}, {"\\\\.\\\\\\.\\b", "-"},
      {"c", "emulated"},   {"\\\\.\\", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map.Resolve(c.name).value_or("-"), c.target) << c.name;
    // CanonicalName is empty exactly for the names that do not resolve.
    EXPECT_EQ(map.CanonicalName(c.name).empty(), std::string(c.target) == "-") << c.name;
  }
  // Only two of the three lines are stored: the doubly prefixed name is no name.
  EXPECT_EQ(map.Entries().size(), 2u);
  // Every stored name resolves back to its own target.
  for (const auto& [name, target] : map.Entries()) EXPECT_EQ(map.Resolve(name), target) << name;
}

}  // namespace
}  // namespace qb
