/*
 * Describes every console command in one static table and derives three things from it: the
 * summary `help` prints, the text of `help NAME`, and the list of command words with their
 * aliases. Each entry holds the command's usage forms, each with a one-line description, a longer
 * text that only `help NAME` adds, and its aliases. forms() lays out the usage lines for both the
 * summary and the single-command help, so the two always show the same columns. The table is built
 * on its first use and kept until exit.
 */
#include "console/console_help.h"

#include <fmt/format.h>

#include "views/view_registry.h"

namespace haltcv::tool {

namespace {

// One command as help shows it; the name and the aliases are all words that select it, and a form
// whose description is empty prints its usage alone.
struct CommandHelp {
  const char* name;
  // Its forms, each "USAGE  what it does" as the summary lists them.
  std::vector<std::pair<std::string, std::string>> forms;
  // Never null; an empty string means `help NAME` shows the forms and nothing more.
  const char* details; // what `help NAME` adds
  std::vector<const char*> aliases;
};

// A function-local static, so the table is built once, on first call, and viewNames() is read at
// that moment to fill the show entry; the order of entries is the order of the summary and of the
// command names offered for completion.
const std::vector<CommandHelp>& table() {
  static const std::vector<CommandHelp> commands = {
      {"plug",
       {{"plug PORT MODULE", "plug a module (profile name or dump file) into an empty cage"}},
       "The module is a profile shipped with the simulator or a hex-dump file. The next\n"
       "poll sees it. A dump comes in as a module just powered: its volatile controls\n"
       "(CMIS low power and data-path controls, TX disable, masks) start at their\n"
       "power-on values, and the console names the bytes it set back.",
       {}},
      {"swap",
       {{"swap PORT MODULE", "replace the module in a cage between two polls"}},
       "The library sees no removal, only another module at the next poll.",
       {}},
      {"unplug",
       {{"unplug PORT", "pull the module out"},
        {"unplug PORT in DURATION", "pull it out that much later, in the middle of whatever "
                                    "runs then"}},
       "",
       {}},
      {"poll",
       {{"poll [N]", "let one poll interval pass and poll, N times"}},
       "The interval is --interval (1s unless given).",
       {}},
      {"wait", {{"wait DURATION", "let time pass without polling (500ms, 2s, ...)"}}, "", {}},
      {"show",
       {{"show VIEW [PORT...] [--json]", "VIEW: " + viewNames()}},
       "Every cage, or the ports named; --json prints JSON whose keys carry their units.\n"
       "Options may come before or after the ports.",
       {}},
      {"firmware",
       {{"firmware show PORT [--json]", "the CDB, the banks and their versions"},
        {"firmware download FILE PORT [--lpl|--epl]", "download to the inactive bank"},
        {"firmware run PORT [--delay DURATION]", "reset into the inactive image"},
        {"firmware commit PORT", "make the running image the one the module starts"},
        {"firmware abort PORT", "end a download left unfinished"}},
       "CMIS modules with a command data block (CDB). --json: the view as JSON (show),\n"
       "one JSON line per progress step and one per result (the others). download\n"
       "writes EPL blocks where the module offers them, else LPL. run waits for the\n"
       "module to come back (at most 2 s after the delay, 100ms unless given).",
       {}},
      {"hexdump",
       {{"hexdump PORT [--page P] [--bank B] [--offset O] [--length N] [--json]",
         "bytes of the module as hexdump -C shows them"}},
       "Lower memory and page 00h unless --page names an upper page (hex: 11, 11h,\n"
       "0x11) or a0/a2 (SFF-8472 0x50/0x51); --bank a CMIS bank. Offsets and lengths\n"
       "are decimal, or hex as 0x80 or 80h.",
       {}},
      {"write",
       {{"write PORT [--page P] [--bank B] --offset O VALUE...",
         "write host controls of the module"}},
       "Only bytes the module's memory map names as host controls; read-only, reserved\n"
       "and unconfirmed registers are refused with what they are.",
       {}},
      {"module",
       {{"module reset PORT", "software reset (CMIS lower byte 26 bit 3)"},
        {"module low-power on|off PORT", "the software's low-power request (CMIS byte 26 bit 4, "
                                         "SFF-8636 byte 93 bits 1-0)"}},
       "Prints the port's state before, at each change while the polls go on, and\n"
       "after. low-power off is refused while the library holds a DWDM module in low\n"
       "power.",
       {}},
      {"txdis", {{"txdis PORT on|off", "switch the transmitter off or on"}}, "", {}},
      {"dwdm",
       {{"dwdm PORT GRID CH POWER", "send a DWDM configuration (grid 50 or 100 GHz, channel, "
                                    "dBm)"}},
       "The state machine writes it while the module is held in low-power mode.",
       {}},
      {"fault",
       {{"fault PORT unresponsive on|off", ""},
        {"fault PORT i2c-errors RATE", "bus transactions fail at this rate (0 to 1)"},
        {"fault PORT tx-fault|rx-los on|off [LANE]", ""},
        {"fault PORT data-not-ready DURATION", ""},
        {"fault PORT module-fault [CAUSE]", ""},
        {"fault PORT reset", "hardware reset; releases held faults"}},
       "Faults of the simulated module or its bus. Lanes count from 1; all lanes when\n"
       "none is given.",
       {}},
      {"set",
       {{"set PORT temperature|voltage VALUE", ""},
        {"set PORT bias|tx-power|rx-power VALUE [LANE]", "(mA, dBm)"}},
       "A reading of the simulated module: temperature in C, voltage in V.",
       {}},
      {"fibre",
       {{"fibre PORT osnr DB", "the OSNR the module receives (dB in 0.1 nm)"},
        {"fibre PORT cd PS_NM", "the chromatic dispersion it receives (ps/nm)"}},
       "The line of a module with VDM observables (a coherent profile's vdm.line). The\n"
       "observables that follow the line move at once: OSNR, eSNR some 7 dB below it,\n"
       "pre-FEC BER rising as the OSNR falls, FERC once the BER is past what the FEC\n"
       "corrects, dispersion.",
       {}},
      {"laser",
       {{"laser PORT degrade MHZ", "the laser drifts MHZ off its channel (0: back on it)"}},
       "Moves the laser frequency error and CFO observables of a module with VDM.",
       {}},
      {"insert", {{"insert card SLOT", "report a card inserted"}}, "", {}},
      {"remove", {{"remove card SLOT", "report a card removed"}}, "", {}},
      {"time", {{"time", "the clock the polls run on"}}, "", {}},
      {"help", {{"help [COMMAND]", "this summary, or what one command does"}}, "", {"?"}},
      {"quit", {{"quit", "leave the console (so does the end of input)"}}, "", {"exit"}},
  };
  return commands;
}

// Descriptions start at column 34 (two spaces plus a 31-wide usage field): "poll [N]" is padded
// out to 31 characters, while a usage of 31 or more, such as the 41-character firmware download
// form, gets three spaces instead so it never runs into its description.
std::string forms(const CommandHelp& command) {
  std::string text;
  for (const auto& [usage, what] : command.forms) {
    if (what.empty())
      text += fmt::format("  {}\n", usage);
    else if (usage.size() < 31)
      text += fmt::format("  {:<31}{}\n", usage, what);
    else
      text += fmt::format("  {}   {}\n", usage, what);
  }
  return text;
}

} // namespace

// Each command's name comes before its own aliases, in table order, so "help" is followed by "?"
// and "quit" by "exit".
std::vector<std::string> consoleCommandNames() {
  std::vector<std::string> names;
  for (const CommandHelp& command : table()) {
    names.emplace_back(command.name);
    for (const char* alias : command.aliases)
      names.emplace_back(alias);
  }
  return names;
}

// The port-naming note comes first, then every form of every command; the details texts are left
// out and only `help NAME` shows them.
std::string consoleHelp() {
  std::string text =
      R"(Ports are named as the library names them ("ten-gigabit-ethernet 1/3/5") or by
their numbers alone ("1/3/5").

)";
  for (const CommandHelp& command : table())
    text += forms(command);
  return text;
}

// A word matches a command's name or any of its aliases, so "help ?" and "help exit" find the help
// and quit entries; the first match in table order wins, and an unknown word gives nullopt for the
// caller to report.
std::optional<std::string> consoleCommandHelp(const std::string& name) {
  for (const CommandHelp& command : table()) {
    bool match = name == command.name;
    for (const char* alias : command.aliases)
      match = match || name == alias;
    if (!match)
      continue;
    std::string text = forms(command);
    // The details follow the forms after a blank line, and only when there are any.
    if (*command.details != '\0')
      text += fmt::format("\n{}\n", command.details);
    return text;
  }
  return std::nullopt;
}

} // namespace haltcv::tool
