/*
 * Implements the interactive console: Commands::run splits a line into words, dispatches on the
 * lowercased first word to a handler and flushes output, and Commands::completions offers
 * candidates for the word being typed. Handlers read words left to right through Args, whose usage
 * throws CommandError prefixed with the command name. plug, unplug, fault, set, fibre and laser
 * reach the simulator through simulator or onModule and announce what they did as Action events.
 * show, firmware, hexdump and write take their options anywhere after the command and parse the
 * remaining words as operands.
 */
#include "console/commands.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "console/console_help.h"
#include "console/firmware_actions.h"
#include "console/memory_actions.h"
#include "core/chassis_file.h"
#include "core/json_text.h"
#include "core/nearest.h"
#include "core/port_refs.h"
#include "core/profile_list.h"
#include "core/standard_output.h"
#include "core/text.h"
#include "host/dwdm_check.h"
#include "host/sim_backend.h"
#include "views/view_registry.h"

namespace haltcv::tool {

namespace {

using Words = std::vector<std::string>;

// Reads a command's words from left to right.
class Args {
public:
  // Holds the command name for messages and a cursor next_ into the words; each read advances it
  // by one.
  Args(std::string command, Words words) : command_(std::move(command)), words_(std::move(words)) {}

  bool empty() const { return next_ >= words_.size(); }
  const std::string& command() const { return command_; }

  // Every parse failure ends here as a CommandError "command: what", which unwinds the handler.
  [[noreturn]] void usage(const std::string& what) const {
    throw CommandError(fmt::format("{}: {}", command_, what));
  }

  std::string word(const char* what) {
    if (empty())
      usage(fmt::format("missing {}", what));
    return words_[next_++];
  }

  std::optional<std::string> optionalWord() {
    if (empty())
      return std::nullopt;
    return words_[next_++];
  }

  // A port is one word ("1/3/5", or a quoted full name) or a type word
  // followed by its numbers, as the name is printed.
  PortState& port(Session& session) {
    // Example: {"hundred-gigabit-ethernet", "1/3/5"} becomes one ref. A type word with nothing
    // after it is looked up alone.
    std::string ref = word("port");
    if (portTypeFromWord(ref) && !empty())
      ref += " " + words_[next_++];
    return session.port(ref);
  }

  bool onOff(const char* what) {
    // The word is lowercased, so ON and True are accepted; the error quotes the lowercased text.
    const std::string text = lowerCase(word(what));
    if (text == "on" || text == "true" || text == "1")
      return true;
    if (text == "off" || text == "false" || text == "0")
      return false;
    usage(fmt::format("{} must be on or off, not '{}'", what, text));
  }

  double number(const char* what) {
    const std::string text = word(what);
    const auto value = parseNumber(text);
    if (!value)
      usage(fmt::format("{} must be a number, not '{}'", what, text));
    return *value;
  }

  // A number a float holds: converting one beyond it means nothing.
  float floatNumber(const char* what, const char* kind) {
    const double value = number(what);
    // Example: 1e39 is refused, since it lies beyond the float maximum of about 3.4e38; 3e38
    // passes.
    if (std::fabs(value) > std::numeric_limits<float>::max())
      usage(fmt::format("{} {:g} is beyond any {}", what, value, kind));
    return static_cast<float>(value);
  }

  Duration duration(const char* what) {
    const std::string text = word(what);
    const auto value = parseDuration(text);
    if (!value)
      usage(fmt::format("{} must be a duration such as 500ms or 2s, not '{}'", what, text));
    return *value;
  }

  unsigned count(const char* what, unsigned max) {
    const std::string text = word(what);
    const auto value = parseUnsigned(text);
    // max is inclusive: with max 10000, "10000" passes and "10001" fails.
    if (!value || *value > max)
      usage(fmt::format("{} must be a whole number up to {}, not '{}'", what, max, text));
    return static_cast<unsigned>(*value);
  }

