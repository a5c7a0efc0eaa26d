// What a dialog's panes tell of time: the time stamps before their lines, and the live log
// that takes every line to a file as it arrives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "base/clock.h"
#include "dialog/dialog.h"
#include "testing/recording_host.h"
#include "testing/special_files.h"

namespace qb {
namespace {

// Control ids of the two list-box panes; the tests find each pane by these ids, and the log writes
// them as the pane column of each line.
constexpr int kResult = 1002;
constexpr int kResponse = 1001;

// Builds a dialog with two list-box panes side by side, at x 0 and x 100 and each 90 wide, so that
// lines of both panes can interleave in one log.
DialogTemplate MakeTwoPaneTemplate() {
  DialogTemplate t;
  t.nId = 61;
  t.strCaption = "Panes";
  t.controls = {
      {kResponse, ControlKind::kListBox, "", 0, 0, 90, 40, kStyleNoSelection, {}},
      {kResult, ControlKind::kListBox, "", 100, 0, 90, 40, kStyleNoSelection, {}},
  };
  return t;
}

// Keeps the last text put on the clipboard and answers every save-file request with the preset
// path.
class CPaneHost : public CRecordingHost {
 public:
  void SetClipboardText(CDialog&, const std::string& strText) override { m_strClipboard = strText; }
  std::string ChooseSaveFile(CDialog&, const std::string&) override { return m_strSavePath; }
  std::string m_strClipboard;
  std::string m_strSavePath;
};

// Reads in binary so that no newline is translated; a file that cannot be opened reads as an empty
// string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Splits on '\n', so a final newline adds no empty last line; the log tests compare these lines
// one for one.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(path));
  for (std::string strLine; std::getline(in, strLine);) lines.push_back(strLine);
  return lines;
}

// A dialog on a virtual clock that starts at 01:02:03.004, in a scratch folder of its own.
class DialogPaneTimeTest : public ::testing::Test {
 protected:
  // (1 h × 60 + 2 min) × 60 + 3 s = 3,723 s, so 3,723,000,000 µs + 4,000 µs gives 01:02:03.004.
  static constexpr uint64_t kStartUs = ((1 * 60 + 2) * 60 + 3) * 1'000'000ull + 4'000;

  // The virtual clock is installed before Create, so every stamp in these tests comes from it;
  // mkdtemp rewrites the XXXXXX in place, and a failed ASSERT ends SetUp early.
  void SetUp() override {
    m_pOldClock = SetClock(&m_clock);
    std::string strTemplate = std::filesystem::temp_directory_path() / "qb-pane-time-XXXXXX";
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_dir = strTemplate;
    m_dlg.Create();
  }
  // The log is stopped before its folder is removed; the error_code overload keeps a failed
  // removal from throwing.
  void TearDown() override {
    m_dlg.StopPaneLog();
    SetClock(m_pOldClock);
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  // Advances the virtual clock first, so the line's stamp is the total of all earlier waits.
  void AppendAfter(uint32_t nMs, int nId, const std::string& strLine) {
    m_clock.Sleep(nMs);
    m_dlg.AppendPaneLine(nId, strLine);
  }
  // Each line as the pane displays it, with its stamp while stamps are shown.
  std::vector<std::string> Shown(int nId) const {
    std::vector<std::string> lines;
    const ControlState& pane = *m_dlg.Control(nId);
    for (size_t n = 0; n < pane.lines.Count(); ++n) lines.push_back(PaneLineShown(pane, n));
    return lines;
  }
  // Only the message-box events the host recorded, that is, those starting with "box| ".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const std::string& strEvent : m_host.m_events) {
      if (strEvent.rfind("box| ", 0) == 0) boxes.push_back(strEvent);
    }
    return boxes;
  }

  // Declared before m_dlg so that the clock exists for the whole life of the dialog.
  CVirtualClock m_clock{kStartUs};
  IClock* m_pOldClock = nullptr;
  CPaneHost m_host;
  CDialog m_dlg{MakeTwoPaneTemplate()};
  std::filesystem::path m_dir;
};

using Lines = std::vector<std::string>;

