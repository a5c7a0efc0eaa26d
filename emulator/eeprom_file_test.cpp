/*
 * Tests CEepromFile on real files in a fresh temporary folder for each test. They cover the
 * factory image, bounds, short files, torn reads, concurrent writers in forked processes, special
 * files, a stopped lock holder, leftover temporary files and read-only folders. Forked children
 * report only through their exit status or through RunInChildWithin's returned string, so a
 * failure inside a child shows up as a wrong status or string.
 */
#include "emulator/eeprom_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/special_files.h"

namespace qb {
namespace {

class EepromFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "qb-eeprom-XXXXXX").string();
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    // Because the ASSERT is inside SetUp, a failed mkdtemp stops the test before any path is used.
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    m_strDir = name.data();
    m_strPath = m_strDir + "/COM3.eeprom";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }

  // A new instance on each call shows that the data comes from the file, not from object state.
  EepromBytes ReadBack() const {
    EepromBytes bytes{};
    EXPECT_TRUE(CEepromFile(m_strPath).Read(&bytes));
    return bytes;
  }

  std::string m_strDir;
  std::string m_strPath;
};

TEST_F(EepromFileTest, NewFileHoldsTheBuiltInImageAndTheRestErased) {
  ASSERT_TRUE(CEepromFile(m_strPath).CreateIfMissing());
  ASSERT_EQ(std::filesystem::file_size(m_strPath), kEepromSize);
  EepromBytes bytes = ReadBack();
  const uint8_t kImage[11] = {0x3C, 0x0E, 0x3C, 0x0E, 0x40, 0x71, 0x00, 0x03, 0x01, 0x00, 0x44};
  for (size_t i = 0; i < kEepromSize; ++i) {
    // Bytes 0 to 10 come from the image, bytes 11 to 29 are zero, and everything from 30 on is
    // erased.
    uint8_t nExpected = i < 11 ? kImage[i] : i < 30 ? 0x00 : 0xFF;
    EXPECT_EQ(bytes[i], nExpected) << "offset " << i;
  }
}

TEST_F(EepromFileTest, CreateIfMissingKeepsAnExistingImage) {
  const uint8_t data[2] = {0xAA, 0x55};
  // This Write creates the file by itself: the missing file reads as the factory image, gets
  // patched and is renamed into place.
  ASSERT_TRUE(CEepromFile(m_strPath).Write(100, data, 2));
  ASSERT_TRUE(CEepromFile(m_strPath).CreateIfMissing());
  EXPECT_EQ(ReadBack()[100], 0xAA);
}

TEST_F(EepromFileTest, WritesPersistAcrossInstances) {
  const uint8_t data[3] = {1, 2, 3};
  ASSERT_TRUE(CEepromFile(m_strPath).Write(40, data, 3));
  EepromBytes bytes = ReadBack();
  EXPECT_EQ(bytes[39], 0xFF);
  EXPECT_EQ(bytes[40], 1);
  EXPECT_EQ(bytes[42], 3);
  EXPECT_EQ(bytes[43], 0xFF);
  EXPECT_EQ(bytes[0], 0x3C);  // the untouched image stays
}

TEST_F(EepromFileTest, WritesBeyondTheEndFailAndChangeNothing) {
  struct Case {
    size_t nOffset;
    size_t nCount;
    bool bOk;
  };
  const Case cases[] = {
      {0, 256, true},  {255, 1, true},  {255, 2, false}, {256, 0, true},
      {256, 1, false}, {300, 0, false}, {0, 257, false},
  };
  // The buffer is larger than the EEPROM, so counts up to 257 always have source bytes.
  std::vector<uint8_t> data(300, 0x5A);
  for (const Case& c : cases) {
    // Each case starts from the full factory image, so a failed case can be checked against it
    // unchanged.
    ASSERT_TRUE(CEepromFile(m_strPath).Write(0, FactoryEeprom().data(), kEepromSize));
    EXPECT_EQ(CEepromFile(m_strPath).Write(c.nOffset, data.data(), c.nCount), c.bOk)
        << c.nOffset << "+" << c.nCount;
    EepromBytes expected = FactoryEeprom();
    // Only cases that succeed change the expected bytes. A rejected write must leave every byte as
    // it was.
    if (c.bOk) std::fill_n(expected.begin() + static_cast<long>(c.nOffset), c.nCount, 0x5A);
    EXPECT_EQ(ReadBack(), expected) << c.nOffset << "+" << c.nCount;
  }
}

