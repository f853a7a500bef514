/*
 * Turns CLI11 parse failures and unknown command words into the tool's one-line usage errors, and
 * prints help. reportParseError answers help and version requests on standard output with status
 * 0. For any other error it finds the last parsed command, drops it when the failing option
 * belongs to the tool rather than the command, rewrites CLI11's wording through messageOf, prints
 * the result through printUsageError and returns kExitUsage. unknownCommand scans raw arguments
 * for the first word that is neither an option nor an option's value, and printHelp throws
 * UsageError with its message when asked about a name it cannot find.
 */
#include "cli/command_line.h"

#include <cctype>
#include <regex>

#include <fmt/format.h>

#include "core/exit_status.h"
#include "core/nearest.h"
#include "core/text.h"

namespace haltcv::tool {

namespace {

// "; did you mean 'show'?" or nothing.
std::string didYouMean(const std::string& word, const std::vector<std::string>& names) {
  // An empty result from nearestName means no name was close enough, so no hint is added.
  const std::string nearest = nearestName(word, names);
  return nearest.empty() ? std::string() : fmt::format("; did you mean '{}'?", nearest);
}

// Only long names are collected, each with "--" put back in front, so a mistyped short option
// never gets a suggestion.
std::vector<std::string> optionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames())
      names.push_back("--" + name);
  }
  return names;
}

// The command the error belongs to: the last one named on the line.
const CLI::App* commandOf(const CLI::App& app) {
  // Stays nullptr when no subcommand was parsed, which callers read as an error of the tool
  // itself.
  const CLI::App* command = nullptr;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return s->parsed(); }))
    command = sub;
  return command;
}

// The first letter is lowered only when the second is lower case or there is no second, so "Could
// not" becomes "could not" while a leading all-caps word such as "TEXT" is kept.
std::string withLowerFirst(std::string text) {
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) != 0 &&
      (text.size() < 2 || std::islower(static_cast<unsigned char>(text[1])) != 0))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Whether the option named at the start of a message ("--bus: ...") is one
// of the tool's own rather than of the command.
bool namesToolOption(const CLI::App& app, const CLI::App* command, const std::string& what) {
  // Group 1 takes everything up to the first space or colon. The result is true only when a
  // command was parsed, that command lacks the option, and the tool itself has it.
  static const std::regex named(R"(^(-[^ :]+): .*)");
  std::smatch m;
  return command != nullptr && std::regex_match(what, m, named) &&
         command->get_option_no_throw(m[1]) == nullptr && app.get_option_no_throw(m[1]) != nullptr;
}

// CLI11's words for the common faults, said as the rest of the tool says
// things.
std::string messageOf(const CLI::App& app, const CLI::App* command, const CLI::ParseError& error) {
  const std::string what = error.what();
  std::smatch m;
  // "--interval: 1 required TEXT missing"
  static const std::regex missing(R"(^(\S+): \d+ required \S+ missing$)");
  if (std::regex_match(what, m, missing))
    return fmt::format("{} needs a value", m[1].str());
  // "--bus: can not in {sim,i2c-dev}"
  static const std::regex not_in(R"(^(\S+): (.*) not in \{(.*)\}$)");
  // For example, "--bus: i2c not in {sim,i2c-dev}" becomes "--bus: 'i2c' is not one of sim,
  // i2c-dev", followed by a hint when nearestName finds one.
  if (std::regex_match(what, m, not_in)) {
    std::vector<std::string> allowed;
    std::string list;
    std::string rest = m[3];
    for (std::size_t start = 0;;) {
      const std::size_t comma = rest.find(',', start);
      // On the last item comma is npos, and substr clamps the length, so the rest of the list is
      // taken.
      allowed.push_back(rest.substr(start, comma - start));
      if (comma == std::string::npos)
        break;
      start = comma + 1;
    }
    for (const std::string& value : allowed)
      list += (list.empty() ? "" : ", ") + value;
    return fmt::format("{}: '{}' is not one of {}{}", m[1].str(), m[2].str(), list,
                       didYouMean(m[2], allowed));
  }
  // "The following argument(s) was/were not expected: --jsn x"
  static const std::regex extras(R"(^The following arguments? (?:was|were) not expected: (.*)$)");
  if (std::regex_match(what, m, extras)) {
    const std::string words = m[1];
    // Only the first unexpected word is reported; with no space in it, find gives npos and the
    // whole text is used.
    const std::string first = words.substr(0, words.find(' '));
    std::vector<std::string> options = optionNames(command != nullptr ? *command : app);
    if (command != nullptr) {
      // Options of the tool may come after the command too.
      for (std::string& name : optionNames(app))
        options.push_back(std::move(name));
    }
    // A lone "-" has size 1, so it is reported as an argument rather than as an option.
    if (first.size() > 1 && first[0] == '-')
      return fmt::format("unknown option '{}'{}", first, didYouMean(first, options));
    return fmt::format("unexpected argument '{}'", first);
  }
  // Any message not matched above is passed on as CLI11 wrote it, only with its first letter
  // lowered.
  return withLowerFirst(what);
}

} // namespace

