// haltcv: a host of the transceiver library. It fills the chassis model from a
// chassis description, provides the host functions over the simulator or the
// kernel's i2c-dev buses, and lets a person watch and drive the library: a
// demo scenario, the `show` views, an interactive console.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "cli/chassis_probe.h"
#include "cli/command_line.h"
#include "cli/completion.h"
#include "cli/dump_command.h"
#include "cli/dump_decode.h"
#include "cli/export_command.h"
#include "cli/firmware_command.h"
#include "cli/logging.h"
#include "cli/memory_commands.h"
#include "console/commands.h"
#include "console/console.h"
#include "console/scenario.h"
#include "core/chassis_file.h"
#include "core/embedded.h"
#include "core/exit_status.h"
#include "core/json_text.h"
#include "core/port_refs.h"
#include "core/profile_list.h"
#include "core/standard_output.h"
#include "export/export_reference.h"
#include "host/bus_probe.h"
#include "host/i2c_dev_backend.h"
#include "host/sim_backend.h"
#include "session/session.h"
#include "views/event_printer.h"
#include "views/view_registry.h"
#include "watch/live_screen.h"
#include "watch/watch.h"
#include "watch/watch_sample.h"

namespace haltcv::tool {
namespace {

// Source name given to the embedded chassis description when no --chassis file is named; it shows
// wherever the chassis source is printed, such as the demo banner and the chassis summary.
constexpr const char* kBuiltInChassis = "built-in chassis";
// Source name of the embedded demo scenario, printed in the demo banner when neither --scenario
// nor --chassis is given.
constexpr const char* kBuiltInScenario = "built-in scenario";

// Help footer; run appends the exit status text after a blank line, and every subcommand's own
// footer is cleared, so it appears only once, under the tool's help.
constexpr const char* kFooter = R"(
Without hardware (--bus sim, the default) everything runs on the module and
chassis simulator: the library, the transceiver access library and the
feature model are the real ones, the cages and modules are simulated, and the
clock is virtual. Module identity, diagnostics, thresholds, DWDM tuning, the
copper PHY, card insertion, presence, swaps and faults can all be exercised.

With --bus i2c-dev the chassis file maps each cage to a /dev/i2c-N bus (and
optionally a mux channel). Each bus is checked first: a bus that does not
exist, is not an i2c-dev character device or cannot be opened is an error
(modprobe i2c-dev loads the driver), its cages show as unknown, and the exit
status is 1 when a port named (or any, when none is) is on it. The cage
signals (presence, low power, reset, TX disable, TX fault, LOS) are read and
driven where the chassis file names them, as sysfs attribute files or GPIO
lines; elsewhere presence comes from probing the module at 0x50, the other
pins are not driven and read as clear, and `haltcv chassis` says which.
chassis --probe lists the buses and optoe EEPROMs the system has.
Nothing is written to a module, and no signal driven, unless --allow-write
is given, so
upper pages that need a page select, DWDM tuning and TX disable by register
only work with it; mux channels are always selected. The i2c-dev code is
tested against a fake device layer; the kernel side needs real hardware.)";

// Filled by CLI11 during run. Several fields (view, interface, json, fail_on, milliwatts,
// scenario_file) are bound by more than one subcommand, which works because exactly one subcommand
// is required per run.
struct Options {
  std::string chassis_file;
  std::string bus = "sim";
  bool allow_write = false;
  std::string interval = "1s";
  std::string log_level = "off";
  std::string log_file;
  std::string color = "auto";
  std::string scenario_file;
  std::string view;
  std::vector<std::string> interface;
  bool json = false;
  bool print_description = false;
  bool probe = false;
  bool markdown = false;
  // Bound to no option: run sets it from the --interval option's count, so a default "1s" can be
  // told apart from an explicit one.
  bool interval_given = false;
  bool keep_going = false;
  // The command word after `help`, handed to printHelp; empty asks for the tool's own help.
  std::string help_topic;
  bool once = false;
  bool milliwatts = false;
  std::string watch_for;
  std::string fail_on;
};

// Any mode but "always" or "never" is treated as auto; CLI11 only lets the three words through.
bool useColour(const std::string& mode) {
  if (mode == "always")
    return true;
  if (mode == "never")
    return false;
  // Auto colours only when standard output is a terminal, NO_COLOR is unset and TERM is not
  // "dumb"; an unset TERM counts as not dumb.
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) != 0 && std::getenv("NO_COLOR") == nullptr &&
         (term == nullptr || std::string(term) != "dumb");
}