  // Called after the last operand, so any trailing word is an error rather than being ignored.
  void done() const {
    if (!empty())
      usage(fmt::format("unexpected '{}'", words_[next_]));
  }

private:
  std::string command_;
  Words words_;
  // Index of the next unread word; empty() is true once it reaches words_.size().
  std::size_t next_ = 0;
};

SimBackend& simulator(Session& session, const std::string& command) {
  SimBackend* sim = session.backend().simulator();
  // Every simulator-only command fails here on another backend, and the message names that
  // backend.
  if (sim == nullptr)
    throw CommandError(fmt::format("{}: only the simulator has modules to handle; this session "
                                   "runs on {}",
                                   command, session.backend().name()));
  return *sim;
}

// Runs f on the module in the port's cage.
template <typename F>
void onModule(Session& session, const PortState& port, const Args& args, F&& f) {
  SimBackend& sim = simulator(session, args.command());
  const sim::CageId cage = sim.cageAt(port.names.i2c_path);
  // An empty cage is refused before withModule runs, so f always receives a module.
  if (!sim.chassis().present(cage))
    args.usage(fmt::format("no module in {}", port.names.interface));
  try {
    sim.chassis().withModule(cage, std::forward<F>(f));
  } catch (const std::logic_error& e) {
    // Lanes the module lacks, values it cannot hold.
    args.usage(e.what());
  }
}

// Lane from a 1-based number, or every lane of the module when none is given.
std::vector<std::size_t> lanes(Args& args, sim::Module& module) {
  // Reads the lane word only if one remains; without one it returns every lane, 0 to laneCount -
  // 1.
  const auto text = args.optionalWord();
  if (!text) {
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < module.laneCount(); ++i)
      all.push_back(i);
    return all;
  }
  const auto lane = parseUnsigned(*text);
  // Example: on a 4-lane module "2" gives index 1; "0" and "5" are refused.
  if (!lane || *lane < 1 || *lane > module.laneCount())
    args.usage(fmt::format("lane must be 1 to {}, not '{}'", module.laneCount(), *text));
  return {static_cast<std::size_t>(*lane - 1)};
}

void plug(Session& session, Args& args, bool swap) {
  PortState& port = args.port(session);
  const std::string module = args.word("module (profile name or dump file)");
  args.done();
  SimBackend& sim = simulator(session, args.command());
  const sim::CageId cage = sim.cageAt(port.names.i2c_path);
  const std::string before = sim.moduleName(cage);
  // swap needs an occupied cage and plug an empty one; the name read before plugging goes into the
  // swap event text.
  if (swap && before.empty())
    args.usage(fmt::format("{} is empty: nothing to swap", port.names.interface));
  if (!swap && !before.empty())
    args.usage(fmt::format("{} already holds {}; use swap", port.names.interface, before));
  std::vector<sim::ControlReset> resets;
  try {
    resets = sim.chassis().plug(cage, module);
  } catch (const std::exception& e) {
    // Any failure to load the module becomes a usage error, with withModuleSuggestion adding to
    // the message.
    args.usage(withModuleSuggestion(module, e.what()));
  }
  session.emit(Event::Kind::Action, port.names.interface,
               swap ? fmt::format("{} swapped for {}", before, sim.moduleName(cage))
                    : fmt::format("{} plugged in", sim.moduleName(cage)));
  // A dump comes in as a module just powered: say which of its controls that changed.
  if (!resets.empty())
    session.emit(Event::Kind::Action, port.names.interface,
                 "reset to power-on defaults: " + sim::describeResets(resets));
}

// unplug PORT [in DURATION]: later, the module goes out in the middle of
// whatever runs then (a firmware download).
void unplug(Session& session, Args& args) {
  PortState& port = args.port(session);
  std::optional<Duration> in;
  if (const auto word = args.optionalWord()) {
    // Only "in", in any case, may follow the port.
    if (lowerCase(*word) != "in")
      args.usage(fmt::format("unexpected '{}' (unplug PORT [in DURATION])", *word));
    in = args.duration("delay");
  }
  args.done();
  SimBackend& sim = simulator(session, args.command());
  const sim::CageId cage = sim.cageAt(port.names.i2c_path);
  const std::string before = sim.moduleName(cage);
  if (before.empty())
    args.usage(fmt::format("{} is already empty", port.names.interface));
  if (in) {
    // A delay schedules the removal at the session clock plus the delay instead of removing the
    // module now.
    sim.unplugAt(cage, session.now() + *in);
    session.emit(Event::Kind::Action, port.names.interface,
                 fmt::format("{} to be pulled out in {}", before, formatDuration(*in)));
    return;
  }
  sim.chassis().unplug(cage);
  session.emit(Event::Kind::Action, port.names.interface, before + " pulled out");
}

void poll(Session& session, Args& args) {
  unsigned n = 1;
  // The count defaults to 1 and is capped at 10000.
  if (!args.empty())
    n = args.count("poll count", 10000);
  args.done();
  for (unsigned i = 0; i < n; ++i) {
    // Each round advances the clock by one interval before polling, so n rounds cover n intervals.
    session.advance(session.interval());
    session.poll();
  }
}

// firmware ACTION [FILE] PORT [options]: options anywhere after the action.
void firmware(Session& session, Args& args, const Commands::Output& output) {
  // The action is lowercased before firmwareActionKind looks it up.
  const std::string word = lowerCase(args.word("action (show, download, run, commit, abort)"));
  const auto kind = firmwareActionKind(word);
  if (!kind)
    args.usage(fmt::format("unknown action '{}' (show, download, run, commit, abort)", word));
  FirmwareAction action;
  action.kind = *kind;
  FirmwareOutput out;
  out.out = output.out;
  out.colour = output.colour;
  // Used only to suggest the nearest name for a mistyped option.
  const Words options = {"--json", "--lpl", "--epl", "--delay"};
  Words rest;
  while (const auto w = args.optionalWord()) {
    if (*w == "--json") {
      out.json = true;
      // show keeps its default style with --json; the other actions switch to JSON lines.
      if (action.kind != FirmwareAction::Kind::Show)
        out.style = FirmwareOutput::Style::JsonLines;
    } else if (*w == "--lpl" || *w == "--epl") {
      // If both --lpl and --epl are given, the last one wins.
      action.mechanism = *w == "--lpl" ? TCV_FW_WRITE_LPL : TCV_FW_WRITE_EPL;
    } else if (*w == "--delay") {
      const Duration d = args.duration("delay");
      // The delay is cut to whole milliseconds and must fit 16 bits: 65535ms passes, 70s (70000
      // ms) is refused.
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
      if (ms > 0xFFFF)
        args.usage("--delay is at most 65535ms");
      action.delay_ms = static_cast<uint16_t>(ms);
    } else if (w->size() > 1 && w->front() == '-') {
      const std::string nearest = nearestName(*w, options);
      args.usage(fmt::format("unknown option '{}'{}", *w,
                             nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest)));
    } else {
      rest.push_back(*w);
    }
  }
  // Operands are read once the options are gone. download takes the file and then the port; the
  // other actions take only the port.
  Args operands(args.command(), rest);
  if (action.kind == FirmwareAction::Kind::Download)
    action.file = operands.word("firmware file");
  PortState& port = operands.port(session);
  operands.done();
  runFirmwareAction(session, port, action, out);
}

