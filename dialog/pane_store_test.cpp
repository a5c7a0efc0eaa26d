#include "dialog/pane_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testing/pane_budget_scope.h"

namespace qb {
namespace {

std::string DataLine(size_t n) {
  return "Data" + std::to_string(n + 1) + ": 0x" + "0123456789ABCDEF"[n % 16] + "F";
}

// Every line of the store through ForEach, and a few through Line, against fnExpected.
void ExpectLines(const CPaneStore& store, size_t nCount,
                 const std::function<std::string(size_t)>& fnExpected) {
  ASSERT_EQ(store.Count(), nCount);
  size_t n = 0;
  std::string strReason;
  EXPECT_TRUE(store.ForEach(
      0, SIZE_MAX,
      [&](std::string_view line) {
        if (line != fnExpected(n)) {
          ADD_FAILURE() << "line " << n << " is \"" << line << "\"";
          return false;
        }
        ++n;
        return true;
      },
      &strReason))
      << strReason;
  EXPECT_EQ(n, nCount);
  // Out of order, as scrolling back and forth reads them.
  for (size_t i : {nCount - 1, size_t{0}, nCount / 2, nCount / 3, nCount - 2, size_t{1}}) {
    if (i >= nCount) continue;
    EXPECT_EQ(store.Line(i), fnExpected(i)) << "line " << i;
    EXPECT_EQ(store.LineSize(i), fnExpected(i).size()) << "line " << i;
  }
  EXPECT_EQ(store.Line(nCount), "");
}

TEST(PaneStoreTest, ALineCostsItsBytesPlusEightAndClearingGivesItAllBack) {
  const struct {
    const char* pszWhat;
    std::string line;
  } kCases[] = {
      {"empty", ""},
      {"ASCII", "Data123456: 0x41"},
      {"multi-byte",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"64 KiB", std::string(64 * 1024, 'x')},
  };
  // The store's own pages beyond the lines: the open block and part of a page here and there.
  constexpr size_t kFixedBytes = CPaneStore::kBlockBytes + 64 * 1024;
  const size_t nHeldBefore = PaneMemoryHeld();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszWhat);
    // Enough lines that the text and 8 bytes a line outweigh the fixed part many times.
    const size_t nLines = std::min<size_t>(1'000'000, (32u << 20) / (c.line.size() + 8));
    CPaneStore store;
    for (size_t i = 0; i < nLines; ++i) ASSERT_TRUE(store.Append(c.line));
    EXPECT_LE(store.MemoryBytes(), nLines * (c.line.size() + 8) + kFixedBytes);
    EXPECT_GE(store.MemoryBytes(), nLines * c.line.size());
    EXPECT_EQ(store.SpilledBytes(), 0u);
    // The process-wide tally, which the budget is checked against, counts the same pages.
    EXPECT_GE(PaneMemoryHeld() - nHeldBefore, nLines * (c.line.size() + 4));
    EXPECT_LE(PaneMemoryHeld() - nHeldBefore, store.MemoryBytes());
    ExpectLines(store, nLines, [&](size_t) { return c.line; });
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_LE(store.MemoryBytes(), 64u);
    EXPECT_EQ(PaneMemoryHeld(), nHeldBefore);
    // And it takes lines again after clearing.
    ASSERT_TRUE(store.Append("again"));
    EXPECT_EQ(store.Line(0), "again");
  }
  EXPECT_EQ(PaneMemoryHeld(), nHeldBefore);
}

TEST(PaneStoreTest, MixedLengthsReadBackInOrder) {
  CPaneStore store;
  // Lengths that straddle block ends, including lines longer than a block.
  auto line = [](size_t n) {
    const size_t nLength = (n * 7919) % 5000 + (n % 97 == 0 ? CPaneStore::kBlockBytes + 3 : 0);
    return std::string(nLength, static_cast<char>('a' + n % 26));
  };
  for (size_t n = 0; n < 3000; ++n) ASSERT_TRUE(store.Append(line(n)));
  ExpectLines(store, 3000, line);
  // A range from the middle stops where asked.
  std::vector<std::string> got;
  store.ForEach(1000, 1003, [&](std::string_view s) {
    got.emplace_back(s);
    return true;
  });
  EXPECT_EQ(got, (std::vector<std::string>{line(1000), line(1001), line(1002)}));
}

// The times of lines n, as a stream gives them: mostly close together, with jumps a block's
// 3-byte offsets cannot hold and a clock set back.
int64_t TimeOf(size_t n) {
  constexpr int64_t kHour = 3600 * 1000;
  int64_t nTime = 1'700'000'000'000 + static_cast<int64_t>(n) * 3;
  if (n >= 1000) nTime += 5 * kHour;  // beyond 2^24 ms after the first block's base
  if (n >= 1500) nTime += 60 * 24 * kHour;
  if (n >= 2000) nTime -= 90 * 24 * kHour;  // set back
  return nTime;
}

