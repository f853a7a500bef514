// The quiet poll of a large chassis: UpdateTcvStatusAll over cages whose
// modules are all open and at rest, with the simulator in the process. The
// argument is the cage count; time is also reported per cage.
//
// BareHostLoop is the baseline, measured in the same run over the same
// chassis: per cage, the host's UpdateTcvStatus and nothing else, which is
// what any poll must cost. QuietPoll's per_cage over BareHostLoop's tells
// how much the library adds to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "hal_tcv_platform.h"

namespace {

using namespace bench;

constexpr std::size_t kCagesPerCard = 128;

/// A port type and a module for it; cards cycle through these, so every
/// chassis size has the same mix of memory interfaces.
struct Slot {
  fm_port_type type;
  const char* profile;
};

const Slot kMix[] = {
    {FM_PORT_TYPE_GPON, "gpon-olt-class-c-plus-sfp"},
    {FM_PORT_TYPE_XGSPON, "xgs-pon-olt-sfp-plus"},
    {FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, "10gbase-lr-sfp-plus"},
    {FM_PORT_TYPE_GIGABIT_ETHERNET, "1000base-t-copper-sfp"},
    {FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET, "40gbase-lr4-qsfp-plus"},
    {FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, "100gbase-lr4-qsfp28"},
    {FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, "100g-dwdm-tunable-qsfp-dd"},
};

/// Builds a chassis of `total` cages of the mix, brings every module to rest
/// and polls once more; empty (with the benchmark marked) when it did not.
std::vector<BenchCage> quietChassis(benchmark::State& state, std::size_t total) {
  quietLogging();
  clearAll();
  std::vector<BenchCage> cages;
  for (std::size_t first = 0, slot = 1; first < total; first += kCagesPerCard, ++slot) {
    std::vector<fm_port_type> types;
    std::vector<const char*> profiles;
    for (std::size_t n = first; n < std::min(total, first + kCagesPerCard); ++n) {
      const Slot& pick = kMix[n % std::size(kMix)];
      types.push_back(pick.type);
      profiles.push_back(pick.profile);
    }
    const std::vector<BenchCage> card = insertCard(static_cast<uint8_t>(slot), types);
    for (std::size_t i = 0; i < card.size(); ++i)
      plug(card[i], profiles[i]);
    cages.insert(cages.end(), card.begin(), card.end());
  }
  if (cages.size() != total || !bringUp(cages)) {
    state.SkipWithError("the chassis did not come to rest");
    clearAll();
    return {};
  }
  HalTcvLL::GetInstance()->UpdateTcvStatusAll(false);
  sim::processChassis().resetStats();
  return cages;
}

void countPerCage(benchmark::State& state, std::size_t total) {
  const double cage_count = static_cast<double>(total);
  state.counters["cages"] = cage_count;
  state.counters["per_cage"] = benchmark::Counter(
      cage_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["txns_per_poll"] =
      benchmark::Counter(static_cast<double>(sim::processChassis().totalStats().transactions),
                         benchmark::Counter::kAvgIterations);
}

// One poll, apart so that a profiler can collect it alone
// (scripts/profile-quiet-poll.sh).
[[gnu::noinline]] std::size_t quietPollOnce(HalTcvLL* hal) {
  const auto changes = hal->UpdateTcvStatusAll(false);
  benchmark::DoNotOptimize(changes.data());
  return changes.size();
}

void QuietPoll(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0));
  if (quietChassis(state, total).empty())
    return;
  HalTcvLL* hal = HalTcvLL::GetInstance();
  std::size_t reports = 0;
  for (auto _ : state)
    reports += quietPollOnce(hal);

  if (reports != 0)
    state.SkipWithError("a quiet poll reported changes");
  countPerCage(state, total);
  clearAll();
}

// The host's own part of a poll, as the library calls it: the cage's signals
// by control-device name and index, the name passed as a std::string*.
void BareHostLoop(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0));
  std::vector<BenchCage> cages = quietChassis(state, total);
  if (cages.empty())
    return;
  unsigned changed = 0;
  for (auto _ : state) {
    for (BenchCage& cage : cages)
      changed +=
          UpdateTcvStatus(&cage.ctrl_dev_name, cage.ctrl_dev_index) & TCV_STATUS_PRESENCE_CHANGED;
    benchmark::DoNotOptimize(changed);
  }

  if (changed != 0)
    state.SkipWithError("a quiet chassis changed presence");
  countPerCage(state, total);
  clearAll();
}

BENCHMARK(BareHostLoop)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(QuietPoll)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace

// Five runs of each, in random order across the benchmarks, reported as
// mean, median and spread: a single run, or a block of runs of one benchmark,
// can meet a slow spell of the machine (another process, a virtual CPU's
// host), and the ratio of two medians taken over the same spells does not.
// Flags given on the command line come after these and win.
int main(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args{argv[0], repetitions, interleaving, aggregates};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