void show(Session& session, Args& args, const Commands::Output& output) {
  const std::string name = args.word("view");
  const ViewDef* view = findView(name);
  if (view == nullptr)
    args.usage(fmt::format("unknown view '{}' ({})", name, viewNames("|")));
  // Options anywhere after the view, before or after the ports.
  const Words options = {"--json"};
  bool json = false;
  std::vector<PortState*> ports;
  Words rest;
  while (const auto word = args.optionalWord()) {
    // The bare word "json" is accepted as well as --json.
    if (*word == "--json" || *word == "json") {
      json = true;
    } else if (word->size() > 1 && word->front() == '-') {
      const std::string nearest = nearestName(*word, options);
      args.usage(fmt::format("unknown option '{}'{}", *word,
                             nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest)));
    } else {
      rest.push_back(*word);
    }
  }
  // Port refs are resolved only after all options are read, so options may come before, between or
  // after ports.
  for (const std::string& ref : portRefs(rest))
    ports.push_back(&session.port(ref));
  if (json)
    fmt::print(output.out, "{}\n", jsonText(viewJson(session, *view, ports), 2));
  else
    fmt::print(output.out, "{}", viewTable(session, *view, ports, output.colour));
}

// The options of hexdump and write, anywhere after the command; the other
// words are left in order.
Words memoryOptions(Args& args, MemoryWords& memory, bool* json) {
  // write passes json as null, so --length and --json are not its options: they fall through to
  // the unknown-option error and are left out of its suggestions.
  Words options = {"--page", "--device", "--bank", "--offset", "--length"};
  if (json != nullptr)
    options.push_back("--json");
  Words rest;
  while (const auto w = args.optionalWord()) {
    if (*w == "--page")
      memory.page = args.word("page");
    else if (*w == "--device")
      memory.device = args.word("device");
    else if (*w == "--bank")
      memory.bank = args.word("bank");
    else if (*w == "--offset")
      memory.offset = args.word("offset");
    else if (*w == "--length" && json != nullptr)
      memory.length = args.word("length");
    else if (*w == "--json" && json != nullptr)
      *json = true;
    else if (w->size() > 1 && w->front() == '-' && !parseByteNumber(*w)) {
      const std::string nearest = nearestName(*w, options);
      args.usage(fmt::format("unknown option '{}'{}", *w,
                             nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest)));
    } else {
      rest.push_back(*w);
    }
  }
  return rest;
}

