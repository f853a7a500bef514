/*
 * Reads a chassis description from YAML: cards, each with its ports and device-map rows of cages
 * with their optional mux, signals and eeprom, checks them, and turns them into the library's card
 * configs and the names the library uses for each cage. Reader wraps every fault as a
 * ChassisFileError of the form file:line: fault. parseChassis reads each card through readCard,
 * which reads ports and rows and hands both to checkCard; only then are the local slot chosen,
 * cage names compared across cards and, when a check is given, each module name checked. cageNames
 * reads the local card's mpu flag, so the local slot must be set before names are built.
 */
#include "core/chassis_file.h"

#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <yaml-cpp/yaml.h>

#include "core/text.h"
#include "hal_tcv_ll.h"
#include "haltcv/regular_file.h"

namespace haltcv::tool {

namespace {

// Some hundred bytes a cage: room for thousands of cages.
constexpr std::size_t kMaxChassisFileBytes = 1u << 20;

// Reads YAML nodes and turns every fault into "FILE:LINE: fault".
class Reader {
public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  // Both overloads throw, so callers can rely on fail not returning, as the value-returning
  // readers below do.
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw ChassisFileError(fmt::format("{}:{}: {}", source_, line, what));
  }
  [[noreturn]] void fail(const YAML::Node& at, const std::string& what) const {
    fail(lineOf(at), what);
  }
  static int lineOf(const YAML::Node& node) { return node.Mark().line + 1; }

  void expectMap(const YAML::Node& node, const std::string& what) const {
    if (!node.IsMap())
      fail(node, fmt::format("{} must be a mapping of keys to values", what));
  }
  void expectList(const YAML::Node& node, const std::string& what) const {
    if (!node.IsSequence())
      fail(node, fmt::format("'{}' must be a list", what));
  }

  // Every key of the mapping must be one of `known`; the typo is named.
  void onlyKeys(const YAML::Node& map, std::initializer_list<std::string_view> known,
                const std::string& where) const {
    for (const auto& entry : map) {
      const std::string key = entry.first.Scalar();
      bool found = false;
      for (const auto k : known)
        found = found || k == key;
      if (!found)
        fail(entry.first, fmt::format("unknown key '{}' in {}", key, where));
    }
  }

  // A missing key has no node of its own, so the error points at the mapping's line.
  YAML::Node required(const YAML::Node& map, const char* key, const std::string& where) const {
    const YAML::Node node = map[key];
    if (!node)
      fail(map, fmt::format("{} has no '{}'", where, key));
    return node;
  }

  std::string scalar(const YAML::Node& node, const char* key) const {
    if (!node.IsScalar())
      fail(node, fmt::format("'{}' must be a single value", key));
    return node.Scalar();
  }

  // Anything parseUnsigned rejects, or a value above `max`, fails with the range: a port of 256
  // against a max of 255 is refused.
  uint64_t integer(const YAML::Node& node, const char* key, uint64_t max) const {
    const std::string text = scalar(node, key);
    const auto value = parseUnsigned(text);
    if (!value || *value > max)
      fail(node, fmt::format("'{}' must be an integer from 0 to {}, not '{}'", key, max, text));
    return *value;
  }

  // Case is ignored, so "Yes" and "ON" are true; any word outside the six fails.
  bool boolean(const YAML::Node& node, const char* key) const {
    const std::string text = lowerCase(scalar(node, key));
    if (text == "true" || text == "yes" || text == "on")
      return true;
    if (text == "false" || text == "no" || text == "off")
      return false;
    fail(node, fmt::format("'{}' must be true or false, not '{}'", key, node.Scalar()));
  }

