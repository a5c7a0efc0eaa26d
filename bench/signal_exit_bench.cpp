// The time from a signal to the end of qbscript while Send TXT sends a long data file to the
// emulated COM3 (real clock): SIGINT, SIGTERM and SIGHUP. Target: at most 1 s each, close
// handling and output flush included. The counter signal_to_exit_ms is the mean of the runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Starts qbscript on the script with home strHome; its output comes to *phOut.
pid_t StartScript(const std::string& strHome, const std::string& strScript, int* phIn, int* phOut) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    const int hNull = ::open("/dev/null", O_WRONLY);
    ::dup2(hNull, 2);
    ::setenv("HOME", strHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (strHome + "/.config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (strHome + "/.local/state").c_str(), 1);
    ::execl(QBSCRIPT_PATH, "qbscript", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  [[maybe_unused]] ssize_t n = ::write(in[1], strScript.data(), strScript.size());
  *phIn = in[1];  // kept open: the script has no end, only the signal ends the run
  *phOut = out[0];
  return pid;
}

bool WaitForOutput(int hOut, const std::string& strText, int nMs) {
  std::string strOutput;
  const auto deadline = Clock::now() + std::chrono::milliseconds(nMs);
  while (Clock::now() < deadline && strOutput.find(strText) == std::string::npos) {
    pollfd pfd{hOut, POLLIN, 0};
    if (::poll(&pfd, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(hOut, buffer, sizeof buffer);
    if (n <= 0) return false;
    strOutput.append(buffer, static_cast<size_t>(n));
  }
  return strOutput.find(strText) != std::string::npos;
}

// Drains the output while waiting for the end (a full pipe would hold the flush).
bool WaitForExit(pid_t pid, int hOut, int nMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(nMs);
  while (Clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    pollfd pfd{hOut, POLLIN, 0};
    if (::poll(&pfd, 1, 1) > 0) {
      char buffer[65536];
      [[maybe_unused]] ssize_t n = ::read(hOut, buffer, sizeof buffer);
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

void BM_SignalToExitDuringSendTxt(benchmark::State& state) {
  const int nSignal = static_cast<int>(state.range(0));
  std::string strHome = (std::filesystem::temp_directory_path() / "qb-signal-bench-XXXXXX");
  if (::mkdtemp(strHome.data()) == nullptr) {
    state.SkipWithError("no folder");
    return;
  }
  {
    std::ofstream data(strHome + "/DATA.TXT");
    for (int i = 0; i < 20000; ++i) data << "01 02 03\n";  // over 200 s of lines
  }
  double dTotalMs = 0;
  int nRuns = 0;
  for (auto _ : state) {
    int hIn = -1;
    int hOut = -1;
    const pid_t pid = StartScript(strHome, "start test\nclick 1003\nclick 1043\n", &hIn, &hOut);
    if (pid < 0 || !WaitForOutput(hOut, "SET RTS", 10000)) {
      state.SkipWithError("qbscript did not open COM3");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto signalled = Clock::now();
    ::kill(pid, nSignal);
    const bool bEnded = WaitForExit(pid, hOut, 30000);
    const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
    ::close(hIn);
    ::close(hOut);
    if (!bEnded) {
      state.SkipWithError("qbscript still ran 30 s after the signal");
      break;
    }
    state.SetIterationTime(dMs / 1000);
    dTotalMs += dMs;
    ++nRuns;
  }
  if (nRuns > 0) state.counters["signal_to_exit_ms"] = dTotalMs / nRuns;
  state.counters["target_ms"] = 1000;
  std::error_code ec;
  std::filesystem::remove_all(strHome, ec);
}
BENCHMARK(BM_SignalToExitDuringSendTxt)
    ->ArgName("signal")
    ->Arg(SIGINT)
    ->Arg(SIGTERM)
    ->Arg(SIGHUP)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
