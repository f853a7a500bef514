/*
 * Registers `firmware`, checks its options before any session exists, and runs one action on one
 * cage. checkFirmwareOptions must run first: actionOf dereferences the parsed action kind and, for
 * download, takes the first operand as the file, relying on the IsMember check and the operand
 * count. runFirmware then inserts and settles modules, resolves the single cage, asks for
 * confirmation unless the action is show or --yes is given, chooses the output style and hands
 * over to runFirmwareAction.
 */
#include "cli/firmware_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "cli/command_line.h"
#include "cli/completion.h"
#include "console/firmware_actions.h"
#include "core/exit_status.h"
#include "core/port_refs.h"
#include "core/text.h"

namespace haltcv::tool {

namespace {

using Kind = FirmwareAction::Kind;

constexpr const char* kCommand = "firmware";

FirmwareAction actionOf(const FirmwareOptions& options) {
  FirmwareAction action;
  // The action name has already passed IsMember, so the kind is always found.
  action.kind = *firmwareActionKind(options.action);
  // Both flags together are refused earlier; with neither, the mechanism keeps its default.
  if (options.lpl)
    action.mechanism = TCV_FW_WRITE_LPL;
  if (options.epl)
    action.mechanism = TCV_FW_WRITE_EPL;
  // An empty or invalid delay becomes zero; the earlier 65535ms cap keeps the cast exact, so "2s"
  // gives 2000.
  const auto delay = parseDuration(options.delay);
  action.delay_ms = static_cast<uint16_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(delay.value_or(Duration{})).count());
  if (action.kind == Kind::Download)
    action.file = options.operands.front();
  return action;
}

std::vector<std::string> interfaceWords(const FirmwareOptions& options) {
  const bool download = options.action == "download";
  // For download the first operand is the file and the rest name the cage: ["fw.bin", "1/3/11"]
  // gives ["1/3/11"].
  return std::vector<std::string>(options.operands.begin() + (download ? 1 : 0),
                                  options.operands.end());
}

// Asks on the terminal; anything but y or yes is no.
bool confirmed(const std::string& summary) {
  fmt::print(stderr, "haltcv: {}? [y/N] ", summary);
  std::fflush(stderr);
  std::string answer;
  // End of input or a read failure counts as no.
  if (!std::getline(std::cin, answer))
    return false;
  // The answer is trimmed and lowercased, so " Yes " is accepted.
  const std::string word = lowerCase(std::string(trim(answer)));
  return word == "y" || word == "yes";
}

} // namespace

CLI::App* addFirmwareCommand(CLI::App& app, FirmwareOptions& options) {
  CLI::App* firmware = app.add_subcommand(
      "firmware", "Firmware of a CMIS module through its command data block: show the banks, "
                  "download a file to the inactive bank, run it, commit it, or abort a download");
  // IsMember also puts the allowed names into the type name, which completion reads.
  firmware->add_option("action", options.action, "show, download, run, commit or abort")
      ->required()
      ->check(CLI::IsMember(firmwareActionNames()));
  firmware
      ->add_option("operands", options.operands,
                   "download: FILE then INTERFACE; the others: INTERFACE, "
                   "'hundred-gigabit-ethernet 1/3/11' or its numbers, 1/3/11")
      ->required();
  firmware->add_flag("--json", options.json,
                     "show: JSON; the others: JSON lines even on a terminal (always on a pipe)");
  firmware->add_flag("-y,--yes", options.yes, "Do it without asking");
  firmware->add_flag("--lpl", options.lpl, "download: write blocks through the local payload");
  firmware->add_flag("--epl", options.epl,
                     "download: write blocks through the extended payload pages (the default "
                     "where the module offers them)");
  firmware
      ->add_option("--delay", options.delay, "run: time between the module's reply and its reset")
      ->type_name(kArgDuration)
      ->capture_default_str();
  return firmware;
}

void checkFirmwareOptions(const FirmwareOptions& options, bool hardware, bool allow_write) {
  const auto kind = firmwareActionKind(options.action);
  const bool download = kind == Kind::Download;
  // Download needs at least two operands, the others at least one; extra words pass here and
  // runFirmware checks they name one cage.
  if (options.operands.size() < (download ? 2u : 1u))
    throw UsageError(download ? "download needs FILE and INTERFACE" : "give the INTERFACE",
                     kCommand);
  if (options.lpl && options.epl)
    throw UsageError("--lpl and --epl exclude each other", kCommand);
  if ((options.lpl || options.epl) && !download)
    throw UsageError("--lpl and --epl apply to download", kCommand);
  const auto delay = parseDuration(options.delay);
  // delay_ms is 16 bits, so "70s" (70000ms) is refused along with text that is not a duration.
  if (!delay || std::chrono::duration_cast<std::chrono::milliseconds>(*delay).count() > 0xFFFF)
    throw UsageError(fmt::format("--delay {}: give a duration up to 65535ms", options.delay),
                     kCommand);
  // On hardware every firmware action, show included, needs --allow-write.
  if (hardware && !allow_write)
    throw UsageError("firmware sends CDB commands, which write to the module: give "
                     "--allow-write",
                     kCommand);
}

int runFirmware(Session& session, const FirmwareOptions& options, bool colour) {
  session.insertAll();
  session.settle(session.backend().simulator() != nullptr ? 12 : 2);
  const std::vector<std::string> refs = portRefs(interfaceWords(options));
  // Several interface words may resolve to more than one cage; exactly one is required.
  if (refs.size() != 1)
    throw UsageError("name one interface", kCommand);
  PortState* port = nullptr;
  try {
    port = &session.port(refs.front());
  } catch (const CommandError& e) {
    throw UsageError(e.what(), kCommand);
  }
  const FirmwareAction action = actionOf(options);
  const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  // show never asks; the others ask unless --yes, and with no terminal on standard input they
  // refuse rather than read an answer.
  if (action.kind != Kind::Show && !options.yes) {
    if (::isatty(STDIN_FILENO) == 0)
      throw UsageError(fmt::format("{}: give --yes to do it without being asked (standard input "
                                   "is no terminal to ask on)",
                                   firmwareActionSummary(*port, action)),
                       kCommand);
    if (!confirmed(firmwareActionSummary(*port, action))) {
      fmt::print(stderr, "haltcv: nothing done\n");
      // Declining is an ordinary error exit, not a usage error.
      return kExitError;
    }
  }
  FirmwareOutput output;
  output.colour = colour;
  output.json = options.json;
  // show keeps the default style; the others use JSON lines with --json or when standard output is
  // not a terminal, a progress bar otherwise.
  if (action.kind != Kind::Show)
    output.style = options.json || !terminal ? FirmwareOutput::Style::JsonLines
                                             : FirmwareOutput::Style::ProgressBar;
  runFirmwareAction(session, *port, action, output);
  return kExitOk;
}

} // namespace haltcv::tool