  // Callers take front() of the result, which this non-empty check makes valid.
  std::string name(const YAML::Node& node, const char* key) const {
    const std::string text = scalar(node, key);
    if (text.empty())
      fail(node, fmt::format("'{}' must not be empty", key));
    return text;
  }

private:
  std::string source_;
};

// An unknown word fails with every word of port_type_name_map listed as the known ones.
fm_port_type portType(const Reader& reader, const YAML::Node& node) {
  const std::string word = reader.scalar(node, "type");
  if (const auto type = portTypeFromWord(word))
    return *type;
  std::string known;
  for (const auto& [type, word] : port_type_name_map)
    known += fmt::format("{}{}", known.empty() ? "" : ", ", word);
  reader.fail(node, fmt::format("unknown port type '{}' (known: {})", word, known));
}

// medium defaults to Optical and is stored capitalised, as checkCard compares it against
// "Electrical".
chassis::PortConfig readPort(const Reader& reader, const YAML::Node& node) {
  reader.expectMap(node, "a port");
  reader.onlyKeys(node, {"number", "type", "medium"}, "a port");
  chassis::PortConfig port;
  port.number = static_cast<uint8_t>(
      reader.integer(reader.required(node, "number", "a port"), "number", 255));
  port.type = portType(reader, reader.required(node, "type", "a port"));
  port.medium = "Optical";
  if (const YAML::Node medium = node["medium"]) {
    const std::string word = lowerCase(reader.scalar(medium, "medium"));
    if (word == "electrical")
      port.medium = "Electrical";
    else if (word != "optical")
      reader.fail(medium,
                  fmt::format("unknown medium '{}' (optical or electrical)", medium.Scalar()));
  }
  return port;
}

// integer() bounds the address at 0x77 and the check below at 0x08; the channel runs from 0 to 7.
MuxChannel readMux(const Reader& reader, const YAML::Node& node) {
  reader.expectMap(node, "'mux'");
  reader.onlyKeys(node, {"address", "channel"}, "'mux'");
  MuxChannel mux;
  const YAML::Node address = reader.required(node, "address", "'mux'");
  mux.address = static_cast<uint8_t>(reader.integer(address, "address", 0x77));
  if (mux.address < 0x08)
    reader.fail(address, "'address' must be a 7-bit device address from 0x08 to 0x77");
  mux.channel =
      static_cast<uint8_t>(reader.integer(reader.required(node, "channel", "'mux'"), "channel", 7));
  return mux;
}

// Cage signals: each key a sysfs attribute or a GPIO line, with the level at
// which it is asserted. The level is always given: a wrong default would hold
// every module in low power, or read every cage as empty.
struct SignalKey {
  const char* key;
  std::optional<CageSignal> CageSignals::*member;
};
// One table pairs each YAML key with its member, so readSignals and cageSignalsText walk the same
// keys in the same order.
constexpr SignalKey kSignalKeys[] = {
    {"presence", &CageSignals::presence}, {"low-power", &CageSignals::low_power},
    {"reset", &CageSignals::reset},       {"tx-disable", &CageSignals::tx_disable},
    {"tx-fault", &CageSignals::tx_fault}, {"rx-los", &CageSignals::rx_los},
};

// A signal takes exactly one of 'file' and 'gpiochip'; 'line' goes only with 'gpiochip' and is
// required there. The path must be absolute and 'active' must be high or low, case ignored.
CageSignal readSignal(const Reader& reader, const YAML::Node& node, const char* key) {
  const std::string where = fmt::format("'{}'", key);
  reader.expectMap(node, where);
  reader.onlyKeys(node, {"file", "gpiochip", "line", "active"}, where);
  CageSignal signal;
  const YAML::Node file = node["file"];
  const YAML::Node chip = node["gpiochip"];
  if (file && chip)
    reader.fail(node, fmt::format("{} takes 'file' or 'gpiochip', not both", where));
  if (!file && !chip)
    reader.fail(node,
                fmt::format("{} needs 'file' (a sysfs attribute) or 'gpiochip' and 'line'", where));
  if (file) {
    signal.source = CageSignal::Source::File;
    signal.path = reader.name(file, "file");
    if (node["line"])
      reader.fail(node["line"], fmt::format("{}: 'line' goes with 'gpiochip'", where));
  } else {
    signal.source = CageSignal::Source::Gpio;
    signal.path = reader.name(chip, "gpiochip");
    signal.line =
        static_cast<unsigned>(reader.integer(reader.required(node, "line", where), "line", 65535));
  }
  // name() has refused an empty path, so front() has a character to look at.
  if (signal.path.front() != '/')
    reader.fail(file ? file : chip,
                fmt::format("{}: '{}' must be an absolute path", where, signal.path));
  const YAML::Node active = reader.required(node, "active", where);
  const std::string level = lowerCase(reader.scalar(active, "active"));
  if (level != "high" && level != "low")
    reader.fail(active, fmt::format("'active' must be high or low, not '{}'", active.Scalar()));
  signal.active_high = level == "high";
  return signal;
}

// A key absent from the row leaves its member empty, which cageSignalsText shows as a probe or as
// not wired.
CageSignals readSignals(const Reader& reader, const YAML::Node& row) {
  CageSignals signals;
  for (const SignalKey& key : kSignalKeys) {
    if (const YAML::Node node = row[key.key])
      signals.*key.member = readSignal(reader, node, key.key);
  }
  return signals;
}

// "sfp-10g-lr" stays bare; "optics/lr.yaml" becomes the base directory, a slash and that name; an
// absolute path or an empty base directory leaves it as given. ends_with needs the name longer
// than the extension, so ".bin" alone counts as bare.
std::string resolveModule(const std::string& module, const std::string& base_dir) {
  // Bare names are looked up by the simulator in its data directories; a
  // file (a '/' or a profile or dump extension) is taken relative to the
  // chassis file.
  const auto ends_with = [&](std::string_view ext) {
    return module.size() > ext.size() &&
           module.compare(module.size() - ext.size(), ext.size(), ext) == 0;
  };
  const bool is_file = module.find('/') != std::string::npos || ends_with(".yaml") ||
                       ends_with(".yml") || ends_with(".hex") || ends_with(".bin");
  if (!is_file || module.front() == '/' || base_dir.empty())
    return module;
  return base_dir + "/" + module;
}

// `eeprom` and `eeprom-layout`: the cage is reached through the optoe
// driver's file, which owns the bus; a bus or mux of its own would be a
// second way to the same module.
void readEeprom(const Reader& reader, const YAML::Node& node, const std::string& base_dir,
                CageDescription& cage) {
  // 'eeprom-layout' without 'eeprom' is refused; with 'eeprom', neither 'bus' nor 'mux' may be
  // given. A relative path is joined to the chassis file's directory.
  const YAML::Node eeprom = node["eeprom"];
  const YAML::Node layout = node["eeprom-layout"];
  if (!eeprom) {
    if (layout)
      reader.fail(layout, "'eeprom-layout' needs 'eeprom'");
    return;
  }
  for (const char* other : {"bus", "mux"}) {
    if (node[other])
      reader.fail(node[other], fmt::format("a cage reached through 'eeprom' has no '{}'", other));
  }
  cage.eeprom = reader.name(eeprom, "eeprom");
  if (cage.eeprom.front() != '/' && !base_dir.empty())
    cage.eeprom = base_dir + "/" + cage.eeprom;
}

// The layout given, or the one of the cage's form factor: the ports of
// gigabit to 25G and of PON are SFP cages, 40G and 100G ones QSFP or CMIS.
void resolveEepromLayout(const Reader& reader, const YAML::Node& row, CageDescription& cage) {
  // Needs cage.type already set, which checkCard does just before calling it. A given word wins;
  // otherwise 40G and 100G ports get the QSFP layout and every other type the SFP one.
  if (const YAML::Node layout = row["eeprom-layout"]) {
    const std::string word = lowerCase(reader.scalar(layout, "eeprom-layout"));
    if (word == "qsfp")
      cage.eeprom_layout = EepromLayout::Qsfp;
    else if (word == "sfp")
      cage.eeprom_layout = EepromLayout::Sfp;
    else
      reader.fail(layout, fmt::format("unknown eeprom-layout '{}' (qsfp or sfp)", layout.Scalar()));
    return;
  }
  const bool qsfp = cage.type == FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET ||
                    cage.type == FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;
  cage.eeprom_layout = qsfp ? EepromLayout::Qsfp : EepromLayout::Sfp;
}

// The row's type is not kept here: checkCard takes the type from the matching port. cage.line is
// what later errors about this cage point at.
CageDescription readCage(const Reader& reader, const YAML::Node& node,
                         const std::string& base_dir) {
  reader.expectMap(node, "a device-map row");
  const std::string where = "a device-map row";
  reader.onlyKeys(node,
                  {"port", "type", "control-device", "index", "i2c-device", "sff-index", "module",
                   "bus", "mux", "eeprom", "eeprom-layout", "presence", "low-power", "reset",
                   "tx-disable", "tx-fault", "rx-los"},
                  where);
  CageDescription cage;
  cage.line = Reader::lineOf(node);
  cage.port =
      static_cast<uint32_t>(reader.integer(reader.required(node, "port", where), "port", 255));
  cage.control_device =
      reader.name(reader.required(node, "control-device", where), "control-device");
  cage.index = static_cast<uint32_t>(
      reader.integer(reader.required(node, "index", where), "index", UINT32_MAX));
  cage.i2c_device = reader.name(reader.required(node, "i2c-device", where), "i2c-device");
  cage.sff_index = static_cast<uint32_t>(
      reader.integer(reader.required(node, "sff-index", where), "sff-index", UINT32_MAX));
  if (const YAML::Node module = node["module"]) {
    cage.module = resolveModule(reader.name(module, "module"), base_dir);
    cage.module_line = Reader::lineOf(module);
  }
  // The bus defaults to /dev/ and the i2c device name unless 'bus' is given.
  cage.bus = "/dev/" + cage.i2c_device;
  if (const YAML::Node bus = node["bus"])
    cage.bus = reader.name(bus, "bus");
  if (const YAML::Node mux = node["mux"])
    cage.mux = readMux(reader, mux);
  cage.signals = readSignals(reader, node);
  readEeprom(reader, node, base_dir, cage);
  return cage;
}

// Matches each row to its port, fills in its type and refuses what the
// library could not make sense of.
void checkCard(const Reader& reader, const YAML::Node& node, CardDescription& card,
               const std::vector<YAML::Node>& cage_nodes) {
  // cage_nodes runs in step with card.cages and the 'ports' list in step with card.ports, as
  // readCard pushed one entry for each node, so an index picks a node to point errors at.
  std::map<uint32_t, std::size_t> port_at;
  const YAML::Node ports = node["ports"];
  for (std::size_t i = 0; i < card.ports.size(); ++i) {
    if (!port_at.emplace(card.ports[i].number, i).second)
      reader.fail(ports[i], fmt::format("duplicate port number {} on the card in slot {}",
                                        card.ports[i].number, card.slot));
  }

  std::map<uint32_t, int> sff_line;
  std::set<uint32_t> ports_with_row;
  for (std::size_t i = 0; i < card.cages.size(); ++i) {
    CageDescription& cage = card.cages[i];
    const YAML::Node& row = cage_nodes[i];
    const auto port = port_at.find(cage.port);
    if (port == port_at.end())
      reader.fail(row, fmt::format("device-map row for port {} matches no port of the card in "
                                   "slot {}",
                                   cage.port, card.slot));
    const chassis::PortConfig& config = card.ports[port->second];
    // A row may repeat the type, but only one equal to its port's.
    if (const YAML::Node type = row["type"]) {
      const fm_port_type given = portType(reader, type);
      if (given != config.type)
        reader.fail(type, fmt::format("device-map row for port {} says '{}' but the port is "
                                      "'{}': it matches no port of the card",
                                      cage.port, portTypeWord(given), portTypeWord(config.type)));
    }
    cage.type = config.type;
    resolveEepromLayout(reader, row, cage);
    // Electrical ports are refused only after the row has matched a port, so a row naming no port
    // fails first.
    if (config.medium == "Electrical")
      reader.fail(row, fmt::format("device-map row for port {} names an electrical port, which "
                                   "has no cage",
                                   cage.port));
    if (!ports_with_row.insert(cage.port).second)
      reader.fail(row, fmt::format("second device-map row for port {}", cage.port));
    // SFF indexes are unique within the card; the error names the line of the first row that used
    // it.
    const auto [first, fresh] = sff_line.emplace(cage.sff_index, cage.line);
    if (!fresh)
      reader.fail(row["sff-index"], fmt::format("duplicate SFF index {} in slot {} (first at "
                                                "line {})",
                                                cage.sff_index, card.slot, first->second));
  }
  // Every port not marked electrical needs a row, so an optical port without a cage is refused.
  for (std::size_t i = 0; i < card.ports.size(); ++i) {
    const chassis::PortConfig& port = card.ports[i];
    if (port.medium != "Electrical" && ports_with_row.count(port.number) == 0)
      reader.fail(ports[i], fmt::format("port {} ({}) has no device-map row: an optical port "
                                        "needs its cage",
                                        port.number, portTypeWord(port.type)));
  }
}

// line-card defaults to the slot. Ports are read before rows, as checkCard matches each row to a
// port; a card with neither passes.
CardDescription readCard(const Reader& reader, const YAML::Node& node,
                         const std::string& base_dir) {
  reader.expectMap(node, "a card");
  reader.onlyKeys(node,
                  {"name", "slot", "line-card", "mpu", "copper-sfp-sleep", "qsfp-wait-ready",
                   "ports", "device-map"},
                  "a card");
  CardDescription card;
  card.line = Reader::lineOf(node);
  if (const YAML::Node name = node["name"])
    card.name = reader.scalar(name, "name");
  card.slot =
      static_cast<uint8_t>(reader.integer(reader.required(node, "slot", "a card"), "slot", 255));
  card.line_card = card.slot;
  if (const YAML::Node lc = node["line-card"])
    card.line_card = static_cast<uint8_t>(reader.integer(lc, "line-card", 255));
  if (const YAML::Node mpu = node["mpu"])
    card.mpu = reader.boolean(mpu, "mpu");
  if (const YAML::Node sleep = node["copper-sfp-sleep"])
    card.copper_sfp_sleep = reader.boolean(sleep, "copper-sfp-sleep");
  if (const YAML::Node wait = node["qsfp-wait-ready"])
    card.qsfp_wait_ready = reader.boolean(wait, "qsfp-wait-ready");

  if (const YAML::Node ports = node["ports"]) {
    reader.expectList(ports, "ports");
    for (const auto& port : ports)
      card.ports.push_back(readPort(reader, port));
  }
  std::vector<YAML::Node> cage_nodes;
  if (const YAML::Node rows = node["device-map"]) {
    reader.expectList(rows, "device-map");
    for (const auto& row : rows) {
      card.cages.push_back(readCage(reader, row, base_dir));
      cage_nodes.push_back(row);
    }
  }
  checkCard(reader, node, card, cage_nodes);
  return card;
}

// Cages of different cards must not share the names the library reaches
// them by, or two ports would drive one cage.
void checkCageNames(const Reader& reader, const ChassisDescription& chassis) {
  // Names are compared as cageNames builds them, prefixes included, on two keys: the control
  // device with its index, and the i2c path. The error points at the second cage's line and names
  // the first's.
  std::map<std::pair<std::string, uint32_t>, int> control_line;
  std::map<std::string, int> path_line;
  for (const CardDescription& card : chassis.cards) {
    for (const CageDescription& cage : card.cages) {
      const CageNames names = cageNames(chassis, card, cage);
      const auto [control, fresh] =
          control_line.emplace(std::make_pair(names.control_device, cage.index), cage.line);
      if (!fresh)
        reader.fail(cage.line, fmt::format("cage {}#{} is already used at line {}",
                                           names.control_device, cage.index, control->second));
      const auto [path, path_fresh] = path_line.emplace(names.i2c_path, cage.line);
      if (!path_fresh)
        reader.fail(cage.line, fmt::format("i2c device {} is already used at line {}",
                                           names.i2c_path, path->second));
    }
  }
}

} // namespace

