// What each library operation costs on a module's bus, per shipped profile:
// transactions, bytes and the time they would take at 100 kHz, as the
// simulator accounts them. Printed beside the same figures with the access
// library's coalescing and caching switched off (HALTCV_TCV_BUS_ECONOMY=off,
// read when a module is opened), as a Markdown table. The simulated cages show
// IntL to the access library, as a host whose control devices see it does.
// A VDM look (haltcv/tcv/vdm.h) too, on the profiles with VDM observables.
// Then, for each tunable profile, the time to light: polls and virtual time
// from insertion to IDLE, beside the durations the module advertises.
//
//   bus_cost           print the tables
//   bus_cost --check   print them, and exit 1 when an operation misses its budget
//   bus_cost --readme  print the summary table of the README instead
//
// Counts, not times, are checked: they do not depend on the machine.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "haltcv/sim/image.h"
#include "haltcv/tcv/vdm.h"

namespace {

using namespace bench;

struct Cost {
  uint64_t transactions = 0;
  uint64_t reads = 0;
  uint64_t bytes = 0;
  double microseconds = 0; // at 100 kHz
};

enum class Operation { Open, TcvOpen, QuietPoll, Status, Diagnostics, Info, VdmFirst, VdmLook };

const char* nameOf(Operation op) {
  switch (op) {
  case Operation::Open:
    return "module open (poll)";
  case Operation::TcvOpen:
    return "- of which tcv_create + tcv_init";
  case Operation::QuietPoll:
    return "quiet poll";
  case Operation::Status:
    return "getTcvStatus";
  case Operation::Diagnostics:
    return "getTcvDigitalDiagnostics";
  case Operation::Info:
    return "getTcvInfo";
  case Operation::VdmFirst:
    return "VDM: first look (descriptors, thresholds, masks, samples)";
  case Operation::VdmLook:
    return "VDM: a later look (freeze, samples, flags, unfreeze)";
  }
  return "?";
}

const Operation kOperations[] = {Operation::Open,     Operation::TcvOpen,     Operation::QuietPoll,
                                 Operation::Status,   Operation::Diagnostics, Operation::Info,
                                 Operation::VdmFirst, Operation::VdmLook};

using Costs = std::map<Operation, Cost>;

/// Keeps what the library writes to the standard error stream out of the
/// output while it lives: a module without diagnostics has every read refused.
class Hush {
public:
  Hush() : saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~Hush() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  Hush(const Hush&) = delete;
  Hush& operator=(const Hush&) = delete;

private:
  int saved_;
};

/// The cage's bus use while `f` runs.
Cost measure(const BenchCage& cage, const std::function<void()>& f) {
  // Values the access library read as a side effect are handed out only for
  // a few milliseconds of the simulator's clock; moving it on first keeps one
  // operation from paying for the next.
  sim::processChassis().advance(std::chrono::milliseconds(10));
  const sim::BusStats before = sim::processChassis().stats(cage.id);
  f();
  const sim::BusStats after = sim::processChassis().stats(cage.id);
  Cost cost;
  cost.transactions = after.transactions - before.transactions;
  cost.reads = after.reads - before.reads;
  cost.bytes = (after.read_bytes + after.write_bytes) - (before.read_bytes + before.write_bytes);
  cost.microseconds =
      std::chrono::duration<double, std::micro>(after.time_100khz - before.time_100khz).count();
  return cost;
}

/// A fresh chassis with one card whose first cage, once reported empty, has
/// just received the profile's module.
std::vector<BenchCage> freshCageWith(const std::string& profile) {
  clearAll();
  std::vector<BenchCage> cages = insertCard(3, {portTypeFor(standardOf(profile))});
  HalTcvLL::GetInstance()->UpdateTcvStatusAll(false);
  plug(cages.front(), profile);
  return cages;
}

/// Opens the module in a fresh chassis, brings it to rest and measures each
/// operation once; false when the module never came to rest.
bool measureProfile(const std::string& profile, Costs& costs) {
  HalTcvLL* hal = HalTcvLL::GetInstance();
  const std::vector<BenchCage> cages = freshCageWith(profile);
  const BenchCage& cage = cages.front();

  costs[Operation::Open] = measure(cage, [&] { hal->UpdateTcvStatusAll(false); });
  if (!bringUp(cages))
    return false;
  hal->UpdateTcvStatusAll(false);
  costs[Operation::QuietPoll] = measure(cage, [&] { hal->UpdateTcvStatusAll(false); });
  costs[Operation::Status] = measure(cage, [&] { hal->getTcvStatus(cage.limid); });
  costs[Operation::Diagnostics] = measure(cage, [&] { hal->getTcvDigitalDiagnostics(cage.limid); });
  costs[Operation::Info] = measure(cage, [&] { hal->getTcvInfo(cage.limid); });
  // The open itself, as the poll does it, without the status read and state
  // machine step that follow it there.
  costs[Operation::TcvOpen] = measure(cage, [&] {
    tcv_t* tcv = tcv_create(cage.i2c_path.c_str(), I2cReadCb, I2cWriteCb);
    tcv_init(tcv, cage.four_lanes ? 1 : 0);
    tcv_destroy(tcv);
  });
  // VDM on a handle of its own, as a tool reads it: nothing on modules without.
  tcv_t* tcv = tcv_create(cage.i2c_path.c_str(), I2cReadCb, I2cWriteCb);
  tcv_init(tcv, cage.four_lanes ? 1 : 0);
  const auto look = [&] {
    tcv_vdm_info_t info{};
    if (tcv_ext_vdm_info(tcv, &info) != 0)
      return;
    std::vector<tcv_vdm_observable_t> observables(info.observables);
    size_t count = 0;
    tcv_ext_vdm_read(tcv, observables.data(), observables.size(), &count);
  };
  costs[Operation::VdmFirst] = measure(cage, look);
  costs[Operation::VdmLook] = measure(cage, look);
  tcv_destroy(tcv);
  return true;
}

/// Budgets: at most this many transactions (block reads for tcv_init, page
/// selects aside) per memory map, each what the shipped profiles reach.
struct Budget {
  Operation op;
  bool reads_only;
  uint64_t sff8472, sff8636, cmis;