TEST_F(DialogPaneTimeTest, TimeStampsShowWhenEachLineOfBothPanesWasAppended) {
  AppendAfter(0, kResult, "before");
  AppendAfter(996, kResponse, "COM3 Open OK!");
  EXPECT_EQ(Shown(kResult), Lines{"before"});
  EXPECT_EQ(m_host.Lines(kResponse), Lines{"COM3 Open OK!"});

  // Turning stamps on also stamps the lines that were already there.
  m_dlg.ShowPaneTimeStamps(true);
  // 3,659,123 ms is 1:00:59.123, and 01:02:04.000 plus that gives 02:03:03.123.
  AppendAfter(3'600'000 + 59'000 + 123, kResult, "after");
  EXPECT_EQ(Shown(kResult), (Lines{"01:02:03.004 before", "02:03:03.123 after"}));
  EXPECT_EQ(Shown(kResponse), Lines{"01:02:04.000 COM3 Open OK!"});
  // A host shows new lines as the pane does; the program still reads its own lines bare.
  EXPECT_EQ(m_host.Lines(kResult).back(), "02:03:03.123 after");
  EXPECT_EQ(m_dlg.GetItemText(kResult, 1), "after");
  EXPECT_EQ(m_dlg.GetDlgItemText(kResult), "after");

  // Past midnight the day starts again.
  AppendAfter(22 * 3600 * 1000, kResponse, "next day");
  // 02:03:03.123 plus 22 h reaches 24:03:03.123, which is shown as 00:03:03.123.
  EXPECT_EQ(Shown(kResponse).back(), "00:03:03.123 next day");

  m_dlg.ShowPaneTimeStamps(false);
  EXPECT_EQ(Shown(kResult), (Lines{"before", "after"}));
}

// The second line comes 250 ms after the first, so its stamp is 01:02:03.254; Copy joins lines
// with '\n', and the save adds one more '\n' at the end.
TEST_F(DialogPaneTimeTest, CopyAndSaveAsTakeTheStampsWhileTheyAreShown) {
  AppendAfter(0, kResult, "first");
  AppendAfter(250, kResult, "second \xE4\xB8\xAD");
  const std::string strPath = (m_dir / "saved.txt").string();
  m_host.m_strSavePath = strPath;
  struct Case {
    bool bStamps;
    std::string strText;
  };
  const Case kCases[] = {
      {true, "01:02:03.004 first\n01:02:03.254 second \xE4\xB8\xAD"},
      {false, "first\nsecond \xE4\xB8\xAD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bStamps ? "stamps shown" : "no stamps");
    m_dlg.ShowPaneTimeStamps(c.bStamps);
    m_dlg.CopyPane(kResult);
    EXPECT_EQ(m_host.m_strClipboard, c.strText);
    m_dlg.SavePaneAs(kResult);
    EXPECT_EQ(ReadAll(strPath), c.strText + "\n");
  }
  // A selection is copied with its stamps too.
  m_dlg.ShowPaneTimeStamps(true);
  // Selects only the second line, so Copy takes that line alone.
  m_dlg.ClickPaneLine(kResult, 1, false, false);
  m_dlg.CopyPane(kResult);
  EXPECT_EQ(m_host.m_strClipboard, "01:02:03.254 second \xE4\xB8\xAD");
  // Neither copying nor saving raised an error box.
  EXPECT_TRUE(Boxes().empty());
}

// The file already holds a line, and the expected lines begin with it, so starting the log appends
// to the file; "before the log" comes before the start and is not written.
TEST_F(DialogPaneTimeTest, ALogTakesEveryLineOfBothPanesAsItArrives) {
  const std::filesystem::path path = m_dir / "pane.log";
  std::ofstream(path) << "an earlier run\n";
  // The host is told of a line only once it is in the file: a kill loses no line shown.
  struct CCheckingHost : CPaneHost {
    void OnLineAdded(CDialog& dlg, int nId, size_t nIndex) override {
      CPaneHost::OnLineAdded(dlg, nId, nIndex);
      // An empty path means nothing is logging, so lines added before or after the log are not
      // counted.
      if (dlg.PaneLogPath().empty()) return;
      ++m_nLogged;
      // The earlier run's line, and every line shown while logging.
      if (ReadLines(dlg.PaneLogPath()).size() != 1 + m_nLogged) ++m_nNotYetLogged;
    }
    size_t m_nLogged = 0;
    int m_nNotYetLogged = 0;
  } host;
  CDialog dlg(MakeTwoPaneTemplate());
  dlg.Create();
  dlg.AppendPaneLine(kResult, "before the log");
  ASSERT_TRUE(dlg.StartPaneLog(path.string()));
  EXPECT_EQ(dlg.PaneLogPath(), path.string());

  // 1,000 lines, from the UI thread and from another, over both panes, a millisecond apart.
  constexpr int kLines = 1000;
  std::vector<std::string> expected{"an earlier run"};
  for (int n = 0; n < kLines; ++n) {
    // Every third line goes to the response pane and the rest go to the result pane.
    const int nId = n % 3 == 0 ? kResponse : kResult;
    std::string strLine = "Data" + std::to_string(n) + ": 0x" + std::to_string(n % 256);
    if (n == 500) strLine = "two\nlines \xE4\xB8\xAD";
    if (n == 501) strLine = "Latin-1 \xE9";
    m_clock.Sleep(1);
    // Line n is added n + 1 ms after the start. The milliseconds are (4 + 1 + n) mod 1000 and the
    // seconds are 3 + (5 + n) / 1000, so n = 0 gives 01:02:03.005 and n = 999 gives 01:02:04.004.
    const uint64_t nMs = (kStartUs / 1000 + 1 + n) % 1000;
    char szTime[16];
    std::snprintf(szTime, sizeof szTime, "01:02:%02d.%03d",
                  3 + static_cast<int>((4 + 1 + n) / 1000), static_cast<int>(nMs));
    std::string strLogged = strLine;
    // A line's newline is written as a space, so each line stays one line in the log.
    if (n == 500) strLogged = "two lines \xE4\xB8\xAD";
    // A byte that is not valid UTF-8 is expected in the file as this two-byte sequence.
    if (n == 501) strLogged = "Latin-1 \xC3\xA9";
    // Each log line is the time, a tab, the pane id, a tab and the text.
    expected.push_back(std::string(szTime) + "\t" + std::to_string(nId) + "\t" + strLogged);
    // Even lines are added on the UI thread. Odd lines come from a worker that is joined at once,
    // so nId and strLine still exist while it runs. Those lines are then drained before the next
    // line, which keeps the file in the order the lines were appended.
    if (n % 2 == 0) {
      dlg.AppendPaneLine(nId, strLine);
    } else {
      std::thread([&] { dlg.AppendPaneLine(nId, strLine); }).join();
      dlg.DrainQueuedLines();
    }
  }
  std::thread([&] { dlg.LogNote("framing error"); }).join();
  dlg.DrainQueuedLines();
  expected.push_back("01:02:04.004\tstatus\tframing error");
  dlg.StopPaneLog();
  EXPECT_EQ(dlg.PaneLogPath(), "");
  dlg.AppendPaneLine(kResult, "after the log");
  dlg.LogNote("not logged");

  EXPECT_EQ(ReadLines(path), expected);
  // Exactly kLines: the lines added before and after the log, and the note, add nothing to the
  // count.
  EXPECT_EQ(host.m_nLogged, size_t{kLines});
  EXPECT_EQ(host.m_nNotYetLogged, 0);
}

TEST_F(DialogPaneTimeTest, ALogThatCannotBeOpenedIsReportedAndTheDialogRunsOn) {
  struct Case {
    const char* pszWhat;
    std::function<std::string(const std::filesystem::path&)> fnPlace;  // the path to log to
    std::string strReason;
  };
  // Creating a folder and then removing it leaves a path whose folder is known not to exist.
  const std::vector<Case> kCases = {
      {"removed folder",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "gone");
         std::filesystem::remove(dir / "gone");
         return (dir / "gone" / "pane.log").string();
       },
       "No such file or directory"},
      {"folder", [](const std::filesystem::path& dir) { return dir.string(); }, "Is a directory"},
      {"FIFO",
       [](const std::filesystem::path& dir) {
         testing::MakeSpecialFile(testing::SpecialFile::kFifo, (dir / "fifo").string());
         return (dir / "fifo").string();
       },
       "not a regular file"},
      {"link to /dev/zero",
       [](const std::filesystem::path& dir) {
         testing::MakeSpecialFile(testing::SpecialFile::kDevZeroLink, (dir / "zero").string());
         return (dir / "zero").string();
       },
       "a symbolic link is not followed"},
      {"dangling link",
       [](const std::filesystem::path& dir) {
         testing::MakeSpecialFile(testing::SpecialFile::kDanglingLink, (dir / "dangling").string());
         return (dir / "dangling").string();
       },
       "a symbolic link is not followed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszWhat);
    // Clears the recorded events, so that Boxes and Lines show only this case.
    m_host.Take();
    const std::string strPath = c.fnPlace(m_dir);
    EXPECT_FALSE(m_dlg.StartPaneLog(strPath));
    EXPECT_EQ(Boxes(), Lines{"box| | error| The lines could not be logged to " + strPath + ": " +
                             c.strReason + "."});
    EXPECT_EQ(m_dlg.PaneLogPath(), "");
    m_dlg.AppendPaneLine(kResult, "still here");
    EXPECT_EQ(m_host.Lines(kResult), Lines{"still here"});
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir / "dangling.nowhere"));
}

