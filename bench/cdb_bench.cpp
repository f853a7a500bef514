// A firmware download over CDB on the simulator, with the bus clocked as
// 400 kHz I2C (every transaction takes its bytes' time on the virtual clock)
// and the module busy for as long as it really is. The figure is a ratio:
// the download's time over its limit, the same run's own floor — the file's
// bytes moved at 400 kHz in one stretch plus the times the module
// advertises for what it must do (Start, one write per block, Complete).
// EPL (2048-byte blocks through the extended payload pages) against LPL
// (116-byte blocks through page 9Fh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench_support.h"
#include "hal_tcv_platform.h"
#include "haltcv/sim/bus.h"
#include "haltcv/sim/firmware.h"
#include "haltcv/tcv/cdb.h"

namespace {

using namespace bench;
using std::chrono::duration;

constexpr const char* kProfile = "100g-dwdm-tunable-qsfp-dd";
constexpr const char* kPath = "/dev/i2c-cdb-bench";
constexpr std::size_t kBodyBytes = 256 * 1024;

double seconds(sim::Duration d) {
  return duration<double>(d).count();
}

void download(benchmark::State& state, tcv_fw_mechanism_t mechanism) {
  quietLogging();
  clearAll();
  sim::Chassis& chassis = sim::processChassis();
  sim::CageConfig config;
  config.ctrl_dev_name = "cdb-bench";
  config.i2c_path = kPath;
  const sim::CageId cage = chassis.addCage(config);
  sim::FirmwareFileSpec wanted;
  wanted.part_number = "HT-QDD-100G-DWDM";
  wanted.major = 9;
  wanted.body_bytes = kBodyBytes;
  const std::vector<uint8_t> file = sim::makeFirmwareFile(wanted, 64);

  double elapsed = 0, limit = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (chassis.present(cage))
      chassis.unplug(cage);
    chassis.plug(cage, kProfile);
    chassis.setBusClocking(std::nullopt);
    chassis.advance(std::chrono::seconds(3)); // out of MgmtInit
    tcv_t* tcv = tcv_create(kPath, I2cReadCb, I2cWriteCb);
    tcv_fw_features_t features{};
    if (tcv_init(tcv, 1) != 0 || tcv_ext_fw_features(tcv, &features, nullptr) != 0) {
      state.SkipWithError("the module did not open");
      tcv_destroy(tcv);
      break;
    }
    chassis.setBusClocking(sim::BusSpeed::Fast400kHz);
    state.ResumeTiming();

    const sim::Duration start = chassis.now();
    const tcv_fw_download_options_t options{mechanism, nullptr, nullptr};
    const int rc = tcv_ext_fw_download(tcv, file.data(), file.size(), &options, nullptr);
    const sim::Duration took = chassis.now() - start;

    state.PauseTiming();
    tcv_destroy(tcv);
    if (rc != 0) {
      state.SkipWithError("the download failed");
      break;
    }
    const std::size_t block = mechanism == TCV_FW_WRITE_LPL ? 116 : 2048;
    const std::size_t blocks = (kBodyBytes + block - 1) / block;
    const double floor =
        seconds(sim::writeTime(sim::BusSpeed::Fast400kHz, static_cast<uint32_t>(file.size()))) +
        (features.start_ms + blocks * features.write_ms + features.complete_ms) / 1000.0;
    elapsed += seconds(took);
    limit += floor;
    state.ResumeTiming();
  }
  chassis.setBusClocking(std::nullopt);
  if (chassis.present(cage))
    chassis.unplug(cage);
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["virtual_s"] = elapsed / n;
    state.counters["limit_s"] = limit / n;
    state.counters["ratio"] = elapsed / limit;
  }
}

void EplDownload(benchmark::State& state) {
  download(state, TCV_FW_WRITE_EPL);
}
void LplDownload(benchmark::State& state) {
  download(state, TCV_FW_WRITE_LPL);
}

BENCHMARK(EplDownload)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(LplDownload)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