TEST_F(EepromFileTest, ShortFileReadsErasedBeyondItsEnd) {
  {
    std::ofstream out(m_strPath, std::ios::binary);
    // Two bytes only: the other 254 must read as 0xFF.
    out.write("\x3C\x0E", 2);
  }
  EepromBytes bytes = ReadBack();
  EXPECT_EQ(bytes[0], 0x3C);
  EXPECT_EQ(bytes[1], 0x0E);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[255], 0xFF);
}

TEST_F(EepromFileTest, ReadersWithoutTheLockNeverSeeATornImage) {
  // Replacement by rename: even a reader that takes no lock (another tool, a crash halfway
  // through a write) finds either the old or the new image in full.
  ASSERT_TRUE(CEepromFile(m_strPath).CreateIfMissing());
  std::atomic<bool> bStop{false};
  std::atomic<int> nTorn{0};
  std::atomic<int> nReads{0};
  std::thread reader([&] {
    while (!bStop) {
      std::ifstream in(m_strPath, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      ++nReads;
      // A file that is not 256 bytes long would be a partly written image.
      if (bytes.size() != kEepromSize) {
        ++nTorn;
        continue;
      }
      // Every image written below is one value repeated, so any byte that differs from byte 0
      // shows a mix of two images.
      if (bytes[0] == 0x3C) continue;  // the factory image before the first write
      for (char n : bytes) {
        if (n != bytes[0]) {
          ++nTorn;
          break;
        }
      }
    }
  });
  CEepromFile writer(m_strPath);
  for (int i = 0; i < 60; ++i) {
    std::vector<uint8_t> image(kEepromSize, static_cast<uint8_t>(i));
    ASSERT_TRUE(writer.Write(0, image.data(), image.size()));
  }
  bStop = true;
  reader.join();
  EXPECT_GT(nReads.load(), 0);
  EXPECT_EQ(nTorn.load(), 0);
  // No temporary file is left beside the image.
  int nFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_strDir)) {
    (void)entry;
    ++nFiles;
  }
  // The writer's temporary files must all have been renamed away.
  EXPECT_EQ(nFiles, 2);  // the image and its lock file
}