// Any layout other than Sfp gives "qsfp".
std::string_view eepromLayoutWord(EepromLayout layout) {
  return layout == EepromLayout::Sfp ? "sfp" : "qsfp";
}

// The first card in that slot, or nullptr; parseChassis refuses duplicate slots, so there is at
// most one.
const CardDescription* ChassisDescription::card(uint32_t slot) const {
  for (const CardDescription& c : cards) {
    if (c.slot == slot)
      return &c;
  }
  return nullptr;
}

// parseChassis only returns a description whose local slot holds a card.
const CardDescription& ChassisDescription::localCard() const {
  const CardDescription* local = card(local_slot);
  if (local == nullptr)
    throw std::logic_error("chassis description without its local card");
  return *local;
}

// The words are the library's own (port_type_name_map), so a name the tool
// builds is the name the library gives. FM_PORT_TYPE_UNNAMED has no word:
// its ports could never be named, and it is not offered. find() only: the
// map's operator[] would add an entry.
std::string_view portTypeWord(fm_port_type type) {
  const auto entry = port_type_name_map.find(type);
  return entry != port_type_name_map.end() ? std::string_view(entry->second) : std::string_view();
}

// Empty names are skipped, so an empty word gives nullopt.
std::optional<fm_port_type> portTypeFromWord(std::string_view word) {
  for (const auto& [type, name] : port_type_name_map) {
    if (!name.empty() && name == word)
      return type;
  }
  return std::nullopt;
}