MemoryRange rangeOf(Args& args, const MemoryWords& memory) {
  try {
    return memoryRange(memory);
  } catch (const std::invalid_argument& e) {
    args.usage(e.what());
  }
}

void hexdump(Session& session, Args& args, const Commands::Output& output) {
  MemoryWords memory;
  bool json = false;
  // Options are removed first, so the remaining words must be exactly one port.
  Args rest(args.command(), memoryOptions(args, memory, &json));
  PortState& port = rest.port(session);
  rest.done();
  showMemory(session, port, rangeOf(args, memory), json, output.out);
}

void write(Session& session, Args& args, const Commands::Output& output) {
  MemoryWords memory;
  Args rest(args.command(), memoryOptions(args, memory, nullptr));
  PortState& port = rest.port(session);
  // Checked here because memoryOptions accepts a command with no --offset.
  if (memory.offset.empty())
    args.usage("give --offset");
  std::vector<uint8_t> values;
  // All words after the port are byte values. Planning and applying follow with no confirmation
  // question.
  while (const auto word = rest.optionalWord()) {
    const auto value = parseByteNumber(*word);
    if (!value)
      args.usage(fmt::format("value '{}': give a byte, 0-255 or 0x00-0xff", *word));
    values.push_back(static_cast<uint8_t>(*value));
  }
  if (values.empty())
    args.usage("give the values to write");
  const WritePlan plan = planWrite(session, port, rangeOf(args, memory), values);
  applyWrite(session, port, plan, output.out);
}

void module(Session& session, Args& args, const Commands::Output& output) {
  // The action and the on/off word are both lowercased. For reset no second word is read, so
  // moduleControl gets "".
  const std::string action = lowerCase(args.word("action (reset, low-power)"));
  std::string on_off;
  if (action == "low-power")
    on_off = lowerCase(args.word("on/off"));
  const auto control = moduleControl(action, on_off);
  if (!control)
    args.usage(fmt::format("'{}{}{}': give reset or low-power on|off", action,
                           on_off.empty() ? "" : " ", on_off));
  PortState& port = args.port(session);
  args.done();
  const WritePlan plan = planModuleControl(session, port, *control);
  applyModuleControl(session, port, *control, plan, output.out);
}

void txdis(Session& session, Args& args) {
  PortState& port = args.port(session);
  // Order: port, then on or off; true disables the transmitter.
  const bool disable = args.onOff("on/off");
  args.done();
  session.setTxDisable(port, disable);
}

void dwdm(Session& session, Args& args) {
  PortState& port = args.port(session);
  Dwdm_config_t config{};
  // The grid is given in GHz, capped at 1000, and must then map to a library grid through
  // libraryGrid.
  const unsigned ghz = args.count(("grid (" + libraryGridsGhz() + ")").c_str(), 1000);
  const std::optional<Dwdm_grid_t> grid = libraryGrid(ghz);
  if (!grid)
    args.usage(fmt::format("grid must be {} (GHz), not {}", libraryGridsGhz(), ghz));
  config.grid = *grid;
  // Channel and power must each fit a float, or floatNumber refuses them.
  config.channel = args.floatNumber("channel", "channel");
  config.tx_power = args.floatNumber("tx power (dBm)", "power");
  args.done();
  session.setDwdm(port, config);
}