TEST_F(EepromFileTest, TwoProcessesWritingAtOnceLoseNoByte) {
  ASSERT_TRUE(CEepromFile(m_strPath).CreateIfMissing());
  constexpr int kWrites = 40;
  pid_t children[2];
  for (int nChild = 0; nChild < 2; ++nChild) {
    children[nChild] = ::fork();
    ASSERT_GE(children[nChild], 0);
    if (children[nChild] == 0) {
      // Child: one byte at a time, each a read-modify-write of the whole image.
      CEepromFile file(m_strPath);
      for (int i = 0; i < kWrites; ++i) {
        // Child 0 writes the even offsets and child 1 the odd ones, each with its own mark, so a
        // lost update shows as 0xFF or a wrong mark.
        uint8_t n = static_cast<uint8_t>(0x80 | nChild);
        if (!file.Write(static_cast<size_t>(2 * i + nChild), &n, 1)) ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (pid_t pid : children) {
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
  }
  EepromBytes bytes = ReadBack();
  for (int i = 0; i < 2 * kWrites; ++i) {
    EXPECT_EQ(bytes[static_cast<size_t>(i)], 0x80 | (i % 2)) << "offset " << i;
  }
  // 2 × 40 = 80 bytes were written, so byte 80 must still be erased.
  EXPECT_EQ(bytes[2 * kWrites], 0xFF);
}

// Runs a read and a write in a child with a time bound: "read:<ok|failed> write:<ok|failed>".
std::optional<std::string> ReadAndWriteWithin(const std::string& strPath) {
  // The tests treat an empty result as a child that did not finish within the bound, which means a
  // request that hung.
  return qb::testing::RunInChildWithin(5000, [&] {
    CEepromFile file(strPath);
    EepromBytes bytes{};
    const bool bRead = file.Read(&bytes);
    const uint8_t n = 0x42;
    const bool bWritten = file.Write(7, &n, 1);
    return std::string("read:") + (bRead ? "ok" : "failed") +
           " write:" + (bWritten ? "ok" : "failed");
  });
}

TEST_F(EepromFileTest, SpecialFilesInPlaceOfTheImageFailEveryRequest) {
  using qb::testing::SpecialFile;
  for (SpecialFile kind : qb::testing::kSpecialFiles) {
    std::error_code ec;
    std::filesystem::remove_all(m_strPath, ec);
    ASSERT_TRUE(qb::testing::MakeSpecialFile(kind, m_strPath));
    auto result = ReadAndWriteWithin(m_strPath);
    ASSERT_TRUE(result.has_value()) << SpecialFileName(kind) << ": did not end in time";
    // A dangling link is a missing image: the factory image, and a write puts a file there.
    EXPECT_EQ(*result,
              kind == SpecialFile::kDanglingLink ? "read:ok write:ok" : "read:failed write:failed")
        << SpecialFileName(kind);
  }
  // Nor may the lock file be anything but a file.
  std::error_code ec;
  std::filesystem::remove_all(m_strPath, ec);
  std::filesystem::remove(m_strPath + ".lock", ec);
  // A FIFO lock file must be refused, not opened, since opening a FIFO can block.
  ASSERT_TRUE(qb::testing::MakeSpecialFile(SpecialFile::kFifo, m_strPath + ".lock"));
  auto result = ReadAndWriteWithin(m_strPath);
  ASSERT_TRUE(result.has_value()) << "FIFO lock file: did not end in time";
  EXPECT_EQ(*result, "read:failed write:failed");
}

// A second process takes the lock and is stopped (Ctrl-Z in its terminal) while holding it.
TEST_F(EepromFileTest, ALockHeldByAStoppedProcessFailsRequestsInsteadOfFreezingThem) {
  ASSERT_TRUE(CEepromFile(m_strPath).CreateIfMissing());
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int hFd = ::open((m_strPath + ".lock").c_str(), O_RDWR);
    // The child takes the exclusive lock and then stops itself while still holding it.
    if (hFd < 0 || ::flock(hFd, LOCK_EX) != 0) ::_exit(1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int nStatus = 0;
  // WUNTRACED makes waitpid return when the child stops, so the test goes on only once the lock is
  // surely held.
  ASSERT_EQ(::waitpid(holder, &nStatus, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(nStatus));

  // Both requests must give up after kEepromLockWaitMs, well within the child's time bound.
  auto result = ReadAndWriteWithin(m_strPath);
  ASSERT_TRUE(result.has_value()) << "a request waited for the stopped holder";
  EXPECT_EQ(*result, "read:failed write:failed");

  ::kill(holder, SIGKILL);
  ASSERT_EQ(::waitpid(holder, &nStatus, 0), holder);
  result = ReadAndWriteWithin(m_strPath);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "read:ok write:ok");
  EXPECT_EQ(ReadBack()[7], 0x42);
}

// A writer killed halfway (here by the file-size limit) leaves its temporary file; the next
// write removes it, and nothing else that merely looks like one.
TEST_F(EepromFileTest, AWriteRemovesTheTemporaryFilesOfWritersThatDiedAndOnlyThose) {
  ASSERT_TRUE(CEepromFile(m_strPath).CreateIfMissing());
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const rlimit noCore{0, 0};
    // The 100-byte limit lets mkostemp create the file, but the 256-byte write then raises SIGXFSZ
    // and kills the child, leaving a partial temporary file. A zero core limit keeps a core file
    // out of the folder.
    const rlimit small{100, 100};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const uint8_t n = 7;
    CEepromFile(m_strPath).Write(0, &n, 1);
    ::_exit(0);
  }
  int nStatus = 0;
  ASSERT_EQ(::waitpid(writer, &nStatus, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGXFSZ) << nStatus;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(m_strDir)) {
    const std::string strName = entry.path().filename().string();
    if (strName != "COM3.eeprom" && strName != "COM3.eeprom.lock") left.push_back(strName);
  }
  // Exactly one file is left besides the image and its lock: the dead writer's temporary file.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("COM3.eeprom.qb7140-tmp.", 0), 0u) << left[0];

  enum class Kind { kFile, kLargeFile, kFolder, kLink, kOtherUser };
  const struct {
    const char* pszName;
    Kind kind;
    bool bRemoved;
  } kCases[] = {
      {"COM3.eeprom.qb7140-tmp.a1B2c3", Kind::kFile, true},
      {"COM3.eeprom.qb7140-tmp.ZZZZZZ", Kind::kFile, true},
      // A person's own files beside the image, and other programs' temporary names.
      {"COM3.eeprom.backup", Kind::kFile, false},
      {"COM3.eeprom.2024q1", Kind::kFile, false},
      {"COM3.eeprom.a1B2c3", Kind::kFile, false},
      {"COM3.eeprom.qb7140-tmp.abcdefg", Kind::kFile, false},
      {"COM3.eeprom.qb7140-tmp.ab-def", Kind::kFile, false},
      {"COM4.eeprom.qb7140-tmp.a1B2c3", Kind::kFile, false},
      {"xCOM3.eeprom.qb7140-tmp.a1B2c3", Kind::kFile, false},
      // Our name, but not what a writer leaves.
      {"COM3.eeprom.qb7140-tmp.big000", Kind::kLargeFile, false},
      {"COM3.eeprom.qb7140-tmp.dir000", Kind::kFolder, false},
      {"COM3.eeprom.qb7140-tmp.link00", Kind::kLink, false},
      {"COM3.eeprom.qb7140-tmp.other0", Kind::kOtherUser, false},
  };
  // The link case points here, so the test can check that only the link is removed and not its
  // target.
  const std::string strOutside = m_strDir + "/outside";
  std::ofstream(strOutside) << "keep";
  for (const auto& c : kCases) {
    const std::string strPath = m_strDir + "/" + c.pszName;
    switch (c.kind) {
      case Kind::kFile:
      case Kind::kOtherUser:
        std::ofstream(strPath) << "half";
        break;
      case Kind::kLargeFile:
        std::ofstream(strPath) << std::string(kEepromSize + 1, 'x');
        break;
      case Kind::kFolder:
        std::filesystem::create_directory(strPath);
        break;
      case Kind::kLink:
        std::filesystem::create_symlink(strOutside, strPath);
        break;
    }
    // Only root can chown. Otherwise the file is removed, and the case is skipped below.
    if (c.kind == Kind::kOtherUser && ::chown(strPath.c_str(), 65534, 65534) != 0) {
      std::filesystem::remove(strPath);  // only root can give a file away
    }
  }
  const uint8_t n = 1;
  ASSERT_TRUE(CEepromFile(m_strPath).Write(0, &n, 1));
  EXPECT_FALSE(std::filesystem::exists(m_strDir + "/" + left[0]));
  for (const auto& c : kCases) {
    const std::string strPath = m_strDir + "/" + c.pszName;
    if (c.kind == Kind::kOtherUser && ::geteuid() != 0) continue;
    // symlink_status checks the entry itself, so a removed link counts as gone even though its
    // target still exists.
    EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(strPath)), c.bRemoved)
        << c.pszName;
  }
  EXPECT_TRUE(std::filesystem::exists(strOutside));
  // The new byte shows that the cleanup did not stop the write.
  EXPECT_EQ(ReadBack()[0], 1);
}

TEST_F(EepromFileTest, AReadOnlyFolderStillReads) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const uint8_t n = 0x99;
  ASSERT_TRUE(CEepromFile(m_strPath).Write(5, &n, 1));
  for (bool bLockFile : {true, false}) {
    // The second pass removes the lock file, so Read must take the no-lock-file path.
    if (!bLockFile) std::filesystem::remove(m_strPath + ".lock");
    // Mode 0500 lets the owner list and enter the folder but not create or rename files in it.
    ASSERT_EQ(::chmod(m_strDir.c_str(), 0500), 0);
    EepromBytes bytes{};
    EXPECT_TRUE(CEepromFile(m_strPath).Read(&bytes)) << "lock file there: " << bLockFile;
    EXPECT_EQ(bytes[5], 0x99);
    EXPECT_FALSE(CEepromFile(m_strPath).Write(5, &n, 1));
    // Write access is given back so the next pass and TearDown can change the folder.
    ASSERT_EQ(::chmod(m_strDir.c_str(), 0700), 0);
  }
}

}  // namespace
}  // namespace qb
