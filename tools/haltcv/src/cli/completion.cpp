#include "cli/completion.h"

#include <algorithm>
#include <functional>
#include <regex>
#include <set>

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

// The type name without what validators add: "FILE" of "FILE:{a,b}".
std::string typeWord(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  return type.substr(0, type.find(':'));
}

// What the words before the one typed said.
struct LineSoFar {
  const CLI::App* command = nullptr;
  std::string chassis_file;
  std::vector<std::string> positionals; // the command's
  std::set<const CLI::Option*> options; // given already
};

// The values an argument takes, by its type name.
std::vector<std::string> valuesOf(const CLI::App& app, const CLI::Option& option,
                                  const LineSoFar& line,
                                  const std::function<std::vector<std::string>()>& modules) {
  std::vector<std::string> values = allowedValues(option);
  if (!values.empty())
    return values;
  const std::string type = typeWord(option);
  if (type == kArgFile)
    return {kFileCandidate};
  if (type == kArgModule) {
    values = modules();
    values.push_back(kFileCandidate);
    return values;
  }
  if (type == kArgInterface)
    return interfaces(line.chassis_file);
  if (type == kArgCommand)
    return commandNames(app);
  return {}; // kArgDuration, numbers, free text
}

// Long names of `app`'s options not given yet (those that take a value
// each time may come again), each once.
void addOptionNames(const CLI::App& app, const LineSoFar& line, std::vector<std::string>& names) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional())
      continue;
    const bool repeatable = option->get_expected_min() > 0 &&
                            option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
    if (line.options.count(option) != 0 && !repeatable)
      continue;
    for (const std::string& name : option->get_lnames()) {
      const std::string word = "--" + name;
      if (std::find(names.begin(), names.end(), word) == names.end())
        names.push_back(word);
    }
  }
}

} // namespace

std::vector<std::string> completions(const CLI::App& app, const std::vector<std::string>& words,
                                     const std::function<std::vector<std::string>()>& modules) {
  if (words.empty())
    return {};
  LineSoFar line;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& word = words[i];
    if (isOption(word)) {
      const std::size_t equals = word.find('=');
      const CLI::Option* option = findOption(app, line.command, word.substr(0, equals));
      if (option == nullptr)
        continue;
      line.options.insert(option);
      if (equals != std::string::npos || option->get_expected_min() == 0)
        continue;
      if (i + 2 == words.size()) // the word typed is this option's value
        return valuesOf(app, *option, line, modules);
      if (option->check_name("--chassis"))
        line.chassis_file = words[i + 1];
      ++i;
    } else if (line.command == nullptr) {
      for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->check_name(word))
          line.command = sub;
      }
      if (line.command == nullptr)
        return {};
    } else {
      line.positionals.push_back(word);
    }
  }

  std::vector<std::string> candidates;
  const std::string& typed = words.back();
  if (isOption(typed)) {
    if (line.command != nullptr)
      addOptionNames(*line.command, line, candidates);
    addOptionNames(app, line, candidates); // the tool's options may follow the command
    return candidates;
  }
  if (line.command == nullptr)
    return commandNames(app);
  // The command's positionals in order; the last may take several words.
  const auto positionals =
      line.command->get_options([](const CLI::Option* o) { return o->get_positional(); });
  if (positionals.empty())
    return {};
  const std::size_t given = line.positionals.size();
  const CLI::Option* next = positionals[std::min(given, positionals.size() - 1)];
  if (given >= positionals.size() && next->get_expected_max() <= 1)
    return {};
  // firmware ACTION [FILE] INTERFACE: the file comes first for download.
  if (next->get_name() == "operands") {
    if (given == 1 && line.positionals.front() == "download")
      return {kFileCandidate};
    return interfaces(line.chassis_file);
  }
  // write INTERFACE VALUE...: the interface, then bytes.
  if (next->get_name() == "words" && line.command->get_name() == "write")
    return given == 0 ? interfaces(line.chassis_file) : std::vector<std::string>{};
  // module reset INTERFACE, module low-power on|off INTERFACE.
  if (next->get_name() == "words" && line.command->get_name() == "module") {
    if (given == 0)
      return {"reset", "low-power"};
    if (given == 1 && line.positionals.front() == "low-power")
      return {"on", "off"};
    return interfaces(line.chassis_file);
  }
  return valuesOf(app, *next, line, modules);
}

} // namespace haltcv::tool