ChassisDescription parseChassis(std::string_view text, const std::string& source,
                                const std::string& base_dir, const ModuleCheck& check_module) {
  const Reader reader(source);
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::ParserException& e) {
    reader.fail(e.mark.line + 1, e.msg);
  }
  if (!root.IsMap())
    reader.fail(root.IsNull() ? 1 : Reader::lineOf(root),
                "a chassis description is a mapping with 'chassis' and 'cards'");
  reader.onlyKeys(root, {"name", "chassis", "local-slot", "cards"}, "the chassis");

  ChassisDescription chassis;
  chassis.source = source;
  if (const YAML::Node name = root["name"])
    chassis.name = reader.scalar(name, "name");
  if (const YAML::Node index = root["chassis"])
    chassis.chassis = static_cast<uint8_t>(reader.integer(index, "chassis", 255));

  const YAML::Node cards = reader.required(root, "cards", "the chassis");
  reader.expectList(cards, "cards");
  if (cards.size() == 0)
    reader.fail(cards, "the chassis has no cards");
  for (const auto& node : cards) {
    CardDescription card = readCard(reader, node, base_dir);
    // A slot already taken is refused at the second card's 'slot', naming the line of the first.
    if (const CardDescription* other = chassis.card(card.slot))
      reader.fail(node["slot"],
                  fmt::format("slot {} already holds the card at line {}", card.slot, other->line));
    chassis.cards.push_back(std::move(card));
  }

  // A given local-slot must hold a card. Otherwise the first card marked mpu is local, else the
  // first card: cards in slots 3 and 1 with slot 1 marked mpu give 1, with none marked 3.
  if (const YAML::Node local = root["local-slot"]) {
    chassis.local_slot = static_cast<uint8_t>(reader.integer(local, "local-slot", 255));
    if (chassis.card(chassis.local_slot) == nullptr)
      reader.fail(local, fmt::format("local-slot {} holds no card", chassis.local_slot));
  } else {
    chassis.local_slot = chassis.cards.front().slot;
    for (const CardDescription& card : chassis.cards) {
      if (card.mpu) {
        chassis.local_slot = card.slot;
        break;
      }
    }
  }

  // Comes after the local slot is set, as cageNames reads the local card.
  checkCageNames(reader, chassis);
  // The check is optional; an empty return means the module is accepted, and any text is a fault
  // at the module's line.
  if (check_module) {
    for (const CardDescription& card : chassis.cards) {
      for (const CageDescription& cage : card.cages) {
        if (cage.module.empty())
          continue;
        const std::string problem = check_module(cage.module);
        if (!problem.empty())
          reader.fail(cage.module_line, problem);
      }
    }
  }
  return chassis;
}