// An installed tool finds the module profiles and dumps installed beside it
// (BIN/../share/haltcv), whatever prefix the package put it under.
void addInstalledModuleDirs() {
  // The error_code overload keeps a missing /proc/self/exe from throwing: the function then
  // returns and the data directories stay as they were.
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return;
  // Two levels up from the executable: /usr/local/bin/haltcv gives /usr/local/share/haltcv.
  const std::filesystem::path share = exe.parent_path().parent_path() / "share" / "haltcv";
  // The installed directories are appended, so the directories already configured are searched
  // first.
  std::vector<std::filesystem::path> dirs = sim::dataDirs();
  dirs.push_back(share / "profiles");
  dirs.push_back(share / "dumps");
  sim::setDataDirs(std::move(dirs));
}

// The simulator's module check is applied only on the simulator; on i2c-dev an empty ModuleCheck
// is passed, because the modules there are real and not named in the description.
ChassisDescription loadDescription(const Options& options) {
  const ModuleCheck check = options.bus == "sim" ? ModuleCheck(checkSimModule) : ModuleCheck();
  if (options.chassis_file.empty())
    return parseChassis(embedded::kDefaultChassis, kBuiltInChassis, {}, check);
  return loadChassisFile(options.chassis_file, check);
}

// Keeps the kernel's device layer alive as long as the backend that uses it.
struct LinuxDevicesHolder {
  // Base class of HardwareBackend declared before I2cDevBackend, so this member is constructed
  // before the backend takes a reference to it and destroyed after the backend.
  LinuxI2cDevices devices;
};

class HardwareBackend : private LinuxDevicesHolder, public I2cDevBackend {
public:
  HardwareBackend(const ChassisDescription& chassis, bool allow_write)
      : I2cDevBackend(chassis, devices, allow_write, [](const std::string& text) {
          std::fflush(stdout);
          fmt::print(stderr, "haltcv: {}\n", text);
        }) {}
};

// Any bus word but "sim" builds the hardware backend; the --bus check restricts it to sim and
// i2c-dev.
std::unique_ptr<Backend> makeBackend(const Options& options, const ChassisDescription& chassis) {
  if (options.bus == "sim")
    return std::make_unique<SimBackend>(chassis);
  return std::make_unique<HardwareBackend>(chassis, options.allow_write);
}

// With a chassis of the user's own and no scenario: the cards go in and a
// few polls show what the cages hold.
Scenario insertionScenario(const ChassisDescription& chassis) {
  // One step per card, all at time zero. A chassis with cards in slots 1 and 3 gives "insert card
  // 1" and "insert card 3", then polls until the scenario ends at 3 s of simulated time.
  Scenario scenario;
  scenario.source = "insertion scenario";
  for (const CardDescription& card : chassis.cards)
    scenario.steps.push_back({Duration{}, fmt::format("insert card {}", card.slot), 0});
  scenario.end = std::chrono::seconds(3);
  return scenario;
}

// The scenario comes from --scenario when given, else the insertion scenario for a user's chassis,
// else the built-in demo; only --interval overrides the scenario's own poll interval.
int runDemo(Session& session, const Options& options, bool colour) {
  Scenario scenario;
  if (!options.scenario_file.empty())
    scenario = loadScenarioFile(options.scenario_file);
  else if (!options.chassis_file.empty())
    scenario = insertionScenario(session.chassis());
  else
    scenario = parseScenario(embedded::kDemoScenario, kBuiltInScenario);
  // --interval, when given, is the time between the scenario's polls too.
  if (options.interval_given)
    scenario.interval = session.interval();

  // The chassis's name, or its source when it has none; the interval shown is the scenario's,
  // falling back to the session's.
  fmt::print("haltcv demo: {} ({}), {} on the simulator's clock, polls every {}\n\n",
             session.chassis().name.empty() ? session.chassis().source : session.chassis().name,
             session.chassis().source, scenario.source,
             formatDuration(scenario.interval.value_or(session.interval())));
  // Flushed before Commands is set up on stdout, so the banner precedes everything the scenario
  // prints.
  flushKeepingFault(stdout);
  Commands commands(session, {stdout, colour});
  runScenario(session, commands, scenario);
  // After the scenario the inventory view is printed with the simulated time and the number of
  // polls made.
  fmt::print("\nInventory at {} after {} polls:\n\n{}", formatDuration(session.now()),
             session.polls(), viewTable(session, *findView("inventory"), {}, colour));
  return 0;
}

