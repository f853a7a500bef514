// Google Benchmark of what one scrape of `haltcv export` costs the process:
// the Prometheus text of a 512-cage snapshot against the same readings
// serialised as JSON (the /openconfig document), in the same run. Rendering
// is all a scrape does; the bus is read by the looks, not by scrapes.
#include <benchmark/benchmark.h>

#include <string>

#include "core/json_text.h"
#include "export/openconfig_json.h"
#include "export/prometheus_text.h"

namespace {

using namespace haltcv::tool;

// 512 four-lane modules with every monitor, threshold and flag.
Snapshot bigSnapshot(unsigned cages) {
  // Builds one identical port per cage; the benchmarks ask for 512 through Arg.
  Snapshot snapshot;
  snapshot.looks = 1;
  for (unsigned i = 0; i < cages; ++i) {
    PortSnapshot port;
    // Thirty-two ports fill each slot: i=0 is "1/1/1", i=31 is "1/1/32" and i=32 is "1/2/1", so
    // 512 cages span slots 1 to 16.
    port.sample.interface = "hundred-gigabit-ethernet 1/" + std::to_string(i / 32 + 1) + "/" +
                            std::to_string(i % 32 + 1);
    port.sample.presence = "present";
    port.sample.fsm = "IDLE";
    port.sample.module_state = "ModuleReady";
    // Data-path states, rx_los and tx_fault each hold four lanes, matching the four lane monitors
    // below.
    port.data_path_states.assign(4, "DPActivated");
    port.sample.rx_los.assign(4, false);
    port.sample.tx_fault.assign(4, false);
    const auto add = [&](tcv_monitor_t monitor, unsigned lane, double value) {
      MonitorSample m;
      m.monitor = monitor;
      m.lane = lane;
      // Offsetting by i×1e-3 makes the ports' readings differ: port 100's temperature becomes
      // 41.6.
      m.value = value + i * 1e-3;
      port.sample.monitors.push_back(m);
    };
    // Lane 0 carries the module-wide monitors and lanes 1 to 4 the per-lane ones, 14 samples per
    // port.
    add(TCV_MONITOR_TEMPERATURE, 0, 41.5);
    add(TCV_MONITOR_VCC, 0, 3.29);
    for (unsigned lane = 1; lane <= 4; ++lane) {
      add(TCV_MONITOR_TX_BIAS, lane, 38.0);
      add(TCV_MONITOR_TX_POWER, lane, 0.7);
      add(TCV_MONITOR_RX_POWER, lane, 0.19);
    }
    // Row m gives monitor m's four thresholds, copied into port.thresholds in the same order.
    const double limits[kMonitorCount][kThresholdCount] = {{75, -5, 70, 0},
                                                           {3.6, 3.0, 3.5, 3.1},
                                                           {85, 10, 80, 15},
                                                           {1.58, 0.1, 1.26, 0.16},
                                                           {1.26, 0.0158, 1.12, 0.025}};
    for (std::size_t m = 0; m < kMonitorCount; ++m)
      for (std::size_t t = 0; t < kThresholdCount; ++t)
        port.thresholds[m][t] = limits[m][t];
    tcv_monitor_flags_t flags{};
    flags.latched = true;
    // Index 0 reports the module-wide flags and indexes 1 to 4 the lane flags, mirroring the lanes
    // of the monitors.
    flags.reported[0] = TCV_MONITOR_MASK_TEMPERATURE | TCV_MONITOR_MASK_VCC;
    for (unsigned lane = 1; lane <= 4; ++lane)
      flags.reported[lane] =
          TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_TX_POWER | TCV_MONITOR_MASK_RX_POWER;
    port.sample.flags = flags;
    port.identity.identifier = 0x11;
    port.identity.connector = 0x07;
    port.identity.vendor = "HALTCV OPTICS";
    port.identity.vendor_part = "HT-QSFP28-LR4";
    // Appending i keeps every serial number distinct.
    port.identity.serial_no = "HT24L1000" + std::to_string(i);
    port.identity.date_code = "240311";
    snapshot.ports.push_back(std::move(port));
  }
  return snapshot;
}

void PrometheusScrape(benchmark::State& state) {
  // The snapshot is built outside the timed loop, so only rendering is measured.
  const Snapshot snapshot = bigSnapshot(static_cast<unsigned>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = renderPrometheus(snapshot);
    bytes = text.size();
    // Passing the text's data keeps the optimiser from dropping the render.
    benchmark::DoNotOptimize(text.data());
  }
  // Every iteration renders the same snapshot, so the last size stands for all of them.
  state.counters["bytes_per_scrape"] = static_cast<double>(bytes);
}

void OpenconfigJson(benchmark::State& state) {
  const Snapshot snapshot = bigSnapshot(static_cast<unsigned>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Serialises the same readings as PrometheusScrape, so the two timings compare formats only.
    const std::string text = jsonText(openconfigJson(snapshot), 2);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes_per_scrape"] = static_cast<double>(bytes);
}

// Arg(512) is what state.range(0) returns inside each benchmark.
BENCHMARK(PrometheusScrape)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenconfigJson)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
