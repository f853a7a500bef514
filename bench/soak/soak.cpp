// soak: the library on the simulator for a long while, with faults, then
// checks that hold whatever happened. N cards of 128 cages (SFP, QSFP and
// tunable QSFP-DD cages holding every shipped profile) see hot-plug and
// swaps, bus errors, modules that fall silent and recover, DWDM
// configurations, transmitter commands and every query, polled on the
// simulator's clock (nothing sleeps for real). The same seed gives the same
// run. After a fault-free settling period it prints each invariant with
// PASS or FAIL and its figures, and exits non-zero when one fails.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cage_plan.h"
#include "haltcv/sim/host_clock.h"
#include "invariants.h"
#include "library_messages.h"
#include "live_heap.h"
#include "soak_host.h"
#include "zlog.h"

namespace {

using namespace soak;
using Outcome = Verdict::Outcome;

/// "250ms", "30s", "10min", "2h"; std::invalid_argument otherwise.
sim::Duration parseDuration(const std::string& text) {
  struct Unit {
    const char* suffix;
    sim::Duration size;
  };
  // Suffixes are compared whole, so their order does not matter: "10min" leaves the unit "min",
  // which equals only that entry and never "ms" or "s".
  static const Unit kUnits[] = {
      {"ns", std::chrono::nanoseconds(1)},  {"us", std::chrono::microseconds(1)},
      {"ms", std::chrono::milliseconds(1)}, {"min", std::chrono::minutes(1)},
      {"s", std::chrono::seconds(1)},       {"h", std::chrono::hours(1)},
  };
  // Counts the leading decimal digits. A sign or a leading space leaves zero digits and is
  // rejected. "1.5s" leaves the unit ".5s", and a bare "30" leaves an empty unit; both fall
  // through to the unknown-unit error.
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  const std::string unit = text.substr(digits);
  // Nine digits of hours stay far inside 64-bit nanoseconds.
  if (digits == 0 || digits > 9)
    throw std::invalid_argument("'" + text + "': a whole number and a unit (ms, s, min, h)");
  // At most nine digits reach stoll, so it cannot overflow. For example, "250ms" gives count 250
  // and unit "ms", which is 250 milliseconds.
  const auto count = std::stoll(text.substr(0, digits));
  for (const Unit& known : kUnits) {
    if (unit == known.suffix)
      return known.size * count;
  }
  throw std::invalid_argument("'" + text + "': unknown unit '" + unit +
                              "' (ns, us, ms, s, min, h)");
}

// Chooses the largest unit that keeps the figure at one or more: 5400 s prints "1.50 h", 90 s
// prints "1.5 min", and 0.1 s prints "0.1 s".
std::string showDuration(sim::Duration d) {
  const double seconds = std::chrono::duration<double>(d).count();
  char text[64];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%.2f h", seconds / 3600);
  else if (seconds >= 60)
    std::snprintf(text, sizeof text, "%.1f min", seconds / 60);
  else
    std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// The labels share one width; "n/a " carries a trailing space so the names line up after PASS and
// FAIL.
const char* label(Outcome outcome) {
  switch (outcome) {
  case Outcome::Pass:
    return "PASS";
  case Outcome::Fail:
    return "FAIL";
  case Outcome::NotChecked:
    return "n/a ";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

// Prints the fault phase's counters on one line. Every figure is cast to unsigned long long so it
// matches %llu whatever the counter's own type.
void printActivity(const Activity& a) {
  std::printf("activity: %llu plugs, %llu unplugs, %llu swaps, %llu modules fell silent, "
              "%llu plugged silent, %llu line changes, %llu DWDM configurations (%llu power "
              "only), %llu transmitter commands, %llu queries (%llu of unknown interfaces), "
              "%llu forced polls, %llu card reseats, %llu \"not ready\" answers\n",
              static_cast<unsigned long long>(a.plugs), static_cast<unsigned long long>(a.unplugs),
              static_cast<unsigned long long>(a.swaps), static_cast<unsigned long long>(a.silences),
              static_cast<unsigned long long>(a.silent_insertions),
              static_cast<unsigned long long>(a.line_changes),
              static_cast<unsigned long long>(a.dwdm_configs),
              static_cast<unsigned long long>(a.power_only_configs),
              static_cast<unsigned long long>(a.tx_commands),
              static_cast<unsigned long long>(a.queries),
              static_cast<unsigned long long>(a.unknown_limid_queries),
              static_cast<unsigned long long>(a.forced_polls),
              static_cast<unsigned long long>(a.card_reseats),
              static_cast<unsigned long long>(a.not_ready_answers));
}

/// Every shipped profile went into a cage.
void printProfiles(const Catalog& catalog, const Activity& a) {
  std::size_t plugged = 0;
  std::string names;
  // The index is the catalog's module index, the same one plugs_per_module is sized by. Profiles
  // never plugged are skipped but still count in the total.
  for (std::size_t i = 0; i < catalog.modules().size(); ++i) {
    if (a.plugs_per_module[i] == 0)
      continue;
    ++plugged;
    // Entries are comma-separated after the first, giving "name count, name count".
    names += (names.empty() ? "" : ", ") + catalog.module(i).name + " " +
             std::to_string(a.plugs_per_module[i]);
  }
  std::printf("profiles plugged: %zu of %zu (%s)\n", plugged, catalog.modules().size(),
              names.c_str());
}

/// Why the ports given up on were closed: what their module went through
/// since it was plugged.
void printGivenUp(const SoakHost& host, const std::vector<std::size_t>& given_up) {
  std::size_t silent_when_plugged = 0;
  std::size_t silent_later = 0;
  // Sorts each given-up port by what its current module went through. Silent at insertion is
  // checked before a later silence, so a port that had both counts once.
  for (const std::size_t i : given_up) {
    const SoakPort& port = host.ports()[i];
    if (port.silent_at_insertion)
      ++silent_when_plugged;
    else if (port.silenced)
      ++silent_later;
  }
  // The bus-error figure is the remainder, so the three figures always add up to the number of
  // ports given up.
  std::printf("given up (by design: a module silent for more than the %d open attempts stays "
              "closed until re-plugged): %zu ports; silent when plugged %zu, fell silent later "
              "%zu, bus errors alone %zu\n",
              host.openAttemptBudget(), given_up.size(), silent_when_plugged, silent_later,
              given_up.size() - silent_when_plugged - silent_later);
}

// The phases run in order: provisioning, polls with faults, fault-free settling, re-plugging the
// ports given up and settling again, two heap windows, then the checks. Returns 2 when zlog cannot
// start, 1 when any verdict fails, 0 otherwise.
int run(const Settings& settings, const std::string& zlog_conf, bool library_messages) {
  // Real elapsed time on steady_clock, reported only at the end.
  const auto started = std::chrono::steady_clock::now();
  if (zlog_init(zlog_conf.c_str()) != 0) {
    std::fprintf(stderr, "soak: cannot use the zlog configuration %s\n", zlog_conf.c_str());
    return 2;
  }
  bench::quietLogging(); // the simulator's clock for the whole process
  // Installed before any library call, so every line the library writes to std::cerr from here on
  // is counted. std::cerr gets its own buffer back when run returns.
  LibraryMessages messages(library_messages);
  const Catalog catalog = Catalog::load();
  SoakHost host(settings, catalog);
  host.setUp();

  // Dividing one duration by another gives whole polls: a 30 s settle at a 100 ms interval is 300
  // polls. A settle shorter than one interval gives zero settling polls.
  const int64_t settle_polls = settings.settle / settings.interval;
  std::printf("soak: seed %llu, %zu cards x %zu cages (%zu ports), %zu profiles, %lld polls every "
              "%s (%s of virtual time), I2C error rate %g, activity %g per cage and poll\n",
              static_cast<unsigned long long>(settings.seed), settings.cards, kCagesPerCard,
              host.ports().size(), catalog.modules().size(), static_cast<long long>(settings.polls),
              showDuration(settings.interval).c_str(),
              showDuration(settings.interval * settings.polls).c_str(), settings.i2c_error_rate,
              settings.activity);

  // Each chaosPoll applies faults and host actions, polls the library once and advances the
  // simulator's clock by one interval.
  for (int64_t n = 0; n < settings.polls; ++n)
    host.chaosPoll();
  printActivity(host.activity());
  printProfiles(catalog, host.activity());

  // Settling: no faults from here on.
  host.stopFaults();
  // The first settling run lets ports recover. Ports whose silent module used up the open attempts
  // stay closed and are collected next.
  host.quietPolls(settle_polls);
  const std::vector<std::size_t> given_up = host.givenUp();
  printGivenUp(host, given_up);
  // The same modules go back in without silence, and a second settling period gives those ports a
  // new chance to open; still_given_up counts the ones that did not.
  host.replug(given_up);
  host.quietPolls(settle_polls);
  const std::size_t still_given_up = host.givenUp().size();
  std::printf("re-plugged %zu given-up modules; %zu still given up after %lld polls\n",
              given_up.size(), still_given_up, static_cast<long long>(settle_polls));

  // Heap is read after settling and after each of the two equal windows; checkHeap compares where
  // the second window ends against the first.
  const std::size_t heap_settled = liveHeapBytes();
  host.heapWindow(settings.heap_window);
  const std::size_t heap_first = liveHeapBytes();
  host.heapWindow(settings.heap_window);
  const std::size_t heap_second = liveHeapBytes();

  std::vector<Verdict> verdicts;
  // Reaching this point is itself the first verdict. Its figures are the total polls and the
  // reported changes.
  verdicts.push_back({"no crash", Outcome::Pass,
                      std::to_string(host.activity().polls) + " polls, " +
                          std::to_string(host.activity().reports) + " reports"});
  verdicts.push_back(checkHandles(host));
  verdicts.push_back(checkPresence(host));
  verdicts.push_back(checkReports(host));
  verdicts.push_back(checkIdentity(host));
  verdicts.push_back(checkOpen(host));
  TunableFindings tunables;
  verdicts.push_back(checkTunables(host, tunables));
  verdicts.push_back(checkAnswers(host));
  verdicts.push_back(checkHeap(heap_settled, heap_first, heap_second, settings.heap_window));
  // Read before tearDown, so lines the library writes while the cards are removed are left out of
  // the figure.
  const uint64_t library_lines = messages.lines();
  // Removes every card. The two checks that follow need the handles and allocations released, so
  // they come after it, while the checks above need the ports still present.
  host.tearDown();
  verdicts.push_back(checkHandlesReleased());
  verdicts.push_back(checkLeaks());

  std::printf("library: %llu lines on the standard error stream\n",
              static_cast<unsigned long long>(library_lines));
  // Every verdict is printed. Only Fail makes the exit status 1; NotChecked does not.
  bool failed = false;
  for (const Verdict& verdict : verdicts) {
    std::printf("%s  %s: %s\n", label(verdict.outcome), verdict.name.c_str(),
                verdict.figures.c_str());
    failed = failed || verdict.outcome == Outcome::Fail;
  }
  std::printf("soak %s\n", failed ? "FAILED" : "passed");
  // Switches the process back from the simulator's clock before the closing line.
  sim::useRealClock();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("real time: %.1f s\n", seconds);
  return failed ? 1 : 0;
}

} // namespace

// Parses the options into Settings and converts the textual durations, then runs. Exits 2 on a bad
// value or an exception out of run, otherwise with run's status; CLI11_PARSE returns early on its
// own errors.
int main(int argc, char** argv) {
  // Each line as it comes, also into a file: a long run shows where it is.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Lines go out as they are written, so a run piped into a file shows its progress.
  CLI::App app{"Runs the transceiver library on the simulator with faults, then checks its "
               "invariants. Deterministic for a given seed."};
  Settings settings;
  std::optional<std::string> duration;
  std::string interval = "100ms";
  std::string settle = "30s";
  std::string zlog_conf = HALTCV_SOAK_ZLOG_CONF;
  bool library_messages = false;
  app.add_option("--seed", settings.seed, "Seed of every random choice")->capture_default_str();
  app.add_option("--cards", settings.cards, "Line cards of 128 cages")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  // Kept so --duration can exclude it: only one of the two sets the length of the fault phase.
  auto* polls = app.add_option("--polls", settings.polls, "Polls with faults")
                    ->check(CLI::PositiveNumber)
                    ->capture_default_str();
  app.add_option("--duration", duration, "Virtual time with faults instead of --polls (10min)")
      ->excludes(polls);
  app.add_option("--interval", interval, "Virtual time between polls")->capture_default_str();
  app.add_option("--i2c-error-rate", settings.i2c_error_rate,
                 "Share of bus transactions that fail, every cage")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  app.add_option("--activity", settings.activity,
                 "Hardware events and host actions per cage and poll")
      ->check(CLI::Range(0.0, 10.0))
      ->capture_default_str();
  app.add_option("--reseat-rate", settings.reseat_rate,
                 "Chance per poll that a card is pulled and put back with its modules")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  app.add_option("--settle", settle, "Fault-free virtual time before the checks")
      ->capture_default_str();
  // At least 20 polls, so the fixed steps of heapWindow (a forced poll, two steps, five
  // transmitter-off polls) fit inside one window.
  app.add_option("--heap-window", settings.heap_window, "Polls in each of the two heap windows")
      ->check(CLI::Range(int64_t{20}, int64_t{1'000'000}))
      ->capture_default_str();
  // The default comes from a build-time macro. CLI11 rejects a path that does not exist before run
  // starts.
  app.add_option("--zlog-conf", zlog_conf, "zlog configuration (default: records dropped)")
      ->check(CLI::ExistingFile);
  app.add_flag("--library-messages", library_messages,
               "Let the library's standard-error messages through (else only counted)");
  CLI11_PARSE(app, argc, argv);

  try {
    // The durations are parsed here because CLI11 reads them as plain strings with units. Any
    // parse error ends with status 2 before the chassis is built.
    settings.interval = parseDuration(interval);
    settings.settle = parseDuration(settle);
    if (settings.interval <= sim::Duration::zero())
      throw std::invalid_argument("--interval must be above zero");
    // --duration becomes a poll count by integer division: 10min at 100ms gives 6000 polls. A
    // duration shorter than one interval gives zero and is rejected on the next line.
    if (duration)
      settings.polls = parseDuration(*duration) / settings.interval;
    if (settings.polls <= 0)
      throw std::invalid_argument("the run has no poll");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 2;
  }
  try {
    // Exceptions from the setup, such as a card whose cages were not all registered, end with
    // status 2 instead of terminating the process.
    return run(settings, zlog_conf, library_messages);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 2;
  }
}