// A cage on a bus that cannot be used (or whose presence signal cannot be
// read) is an error of the run, whatever else it shows: each such bus or
// signal of the ports named (of all cages when none is) is named once, with
// its reason and what to do.
bool reportBusFaults(Session& session, const std::vector<PortState*>& ports) {
  // Only the i2c-dev backend has buses that can fail; on the simulator the cast yields null and
  // there is nothing to report.
  const auto* hardware = dynamic_cast<const I2cDevBackend*>(&session.backend());
  if (hardware == nullptr)
    return false;
  std::vector<I2cDevBackend::CageKey> cages;
  // Each port is keyed by its control device and cage index.
  for (const PortState* port : ports)
    cages.emplace_back(port->names.control_device, port->cage->index);
  const std::vector<std::string> faults = hardware->faultsOf(cages);
  for (const std::string& fault : faults) {
    // Each fault line flushes standard output first, so the errors follow the table on a shared
    // terminal.
    std::fflush(stdout);
    fmt::print(stderr, "haltcv: error: {}\n", fault);
  }
  return !faults.empty();
}

// --fail-on warning|alarm: the lowest level that makes the exit status non-zero.
std::optional<Level> failOnLevel(const std::string& word) {
  // No --fail-on: no threshold, so failOnStatus gets nullopt.
  if (word.empty())
    return std::nullopt;
  // Any word other than "alarm" is "warning", the only other word the option's check lets through.
  return word == "alarm" ? Level::HighAlarm : Level::HighWarning;
}

// With no port named every port of the session is sampled, as the views show every cage then; the
// worst level over all samples decides --fail-on.
Level worstLevelOf(Session& session, const std::vector<PortState*>& ports) {
  std::vector<PortSample> samples;
  if (ports.empty()) {
    for (PortState& port : session.ports())
      samples.push_back(samplePort(session, port));
  } else {
    for (PortState* port : ports)
      samples.push_back(samplePort(session, *port));
  }
  return worstLevel(samples);
}

// Zero is refused like text that does not parse; the usage error names watch, the only command
// that calls this, for --for.
Duration checkedDuration(const char* option, const std::string& text) {
  const auto d = parseDuration(text);
  if (!d || d->count() == 0)
    throw UsageError(fmt::format("{} {}: {}", option, text, durationHint()), "watch");
  return *d;
}

// The ports named on the command line (port_refs.h); a port the chassis lacks
// is a usage error of `command`.
std::vector<PortState*> portsNamed(Session& session, const std::vector<std::string>& words,
                                   const char* command) {
  std::vector<PortState*> ports;
  // portRefs expands the words into port references; a reference the chassis lacks makes
  // session.port throw CommandError, which becomes a UsageError naming the command.
  for (const std::string& ref : portRefs(words)) {
    try {
      ports.push_back(&session.port(ref));
    } catch (const CommandError& e) {
      throw UsageError(e.what(), command);
    }
  }
  return ports;
}

// The cards are inserted and polled before the view is printed: settle is given 12 on the
// simulator and 2 on hardware.
int runShow(Session& session, const Options& options, const std::vector<PortState*>& ports,
            bool colour, bool bus_faults) {
  session.insertAll();
  session.settle(session.backend().simulator() != nullptr ? 12 : 2);
  // findView is dereferenced unchecked: the view name was limited to the registry's names when the
  // options were parsed.
  const ViewDef& view = *findView(options.view);
  // --mw changes the table only: JSON has dBm and mW always.
  if (options.json)
    fmt::print("{}\n", jsonText(viewJson(session, view, ports), 2));
  else
    fmt::print("{}",
               viewTable(session, options.milliwatts ? *inMilliwatts(view) : view, ports, colour));
  // A bus fault sets the exit status ahead of --fail-on, whatever the readings are.
  if (bus_faults)
    return kExitError;
  // Otherwise the worst level of the shown ports, checked against the --fail-on threshold, gives
  // the status.
  return failOnStatus(failOnLevel(options.fail_on), worstLevelOf(session, ports));
}

int runWatchCommand(Session& session, const Options& options, const std::vector<PortState*>& ports,
                    bool colour, bool bus_faults) {
  WatchOptions watch;
  watch.ports = ports;
  watch.once = options.once;
  watch.json = options.json;
  watch.terminal = terminalSizeFromEnvironment();
  // The live screen is used when standard output is a terminal or the environment gives a terminal
  // size, never with --json; a pipe without a size gets JSON lines.
  watch.screen = (::isatty(STDOUT_FILENO) != 0 || watch.terminal) && !options.json;
  watch.colour = colour;
  watch.milliwatts = options.milliwatts;
  watch.fail_on = failOnLevel(options.fail_on);
  // Without --for the watch has no duration set.
  if (!options.watch_for.empty())
    watch.duration = checkedDuration("--for", options.watch_for);
  if (!options.scenario_file.empty()) {
    // Checked only here because it needs the built session: a backend without a simulator has
    // nothing a scenario can drive.
    if (session.backend().simulator() == nullptr)
      throw UsageError("--scenario drives the simulator; leave out --bus i2c-dev", "watch");
    watch.scenario = loadScenarioFile(options.scenario_file);
  }
  try {
    // A run limit the watch refuses comes back as a usage error of watch; a bus fault makes the
    // status kExitError whatever the watch returned.
    const int status = runWatch(session, watch);
    return bus_faults ? kExitError : status;
  } catch (const RunLimitError& e) {
    throw UsageError(e.what(), "watch");
  }
}