void ExpectTimes(const CPaneStore& store, size_t nCount) {
  size_t n = 0;
  EXPECT_TRUE(store.ForEachTimed(0, SIZE_MAX, [&](std::string_view line, int64_t nTime) {
    EXPECT_EQ(line, DataLine(n));
    EXPECT_EQ(nTime, TimeOf(n)) << "line " << n;
    ++n;
    return true;
  }));
  EXPECT_EQ(n, nCount);
  for (size_t i : {size_t{0}, size_t{999}, size_t{1000}, size_t{1500}, size_t{2000}, nCount - 1}) {
    if (i < nCount) {
      EXPECT_EQ(store.LineTime(i), TimeOf(i)) << "line " << i;
    }
  }
  EXPECT_EQ(store.LineTime(nCount), 0);
}

TEST(PaneStoreTest, EachLineKeepsTheTimeItWasAppended) {
  CPaneStore store;
  constexpr size_t kLines = 30'000;  // several blocks
  for (size_t n = 0; n < kLines; ++n) ASSERT_TRUE(store.Append(DataLine(n), TimeOf(n)));
  ExpectLines(store, kLines, DataLine);
  ExpectTimes(store, kLines);
}

// A line longer than a block's 3-byte ends can reach gets a block of its own, between others.
TEST(PaneStoreTest, ALineBeyondSixteenMiBReadsBackWholeBetweenShortOnes) {
  const std::string strHuge = std::string(17 << 20, 'h') + "end";
  auto line = [&](size_t n) {
    if (n == 2 || n == 3) return strHuge;
    // Just short of 16 MiB: its block has room for the next line, which would end beyond.
    return n == 4 ? std::string((16 << 20) - 2, 'm') : DataLine(n);
  };
  CPaneStore store;
  for (size_t n = 0; n < 8; ++n) ASSERT_TRUE(store.Append(line(n), TimeOf(n)));
  ExpectLines(store, 8, line);
  for (size_t n = 0; n < 8; ++n) EXPECT_EQ(store.LineTime(n), TimeOf(n)) << n;
}