// The directory is everything before the last '/': "conf/lab.yaml" gives "conf", and a name with
// no '/' or one at the start gives an empty directory, which leaves relative names in the file as
// written.
ChassisDescription loadChassisFile(const std::string& path, const ModuleCheck& check_module) {
  std::string text;
  const std::string error = readRegularFile(path, kMaxChassisFileBytes, "chassis file", text);
  if (!error.empty())
    throw ChassisFileError(fmt::format("{}: {}", path, error));
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  return parseChassis(text, path, dir, check_module);
}

// The device map gets the row's own control device and i2c device names, without the line-card
// prefixes cageNames adds.
chassis::CardConfig toCardConfig(const ChassisDescription& chassis, const CardDescription& card) {
  chassis::CardConfig config;
  config.chassis = chassis.chassis;
  config.slot = card.slot;
  config.line_card = card.line_card;
  config.ports = card.ports;
  config.is_mpu = card.mpu;
  config.copper_sfp_sleep = card.copper_sfp_sleep;
  config.has_qsfp_wait_ready = card.qsfp_wait_ready;
  for (const CageDescription& cage : card.cages) {
    config.device_map.push_back(chassis::DeviceMapRow{cage.control_device, cage.port, cage.index,
                                                      cage.i2c_device, cage.type, cage.sff_index});
  }
  return config;
}