// Inserts and settles as show does, so the console starts on populated cages.
int runConsoleCommand(Session& session, const Options& options, bool colour, bool bus_faults) {
  session.insertAll();
  session.settle(session.backend().simulator() != nullptr ? 12 : 2);
  // The banner counts cards with a plural s unless there is exactly one.
  fmt::print("haltcv console on the {}: {}, {} card{}, {} cages. Type help for the commands.\n",
             session.backend().name(), session.chassis().source, session.chassis().cards.size(),
             session.chassis().cards.size() == 1 ? "" : "s", session.ports().size());
  // The banner is flushed before the console's command output begins on the same stream.
  flushKeepingFault(stdout);
  Commands commands(session, {stdout, colour});
  // runConsole returns how many commands failed; any failure, or a bus fault found earlier, gives
  // kExitError.
  const unsigned failed = runConsole(commands, options.keep_going);
  return failed == 0 && !bus_faults ? kExitOk : kExitError;
}

// Runs without a session: --probe wins over everything else, and --print-default refuses a
// --chassis file because it prints only the built-in one.
int runChassis(const ChassisDescription& chassis, const Options& options, bool colour) {
  if (options.probe)
    return runChassisProbe(chassis, probeRoot(), colour);
  if (options.print_description) {
    if (!options.chassis_file.empty())
      throw UsageError("--print-default prints the built-in chassis; leave out --chassis",
                       "chassis");
    fmt::print("{}", embedded::kDefaultChassis);
    return 0;
  }
  // On i2c-dev three columns are added: the bus check, its access method and the cage signals.
  const bool hardware = options.bus != "sim";
  std::vector<Table::Column> headings = {
      {"Interface"},  {"Slot", Table::Align::Right}, {"Cage"},
      {"I2C device"}, {"SFF", Table::Align::Right},  {hardware ? "Bus" : "Module"}};
  if (hardware) {
    headings.push_back({"Bus check"});
    headings.push_back({"Access"});
    headings.push_back({"Signals"});
  }
  Table table(std::move(headings));
  // On i2c-dev every bus and eeprom file is opened and asked what it is, as a
  // session would.
  LinuxI2cDevices devices;
  // Opened with --allow-write's setting, as a session would open the EEPROM files.
  LinuxEepromFiles files(options.allow_write);
  // Each bus or EEPROM file is checked once: nullopt means usable, a string is the fault. Four
  // cages on /dev/i2c-3 give one check and one error line, and every later cage reuses the cached
  // result.
  std::map<std::string, std::optional<std::string>> checked;
  std::vector<std::string> faults;
  std::size_t cages = 0;
  for (const CardDescription& card : chassis.cards) {
    for (const CageDescription& cage : card.cages) {
      const CageNames names = cageNames(chassis, card, cage);
      // On the simulator the location column shows the cage's module, or "-" for an empty cage.
      std::string where = cage.module.empty() ? "-" : cage.module;
      Cell check;
      Cell access;
      Cell signals;
      if (hardware) {
        signals = Cell(cageSignalsText(cage.signals));
        const bool optoe = !cage.eeprom.empty();
        // An optoe EEPROM file, when named, is the cage's resource instead of its bus.
        const std::string& resource = optoe ? cage.eeprom : cage.bus;
        where = resource;
        // A mux adds its address and channel, e.g. " mux 0x70 channel 2".
        if (cage.mux)
          where += fmt::format(" mux 0x{:02x} channel {}", cage.mux->address, cage.mux->channel);
        if (checked.count(resource) == 0) {
          checked[resource] = optoe ? files.check(resource) : devices.checkBus(resource);
          if (checked[resource])
            faults.push_back(optoe ? eepromFaultMessage(resource, *checked[resource])
                                   : busFaultMessage(resource, *checked[resource]));
        }
        const auto& fault = checked[resource];
        // The check cell carries the fault text in the alarm tone, or "ok" in the good tone.
        check = fault ? Cell(*fault, Tone::Alarm) : Cell("ok", Tone::Good);
        // Access is "-" for a faulty resource, the optoe layout for an EEPROM file, or how the bus
        // is reached otherwise.
        if (fault)
          access = Cell("-");
        else if (optoe)
          access = Cell(fmt::format("optoe-{}", eepromLayoutWord(cage.eeprom_layout)));
        else
          access = Cell(std::string(busAccessWord(devices.access(resource))));
      }
      // The cage column joins control device and cage index with "#".
      table.add({names.interface, std::to_string(card.slot),
                 fmt::format("{}#{}", names.control_device, cage.index), names.i2c_path,
                 std::to_string(cage.sff_index), where, check, access, signals});
      ++cages;
    }
  }
  // Summary first, then the table, then the faults on standard error.
  fmt::print("{}: chassis {}, {} card{}, {} cages, local slot {}\n\n{}", chassis.source,
             chassis.chassis, chassis.cards.size(), chassis.cards.size() == 1 ? "" : "s", cages,
             chassis.local_slot, table.render(colour));
  for (const std::string& fault : faults) {
    std::fflush(stdout);
    fmt::print(stderr, "haltcv: error: {}\n", fault);
  }
  // Exit 1 when any bus or EEPROM file failed its check.
  return faults.empty() ? 0 : 1;
}

