/*
 * Tests naming and narrowing of holder lists with built records, and FindFileHolders against this
 * process holding a temporary file, first plainly open and then under a shared flock.
 */
#include "base/file_holders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/posix/unique_fd.h"

namespace qb {
namespace {

// Fields in declaration order: pid, name, lock, master side, self.
FileHolder Holder(long nPid, const char* pszName, bool bLock = false, bool bOtherSide = false,
                  bool bSelf = false) {
  return FileHolder{nPid, pszName, bLock, bOtherSide, bSelf};
}

TEST(FileHoldersTest, NamesAFewAndCountsTheRest) {
  const struct {
    std::vector<FileHolder> holders;
    const char* pszNames;
  } kCases[] = {
      {{Holder(7, "minicom")}, "minicom (pid 7)"},
      {{Holder(7, "")}, "a program (pid 7)"},
      {{Holder(1, "a"), Holder(2, "b")}, "a (pid 1) and b (pid 2)"},
      {{Holder(1, "a"), Holder(2, "b"), Holder(3, "c"), Holder(4, "d")},
       "a (pid 1), b (pid 2), c (pid 3) and d (pid 4)"},
      {{Holder(1, "a"), Holder(2, "b"), Holder(3, "c"), Holder(4, "d"), Holder(5, "e"),
        Holder(6, "f")},
       "a (pid 1), b (pid 2), c (pid 3), d (pid 4) and 2 more"},
  };
  for (const auto& c : kCases) EXPECT_EQ(NameHolders(c.holders), c.pszNames);
}

TEST(FileHoldersTest, TheLockHoldersAreInTheWayElseOthersThatHaveItOpen) {
  // Reduces holders to pids so that lists compare in one expectation; order follows the input.
  auto pids = [](const std::vector<FileHolder>& holders) {
    std::vector<long> r;
    for (const FileHolder& h : holders) r.push_back(h.nPid);
    return r;
  };
  // Whoever holds the lock, never a process that merely has the file open.
  EXPECT_EQ(pids(HoldersInTheWay({Holder(1, "socat", false, true), Holder(2, "qbscript", true),
                                  Holder(3, "cat"), Holder(4, "test", true)})),
            (std::vector<long>{2, 4}));
  // Without a lock: neither this process nor a pseudo-terminal's master side.
  EXPECT_EQ(pids(HoldersInTheWay({Holder(1, "socat", false, true), Holder(2, "cat"),
                                  Holder(3, "self", false, false, true)})),
            (std::vector<long>{2}));
  // A lone master-side holder is not in the way, so nothing is left.
  EXPECT_TRUE(HoldersInTheWay({Holder(1, "socat", false, true)}).empty());
}

TEST(FileHoldersTest, FindsThisProcessAndWhetherItHoldsTheLock) {
  // The pid in the name keeps parallel test runs apart.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qb-holders-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the process holds nothing before
  // the first check.
  std::ofstream(path) << "x";
  auto self = [&]() -> std::optional<FileHolder> {
    for (const FileHolder& h : FindFileHolders(path.string())) {
      if (h.nPid == ::getpid()) return h;
    }
    return std::nullopt;
  };
  EXPECT_FALSE(self().has_value());
  {
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.IsValid());
    std::optional<FileHolder> h = self();
    ASSERT_TRUE(h.has_value());
    EXPECT_TRUE(h->bSelf);
    EXPECT_FALSE(h->bLock);
    EXPECT_FALSE(h->strName.empty());
    // A shared flock shows up as a lock line in the descriptor's fdinfo.
    ASSERT_EQ(::flock(fd.Get(), LOCK_SH), 0);
    h = self();
    ASSERT_TRUE(h.has_value());
    EXPECT_TRUE(h->bLock);
  }
  // The test expects the descriptor to be closed once its holder leaves scope.
  EXPECT_FALSE(self().has_value());
  // A path that does not exist gives an empty list, since its stat fails.
  EXPECT_TRUE(FindFileHolders((path.string() + ".missing")).empty());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qb
