// Figures of the tty serial backend, measured over pseudo-terminal pairs:
//  - Transfer: 16 MiB written through the port (bounded write) and 16 MiB read through it
//    (immediate read), each against the same loop on the plain tty descriptor in the same
//    run. ratio = port throughput / plain throughput (target >= 0.9).
//  - IdlePort: the process CPU time while an open port's line-event wait idles for 10 s, in
//    percent of one core (target <= 1). A pseudo-terminal has no modem lines, so its wait
//    only sleeps; IdleLinesLook runs the periodic look a tty with lines and counters gets
//    (a 25 ms poll and the two ioctls) for 10 s to show what that costs.
//  - CloseLatency: from the close request on one thread to the end of the wait on another.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "base/posix/unique_fd.h"
#include "bench/cpu_time.h"
#include "device/device_api.h"
#include "device/posix/line_events.h"
#include "device/posix/posix_serial.h"
#include "device/posix/termios_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
// 16 MiB (16,777,216 bytes) is moved in each direction by every transfer loop, plain and port
// alike.
constexpr size_t kTotal = 16u << 20;
// 64 KiB blocks: 16 MiB / 64 KiB = 256 block writes per full transfer.
constexpr size_t kBlock = 64u << 10;

// A pseudo-terminal pair whose master descriptor is closed by CUniqueFd when the Pty leaves scope;
// strSlave stays empty when any setup step fails.
struct Pty {
  Pty() {
    // O_NOCTTY keeps the master from becoming the controlling terminal; O_CLOEXEC keeps it out of
    // any child process.
    master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128] = {};
    // grantpt and unlockpt must both succeed before the slave can be opened; ptsname_r then writes
    // its path into name.
    if (master.IsValid() && ::grantpt(master.Get()) == 0 && ::unlockpt(master.Get()) == 0 &&
        ::ptsname_r(master.Get(), name, sizeof name) == 0) {
      strSlave = name;
    }
  }
  qb::CUniqueFd master;
  std::string strSlave;
};