TEST(PaneStoreTest, MovingAStoreTakesItsLinesAlong) {
  CPaneStore store;
  for (size_t n = 0; n < 100000; ++n) store.Append(DataLine(n));
  const size_t nBytes = store.MemoryBytes();
  CPaneStore moved(std::move(store));
  EXPECT_EQ(store.Count(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from store is empty
  EXPECT_EQ(moved.MemoryBytes(), nBytes);
  ExpectLines(moved, 100000, DataLine);
  store = std::move(moved);
  ExpectLines(store, 100000, DataLine);
}

// Lines beyond a small budget, in a state folder of the test's own.
class PaneSpillTest : public ::testing::Test {
 protected:
  static constexpr size_t kBudget = 1 << 20;

  void SetUp() override {
    std::string strTemplate = std::filesystem::temp_directory_path() / "qb-spill-XXXXXX";
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_root = strTemplate;
    m_pBudget.emplace(kBudget, m_root.string());
  }
  void TearDown() override {
    m_pBudget.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  // Files this process has open in the state folder, as /proc names them.
  std::vector<std::string> OpenStateFiles() const {
    std::vector<std::string> found;
    const std::string strDir = (m_root / "qb7140").string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string strTarget = std::filesystem::read_symlink(entry.path(), ec).string();
      if (!ec && strTarget.rfind(strDir + "/", 0) == 0) found.push_back(strTarget);
    }
    return found;
  }
  std::vector<std::string> StateFolderNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "qb7140", ec)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::filesystem::path m_root;
  std::optional<testing::CPaneBudgetScope> m_pBudget;
};

TEST_F(PaneSpillTest, LinesBeyondTheBudgetSpillAndStayReadableInOrder) {
  constexpr size_t kLines = 400'000;  // about 7 MB of text, seven times the budget
  CPaneStore store;
  size_t nMostHeld = 0;
  for (size_t n = 0; n < kLines; ++n) {
    ASSERT_TRUE(store.Append(DataLine(n)));
    nMostHeld = std::max(nMostHeld, PaneMemoryHeld());
  }
  EXPECT_GT(store.SpilledBytes(), 5u << 20);
  // Within the budget but for the block being packed and the pages it shares.
  EXPECT_LE(nMostHeld, kBudget + CPaneStore::kBlockBytes + 2 * 4096);
  EXPECT_LE(store.MemoryBytes(), kBudget + CPaneStore::kBlockBytes + 64 * 1024);
  std::string strFailure;
  EXPECT_FALSE(store.TakeNewFailure(&strFailure)) << strFailure;
  ExpectLines(store, kLines, DataLine);
  // Every line one by one, as a view scrolling from the top to the bottom reads them.
  for (size_t n = 0; n < kLines; n += 7) ASSERT_EQ(store.Line(n), DataLine(n)) << n;

  // The spill file is open in the state folder but has no name there.
  const std::vector<std::string> open = OpenStateFiles();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NE(open[0].find("(deleted)"), std::string::npos) << open[0];
  EXPECT_TRUE(StateFolderNames().empty());
  store.Clear();
  EXPECT_TRUE(OpenStateFiles().empty());
  EXPECT_EQ(store.SpilledBytes(), 0u);
}

TEST_F(PaneSpillTest, SpilledLinesKeepTheirTimes) {
  constexpr size_t kLines = 200'000;
  CPaneStore store;
  for (size_t n = 0; n < kLines; ++n) ASSERT_TRUE(store.Append(DataLine(n), TimeOf(n)));
  ASSERT_GT(store.SpilledBytes(), 0u);
  ExpectTimes(store, kLines);
}

TEST_F(PaneSpillTest, TheSpillFileGoesWithTheStore) {
  {
    CPaneStore store;
    for (size_t n = 0; n < 200'000; ++n) store.Append(DataLine(n));
    ASSERT_GT(store.SpilledBytes(), 0u);
    EXPECT_EQ(OpenStateFiles().size(), 1u);
  }
  EXPECT_TRUE(OpenStateFiles().empty());
}

TEST_F(PaneSpillTest, AProcessThatEndsLeavesNoSpillFileBehind) {
  for (bool bKilled : {false, true}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t nChild = ::fork();
    ASSERT_GE(nChild, 0);
    if (nChild == 0) {
      ::close(fds[0]);
      auto* pStore = new CPaneStore();  // never destroyed: the process just ends
      for (size_t n = 0; n < 200'000; ++n) pStore->Append(DataLine(n));
      const char cSpilled = pStore->SpilledBytes() > 0 ? 'y' : 'n';
      if (::write(fds[1], &cSpilled, 1) != 1) ::_exit(2);
      if (bKilled) ::pause();
      ::_exit(0);
    }
    ::close(fds[1]);
    char cSpilled = 0;
    ASSERT_EQ(::read(fds[0], &cSpilled, 1), 1);
    ::close(fds[0]);
    EXPECT_EQ(cSpilled, 'y');
    if (bKilled) ::kill(nChild, SIGKILL);
    int nStatus = 0;
    ASSERT_EQ(::waitpid(nChild, &nStatus, 0), nChild);
    EXPECT_TRUE(StateFolderNames().empty()) << (bKilled ? "killed" : "ended");
  }
}

TEST_F(PaneSpillTest, AStateFolderThatCannotBeMadeKeepsLinesInMemoryAndSaysWhy) {
  // A file where the state folder should be.
  { std::ofstream(m_root / "qb7140") << "not a folder"; }
  CPaneStore store;
  std::string strFailure;
  size_t nKept = 0;
  while (nKept < 2'000'000 && store.Append(DataLine(nKept))) ++nKept;
  ASSERT_TRUE(store.TakeNewFailure(&strFailure));
  // The pane keeps lines up to twice the budget, then refuses the rest and says so.
  EXPECT_GT(PaneMemoryHeld(), 2 * kBudget);
  EXPECT_LT(nKept, 2'000'000u);
  EXPECT_NE(strFailure.find("new lines are not kept"), std::string::npos) << strFailure;
  EXPECT_FALSE(store.TakeNewFailure(&strFailure));  // said once
  EXPECT_EQ(store.SpilledBytes(), 0u);
  ExpectLines(store, nKept, DataLine);
}

TEST_F(PaneSpillTest, TheFirstFailureNamesTheFolderAndTheReason) {
  { std::ofstream(m_root / "qb7140") << "not a folder"; }
  CPaneStore store;
  std::string strFailure;
  for (size_t n = 0; n < 100'000 && !store.TakeNewFailure(&strFailure); ++n) {
    store.Append(DataLine(n));
  }
  EXPECT_EQ(strFailure, "cannot keep lines in " + (m_root / "qb7140").string() +
                            ": Not a directory; they stay in memory");
}

TEST_F(PaneSpillTest, ASpillFileThatFillsUpLosesNoLine) {
  // The file-size limit stands in for a full disk: writes beyond it fail with EFBIG.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {};
  struct sigaction oldAction {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &oldAction);
  rlimit limited = old;
  limited.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // A budget that leaves room to keep in memory what did not spill (up to twice the budget).
  SetPaneMemoryBudget(2 * kBudget);
  CPaneStore store;
  std::string strFailure;
  bool bFailed = false;
  size_t nKept = 0;
  for (; nKept < 200'000; ++nKept) {
    ASSERT_TRUE(store.Append(DataLine(nKept)));
    if (!bFailed && store.TakeNewFailure(&strFailure)) bFailed = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &oldAction, nullptr);
  ASSERT_TRUE(bFailed);
  EXPECT_NE(strFailure.find("File too large; they stay in memory"), std::string::npos)
      << strFailure;
  EXPECT_GT(store.SpilledBytes(), 512u << 10);
  EXPECT_LE(store.SpilledBytes(), 1u << 20);
  EXPECT_GT(PaneMemoryHeld(), 2 * kBudget);
  ExpectLines(store, nKept, DataLine);
  // With room again, the next full block spills the waiting ones.
  for (size_t n = nKept; n < nKept + 20'000; ++n) ASSERT_TRUE(store.Append(DataLine(n)));
  EXPECT_GT(store.SpilledBytes(), 2u << 20);
  EXPECT_LE(PaneMemoryHeld(), 2 * kBudget + CPaneStore::kBlockBytes + 2 * 4096);
  ExpectLines(store, nKept + 20'000, DataLine);
}

}  // namespace
}  // namespace qb
