// What one look of `haltcv export` costs on the bus, per shipped profile. The
// exporter polls the library once and reads every cage per look, whatever
// the number of scrapes; this is that look, on one cage holding the profile's
// module, brought to rest first as a running exporter's cages are.
//
//   export_look_cost            the table
//   export_look_cost --readme   the README's table (a test holds the README to it)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/snapshot.h"
#include "haltcv/sim/profile.h"
#include "host/bus_activity.h"
#include "host/sim_backend.h"
#include "session/session.h"
#include "zlog.h"

namespace {

using namespace haltcv;
using namespace haltcv::tool;

struct LookCost {
  uint64_t first = 0; // thresholds and identity are read by the first look only
  uint64_t later = 0;
};

const char* portTypeOf(sim::MemoryStandard standard) {
  return standard == sim::MemoryStandard::Sff8472 ? "ten-gigabit-ethernet"
                                                  : "hundred-gigabit-ethernet";
}

uint64_t transactions(const std::string& path) {
  const PathTotals totals = busActivity().totals(path);
  return totals.succeeded + totals.failed;
}

LookCost measure(const std::string& profile, sim::MemoryStandard standard) {
  const std::string text = std::string("chassis: 1\ncards:\n  - slot: 3\n    ports:\n") +
                           "      - {number: 1, type: " + portTypeOf(standard) +
                           "}\n    device-map:\n      - {port: 1, control-device: cpld, index: 0, "
                           "i2c-device: i2c-20, sff-index: 1, module: " +
                           profile + "}\n";
  const ChassisDescription chassis = parseChassis(text, "bench chassis");
  Session session(chassis, std::make_unique<SimBackend>(chassis), Session::Options{},
                  [](const Event&) {});
  session.insertAll();
  session.settle(12);
  const std::string path = session.ports().front().names.i2c_path;
  SnapshotTaker taker(session);
  LookCost cost;
  uint64_t before = transactions(path);
  taker.take();
  cost.first = transactions(path) - before;
  before = transactions(path);
  taker.take();
  cost.later = transactions(path) - before;
  return cost;
}

} // namespace

int main(int argc, char** argv) {
  const bool readme = argc == 2 && std::strcmp(argv[1], "--readme") == 0;
  if (argc > 2 || (argc == 2 && !readme)) {
    std::fprintf(stderr, "usage: %s [--readme]\n", argv[0]);
    return 2;
  }
  if (zlog_initialized() != 1)
    zlog_init(HALTCV_BENCH_ZLOG_CONF);
  std::printf("| Profile (memory map) | exporter look: first, later (transactions) |\n");
  std::printf("|---|--:|\n");
  for (const std::string& profile : sim::profileNames(HALTCV_PROFILES_DIR)) {
    const sim::MemoryStandard standard =
        sim::loadModuleFile(profile).image.standard().value_or(sim::MemoryStandard::Sff8472);
    const LookCost cost = measure(profile, standard);
    std::printf(
        "| %s (%s) | %llu, %llu |\n", profile.c_str(), std::string(sim::toString(standard)).c_str(),
        static_cast<unsigned long long>(cost.first), static_cast<unsigned long long>(cost.later));
  }
  return 0;
}