// "export" prints only the exporter's reference; a named view prints only its columns; no view
// prints every view's columns followed by the export reference.
int runColumns(const Options& options) {
  if (options.view == "export") {
    fmt::print("{}", exportReference(options.markdown));
    return 0;
  }
  const ViewDef* view = options.view.empty() ? nullptr : findView(options.view);
  fmt::print("{}", columnReference(view, options.markdown));
  if (view == nullptr)
    fmt::print("{}", exportReference(options.markdown));
  return 0;
}

// Parses the command line, refuses bad combinations before any hardware is touched, then builds
// what the one subcommand needs and runs it, returning its exit status.
int run(int argc, char** argv) {
  Options options;
  CLI::App app{"haltcv: runs the transceiver library on a simulated chassis or on real "
               "i2c-dev buses, and shows what it reports.",
               "haltcv"};
  app.footer(std::string(kFooter) + "\n\n" + exitStatusText());
  app.set_help_all_flag("--help-all", "Print this help with every command's options, and exit");
  app.set_version_flag("--version", std::string("haltcv ") + HALTCV_VERSION,
                       "Print the version and exit");
  // fallthrough lets the tool's options be given after the subcommand's name as well.
  app.fallthrough();
  // Exactly one subcommand per run; the dispatch below relies on it.
  app.require_subcommand(1);
  app.add_option("-c,--chassis", options.chassis_file,
                 "Chassis description (YAML); the built-in OLT line card when not given")
      ->type_name(kArgFile);
  app.add_option("--bus", options.bus, "Where the cages are: sim (the simulator) or i2c-dev")
      ->check(CLI::IsMember({"sim", "i2c-dev"}))
      ->capture_default_str();
  app.add_flag("--allow-write", options.allow_write,
               "Let the tool write to modules on i2c-dev (read only otherwise)");
  // Kept to tell afterwards whether --interval was given at all.
  CLI::Option* interval_option =
      app.add_option("--interval", options.interval,
                     "Time between polls, e.g. 500ms or 2s (the demo's too)")
          ->type_name(kArgDuration)
          ->capture_default_str();
  // Kept to tell whether --log-level was given, so --log-file alone can raise the default.
  CLI::Option* log_level_option =
      app.add_option("--log-level", options.log_level,
                     "Library log records to keep: off, failure, progress (failure when only "
                     "--log-file is given)")
          ->check(CLI::IsMember({"off", "failure", "progress"}))
          ->capture_default_str();
  app.add_option("--log-file", options.log_file, "Write the log here instead of standard error")
      ->type_name(kArgFile);
  app.add_option("--color", options.color, "Colour the tables: auto (on a terminal), always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->capture_default_str();

  CLI::App* demo = app.add_subcommand(
      "demo", "Run a scenario on the simulator: insertion, polls, plugs, swaps, removals, DWDM "
              "configuration, TX disable and an open failure, then the inventory");
  demo->add_option("--scenario", options.scenario_file, "Scenario file (YAML list of timed steps)")
      ->type_name(kArgFile);

  CLI::App* show = app.add_subcommand(
      "show", "Insert the cards, poll until the cages settle, and show one view");
  // The registry's view names both restrict show's argument and, with "export", columns' argument.
  std::vector<std::string> view_names;
  std::string view_list;
  for (const ViewDef& view : views()) {
    view_names.emplace_back(view.name);
    view_list += fmt::format("\n  {:<11} {}", view.name, view.summary);
  }
  show->add_option("view", options.view, "One of:" + view_list)
      ->required()
      ->check(CLI::IsMember(view_names));
  show->add_option("interface", options.interface,
                   "Ports, each 'ten-gigabit-ethernet 1/3/5' or its numbers, 1/3/5; every "
                   "cage when none is given")
      ->type_name(kArgInterface);
  show->add_flag("--json", options.json, "JSON instead of a table; keys name their units");
  show->add_option("--fail-on", options.fail_on,
                   "dom, status: exit 3 when a reading is in a warning state, 4 in an alarm "
                   "state (warning), or 4 in an alarm state only (alarm)")
      ->check(CLI::IsMember({"warning", "alarm"}));
  show->add_flag("--mw", options.milliwatts,
                 "dom, thresholds: optical power in mW in the table (dom's JSON gives dBm and "
                 "mW always)");

  CLI::App* watch = app.add_subcommand(
      "watch", "Watch the cages: a live table on a terminal, one JSON object per line per event "
               "on a pipe (presence, LOS and TX fault per lane, thresholds crossed, the module's "
               "own flags, states, read errors); Ctrl-C ends it");
  watch
      ->add_option("interface", options.interface,
                   "Ports to watch, all when none: 1/3/5 1/3/9 or their names")
      ->type_name(kArgInterface);
  watch->add_flag("--once", options.once, "Look once and exit (the exit status of --fail-on)");
  watch->add_flag("--json", options.json, "JSON lines even on a terminal");
  watch->add_flag("--mw", options.milliwatts, "Optical power in mW in the live table");
  watch
      ->add_option("--for", options.watch_for,
                   "Stop after this long; on the simulator the looks then follow each other "
                   "without waiting in real time")
      ->type_name(kArgDuration);
  watch
      ->add_option("--scenario", options.scenario_file,
                   "Simulator: run these timed steps (plug, fault, set, ...) while watching")
      ->type_name(kArgFile);
  watch
      ->add_option("--fail-on", options.fail_on,
                   "Exit 3 (warning) or 4 (alarm) at the first look with a reading at that "
                   "level or worse (with --once: that look's status)")
      ->check(CLI::IsMember({"warning", "alarm"}));

  CLI::App* console = app.add_subcommand(
      "console", "Interactive console on the chassis (reads a script from a non-terminal stdin, "
                 "which stops at its first failing command)");
  console->add_flag("--keep-going", options.keep_going,
                    "In a script, go on after a failing command (the exit status is 1 all "
                    "the same)");

  CLI::App* columns = app.add_subcommand(
      "columns", "Say what every column and JSON key of the views means (of one view, if named), "
                 "and every metric and field of export");
  std::vector<std::string> reference_names = view_names;
  reference_names.emplace_back("export"); // the exporter's metrics and OpenConfig fields
  columns->add_option("view", options.view, "A view, or export")
      ->check(CLI::IsMember(reference_names));
  columns->add_flag("--markdown", options.markdown, "Markdown tables, as in the documentation");

  CLI::App* chassis_cmd =
      app.add_subcommand("chassis", "Check the chassis description and list its cages (and, "
                                    "with --bus i2c-dev, that every bus can be used)");
  chassis_cmd->add_flag("--print-default", options.print_description,
                        "Print the built-in chassis description, a start for your own");
  chassis_cmd->add_flag("--probe", options.probe,
                        "List the i2c buses and optoe EEPROMs this system has, and the cages of "
                        "the chassis file each one serves");

  // Each of these commands registers itself; its options object lives in run's frame for the whole
  // run.
  DumpOptions dump_options;
  CLI::App* dump = addDumpCommand(app, dump_options);
  DecodeOptions decode_options;
  CLI::App* decode = addDecodeCommand(app, decode_options);
  FirmwareOptions firmware_options;
  CLI::App* firmware = addFirmwareCommand(app, firmware_options);
  ExportCommandOptions export_options;
  CLI::App* export_cmd = addExportCommand(app, export_options);
  MemoryOptions hexdump_options;
  CLI::App* hexdump = addHexdumpCommand(app, hexdump_options);
  MemoryOptions write_options;
  CLI::App* write = addWriteCommand(app, write_options);
  ModuleOptions module_options;
  CLI::App* module = addModuleCommand(app, module_options);
  CLI::App* profiles = app.add_subcommand(
      "profiles", "List the module profiles the simulator plugs by name, one line each");

  CLI::App* help = app.add_subcommand("help", "Say what a command does and takes: help show");
  help->add_option("command", options.help_topic, "A command")->type_name(kArgCommand);
  // The tool's footer is the tool's, not each command's.
  for (CLI::App* command : app.get_subcommands({}))
    command->footer("");

  // Asked by the shell's completion: the command line is not complete.
  if (argc > 1 && std::string(argv[1]) == kCompleteCommand) {
    // Completion runs before parsing, with the installed directories added so module names can be
    // offered; it prints one candidate per line and always succeeds.
    addInstalledModuleDirs();
    for (const std::string& candidate :
         completions(app, std::vector<std::string>(argv + 2, argv + argc), moduleNames))
      fmt::print("{}\n", candidate);
    return kExitOk;
  }
  try {
    // The arguments are checked for an unknown command before CLI11 parses them; a non-empty
    // result becomes a UsageError.
    const std::string unknown =
        unknownCommand(app, std::vector<std::string>(argv + 1, argv + argc));
    if (!unknown.empty())
      throw UsageError(unknown);
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A CLI11 parse error, including --help and --version, is reported and returns its own exit
    // status.
    return reportParseError(app, e);
  }
  // help needs no chassis or session and is answered before any other check.
  if (help->parsed()) {
    printHelp(app, options.help_topic);
    return kExitOk;
  }
  // The count of an option given on the command line is above zero, unlike a default.
  options.interval_given = interval_option->count() > 0;
  // --log-file without --log-level keeps failure records instead of writing nothing.
  if (!options.log_file.empty() && log_level_option->count() == 0)
    options.log_level = "failure";

  // columns needs neither colour nor a chassis, so it runs before those are worked out.
  if (columns->parsed())
    return runColumns(options);

  const bool colour = useColour(options.color);
  // The interval is checked for every command left, even those that do not poll.
  const auto interval = parseDuration(options.interval);
  if (!interval || interval->count() == 0)
    throw UsageError(fmt::format("--interval {}: {}", options.interval, durationHint()));
  // The chassis command alone may use i2c-dev without a file; it then lists the built-in chassis
  // with bus checks.
  if (options.bus == "i2c-dev" && options.chassis_file.empty() && !chassis_cmd->parsed())
    throw UsageError("--bus i2c-dev needs --chassis FILE mapping the cages to buses");
  if (options.bus == "i2c-dev" && demo->parsed())
    throw UsageError("the demo runs on the simulator; leave out --bus i2c-dev");
  if (options.bus == "i2c-dev" && decode->parsed())
    throw UsageError("decode reads a file on the simulator; leave out --bus i2c-dev");
  // --allow-write only means something on i2c-dev.
  if (options.allow_write && options.bus != "i2c-dev")
    throw UsageError("--allow-write applies to --bus i2c-dev only");
  // --fail-on on show is limited to the dom and status views.
  if (!options.fail_on.empty() && show->parsed() && options.view != "dom" &&
      options.view != "status")
    throw UsageError("--fail-on applies to show dom and show status", "show");
  if (export_cmd->parsed())
    checkExportOptions(export_options, *interval);
  // A view with no milliwatt form yields null from inMilliwatts, and --mw is refused for it.
  if (options.milliwatts && show->parsed() && inMilliwatts(*findView(options.view)) == nullptr)
    throw UsageError("--mw applies to show dom and show thresholds", "show");
  // The firmware, write and module checks are told whether the bus is hardware and whether writing
  // is allowed.
  if (firmware->parsed())
    checkFirmwareOptions(firmware_options, options.bus == "i2c-dev", options.allow_write);
  if (hexdump->parsed())
    checkHexdumpOptions(hexdump_options);
  if (write->parsed())
    checkWriteOptions(write_options, options.bus == "i2c-dev", options.allow_write);
  if (module->parsed())
    checkModuleOptions(module_options, options.bus == "i2c-dev", options.allow_write);

  // Added before the profile list, profile dumps and the chassis are loaded.
  addInstalledModuleDirs();
  if (profiles->parsed()) {
    fmt::print("{}", profileTable(colour));
    return 0;
  }
  // A dump of a named profile runs without a chassis or session.
  if (dump->parsed() && !dump_options.profile.empty())
    return runProfileDump(dump_options);
  // The chassis is loaded only after every option check has passed.
  const ChassisDescription chassis = loadDescription(options);
  if (chassis_cmd->parsed())
    return runChassis(chassis, options, colour);

  // Before the library's first use, so it takes this configuration.
  initLogging(*parseLogLevel(options.log_level), options.log_file);

  // Each subcommand shares the session's poll interval.
  Session::Options session_options;
  session_options.interval = *interval;
  // `show` prints a view and nothing else on standard output; what the
  // library says on its own during the polls goes to standard error.
  EventSink sink = printTo(stdout, colour);
  // Only library and access events reach standard error, tagged "hal" and "tcv"; every other kind
  // is dropped. An access event with subject "1/3/5" and text "read failed" prints "tcv: 1/3/5:
  // read failed".
  const EventSink library_to_stderr = [](const Event& event) {
    const char* tag = event.kind == Event::Kind::Library  ? "hal"
                      : event.kind == Event::Kind::Access ? "tcv"
                                                          : nullptr;
    if (tag == nullptr)
      return;
    std::fflush(stdout);
    if (event.subject.empty())
      fmt::print(stderr, "{}: {}\n", tag, event.text);
    else
      fmt::print(stderr, "{}: {}: {}\n", tag, event.subject, event.text);
  };
  // These commands keep standard output for their own results, so the library's events go to
  // standard error.
  if (show->parsed() || dump->parsed() || decode->parsed() || watch->parsed() ||
      firmware->parsed() || export_cmd->parsed() || hexdump->parsed() || write->parsed())
    sink = library_to_stderr;
  // `module` shows what the library does after the control, not the
  // insertion before it.
  const auto after_control = std::make_shared<bool>(false);
  // The flag is shared: runModule's callback sets it, and from then on the sink prints events to
  // standard output; before it, they go to standard error.
  if (module->parsed()) {
    sink = [after_control, print = std::move(sink), library_to_stderr](const Event& event) {
      if (*after_control)
        print(event);
      else
        library_to_stderr(event);
    };
  }
  // decode builds no session; it gets the sink directly.
  if (decode->parsed())
    return runDecode(decode_options, colour, std::move(sink));
  // The session owns the backend made for the chosen bus.
  Session session(chassis, makeBackend(options, chassis), session_options, std::move(sink));

  // The ports a command names, and the faults of their buses, before
  // anything runs; the run goes on with those cages unknown.
  std::vector<PortState*> named;
  // Only show, watch and a dump naming an interface name ports; for the other commands the list
  // stays empty.
  if (show->parsed())
    named = portsNamed(session, options.interface, "show");
  else if (watch->parsed())
    named = portsNamed(session, options.interface, "watch");
  else if (dump->parsed() && !dump_options.interface.empty())
    named = portsNamed(session, dump_options.interface, "dump");
  // Faults are reported before any command runs; show, dump, watch and console turn them into exit
  // status 1, the others go on.
  const bool bus_faults = reportBusFaults(session, named);
  if (demo->parsed())
    return runDemo(session, options, colour);
  if (show->parsed())
    return runShow(session, options, named, colour, bus_faults);
  if (dump->parsed()) {
    const int status = runDump(session, dump_options);
    return bus_faults ? kExitError : status;
  }
  if (watch->parsed())
    return runWatchCommand(session, options, named, colour, bus_faults);
  if (firmware->parsed())
    return runFirmware(session, firmware_options, colour);
  if (export_cmd->parsed())
    return runExportCommand(session, export_options, *interval);
  if (hexdump->parsed())
    return runHexdump(session, hexdump_options);
  if (write->parsed())
    return runWrite(session, write_options);
  // The callback marks when the control has been applied, switching the sink to standard output.
  if (module->parsed())
    return runModule(session, module_options, [after_control] { *after_control = true; });
  (void)console;
  // Every other subcommand has returned by now, so the console is the one left.
  return runConsoleCommand(session, options, colour, bus_faults);
}

} // namespace
} // namespace haltcv::tool

