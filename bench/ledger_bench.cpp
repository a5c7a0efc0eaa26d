// The production ledger's cost beside the write's 2 s of waits:
// - BM_LedgerChip/STORE, chip_ms: one chip's reserve plus its two records (written, verified),
//   on a SQLite file and on PostgreSQL over a local socket (target: <= 5 ms each);
// - "ledger_stations STORE stations=8 reservations_per_s=N": reservations per second with
//   eight stations (processes) reserving at once.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ledger/ledger.h"
#include "ledger/ledger_settings.h"
#include "testing/ledger_stores.h"

namespace qb {
namespace {

constexpr int kStations = 8;
constexpr int kReservationsPerStation = 100;

std::string g_strFolder;

ChipStart BenchChip(const std::string& strStation) {
  ChipStart start;
  start.strVendorID = "0E3C";
  start.strProductID = "7140";
  start.strReleaseNO = "0300";
  start.strStation = strStation;
  start.strUser = "bench";
  start.strProgramVersion = "bench";
  start.strDeviceName = "COM3";
  start.strDeviceTarget = "emulated";
  return start;
}

// A fresh ledger of the kind with a range large enough for any run; null when there is none.
std::unique_ptr<ILedger> FreshLedger(StoreKind kind, LedgerSettings* pSettings,
                                     std::string* pstrWhy) {
  const std::string strUrl = FreshLedgerUrl(kind, g_strFolder, pstrWhy);
  if (strUrl.empty()) return nullptr;
  ParseLedgerUrl(strUrl, pSettings);
  LedgerResult result;
  std::unique_ptr<ILedger> pLedger = OpenLedger(*pSettings, true, &result);
  if (pLedger) result = pLedger->Init({1, 0xFFFFFFFF, 1});
  if (!result) {
    *pstrWhy = result.strReason;
    return nullptr;
  }
  return pLedger;
}

void BM_LedgerChip(benchmark::State& state) {
  const StoreKind kind = static_cast<StoreKind>(state.range(0));
  state.SetLabel(StoreKindName(kind));
  LedgerSettings settings;
  std::string strWhy;
  std::unique_ptr<ILedger> pLedger = FreshLedger(kind, &settings, &strWhy);
  if (!pLedger) {
    state.SkipWithError(strWhy.c_str());
    return;
  }
  const ChipStart start = BenchChip("bench");
  const std::vector<uint8_t> image(30, 0x5A);
  int64_t nNow = 1;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int64_t nId = 0;
    std::optional<uint32_t> serial;
    const bool bOk = pLedger->OpenChip(start, true, ++nNow, &nId, &serial) &&
                     pLedger->UpdateChip(nId, ChipState::kWritten, image, "", ++nNow) &&
                     pLedger->UpdateChip(nId, ChipState::kVerified, {}, "", ++nNow);
    if (!bOk) {
      state.SkipWithError("the ledger refused a chip");
      return;
    }
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  state.counters["chip_ms"] = ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LedgerChip)
    ->Arg(static_cast<int>(StoreKind::kSqlite))
    ->Arg(static_cast<int>(StoreKind::kPostgres))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Eight processes reserve at once, each on its own connection; the wall time runs from the
// moment they are let go to the last one's end.
void MeasureStations(StoreKind kind) {
  LedgerSettings settings;
  std::string strWhy;
  if (!FreshLedger(kind, &settings, &strWhy)) {
    std::printf("ledger_stations %s skipped: %s\n", StoreKindName(kind), strWhy.c_str());
    return;
  }
  int go[2];
  if (pipe(go) != 0) return;
  std::vector<pid_t> children;
  for (int nStation = 0; nStation < kStations; ++nStation) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      LedgerResult result;
      std::unique_ptr<ILedger> pLedger = OpenLedger(settings, false, &result);
      char c;
      if (read(go[0], &c, 1) < 0 || !pLedger) _exit(2);
      const ChipStart start = BenchChip("station" + std::to_string(nStation));
      for (int i = 0; i < kReservationsPerStation; ++i) {
        int64_t nId = 0;
        std::optional<uint32_t> serial;
        if (!pLedger->OpenChip(start, true, i + 1, &nId, &serial)) _exit(1);
      }
      pLedger.reset();
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  usleep(300000);  // every station connected and waiting
  const auto start = std::chrono::steady_clock::now();
  close(go[1]);
  bool bOk = true;
  for (pid_t pid : children) {
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    bOk = bOk && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!bOk) {
    std::printf("ledger_stations %s failed: a station was refused\n", StoreKindName(kind));
    return;
  }
  std::printf("ledger_stations %s stations=%d reservations_per_s=%.0f\n", StoreKindName(kind),
              kStations, kStations * kReservationsPerStation / seconds);
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  std::string strTemplate =
      (std::filesystem::temp_directory_path() / "qb-ledger-bench-XXXXXX").string();
  if (mkdtemp(strTemplate.data()) == nullptr) return 1;
  qb::g_strFolder = strTemplate;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  qb::MeasureStations(qb::StoreKind::kSqlite);
  qb::MeasureStations(qb::StoreKind::kPostgres);
  std::filesystem::remove_all(qb::g_strFolder);
  return 0;
}
