/*
 * Registers the hexdump, write and module subcommands on a CLI11 app, checks their words before a
 * session exists, and runs them against a Session. Each add function binds options into a
 * MemoryOptions or ModuleOptions. The matching check function validates the interface word count,
 * the memory range and --allow-write on hardware. The run function parses the same words again,
 * then settles the session, finds the port, plans, confirms and applies. Errors thrown by lower
 * layers (CommandError, std::invalid_argument) are rethrown as UsageError naming the subcommand.
 */
#include "cli/memory_commands.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

#include "cli/command_line.h"
#include "cli/completion.h"
#include "console/memory_actions.h"
#include "core/chassis_file.h"
#include "core/exit_status.h"
#include "core/port_refs.h"
#include "core/text.h"

namespace haltcv::tool {

namespace {

const char* const kPageHelp = "Upper page in hex (10, 10h, 0x10), or a0 / a2 for the SFF-8472 "
                              "addresses 0x50 / 0x51";

// Binds --page, --device and --bank as raw words into one MemoryWords; hexdump and write both use
// it, and memoryRange parses the words later.
void addPlaceOptions(CLI::App& command, MemoryWords& words) {
  command.add_option("--page", words.page, kPageHelp);
  command.add_option("--device", words.device, "Device address: 0x50 (A0h) or 0x51 (A2h)");
  command.add_option("--bank", words.bank, "CMIS bank of the upper page (0-3)");
}

// The interface: one word, or a port type word and its numbers.
std::size_t interfaceWordCount(const std::vector<std::string>& words, std::size_t from) {
  // Past the end there is no interface, so the count is 0.
  if (from >= words.size())
    return 0;
  // Example: {"hundred-gigabit-ethernet", "1/3/11", "0x10"} gives 2 when portTypeFromWord knows
  // the first word; {"1/3/11", "0x10"} gives 1. A type word that is the last word counts alone as
  // 1.
  return portTypeFromWord(words[from]) && from + 1 < words.size() ? 2 : 1;
}

// Joins count words starting at from with single spaces, e.g. "hundred-gigabit-ethernet" and
// "1/3/11" become "hundred-gigabit-ethernet 1/3/11"; the caller keeps from + count within words.
std::string interfaceRef(const std::vector<std::string>& words, std::size_t from,
                         std::size_t count) {
  std::string ref;
  for (std::size_t i = from; i < from + count; ++i)
    ref += (ref.empty() ? "" : " ") + words[i];
  return ref;
}

PortState& portNamed(Session& session, const std::string& ref, const char* command) {
  // Session::port reports an unknown interface as CommandError; it is rethrown as a UsageError
  // tagged with the subcommand.
  try {
    return session.port(ref);
  } catch (const CommandError& e) {
    throw UsageError(e.what(), command);
  }
}

MemoryRange rangeOf(const MemoryOptions& options, const char* command) {
  try {
    return memoryRange(options.memory);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what(), command);
  }
}

// Every word after the interface must be a byte: {"1/3/11", "0x10", "16", "10h"} skips 1 word and
// parses the other three. Both checkWriteOptions and runWrite call this, so a bad value is refused
// before any session work.
std::vector<uint8_t> valuesOf(const MemoryOptions& options) {
  const std::size_t first = interfaceWordCount(options.words, 0);
  std::vector<uint8_t> values;
  for (std::size_t i = first; i < options.words.size(); ++i) {
    const auto value = parseByteNumber(options.words[i]);
    if (!value)
      throw UsageError(fmt::format("value '{}': give a byte, 0-255 or 0x00-0xff", options.words[i]),
                       "write");
    values.push_back(static_cast<uint8_t>(*value));
  }
  return values;
}

// Asks on the terminal; anything but y or yes is no. Without a terminal,
// --yes must say it.
bool confirmed(const std::string& summary, bool yes, const char* command) {
  // --yes answers without reading standard input.
  if (yes)
    return true;
  // With no terminal the command fails as a usage error instead of reading a line that nobody
  // typed.
  if (::isatty(STDIN_FILENO) == 0)
    throw UsageError(fmt::format("{}: give --yes to do it without being asked (standard input is "
                                 "no terminal to ask on)",
                                 summary),
                     command);
  // The prompt goes to standard error and is flushed before getline blocks, so it shows even when
  // standard output is redirected.
  fmt::print(stderr, "haltcv: {}? [y/N] ", summary);
  std::fflush(stderr);
  std::string answer;
  // End of input counts as no.
  if (!std::getline(std::cin, answer))
    return false;
  // The answer is trimmed and lowercased, so " Yes " is accepted.
  const std::string word = lowerCase(std::string(trim(answer)));
  if (word == "y" || word == "yes")
    return true;
  fmt::print(stderr, "haltcv: nothing done\n");
  return false;
}

void settle(Session& session) {
  session.insertAll();
  // Every port is inserted first. session.settle is passed 12 on the simulator backend and 2 on
  // any other.
  session.settle(session.backend().simulator() != nullptr ? 12 : 2);
}

} // namespace

CLI::App* addHexdumpCommand(CLI::App& app, MemoryOptions& options) {
  CLI::App* hexdump = app.add_subcommand(
      "hexdump", "Show bytes of a module as hexdump -C does: lower memory and page 00h, any "
                 "upper page and CMIS bank, SFF-8472 A0h or A2h");
  // The interface is positional and required, and its words fill options.words.
  hexdump
      ->add_option("interface", options.words,
                   "The cage: 'hundred-gigabit-ethernet 1/3/11' or its numbers, 1/3/11")
      ->type_name(kArgInterface)
      ->required();
  addPlaceOptions(*hexdump, options.memory);
  hexdump->add_option("--offset", options.memory.offset,
                      "First byte, 0-255 (decimal, or 0x80 / 80h); 128 with --page, else 0");
  hexdump->add_option("--length", options.memory.length,
                      "Bytes to show (to byte 255 if not given)");
  hexdump->add_flag("--json", options.json, "One JSON document instead of the dump");
  return hexdump;
}

