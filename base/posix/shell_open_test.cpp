// The desktop's opener run for real: small programs stand in for it and end in each way one
// can; the outcome, the argument it got and the reaping are checked.
#include "base/posix/shell_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace qb {
namespace {

using namespace std::chrono_literals;

class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char szDir[] = "/tmp/qb-opener-XXXXXX";
    ASSERT_NE(::mkdtemp(szDir), nullptr);
    m_strDir = szDir;
  }
  void TearDown() override {
    ::unsetenv("QB7140_OPENER");
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }
  // A stand-in opener: a shell script with this body, made executable or not.
  std::string Opener(const std::string& strName, const std::string& strBody, mode_t nMode = 0755) {
    const std::string strPath = m_strDir + "/" + strName;
    std::ofstream(strPath) << "#!/bin/sh\n" << strBody << "\n";
    ::chmod(strPath.c_str(), nMode);
    return strPath;
  }
  // Runs the opener on strPath and waits for its outcome.
  OpenerOutcome Run(const std::string& strOpener, const std::string& strPath,
                    std::thread::id* pCalledOn = nullptr) {
    ::setenv("QB7140_OPENER", strOpener.c_str(), 1);
    // The callback owns the promise: the reaper may still be in it when the wait returns.
    auto pEnded = std::make_shared<std::promise<std::pair<OpenerOutcome, std::thread::id>>>();
    std::future<std::pair<OpenerOutcome, std::thread::id>> result = pEnded->get_future();
    ShellOpenFile(strPath, [pEnded](const OpenerOutcome& outcome) {
      pEnded->set_value({outcome, std::this_thread::get_id()});
    });
    if (result.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the opener's end was never reported";
      return {};
    }
    auto [outcome, id] = result.get();
    if (pCalledOn != nullptr) *pCalledOn = id;
    return outcome;
  }
  std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string m_strDir;
};

TEST_F(ShellOpenTest, EachWayTheOpenerCanEndIsSaid) {
  struct Case {
    const char* pszName;
    std::string strOpener;
    bool bSucceeded;
    std::string strDescription;
  };
  const Case cases[] = {
      {"succeeds", Opener("good", "exit 0"), true, ""},
      {"exits 1", Opener("bad", "exit 1"), false, m_strDir + "/bad ended with status 1"},
      {"killed", Opener("killed", "kill -TERM $$"), false,
       m_strDir + "/killed was ended by signal 15"},
      {"missing", m_strDir + "/missing", false, m_strDir + "/missing was not found"},
      {"not executable", Opener("plain", "exit 0", 0644), false,
       m_strDir + "/plain could not be started: Permission denied"},
      {"not on PATH", "qb-no-such-opener", false, "qb-no-such-opener was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const OpenerOutcome outcome = Run(c.strOpener, m_strDir + "/DATA.TXT");
    EXPECT_EQ(outcome.strOpener, c.strOpener);
    EXPECT_EQ(outcome.Succeeded(), c.bSucceeded);
    EXPECT_EQ(outcome.Describe(), c.strDescription);
  }
}

TEST_F(ShellOpenTest, ThePathArrivesAsOneArgumentThatNoShellRead) {
  const std::string strRecord = m_strDir + "/args";
  const std::string strOpener =
      Opener("record", "printf '%s|' \"$#\" \"$@\" > '" + strRecord + "'");
  const std::string strPath = m_strDir + "/my data; $(touch " + m_strDir + "/x) 'q\" *.TXT";
  EXPECT_TRUE(Run(strOpener, strPath).Succeeded());
  EXPECT_EQ(ReadFile(strRecord), "1|" + strPath + "|");
  EXPECT_FALSE(std::filesystem::exists(m_strDir + "/x"));
}

TEST_F(ShellOpenTest, AnOpenerThatEndedIsReapedAndOneThatCouldNotStartIsSaidAtOnce) {
  std::thread::id calledOn;
  const OpenerOutcome outcome = Run(Opener("bad", "exit 1"), "/tmp/DATA.TXT", &calledOn);
  ASSERT_GT(outcome.pid, 0);
  EXPECT_NE(calledOn, std::this_thread::get_id());  // the window never waited for it
  // No zombie stays behind: the child is gone from our children.
  errno = 0;
  EXPECT_EQ(::waitpid(outcome.pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  const OpenerOutcome missing = Run(m_strDir + "/missing", "/tmp/DATA.TXT", &calledOn);
  EXPECT_EQ(missing.pid, -1);
  EXPECT_EQ(calledOn, std::this_thread::get_id());
}

TEST_F(ShellOpenTest, DescriptorsOfOursStayWithUs) {
  // A descriptor without close-on-exec, as a careless open would leave it.
  const int hKept = ::open((m_strDir + "/kept").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(hKept, 3);
  const std::string strRecord = m_strDir + "/fds";
  const std::string strOpener =
      Opener("fds", "if [ -e /proc/self/fd/" + std::to_string(hKept) +
                        " ]; then echo kept; else echo " + "closed; fi > '" + strRecord + "'");
  EXPECT_TRUE(Run(strOpener, "/tmp/DATA.TXT").Succeeded());
  ::close(hKept);
  EXPECT_EQ(ReadFile(strRecord), "closed\n");
}

TEST(DesktopOpenerTest, IsXdgOpenUnlessTheEnvironmentNamesAnother) {
  ::unsetenv("QB7140_OPENER");
  EXPECT_EQ(DesktopOpener(), "xdg-open");
  ::setenv("QB7140_OPENER", "", 1);
  EXPECT_EQ(DesktopOpener(), "xdg-open");
  ::setenv("QB7140_OPENER", "/usr/local/bin/my-opener", 1);
  EXPECT_EQ(DesktopOpener(), "/usr/local/bin/my-opener");
  ::unsetenv("QB7140_OPENER");
}

}  // namespace
}  // namespace qb