// Only subcommands with a non-empty group are listed; an empty group is how CLI11 hides a
// subcommand from help.
std::vector<std::string> commandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub :
       app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); }))
    names.push_back(sub->get_name());
  return names;
}

// Returns an empty string when every word is an option or an option's value, or when the first
// plain word names any subcommand, hidden ones included. The word after "--" is always treated as
// the candidate, and an empty result also comes back when "--" is the last word.
std::string unknownCommand(const CLI::App& app, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      if (i + 1 == args.size())
        return {};
      i += 1;
    } else if (word.size() > 1 && word[0] == '-') {
      if (word.find('=') != std::string::npos)
        continue;
      const CLI::Option* option = app.get_option_no_throw(word);
      // An unknown option, or one that takes no value, is assumed to consume nothing, so the next
      // word is still examined as a possible command.
      if (option != nullptr && option->get_expected_min() > 0)
        ++i; // its value
      continue;
    }
    const std::string& name = args[i];
    for (const CLI::App* sub : app.get_subcommands({})) {
      if (sub->check_name(name))
        return {};
    }
    const std::vector<std::string> names = commandNames(app);
    std::string message = fmt::format("unknown command '{}'", name);
    const std::string hint = didYouMean(name, names);
    // When there is a suggestion, the full list of commands is left out.
    if (!hint.empty())
      return message + hint;
    std::string list;
    for (const std::string& command : names)
      list += (list.empty() ? "" : ", ") + command;
    return fmt::format("{} (the commands are {})", message, list);
  }
  return {};
}

int reportParseError(const CLI::App& app, const CLI::ParseError& error) {
  // --help, --help-all, --version: printed on standard output, status 0.
  // (Printed with stdio as everything else is, so that a write error is seen
  // as everywhere else.)
  if (dynamic_cast<const CLI::CallForHelp*>(&error) != nullptr) {
    fmt::print("{}", app.help());
    return kExitOk;
  }
  if (dynamic_cast<const CLI::CallForAllHelp*>(&error) != nullptr) {
    fmt::print("{}", app.help("", CLI::AppFormatMode::All));
    return kExitOk;
  }
  if (dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr) {
    fmt::print("{}\n", error.what());
    return kExitOk;
  }
  // A tool option written after a command still fails inside that command, so the error is moved
  // back to the tool and the usage hint names 'haltcv --help'.
  const CLI::App* command = commandOf(app);
  if (namesToolOption(app, command, error.what()))
    command = nullptr;
  std::string message;
  // Reports "no command given" only when no command was parsed, the error is a RequiredError, no
  // subcommand was selected, and CLI11's text mentions a subcommand.
  if (command == nullptr && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
      app.get_subcommands().empty() &&
      std::string(error.what()).find("subcommand") != std::string::npos) {
    std::string list;
    for (const std::string& name : commandNames(app))
      list += (list.empty() ? "" : ", ") + name;
    message = fmt::format("no command given (the commands are {})", list);
  } else {
    message = messageOf(app, command, error);
  }
  printUsageError(message, command != nullptr ? command->get_name() : std::string());
  return kExitUsage;
}

void printUsageError(const std::string& said, const std::string& command) {
  const std::string message = printableText(said);
  // Flushing first keeps anything already written to standard output ahead of the error when both
  // streams share a terminal or file.
  std::fflush(stdout);
  if (!command.empty()) {
    // With a command, the hint points at that command's own help instead of the tool's.
    fmt::print(stderr, "haltcv: {}: {}\nTry 'haltcv help {}' for more information.\n", command,
               message, command);
  } else {
    fmt::print(stderr, "haltcv: {}\nTry 'haltcv --help' for more information.\n", message);
  }
}

void printHelp(const CLI::App& app, const std::string& command) {
  if (command.empty()) {
    // app.help() would describe the command that was parsed: `help` itself.
    fmt::print("{}",
               app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal));
    return;
  }
  // Only listed commands are searched, so a hidden command is treated as unknown here.
  for (const CLI::App* sub :
       app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); })) {
    if (sub->check_name(command)) {
      // The heading shows the tool's name followed by the command's, rather than the command's
      // name alone.
      fmt::print("{}", sub->get_formatter()->make_help(sub, app.get_name() + " " + sub->get_name(),
                                                       CLI::AppFormatMode::Normal));
      return;
    }
  }
  // The name is passed as a one-word argument list, so the error reads as an unknown command, with
  // a hint or the list of commands.
  throw UsageError(unknownCommand(app, {command}));
}

} // namespace haltcv::tool
