// What each library operation costs on a module's bus, per shipped profile:
// transactions, bytes and the time they would take at 100 kHz, as the
// simulator accounts them. Printed beside the same figures with the access
// library's coalescing and caching switched off (HALTCV_TCV_BUS_ECONOMY=off,
// read when a module is opened), as a Markdown table.
//
//   bus_cost           print the table
//   bus_cost --check   print it, and exit 1 when an operation misses its budget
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

namespace {

using namespace bench;

struct Cost {
  uint64_t transactions = 0;
  uint64_t reads = 0;
  uint64_t bytes = 0;
  double microseconds = 0; // at 100 kHz
};

enum class Operation { Open, TcvOpen, QuietPoll, Status, Diagnostics, Info };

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
  }
  return "?";
}

const Operation kOperations[] = {Operation::Open,   Operation::TcvOpen,     Operation::QuietPoll,
                                 Operation::Status, Operation::Diagnostics, Operation::Info};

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

/// Opens the module in a fresh chassis, brings it to rest and measures each
/// operation once; false when the module never came to rest.
bool measureProfile(const std::string& profile, Costs& costs) {
  clearAll();
  HalTcvLL* hal = HalTcvLL::GetInstance();
  const std::vector<BenchCage> cages = insertCard(3, {portTypeFor(standardOf(profile))});
  const BenchCage& cage = cages.front();
  hal->UpdateTcvStatusAll(false); // the empty cage is reported
  plug(cage, profile);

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
  return true;
}

/// Budgets: transactions (block reads for an open); empty when unbounded.
struct Budget {
  uint64_t limit;
  bool reads_only;
};

std::optional<Budget> budgetOf(Operation op, sim::MemoryStandard standard) {
  switch (op) {
  case Operation::TcvOpen:
    return Budget{6, true}; // page selects aside
  case Operation::QuietPoll:
    switch (standard) {
    case sim::MemoryStandard::Sff8472:
      return Budget{0, false}; // the cage's signals say it all
    case sim::MemoryStandard::Sff8636:
      return Budget{1, false}; // fault and loss bytes together
    case sim::MemoryStandard::Cmis:
      return Budget{2, false}; // the lane flags, and a page select if needed
    }
    break;
  case Operation::Diagnostics:
    return Budget{2, false};
  case Operation::Info:
    return Budget{3, false};
  case Operation::Open:
  case Operation::Status:
    break;
  }
  return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  if (argc > 2 || (argc == 2 && !check)) {
    std::fprintf(stderr, "usage: %s [--check]\n", argv[0]);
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
  if (!check)
    return all_up ? 0 : 1;

  int missed = all_up ? 0 : 1;
  for (const std::string& profile : profiles) {
    const sim::MemoryStandard standard = standardOf(profile);
    for (Operation op : kOperations) {
      const auto budget = budgetOf(op, standard);
      if (!budget)
        continue;
      const Cost& cost = economy[profile][op];
      const uint64_t spent = budget->reads_only ? cost.reads : cost.transactions;
      if (spent <= budget->limit)
        continue;
      ++missed;
      std::fprintf(stderr, "over budget: %s, %s: %llu %s, at most %llu\n", profile.c_str(),
                   nameOf(op), static_cast<unsigned long long>(spent),
                   budget->reads_only ? "reads" : "transactions",
                   static_cast<unsigned long long>(budget->limit));
    }
  }
  if (missed == 0)
    std::printf("\nevery operation within its budget\n");
  return missed == 0 ? 0 : 1;
}