void fault(Session& session, Args& args) {
  PortState& port = args.port(session);
  const std::string kind = args.word("fault (unresponsive, i2c-errors, tx-fault, rx-los, "
                                     "data-not-ready, module-fault, reset)");
  std::string text;
  if (kind == "i2c-errors") {
    const double rate = args.number("error rate (0 to 1)");
    // The rate must lie from 0 to 1, both ends included. This kind changes the cage's bus, so it
    // does not go through onModule's presence check.
    if (rate < 0 || rate > 1)
      args.usage("error rate must be from 0 to 1");
    args.done();
    SimBackend& sim = simulator(session, args.command());
    sim.chassis().setI2cErrorRate(sim.cageAt(port.names.i2c_path), rate);
    text = fmt::format("bus errors at rate {}", rate);
  } else if (kind == "unresponsive") {
    const bool on = args.onOff("on/off");
    args.done();
    onModule(session, port, args, [on](sim::Module& m) { m.setUnresponsive(on); });
    text = on ? "module stops answering" : "module answers again";
  } else if (kind == "tx-fault" || kind == "rx-los") {
    const bool on = args.onOff("on/off");
    // The optional lane is read inside the callback because lanes needs the module's lane count;
    // done is therefore called after onModule.
    onModule(session, port, args, [&](sim::Module& m) {
      for (const std::size_t lane : lanes(args, m)) {
        sim::LaneConditions conditions = m.laneConditions(lane);
        (kind == "tx-fault" ? conditions.tx_fault : conditions.rx_los) = on;
        m.setLaneConditions(lane, conditions);
      }
    });
    args.done();
    text = fmt::format("{} {}", kind, on ? "raised" : "cleared");
  } else if (kind == "data-not-ready") {
    const Duration how_long = args.duration("duration");
    args.done();
    onModule(session, port, args, [&](sim::Module& m) { m.holdDataNotReady(how_long); });
    text = fmt::format("data not ready for {}", formatDuration(how_long));
  } else if (kind == "module-fault") {
    // The cause defaults to 1 and may be given up to 255, so the uint8_t cast keeps it unchanged.
    unsigned cause = 1;
    if (!args.empty())
      cause = args.count("fault cause", 255);
    args.done();
    onModule(session, port, args,
             [&](sim::Module& m) { m.forceFault(static_cast<uint8_t>(cause)); });
    text = fmt::format("module fault, cause {}", cause);
  } else if (kind == "reset") {
    args.done();
    onModule(session, port, args, [](sim::Module& m) { m.reset(); });
    text = "module reset";
  } else {
    args.usage(fmt::format("unknown fault '{}'", kind));
  }
  session.emit(Event::Kind::Action, port.names.interface, "fault: " + text);
}

void set(Session& session, Args& args) {
  PortState& port = args.port(session);
  const std::string what = args.word("quantity (temperature, voltage, bias, tx-power, rx-power)");
  // The value is read before the quantity is checked, so a wrong number fails before an unknown
  // quantity does.
  const double value = args.number("value");
  const std::map<std::string, const char*> units = {{"temperature", "C"},
                                                    {"voltage", "V"},
                                                    {"bias", "mA"},
                                                    {"tx-power", "dBm"},
                                                    {"rx-power", "dBm"}};
  const auto unit = units.find(what);
  if (unit == units.end())
    args.usage(fmt::format("unknown quantity '{}'", what));
  onModule(session, port, args, [&](sim::Module& m) {
    // Temperature and voltage are module-wide and read no lane; a lane word given for them is then
    // refused by done.
    if (what == "temperature") {
      m.setTemperature(value);
    } else if (what == "voltage") {
      m.setSupplyVoltage(value);
    } else {
      for (const std::size_t lane : lanes(args, m)) {
        if (what == "bias")
          m.setTxBias(lane, value);
        else if (what == "tx-power")
          m.setTxPower(lane, value);
        else
          m.setRxPower(lane, value);
      }
    }
  });
  args.done();
  session.emit(Event::Kind::Action, port.names.interface,
               fmt::format("{} set to {} {}", what, value, unit->second));
}

