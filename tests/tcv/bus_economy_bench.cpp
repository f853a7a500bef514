// What bus economy saves: one HAL cycle (status poll, diagnostics pass, info
// pass) per module kind, economy on and off. Counters give transactions and
// the I2C time they would take at 400 kHz, from the byte counts.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "hal_calls.h"
#include "support.h"

namespace tcvtest {
namespace {

// 9 clocks per byte at 400 kHz, plus start/stop overhead; a read also sends
// the address twice and the register once.
double busMicroseconds(const Transaction& t) {
  constexpr double kMicrosecondsPerByte = 22.5;
  constexpr double kOverheadMicroseconds = 4.0;
  const double bytes = t.length + (t.write ? 2.0 : 3.0);
  return bytes * kMicrosecondsPerByte + kOverheadMicroseconds;
}

void halCycle(benchmark::State& state, void (*build)(FakeBus&), bool fourLane, bool economy) {
  if (!economy)
    setenv("HALTCV_TCV_BUS_ECONOMY", "off", 1);
  OpenModule m(build, fourLane);
  unsetenv("HALTCV_TCV_BUS_ECONOMY");
  m.module().hooks().now = [] { return Clock::now(); };
  if (m.initResult != 0) {
    state.SkipWithError("module did not initialise");
    return;
  }
  m.bus.clearLog();
  for (auto _ : state) {
    quietPoll(m.handle, fourLane);
    diagnosticsPass(m.handle, fourLane);
    infoPass(m.handle, fourLane);
  }
  double busTime = 0;
  for (const Transaction& t : m.bus.log)
    busTime += busMicroseconds(t);
  const auto cycles = static_cast<double>(state.iterations());
  state.counters["transactions"] = static_cast<double>(m.bus.count()) / cycles;
  state.counters["page_selects"] = static_cast<double>(m.bus.pageSelects()) / cycles;
  state.counters["bus_us_400k"] = busTime / cycles;
}

BENCHMARK_CAPTURE(halCycle, sfp_economy, sfp10gLr, false, true);
BENCHMARK_CAPTURE(halCycle, sfp_plain, sfp10gLr, false, false);
BENCHMARK_CAPTURE(halCycle, qsfp28_economy, qsfp28Sr4, true, true);
BENCHMARK_CAPTURE(halCycle, qsfp28_plain, qsfp28Sr4, true, false);
BENCHMARK_CAPTURE(halCycle, qsfp_dd_economy, qsfpDdTunable, true, true);
BENCHMARK_CAPTURE(halCycle, qsfp_dd_plain, qsfpDdTunable, true, false);

} // namespace
} // namespace tcvtest

BENCHMARK_MAIN();