// A log that cannot be written stops at its first failed line, with one box.
class DialogPaneLogFailureTest : public DialogPaneTimeTest {
 protected:
  // Unmounts before the base TearDown removes the folder that holds the mount point.
  void TearDown() override {
    if (!m_strMount.empty()) ::umount2(m_strMount.c_str(), MNT_DETACH);
    DialogPaneTimeTest::TearDown();
  }
  // Appends lines until the log stops (or 100,000 lines); how many were logged.
  int AppendUntilTheLogStops() {
    // The cap ends the loop even if the log never stops; every line is about 66 characters of
    // text.
    int n = 0;
    while (!m_dlg.PaneLogPath().empty() && n < 100'000) {
      m_dlg.AppendPaneLine(kResult, "line " + std::to_string(n++) + std::string(60, '.'));
    }
    return n;
  }
  void ExpectStoppedWith(const std::string& strPath, const std::string& strReason) {
    EXPECT_EQ(m_dlg.PaneLogPath(), "");
    EXPECT_EQ(Boxes(), Lines{"box| | error| The lines could not be logged to " + strPath + ": " +
                             strReason + ". The log has stopped."});
    // Clears the events after the box is checked, so the next Lines shows only the new line.
    m_host.Take();
    m_dlg.AppendPaneLine(kResult, "the dialog runs on");
    EXPECT_EQ(m_host.Lines(kResult), Lines{"the dialog runs on"});
  }
  std::string m_strMount;
};