// The line a module with VDM observables receives (sim::VdmLine).
void fibre(Session& session, Args& args) {
  PortState& port = args.port(session);
  const std::string what = args.word("quantity (osnr, cd)");
  if (what != "osnr" && what != "cd")
    args.usage(fmt::format("unknown quantity '{}' (osnr, cd)", what));
  const double value = args.number(what == "osnr" ? "OSNR in dB" : "dispersion in ps/nm");
  args.done();
  onModule(session, port, args, [&](sim::Module& m) {
    // The current line is copied and only one field changed, so the other VDM values stay as they
    // were.
    sim::VdmLine line = m.vdmLine();
    (what == "osnr" ? line.osnr_db : line.cd_ps_nm) = value;
    m.setVdmLine(line);
  });
  session.emit(Event::Kind::Action, port.names.interface,
               fmt::format("fibre: {} {} {}", what, value, what == "osnr" ? "dB" : "ps/nm"));
}

void laser(Session& session, Args& args) {
  PortState& port = args.port(session);
  const std::string what = args.word("change (degrade)");
  if (what != "degrade")
    args.usage(fmt::format("unknown change '{}' (degrade)", what));
  const double mhz = args.number("frequency offset in MHz");
  args.done();
  onModule(session, port, args, [&](sim::Module& m) {
    // Only the laser offset changes; OSNR and dispersion keep their values.
    sim::VdmLine line = m.vdmLine();
    line.laser_offset_mhz = mhz;
    m.setVdmLine(line);
  });
  session.emit(Event::Kind::Action, port.names.interface,
               fmt::format("laser: {} MHz off its channel", mhz));
}

// "unknown command 'shwo'; did you mean 'show'?", or a hint at help.
std::string unknownCommandMessage(const std::string& word) {
  // Uses nearestName over the console's command names; when it returns nothing the message points
  // to help instead.
  const std::string nearest = nearestName(word, consoleCommandNames());
  if (nearest.empty())
    return fmt::format("unknown command '{}' (help lists the commands)", word);
  return fmt::format("unknown command '{}'; did you mean '{}'?", word, nearest);
}

uint32_t slotArg(Session& session, Args& args) {
  std::string word = args.word("slot");
  // The word "card" may come before the number, so "insert card 3" and "insert 3" read the same
  // slot.
  if (word == "card")
    word = args.word("slot");
  const auto slot = parseUnsigned(word);
  // The slot must be at most 255, and the chassis must already have a card there, for insert as
  // well as remove.
  if (!slot || *slot > 255 || session.chassis().card(static_cast<uint32_t>(*slot)) == nullptr)
    args.usage(fmt::format("no card in slot '{}' of {}", word, session.chassis().source));
  args.done();
  return static_cast<uint32_t>(*slot);
}

} // namespace

std::string Commands::help() {
  return consoleHelp();
}