// Opens the slave non-blocking and writes back settings read with TCGETS2 after MakeRaw; if the
// open or the read fails the descriptor is returned untouched (possibly invalid).
qb::CUniqueFd OpenPlainSlave(const std::string& strPath) {
  qb::CUniqueFd fd(::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  termios2 t{};
  if (fd.IsValid() && ::ioctl(fd.Get(), TCGETS2, &t) == 0) {
    qb::MakeRaw(&t);
    ::ioctl(fd.Get(), TCSETS2, &t);
  }
  return fd;
}

// Points COM4 at the given slave path by replacing the whole device map, then opens it exclusively
// through the registered backend, so every call undoes the previous mapping.
qb::DeviceHandle OpenPort(const std::string& strPath) {
  qb::SetDeviceMap(qb::CDeviceMap::FromText("[devices]\nCOM4 = " + strPath + "\n"));
  qb::DeviceHandle h = qb::OpenDeviceHandle("COM4", qb::ShareMode::kExclusive);
  qb::SetCommTimeouts(h, {0xFFFFFFFF, 0, 0, 5, 1000});
  return h;
}

// The far end on the master: drains (or fills) kTotal bytes with blocking calls.
void DrainMaster(int hMaster) {
  // The loop ends after kTotal bytes or at the first read returning 0 or an error, so the thread
  // ends rather than blocking forever once the slave side is gone.
  std::vector<uint8_t> buffer(kBlock);
  size_t nGot = 0;
  while (nGot < kTotal) {
    ssize_t r = ::read(hMaster, buffer.data(), buffer.size());
    if (r <= 0) break;
    nGot += static_cast<size_t>(r);
  }
}

void FillMaster(int hMaster, const std::vector<uint8_t>& block) {
  size_t nSent = 0;
  while (nSent < kTotal) {
    // std::min caps the last write so exactly kTotal bytes are offered, never more.
    ssize_t r = ::write(hMaster, block.data(), std::min(block.size(), kTotal - nSent));
    if (r <= 0) break;
    nSent += static_cast<size_t>(r);
  }
}

// Both sides wait the same way when the immediate read finds nothing.
void IdleBriefly() {
  // Both read loops sleep the same 20 µs on an empty read, so neither side gets a cheaper idle
  // path.
  std::this_thread::sleep_for(std::chrono::microseconds(20));
}

// Wall time of run on the steady clock, in seconds.
double Seconds(const std::function<void()>& run) {
  auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double PlainWriteSeconds(const std::vector<uint8_t>& block) {
  double plain = 0;
  {
    Pty pty;
    qb::CUniqueFd slave = OpenPlainSlave(pty.strSlave);
    std::thread drain(DrainMaster, pty.master.Get());
    plain = Seconds([&] {
      size_t nSent = 0;
      while (nSent < kTotal) {
        ssize_t r = ::write(slave.Get(), block.data(), block.size());
        if (r > 0) {
          nSent += static_cast<size_t>(r);
        } else {
          // A zero or negative write means the pty buffer is full; waiting up to 1 s for POLLOUT
          // avoids spinning.
          pollfd fd{slave.Get(), POLLOUT, 0};
          ::poll(&fd, 1, 1000);
        }
      }
      // The join sits inside the timed lambda, so the figure ends only when the master has read
      // all kTotal bytes.
      drain.join();
    });
  }
  return plain;
}

double PortWriteSeconds(const std::vector<uint8_t>& block) {
  double port = 0;
  {
    Pty pty;
    qb::DeviceHandle h = OpenPort(pty.strSlave);
    std::thread drain(DrainMaster, pty.master.Get());
    port = Seconds([&] {
      // Each WritePort call counts a full block, so the loop makes 256 calls.
      for (size_t nSent = 0; nSent < kTotal; nSent += block.size()) {
        qb::WritePort(h, block.data(), static_cast<uint32_t>(block.size()));
      }
      drain.join();
    });
    // The port is closed after timing but before the Pty destructor closes the master.
    qb::CloseDevice(h);
  }
  return port;
}

double PlainReadSeconds(const std::vector<uint8_t>& block) {
  double plain = 0;
  std::vector<uint8_t> buffer(kBlock);
  {
    Pty pty;
    qb::CUniqueFd slave = OpenPlainSlave(pty.strSlave);
    // std::cref hands the thread a reference to block instead of a copy.
    std::thread fill(FillMaster, pty.master.Get(), std::cref(block));
    plain = Seconds([&] {
      size_t nGot = 0;
      while (nGot < kTotal) {
        ssize_t r = ::read(slave.Get(), buffer.data(), buffer.size());
        if (r > 0) {
          nGot += static_cast<size_t>(r);
        } else {
          IdleBriefly();
        }
      }
    });
    // Joined outside the timing: once the reader has all kTotal bytes, the filler has written
    // them.
    fill.join();
  }
  return plain;
}

double PortReadSeconds(const std::vector<uint8_t>& block) {
  double port = 0;
  std::vector<uint8_t> buffer(kBlock);
  {
    Pty pty;
    qb::DeviceHandle h = OpenPort(pty.strSlave);
    std::thread fill(FillMaster, pty.master.Get(), std::cref(block));
    port = Seconds([&] {
      size_t nGot = 0;
      while (nGot < kTotal) {
        // A return of 0 means nothing was waiting under the immediate-read timeouts, so the loop
        // idles like the plain one.
        uint32_t n = qb::ReadPort(h, buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (n > 0) {
          nGot += n;
        } else {
          IdleBriefly();
        }
      }
    });
    fill.join();
    qb::CloseDevice(h);
  }
  return port;
}

// Takes the values by copy so sorting leaves the caller's order alone; for an even count it picks
// the upper middle, e.g. index 5 of 10.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_Transfer16MiB(benchmark::State& state) {
  // Registers the tty backend so OpenDeviceHandle can resolve the mapped COM4.
  qb::RegisterPosixSerialBackend();
  std::vector<uint8_t> block(kBlock);
  // Fills the block with i*13 truncated to a byte, a repeating non-constant pattern.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13);
  double plainWrite = 0, portWrite = 0, plainRead = 0, portRead = 0;
  std::vector<double> writeRatios, readRatios, ratios;
  bool bPortFirst = false;
  for (auto _ : state) {
    // Alternating the order keeps warm caches and neighbours' load from favouring one side;
    // the median of the rounds' ratios keeps a burst of load in one round from deciding.
    double pw = 0, qw = 0, pr = 0, qr = 0;
    if (bPortFirst) {
      qw = PortWriteSeconds(block);
      pw = PlainWriteSeconds(block);
      qr = PortReadSeconds(block);
      pr = PlainReadSeconds(block);
    } else {
      pw = PlainWriteSeconds(block);
      qw = PortWriteSeconds(block);
      pr = PlainReadSeconds(block);
      qr = PortReadSeconds(block);
    }
    // Flipping the order every round gives 5 rounds of each order over the 10 iterations.
    bPortFirst = !bPortFirst;
    plainWrite += pw;
    portWrite += qw;
    plainRead += pr;
    portRead += qr;
    // Same byte count each side, so plain time / port time equals port throughput / plain
    // throughput: plain 0.9 s, port 1.0 s gives 0.9.
    writeRatios.push_back(pw / qw);
    readRatios.push_back(pr / qr);
    ratios.push_back((pw + pr) / (qw + qr));
  }
  // With 10 iterations of 16 MiB, each throughput is 160 MiB divided by the summed seconds.
  double n = static_cast<double>(state.iterations());
  double mib = static_cast<double>(kTotal) / (1 << 20);
  state.counters["plain_write_MiBps"] = mib * n / plainWrite;
  state.counters["port_write_MiBps"] = mib * n / portWrite;
  state.counters["plain_read_MiBps"] = mib * n / plainRead;
  state.counters["port_read_MiBps"] = mib * n / portRead;
  state.counters["write_ratio_median"] = Median(writeRatios);
  state.counters["read_ratio_median"] = Median(readRatios);
  state.counters["ratio_median"] = Median(ratios);
  // Built from summed times, so slow rounds weigh more here than in the medians.
  state.counters["ratio_overall"] = (plainWrite + plainRead) / (portWrite + portRead);
}
BENCHMARK(BM_Transfer16MiB)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdlePort10s(benchmark::State& state) {
  qb::RegisterPosixSerialBackend();
  for (auto _ : state) {
    Pty pty;
    qb::DeviceHandle h = OpenPort(pty.strSlave);
    qb::SetCommMask(h, 0x01FA);
    // The loop ends only when WaitCommEvent returns false; the join after CloseDevice depends on
    // the close making it so.
    std::thread monitor([h] {
      uint32_t nMask = 0;
      while (qb::WaitCommEvent(h, &nMask)) {
      }
    });
    // The 100 ms lets the monitor reach its wait, keeping open and thread start-up out of the CPU
    // figure.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double cpu0 = qb::ProcessCpuSeconds();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    double cpu = qb::ProcessCpuSeconds() - cpu0;
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    qb::CloseDevice(h);
    monitor.join();
    // E.g. 0.05 s of CPU over 10 s of wall time gives 0.5 percent.
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
  }
}
BENCHMARK(BM_IdlePort10s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_IdleLinesLook10s(benchmark::State& state) {
  for (auto _ : state) {
    Pty pty;
    qb::CUniqueFd slave = OpenPlainSlave(pty.strSlave);
    // The eventfd is never signalled, so each poll runs its full 25 ms timeout unless the slave
    // reports an error or hang-up, which poll returns even with events 0.
    qb::CUniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    double cpu0 = qb::ProcessCpuSeconds();
    auto t0 = Clock::now();
    int nLooks = 0;
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
      pollfd fds[2] = {{wake.Get(), POLLIN, 0}, {slave.Get(), 0, 0}};
      ::poll(fds, 2, 25);
      // DoNotOptimize keeps the snapshot call from being dropped as unused.
      benchmark::DoNotOptimize(qb::ReadLineSnapshot(slave.Get()));
      ++nLooks;
    }
    double cpu = qb::ProcessCpuSeconds() - cpu0;
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    // With every poll timing out, about 10 s / 25 ms = 400 looks.
    state.counters["looks"] = nLooks;
  }
}
BENCHMARK(BM_IdleLinesLook10s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CloseLatency(benchmark::State& state) {
  qb::RegisterPosixSerialBackend();
  std::vector<double> latencies;
  for (auto _ : state) {
    Pty pty;
    qb::DeviceHandle h = OpenPort(pty.strSlave);
    qb::SetCommMask(h, 0x01FA);
    // Written by the waiter and read only after join, which makes the write visible here.
    Clock::time_point ended;
    std::thread waiter([&] {
      uint32_t nMask = 0;
      qb::WaitCommEvent(h, &nMask);
      ended = Clock::now();
    });
    // The 5 ms gives the waiter time to enter its wait before the close request is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Clock::time_point start = Clock::now();
    qb::CloseDevice(h);
    waiter.join();
    latencies.push_back(std::chrono::duration<double, std::milli>(ended - start).count());
  }
  std::sort(latencies.begin(), latencies.end());
  // After sorting 200 latencies, index 100 is the upper median and back() the largest.
  state.counters["median_ms"] = latencies[latencies.size() / 2];
  state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_CloseLatency)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