CLI::App* addWriteCommand(CLI::App& app, MemoryOptions& options) {
  CLI::App* write = app.add_subcommand(
      "write", "Write bytes of a module that its memory map names as host controls (read-only, "
               "reserved and unconfirmed registers are refused)");
  // One positional collects the interface and the values; interfaceWordCount later finds where the
  // values start.
  write->add_option("words", options.words, "INTERFACE, then the bytes to write: 0x10 16 10h")
      ->required();
  addPlaceOptions(*write, options.memory);
  write->add_option("--offset", options.memory.offset, "First byte written, 0-255")->required();
  write->add_flag("-y,--yes", options.yes, "Do it without asking");
  return write;
}

CLI::App* addModuleCommand(CLI::App& app, ModuleOptions& options) {
  CLI::App* module = app.add_subcommand(
      "module", "Reset a module or change its low-power request through the standard registers "
                "(CMIS lower byte 26, SFF-8636 byte 93), and show what the library does then");
  module
      ->add_option("words", options.words,
                   "reset INTERFACE, low-power on INTERFACE or low-power off INTERFACE")
      ->required();
  module->add_flag("-y,--yes", options.yes, "Do it without asking");
  return module;
}

void checkHexdumpOptions(const MemoryOptions& options) {
  // Every word must belong to the interface: {"1/3/11", "extra"} counts 1 of 2 words and is
  // refused.
  if (interfaceWordCount(options.words, 0) != options.words.size())
    throw UsageError("name one interface", "hexdump");
  // Called only so that a bad --page, --device, --bank, --offset or --length fails here.
  rangeOf(options, "hexdump");
}

void checkWriteOptions(const MemoryOptions& options, bool hardware, bool allow_write) {
  // valuesOf throws on a non-byte word first. It returns empty when only the interface (or
  // nothing) is given.
  if (valuesOf(options).empty())
    throw UsageError("give the INTERFACE and at least one value", "write");
  rangeOf(options, "write");
  if (hardware && !allow_write)
    throw UsageError("write writes to the module: give --allow-write", "write");
}

void checkModuleOptions(const ModuleOptions& options, bool hardware, bool allow_write) {
  const auto& w = options.words;
  const std::string action = w.empty() ? "" : w.front();
  // low-power is followed by on or off, so its interface starts at word 2. For reset it starts at
  // word 1.
  const std::size_t skip = action == "low-power" ? 2 : 1;
  if (action != "reset" && action != "low-power")
    throw UsageError(
        fmt::format("'{}': give reset or low-power on|off, then the INTERFACE", action), "module");
  // Example: {"low-power", "on", "1/3/11"} asks moduleControl for ("low-power", "on"). Reset
  // always passes an empty second word.
  if (!moduleControl(action, action == "low-power" && w.size() > 1 ? w[1] : ""))
    throw UsageError("low-power takes on or off, then the INTERFACE", "module");
  // Here the example needs size 3 > skip 2, and the interface count from word 2 is 1, which equals
  // 3 - 2.
  if (w.size() <= skip || interfaceWordCount(w, skip) != w.size() - skip)
    throw UsageError("name one interface", "module");
  if (hardware && !allow_write)
    throw UsageError("module writes to the module: give --allow-write", "module");
}

int runHexdump(Session& session, const MemoryOptions& options) {
  // The range is parsed before settle, so bad options fail before the ports are touched.
  const MemoryRange range = rangeOf(options, "hexdump");
  settle(session);
  PortState& port =
      portNamed(session, interfaceRef(options.words, 0, options.words.size()), "hexdump");
  showMemory(session, port, range, options.json, stdout);
  return kExitOk;
}

int runWrite(Session& session, const MemoryOptions& options) {
  MemoryRange range = rangeOf(options, "write");
  const std::vector<uint8_t> values = valuesOf(options);
  settle(session);
  PortState& port = portNamed(
      session, interfaceRef(options.words, 0, interfaceWordCount(options.words, 0)), "write");
  // The plan is built before asking, so the question shows the summary of this plan; declining
  // returns kExitError with nothing written.
  const WritePlan plan = planWrite(session, port, range, values);
  if (!confirmed(writeSummary(port, plan), options.yes, "write"))
    return kExitError;
  applyWrite(session, port, plan, stdout);
  return kExitOk;
}

int runModule(Session& session, const ModuleOptions& options,
              const std::function<void()>& controlling) {
  const auto& w = options.words;
  // This relies on checkModuleOptions: front(), w[1] for low-power and the dereferenced
  // moduleControl result are not checked again here.
  const bool low_power = w.front() == "low-power";
  const ModuleControl control = *moduleControl(w.front(), low_power ? w[1] : "");
  const std::size_t skip = low_power ? 2 : 1;
  settle(session);
  PortState& port = portNamed(session, interfaceRef(w, skip, w.size() - skip), "module");
  const WritePlan plan = planModuleControl(session, port, control);
  const std::string summary =
      fmt::format("{} {}", moduleControlName(control), port.names.interface);
  if (!confirmed(summary, options.yes, "module"))
    return kExitError;
  // Runs only after confirmation and just before the control is applied. A declined question never
  // reaches it.
  controlling();
  applyModuleControl(session, port, control, plan, stdout);
  return kExitOk;
}

} // namespace haltcv::tool