// With the clock fixed, each logged line takes 12 + 1 + 4 + 1 + 66 + 1 = 85 bytes, so a 4096-byte
// limit stops the log after about 48 lines, between 10 and 100.
TEST_F(DialogPaneLogFailureTest, AFileSizeLimitStopsTheLog) {
  const std::string strPath = (m_dir / "pane.log").string();
  ASSERT_TRUE(m_dlg.StartPaneLog(strPath));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limit = old;
  limit.rlim_cur = 4096;
  // SIGXFSZ is ignored before the limit is set, so going past the limit fails the write instead of
  // ending the process.
  const sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int nLines = AppendUntilTheLogStops();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_GT(nLines, 10);
  EXPECT_LT(nLines, 100);
  ExpectStoppedWith(strPath, "File too large");
}

// At about 85 bytes a line, a 64 KiB tmpfs fills after several hundred lines, between 100 and
// 100,000.
TEST_F(DialogPaneLogFailureTest, AFullFileSystemStopsTheLog) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs takes root";
  m_strMount = (m_dir / "mnt").string();
  std::filesystem::create_directory(m_strMount);
  if (::mount("tmpfs", m_strMount.c_str(), "tmpfs", 0, "size=64k") != 0) {
    const std::string strWhy = std::strerror(errno);
    // Cleared so that TearDown does not try to unmount what was never mounted.
    m_strMount.clear();
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << strWhy;
  }
  const std::string strPath = m_strMount + "/pane.log";
  ASSERT_TRUE(m_dlg.StartPaneLog(strPath));
  const int nLines = AppendUntilTheLogStops();
  EXPECT_GT(nLines, 100);
  EXPECT_LT(nLines, 100'000);
  ExpectStoppedWith(strPath, "No space left on device");
}

TEST_F(DialogPaneLogFailureTest, AFolderRemovedUnderTheLogStopsIt) {
  std::filesystem::create_directory(m_dir / "logs");
  const std::string strPath = (m_dir / "logs" / "pane.log").string();
  ASSERT_TRUE(m_dlg.StartPaneLog(strPath));
  AppendAfter(0, kResult, "logged");
  // Removes the folder while the log still has its file open.
  std::filesystem::remove_all(m_dir / "logs");
  // Noticed within a second of the log's time.
  AppendAfter(1000, kResult, "into a removed file");
  ExpectStoppedWith(strPath, "the file or its folder was removed");
}

}  // namespace
}  // namespace qb