  uint64_t limit(sim::MemoryStandard standard) const {
    switch (standard) {
    case sim::MemoryStandard::Sff8472:
      return sff8472;
    case sim::MemoryStandard::Sff8636:
      return sff8636;
    case sim::MemoryStandard::Cmis:
      break;
    }
    return cmis;
  }
};

constexpr Budget kBudgets[] = {
    // The open as the poll runs it; on a tunable module the DWDM settings too.
    {Operation::Open, false, 3, 5, 23},
    {Operation::TcvOpen, true, 3, 3, 6},
    // Single-lane cages: the cage's signals say it all. Four- and eight-lane
    // cages: IntL released, so nothing latched since the flags were read.
    {Operation::QuietPoll, false, 0, 0, 0},
    {Operation::Status, false, 0, 0, 0},
    // One block of monitors; CMIS keeps its lane monitors on page 11h.
    {Operation::Diagnostics, false, 1, 1, 2},
    // Identification is static data, read at the open.
    {Operation::Info, false, 0, 0, 0},
    // Where page 2Fh answers: its advertisement, one descriptor page per
    // group, the used threshold sets and masks once, then what every look
    // costs: freeze (read, write, FreezeDone), the used part of the sample
    // page and of the flags, unfreeze; each with its page select.
    {Operation::VdmFirst, false, 0, 0, 19},
    {Operation::VdmLook, false, 0, 0, 9},
};

// ---- time to light -----------------------------------------------------------

/// What a CMIS module advertises on page 01h: the 4-bit duration codes.
struct Advertised {
  uint8_t module_pwr_up = 0; // byte 167 bits 3-0
  uint8_t dp_init = 0;       // byte 144 bits 3-0
  uint8_t dp_tx_turn_on = 0; // byte 168 bits 3-0
};

/// The upper end of a CMIS duration code, in seconds; 0 for codes above 13.
double durationMax(uint8_t code) {
  static const double kMax[] = {0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5, 10, 60, 300, 600, 3000};
  return code < std::size(kMax) ? kMax[code] : 0;
}

std::string durationText(uint8_t code) {
  static const char* const kText[] = {
      "<1 ms", "1-5 ms", "5-10 ms",    "10-50 ms", "50-100 ms", "0.1-0.5 s", "0.5-1 s",
      "1-5 s", "5-10 s", "10 s-1 min", "1-5 min",  "5-10 min",  "10-50 min", ">=50 min"};
  return code < std::size(kText) ? std::string(kText[code]) + " (" + std::to_string(code) + ")"
                                 : "code " + std::to_string(code);
}

struct Light {
  bool reached = false;
  int polls = 0;      // from the first poll that saw the module to the one that left it IDLE
  double seconds = 0; // virtual time from insertion to that poll's end
  Advertised advertised;
};

constexpr auto kPollInterval = std::chrono::milliseconds(100);

/// Plugs the profile into an empty cage of a fresh chassis and polls every
/// kPollInterval, as bringUp does, until the port rests in IDLE.
Light timeToLight(const std::string& profile) {
  HalTcvLL* hal = HalTcvLL::GetInstance();
  const std::vector<BenchCage> cages = freshCageWith(profile);
  const BenchCage& cage = cages.front();
  const sim::Duration inserted = sim::processChassis().now();

  Light light;
  for (int n = 1; n <= 400 && !light.reached; ++n) {
    hal->UpdateTcvStatusAll(false);
    if (idle(cage)) {
      light.reached = true;
      light.polls = n;
      light.seconds = std::chrono::duration<double>(sim::processChassis().now() - inserted).count();
    } else {
      sim::processChassis().advance(kPollInterval);
    }
  }
  // Read from the module's memory directly: no bus transaction, no page select.
  sim::processChassis().withModule(cage.id, [&](sim::Module& module) {
    const sim::ModuleImage& image = module.image();
    const auto page01 = [&](uint8_t offset) {
      return static_cast<uint8_t>(image.get({sim::kModuleAddress, 0x01, offset}) & 0x0F);
    };
    light.advertised = {page01(167), page01(144), page01(168)};
  });
  clearAll();
  return light;
}

void printTimeToLight(const std::vector<std::string>& profiles) {
  std::printf("\n## Time to light (tunable modules, a poll every %lld ms)\n\n",
              static_cast<long long>(kPollInterval.count()));
  std::printf("| Profile | Polls | Insertion to IDLE | ModulePwrUp | DPInit | DPTxTurnOn "
              "| Advertised sum (upper ends) |\n");
  std::printf("|---|--:|--:|---|---|---|--:|\n");
  for (const std::string& profile : profiles) {
    if (standardOf(profile) != sim::MemoryStandard::Cmis || !tunableInitial(profile))
      continue;
    const Light light = timeToLight(profile);
    const Advertised& a = light.advertised;
    const double sum =
        durationMax(a.module_pwr_up) + durationMax(a.dp_init) + durationMax(a.dp_tx_turn_on);
    if (!light.reached) {
      std::printf("| %s | not IDLE after 400 | | %s | %s | %s | %.3f s |\n", profile.c_str(),
                  durationText(a.module_pwr_up).c_str(), durationText(a.dp_init).c_str(),
                  durationText(a.dp_tx_turn_on).c_str(), sum);
      continue;
    }
    std::printf("| %s | %d | %.3f s | %s | %s | %s | %.3f s |\n", profile.c_str(), light.polls,
                light.seconds, durationText(a.module_pwr_up).c_str(),
                durationText(a.dp_init).c_str(), durationText(a.dp_tx_turn_on).c_str(), sum);
  }
}

// ---- the README's summary ---------------------------------------------------------

std::string milliseconds(double microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", microseconds / 1000.0);
  return text;
}

/// "on vs off (t_on vs t_off ms)"; the time left out where both are 0.
std::string versus(const Cost& on, const Cost& off, bool with_time) {
  std::string cell = std::to_string(on.transactions) + " vs " + std::to_string(off.transactions);
  if (with_time && (on.microseconds > 0 || off.microseconds > 0))
    cell += " (" + milliseconds(on.microseconds) + " vs " + milliseconds(off.microseconds) + " ms)";
  return cell;
}

void printReadme(const std::vector<std::string>& profiles,
                 const std::map<std::string, Costs>& economy,
                 const std::map<std::string, Costs>& plain) {
  std::printf("| Profile (memory map) | quiet poll | getTcvStatus | getTcvDigitalDiagnostics "
              "| getTcvInfo | module open: block reads | VDM: first look, later look |\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|\n");
  for (const std::string& profile : profiles) {
    const Costs& on = economy.at(profile);
    const Costs& off = plain.at(profile);
    const uint64_t vdm_first = on.at(Operation::VdmFirst).transactions;
    const std::string vdm = vdm_first == 0
                                ? "-"
                                : std::to_string(vdm_first) + ", " +
                                      std::to_string(on.at(Operation::VdmLook).transactions);
    std::printf("| %s (%s) | %s | %s | %s | %s | %llu | %s |\n", profile.c_str(),
                std::string(sim::toString(standardOf(profile))).c_str(),
                versus(on.at(Operation::QuietPoll), off.at(Operation::QuietPoll), true).c_str(),
                versus(on.at(Operation::Status), off.at(Operation::Status), false).c_str(),
                versus(on.at(Operation::Diagnostics), off.at(Operation::Diagnostics), true).c_str(),
                versus(on.at(Operation::Info), off.at(Operation::Info), true).c_str(),
                static_cast<unsigned long long>(on.at(Operation::TcvOpen).reads), vdm.c_str());
  }
}

} // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  const bool readme = argc > 1 && std::strcmp(argv[1], "--readme") == 0;
  if (argc > 2 || (argc == 2 && !check && !readme)) {
    std::fprintf(stderr, "usage: %s [--check | --readme]\n", argv[0]);
    return 2;
  }
  quietLogging();

  const std::vector<std::string> profiles = shippedProfiles();
  std::map<std::string, Costs> economy, plain;
  std::vector<std::string> stuck; // profiles whose module never came to rest
  {
    const Hush hush;
    for (const std::string& profile : profiles)
      if (!measureProfile(profile, economy[profile]))
        stuck.push_back(profile);
    // Read by the access library at each open: the second set of opens runs plain.
    setenv("HALTCV_TCV_BUS_ECONOMY", "off", 1);
    for (const std::string& profile : profiles)
      if (!measureProfile(profile, plain[profile]))
        stuck.push_back(profile + " (economy off)");
    unsetenv("HALTCV_TCV_BUS_ECONOMY");
    clearAll();
  }
  for (const std::string& profile : stuck)
    std::fprintf(stderr, "%s: the module did not come to rest\n", profile.c_str());
  const bool all_up = stuck.empty();
  if (readme) {
    if (all_up)
      printReadme(profiles, economy, plain);
    return all_up ? 0 : 1;
  }

  std::printf(
      "| Profile | Operation | Txns | Reads | Bytes | us @100kHz | Txns (off) | Reads (off) "
      "| Bytes (off) | us @100kHz (off) |\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  for (const std::string& profile : profiles) {
    for (Operation op : kOperations) {
      const Cost& on = economy[profile][op];
      const Cost& off = plain[profile][op];
      std::printf("| %s | %s | %llu | %llu | %llu | %.0f | %llu | %llu | %llu | %.0f |\n",
                  profile.c_str(), nameOf(op), static_cast<unsigned long long>(on.transactions),
                  static_cast<unsigned long long>(on.reads),
                  static_cast<unsigned long long>(on.bytes), on.microseconds,
                  static_cast<unsigned long long>(off.transactions),
                  static_cast<unsigned long long>(off.reads),
                  static_cast<unsigned long long>(off.bytes), off.microseconds);
    }
  }
  {
    const Hush hush;
    std::fflush(stdout);
    printTimeToLight(profiles);
    std::fflush(stdout);
  }
  if (!check)
    return all_up ? 0 : 1;

  int missed = all_up ? 0 : 1;
  for (const std::string& profile : profiles) {
    const sim::MemoryStandard standard = standardOf(profile);
    for (const Budget& budget : kBudgets) {
      const Cost& cost = economy[profile][budget.op];
      const uint64_t spent = budget.reads_only ? cost.reads : cost.transactions;
      const uint64_t limit = budget.limit(standard);
      if (spent <= limit)
        continue;
      ++missed;
      std::fprintf(stderr, "over budget: %s, %s: %llu %s, at most %llu\n", profile.c_str(),
                   nameOf(budget.op), static_cast<unsigned long long>(spent),
                   budget.reads_only ? "reads" : "transactions",
                   static_cast<unsigned long long>(limit));
    }
  }
  if (missed == 0)
    std::printf("\nevery operation within its budget\n");
  return missed == 0 ? 0 : 1;
}
