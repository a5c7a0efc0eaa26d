// Bytes per second through the emulated chip's loop-back plug at 6,000,000 bit/s (8N1, so at
// most 600,000 bytes/s) on the real clock: one thread writes blocks, another reads what has
// come back, as a test program would. Reports the rate reached as a share of the line's limit
// and the CPU time the process spent on it.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "bench/cpu_time.h"
#include "device/device_api.h"
#include "emulator/emulator.h"

namespace qb {
namespace {

constexpr uint32_t kRate = 6000000;
constexpr double kLineBytesPerSecond = kRate / 10.0;

// The chip's EEPROM file goes to a scratch directory, not the user's state.
// The folder is this run's own and is removed when the program ends.
void UseScratchState() {
  struct CScratch {
    CScratch() {
      std::string strTemplate =
          (std::filesystem::temp_directory_path() / "qb-emulator-bench-XXXXXX");
      if (::mkdtemp(strTemplate.data()) != nullptr) path = strTemplate;
      ::setenv("XDG_STATE_HOME", path.c_str(), 1);
    }
    ~CScratch() {
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
  };
  static const CScratch s_scratch;
}

DeviceHandle OpenFastLoopBack() {
  UseScratchState();
  RegisterEmulatedBridge();
  SetDeviceMap(CDeviceMap::Defaults());
  DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  if (h == kInvalidHandle) return h;
  CommState state;
  GetCommState(h, &state);
  state.BaudRate = kRate;
  state.ByteSize = 8;
  state.Parity = kNoParity;
  state.StopBits = kOneStopBit;
  state.Flags = kFlagBinary;
  CommTimeouts timeouts;
  timeouts.ReadIntervalTimeout = 0xFFFFFFFF;
  timeouts.WriteTotalTimeoutMultiplier = 5;
  timeouts.WriteTotalTimeoutConstant = 1000;
  if (!SetCommState(h, state) || !SetCommTimeouts(h, timeouts)) {
    CloseDevice(h);
    return kInvalidHandle;
  }
  return h;
}

void BM_LoopBackAtSixMegabit(benchmark::State& state) {
  DeviceHandle h = OpenFastLoopBack();
  if (h == kInvalidHandle) {
    state.SkipWithError("the emulated COM3 did not open");
    return;
  }
  const auto duration = std::chrono::milliseconds(state.range(0));
  uint64_t nTotalBytes = 0;
  double dTotalSeconds = 0;
  double dTotalCpu = 0;
  bool bCorrupt = false;
  for (auto _ : state) {
    std::atomic<bool> bStop{false};
    double dCpuStart = ProcessCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    std::thread writer([&] {
      std::vector<uint8_t> block(4096);
      uint32_t nNext = 0;
      while (!bStop) {
        for (auto& n : block) n = static_cast<uint8_t>(nNext++);
        uint32_t nTaken = WritePort(h, block.data(), static_cast<uint32_t>(block.size()));
        nNext -= static_cast<uint32_t>(block.size()) - nTaken;
      }
    });
    std::vector<uint8_t> buffer(65536);
    uint64_t nReceived = 0;
    uint8_t nExpected = 0;
    while (std::chrono::steady_clock::now() - start < duration) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      uint32_t n = ReadPort(h, buffer.data(), static_cast<uint32_t>(buffer.size()));
      for (uint32_t i = 0; i < n; ++i) bCorrupt |= buffer[i] != nExpected++;
      nReceived += n;
    }
    auto end = std::chrono::steady_clock::now();
    double dCpuEnd = ProcessCpuSeconds();
    bStop = true;
    writer.join();
    // Drain for the next round until the line has been quiet for a while: under load the
    // emulated wire can still be shifting the writer's last block after one empty read.
    for (int nQuiet = 0; nQuiet < 10;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      nQuiet =
          ReadPort(h, buffer.data(), static_cast<uint32_t>(buffer.size())) == 0 ? nQuiet + 1 : 0;
    }
    double dSeconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(dSeconds);
    nTotalBytes += nReceived;
    dTotalSeconds += dSeconds;
    dTotalCpu += dCpuEnd - dCpuStart;
  }
  CloseDevice(h);
  if (bCorrupt) state.SkipWithError("bytes came back out of order or were lost");
  double dRate = static_cast<double>(nTotalBytes) / dTotalSeconds;
  state.counters["bytes_per_s"] = dRate;
  state.counters["line_rate_pct"] = 100.0 * dRate / kLineBytesPerSecond;
  state.counters["cpu_pct"] = 100.0 * dTotalCpu / dTotalSeconds;
  state.counters["cpu_ns_per_byte"] = 1e9 * dTotalCpu / static_cast<double>(nTotalBytes);
}

BENCHMARK(BM_LoopBackAtSixMegabit)
    ->Arg(1000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qb

BENCHMARK_MAIN();