std::vector<std::string> Commands::completions(std::string_view line) const {
  std::vector<std::string> words;
  std::string current;
  // Only spaces and tabs separate words here, and quotes are not honoured. current ends as the
  // unfinished last word, which is empty when the line ends in a space.
  for (const char c : line) {
    if (c == ' ' || c == '\t') {
      if (!current.empty())
        words.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // Example: "show temp" gives words {"show"}, current "temp" and position 1, so view names
  // starting with "temp" are offered.
  const std::size_t position = words.size(); // of the word being completed
  const std::string command = words.empty() ? "" : words.front();

  std::vector<std::string> candidates;
  const auto ports = [&] {
    for (const PortState& port : session_.ports()) {
      const std::string& name = port.names.interface;
      // Offers the part after the last space, e.g. "1/3/11" from "hundred-gigabit-ethernet
      // 1/3/11". A name without a space is offered whole, since npos + 1 wraps to 0.
      candidates.push_back(name.substr(name.rfind(' ') + 1));
    }
  };
  // Branch order matters: the specific cases come before the general position-1 ports branch, so
  // "insert" and "remove" offer "card" and "module" offers its actions.
  if (position == 0 || (command == "help" && position == 1)) {
    candidates = consoleCommandNames();
  } else if (command == "show" && position == 1) {
    for (const ViewDef& view : views())
      candidates.emplace_back(view.name);
  } else if (command == "show" && position >= 2) {
    ports();
    candidates.push_back("--json");
  } else if (command == "module" && position == 1) {
    candidates = {"reset", "low-power"};
  } else if (command == "module" && position == 2 && words[1] == "low-power") {
    candidates = {"on", "off"};
  } else if (command == "module" && position >= 2) {
    ports();
  } else if ((command == "hexdump" || command == "write") && position >= 1 &&
             words.back().rfind("--", 0) != 0) {
    ports();
    for (const char* option : {"--page", "--bank", "--offset", "--length", "--device", "--json"})
      candidates.emplace_back(option);
  } else if ((command == "insert" || command == "remove") && position == 1) {
    candidates = {"card"};
  } else if (position == 1 && command != "poll" && command != "wait" && command != "help") {
    ports();
  } else if (command == "fault" && position == 2) {
    candidates = {"unresponsive",   "i2c-errors",   "tx-fault", "rx-los",
                  "data-not-ready", "module-fault", "reset"};
  } else if (command == "fibre" && position == 2) {
    candidates = {"osnr", "cd"};
  } else if (command == "laser" && position == 2) {
    candidates = {"degrade"};
  } else if (command == "set" && position == 2) {
    candidates = {"temperature", "voltage", "bias", "tx-power", "rx-power"};
  } else if ((command == "txdis" && position == 2) ||
             (command == "fault" && position == 3 &&
              (words[2] == "unresponsive" || words[2] == "tx-fault" || words[2] == "rx-los"))) {
    candidates = {"on", "off"};
  }

  std::vector<std::string> matching;
  for (const auto& candidate : candidates) {
    // A candidate matches when it starts with current; an empty current matches every candidate.
    if (candidate.compare(0, current.size(), current) == 0)
      matching.push_back(candidate);
  }
  return matching;
}

bool Commands::run(std::string_view line) {
  Words words;
  try {
    // A quoting error from splitWords becomes a CommandError like any other failing command.
    words = splitWords(line);
  } catch (const std::invalid_argument& e) {
    throw CommandError(e.what());
  }
  // A blank line, or one whose first word starts with '#', does nothing and keeps the console
  // running.
  if (words.empty() || words.front().front() == '#')
    return true;
  // Only the command word is lowercased; each handler decides about its own arguments.
  const std::string command = lowerCase(words.front());
  Args args(command, Words(words.begin() + 1, words.end()));

  // This is the only way run returns false, which ends the console.
  if (command == "quit" || command == "exit") {
    args.done();
    return false;
  }
  if (command == "help" || command == "?") {
    const auto topic = args.optionalWord();
    args.done();
    if (!topic) {
      fmt::print(output_.out, "{}", help());
    } else if (const auto text = consoleCommandHelp(lowerCase(*topic))) {
      fmt::print(output_.out, "{}", *text);
    } else {
      args.usage(unknownCommandMessage(lowerCase(*topic)));
    }
  } else if (command == "plug") {
    plug(session_, args, false);
  } else if (command == "swap") {
    plug(session_, args, true);
  } else if (command == "unplug") {
    unplug(session_, args);
  } else if (command == "poll") {
    poll(session_, args);
  } else if (command == "wait") {
    // Advances the session clock only; unlike poll, it makes no session.poll call itself.
    const Duration d = args.duration("duration");
    args.done();
    session_.advance(d);
  } else if (command == "show") {
    show(session_, args, output_);
  } else if (command == "firmware") {
    firmware(session_, args, output_);
  } else if (command == "hexdump") {
    hexdump(session_, args, output_);
  } else if (command == "write") {
    write(session_, args, output_);
  } else if (command == "module") {
    module(session_, args, output_);
  } else if (command == "txdis") {
    txdis(session_, args);
  } else if (command == "dwdm") {
    dwdm(session_, args);
  } else if (command == "fault") {
    fault(session_, args);
  } else if (command == "set") {
    set(session_, args);
  } else if (command == "fibre") {
    fibre(session_, args);
  } else if (command == "laser") {
    laser(session_, args);
  } else if (command == "insert") {
    session_.insertCard(slotArg(session_, args));
  } else if (command == "remove") {
    session_.removeCard(slotArg(session_, args));
  } else if (command == "time") {
    args.done();
    // Prints the elapsed time, the backend's name and the number of polls made so far.
    fmt::print(output_.out, "{} on the {} clock, {} polls\n", formatDuration(session_.now()),
               session_.backend().name(), session_.polls());
  } else {
    throw CommandError(unknownCommandMessage(command));
  }
  // Output that did not arrive ends the run: nothing after it would either.
  flushOutput(output_.out);
  return true;
}

} // namespace haltcv::tool
