#include "emulator/eeprom_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qb {
namespace {

class EepromFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "qb-eeprom-XXXXXX").string();
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    m_strDir = name.data();
    m_strPath = m_strDir + "/COM3.eeprom";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }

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
    uint8_t nExpected = i < 11 ? kImage[i] : i < 30 ? 0x00 : 0xFF;
    EXPECT_EQ(bytes[i], nExpected) << "offset " << i;
  }
}

TEST_F(EepromFileTest, CreateIfMissingKeepsAnExistingImage) {
  const uint8_t data[2] = {0xAA, 0x55};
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
  std::vector<uint8_t> data(300, 0x5A);
  for (const Case& c : cases) {
    ASSERT_TRUE(CEepromFile(m_strPath).Write(0, FactoryEeprom().data(), kEepromSize));
    EXPECT_EQ(CEepromFile(m_strPath).Write(c.nOffset, data.data(), c.nCount), c.bOk)
        << c.nOffset << "+" << c.nCount;
    EepromBytes expected = FactoryEeprom();
    if (c.bOk) std::fill_n(expected.begin() + static_cast<long>(c.nOffset), c.nCount, 0x5A);
    EXPECT_EQ(ReadBack(), expected) << c.nOffset << "+" << c.nCount;
  }
}

TEST_F(EepromFileTest, ShortFileReadsErasedBeyondItsEnd) {
  {
    std::ofstream out(m_strPath, std::ios::binary);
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
      if (bytes.size() != kEepromSize) {
        ++nTorn;
        continue;
      }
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
  EXPECT_EQ(bytes[2 * kWrites], 0xFF);
}

}  // namespace
}  // namespace qb