std::string signalSourceText(const CageSignal& signal) {
  const char* level = signal.active_high ? "high" : "low";
  if (signal.source == CageSignal::Source::Gpio)
    return fmt::format("gpiochip {} line {}, active {}", signal.path, signal.line, level);
  return fmt::format("file {}, active {}", signal.path, level);
}

// Presence always comes first, as "probe of 0x50" when not wired. The others appear when wired;
// low-power and tx-disable are listed as not wired when absent, while reset, tx-fault and rx-los
// are left out. With nothing wired: "presence: probe of 0x50; low-power, tx-disable: not wired".
std::string cageSignalsText(const CageSignals& signals) {
  std::vector<std::string> parts;
  std::vector<std::string> not_wired;
  parts.push_back(signals.presence ? "presence: " + signalSourceText(*signals.presence)
                                   : std::string("presence: probe of 0x50"));
  for (const SignalKey& key : kSignalKeys) {
    const std::optional<CageSignal>& signal = signals.*key.member;
    if (key.member == &CageSignals::presence)
      continue;
    if (signal)
      parts.push_back(fmt::format("{}: {}", key.key, signalSourceText(*signal)));
    else if (key.member == &CageSignals::low_power || key.member == &CageSignals::tx_disable)
      not_wired.push_back(key.key); // the ones the library drives
  }
  if (!not_wired.empty())
    parts.push_back(fmt::format("{}: not wired", fmt::join(not_wired, ", ")));
  return fmt::format("{}", fmt::join(parts, "; "));
}

