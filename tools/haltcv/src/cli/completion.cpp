#include "cli/completion.h"

#include <regex>

#include "cli/command_line.h"
#include "core/chassis_file.h"
#include "core/embedded.h"

namespace haltcv::tool {

namespace {

bool isOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-';
}

// The values a validator allows, as --help shows them: "TEXT:{sim,i2c-dev}".
std::vector<std::string> allowedValues(const CLI::Option& option) {
  static const std::regex listed(R"(\{([^}]*)\})");
  const std::string type = option.get_type_name();
  std::smatch m;
  std::vector<std::string> values;
  if (!std::regex_search(type, m, listed))
    return values;
  const std::string list = m[1];
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    values.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return values;
}

// The cages' numbers ("1/3/5"), as the console takes them; nothing when the
// chassis cannot be read (completion says nothing about why).
std::vector<std::string> interfaces(const std::string& chassis_file) {
  std::vector<std::string> names;
  try {
    const ChassisDescription chassis =
        chassis_file.empty() ? parseChassis(embedded::kDefaultChassis, "built-in chassis")
                             : loadChassisFile(chassis_file);
    for (const CardDescription& card : chassis.cards) {
      for (const CageDescription& cage : card.cages) {
        const std::string name = cageNames(chassis, card, cage).interface;
        names.push_back(name.substr(name.rfind(' ') + 1));
      }
    }
  } catch (const std::exception&) {
  }
  return names;
}

const CLI::Option* findOption(const CLI::App& app, const CLI::App* command,
                              const std::string& name) {
  const CLI::Option* option = command != nullptr ? command->get_option_no_throw(name) : nullptr;
  return option != nullptr ? option : app.get_option_no_throw(name);
}

void addLongNames(const CLI::App& app, std::vector<std::string>& names) {
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames())
      names.push_back("--" + name);
  }
}

} // namespace

std::vector<std::string> completions(const CLI::App& app, const std::vector<std::string>& words) {
  if (words.empty())
    return {};
  const CLI::App* command = nullptr;
  std::string chassis_file;
  std::size_t positional = 0;
  std::vector<std::string> given; // the command's positional words so far
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& word = words[i];
    if (isOption(word)) {
      if (word.find('=') != std::string::npos)
        continue;
      const CLI::Option* option = findOption(app, command, word);
      if (option == nullptr || option->get_expected_min() == 0)
        continue;
      if (i + 2 == words.size()) { // the word typed is this option's value
        std::vector<std::string> values = allowedValues(*option);
        if (values.empty())
          values.push_back(kFileCandidate);
        return values;
      }
      if (option->check_name("--chassis"))
        chassis_file = words[i + 1];
      ++i;
    } else if (command == nullptr) {
      for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->check_name(word))
          command = sub;
      }
      if (command == nullptr)
        return {};
    } else {
      ++positional;
      given.push_back(word);
    }
  }

  std::vector<std::string> candidates;
  const std::string& typed = words.back();
  if (isOption(typed)) {
    if (command != nullptr)
      addLongNames(*command, candidates);
    addLongNames(app, candidates); // the tool's options may follow the command
    return candidates;
  }
  if (command == nullptr)
    return commandNames(app);
  // The command's positionals in order; the last may take several words.
  const auto positionals =
      command->get_options([](const CLI::Option* o) { return o->get_positional(); });
  if (positionals.empty())
    return {};
  const CLI::Option* next = positionals[std::min(positional, positionals.size() - 1)];
  if (positional >= positionals.size() && next->get_expected_max() <= 1)
    return {};
  if (next->get_name() == "interface")
    return interfaces(chassis_file);
  // firmware ACTION [FILE] INTERFACE: the file comes first for download.
  if (next->get_name() == "operands") {
    if (positional == 1 && given.front() == "download")
      return {kFileCandidate};
    return interfaces(chassis_file);
  }
  // write INTERFACE VALUE...: the interface, then bytes.
  if (next->get_name() == "words" && command->get_name() == "write")
    return positional == 0 ? interfaces(chassis_file) : std::vector<std::string>{};
  // module reset INTERFACE, module low-power on|off INTERFACE.
  if (next->get_name() == "words" && command->get_name() == "module") {
    if (positional == 0)
      return {"reset", "low-power"};
    if (positional == 1 && given.front() == "low-power")
      return {"on", "off"};
    return interfaces(chassis_file);
  }
  if (next->get_name() == "command")
    return commandNames(app);
  return allowedValues(*next);
}

} // namespace haltcv::tool