// Turns the run's result and any exception into the exit status, with log and output faults able
// to raise it to an error.
int main(int argc, char** argv) {
  using namespace haltcv::tool;
  // Stays kExitError when run throws anything but a usage error.
  int status = kExitError;
  std::string fault;
  int write_error = 0;
  try {
    status = run(argc, argv);
  } catch (const UsageError& e) {
    // Said at once: what comes after the message differs.
    if (standardOutputFault().empty()) {
      // A usage error is printed right away and exits with the usage status, but only while
      // standard output is intact; otherwise it falls through to the lost-output report.
      printUsageError(e.what(), e.command());
      return kExitUsage;
    }
  } catch (const OutputError& e) {
    // The write failure's error number is passed to standardOutputFault below.
    write_error = e.reason();
  } catch (const std::system_error& e) {
    // A system error keeps both its message and its error code.
    fault = e.what();
    write_error = e.code().value();
  } catch (const std::exception& e) {
    // Any other exception becomes the fault printed at the end, with status kExitError.
    fault = e.what();
  }
  // A log that could not be written was said when it happened; the run failed.
  if (!logFileFault().empty())
    status = kExitError;
  // Lost output outweighs everything else: what was asked for did not arrive.
  if (const std::string lost = standardOutputFault(write_error); !lost.empty()) {
    // Lost standard output replaces any other fault message and sets kExitError.
    fault = lost;
    status = kExitError;
  }
  if (!fault.empty()) {
    std::fflush(stdout);
    // The fault is passed through printableText before it is printed.
    fmt::print(stderr, "haltcv: {}\n", printableText(fault));
  }
  return status;
}