// On an MPU, a card in slot 5 with line card 3 and port 11 is shown as slot 3 and its names get
// "lc2": "lc2/lc2-" before the control device and /dev/lc2/ before the i2c device. Without an MPU
// the slot shows as 5 and the path is /dev/ and the device name.
CageNames cageNames(const ChassisDescription& chassis, const CardDescription& card,
                    const CageDescription& cage) {
  // The library shows slots two lower and prefixes device names with the line
  // card ("lc0/lc0-...", "/dev/lc0/...") when it runs on an MPU.
  const bool mpu = chassis.localCard().mpu;
  const int shown_slot = mpu ? static_cast<int>(card.slot) - 2 : static_cast<int>(card.slot);
  CageNames names;
  names.interface =
      fmt::format("{} {}/{}/{}", portTypeWord(cage.type), chassis.chassis, shown_slot, cage.port);
  // The line card shows one lower than the number given.
  const int lc = static_cast<int>(card.line_card) - 1;
  names.control_device =
      mpu ? fmt::format("lc{0}/lc{0}-{1}", lc, cage.control_device) : cage.control_device;
  names.i2c_path = mpu ? fmt::format("/dev/lc{}/{}", lc, cage.i2c_device)
                       : fmt::format("/dev/{}", cage.i2c_device);
  return names;
}

} // namespace haltcv::tool
