/*
 * Builds a simulated chassis for the bench programs and keeps the library, the chassis model and
 * the simulator in step. insertCard describes a card to the chassis model and adds one simulated
 * cage per port. It then inserts the card into the library and returns only the cages the library
 * registered. Two function-local statics record which cards were inserted and how each slot was
 * described: clearAll uses the first to remove cards, and reseatCard uses the second to put a
 * slot's card back unchanged. plug provisions a tunable module's DWDM settings before plugging,
 * and bringUp polls on the virtual clock until every cage is idle.
 */
#include "bench_support.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "hal_tcv_inspect.h"
#include "haltcv/chassis/chassis_model.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sim/host_clock.h"
#include "haltcv/sim/host_intl.h"
#include "zlog.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// Set at build time; tunableInitial reads a profile from "<name>.yaml" in this directory.
const fs::path kProfilesDir = HALTCV_PROFILES_DIR;

/// The cards inserted into the library and not yet removed.
std::vector<container_id_t>& insertedCards() {
  // Each insertCard appends its card's id here, and clearAll empties it after removing every
  // listed card from the library.
  static std::vector<container_id_t> cards;
  return cards;
}

/// How each inserted card was described, by slot.
std::map<uint8_t, haltcv::chassis::CardConfig>& describedCards() {
  // Keyed by slot, so a second card inserted in the same slot replaces the earlier description.
  static std::map<uint8_t, haltcv::chassis::CardConfig> cards;
  return cards;
}

/// The interface name the library gives port `number` of a card in `slot`,
/// from its own table of port-type words.
std::string interfaceName(fm_port_type type, uint8_t slot, uint8_t number) {
  const auto word = port_type_name_map.find(type); // find: [] would add an entry
  if (word == port_type_name_map.end())
    return {};
  // Slot 3, port 2 gives the type's word followed by " 1/3/2"; the chassis number is always 1, as
  // in insertCard. An unknown type yields an empty name.
  return word->second + " 1/" + std::to_string(slot) + "/" + std::to_string(number);
}

} // namespace

// zlog_init runs only while zlog is uninitialised, so calling this once per benchmark run does not
// reinitialise logging.
void quietLogging() {
  if (zlog_initialized() != 1)
    zlog_init(HALTCV_BENCH_ZLOG_CONF);
  sim::useVirtualClock(sim::processChassis());
  sim::useChassisIntL(sim::processChassis());
}

void clearAll() {
  HalTcvLL* hal = HalTcvLL::GetInstance();
  // The library hears each removal while the simulator's cages and the chassis model still hold
  // the card; only afterwards are those emptied.
  for (const container_id_t& card : insertedCards())
    hal->cardPhysRemoved(card);
  insertedCards().clear();
  describedCards().clear();
  sim::processChassis().clear();
  haltcv::chassis::reset();
}

std::vector<BenchCage> insertCard(uint8_t slot, const std::vector<fm_port_type>& types,
                                  const CardOptions& options) {
  haltcv::chassis::CardConfig card;
  card.chassis = 1;
  card.slot = slot;
  card.line_card = 1;
  card.copper_sfp_sleep = options.copper_sfp_sleep;
  card.has_qsfp_wait_ready = options.qsfp_wait_ready;
  const std::string ctrl_dev = "cpld-" + std::to_string(slot);
  std::vector<BenchCage> described;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const auto number = static_cast<uint8_t>(i + 1);
    // Port numbers are 1-based and control-device indexes 0-based; slot 3, port 2 gives index 1
    // and "i2c-3002", opened at "/dev/i2c-3002".
    const std::string i2c = "i2c-" + std::to_string(slot * 1000 + number);
    card.ports.push_back({types[i], number, "Optical"});
    card.device_map.push_back(
        {ctrl_dev, number, static_cast<uint32_t>(i), i2c, types[i], static_cast<uint32_t>(number)});
    sim::CageConfig config;
    config.ctrl_dev_name = ctrl_dev;
    config.ctrl_dev_index = static_cast<uint32_t>(i);
    config.i2c_path = "/dev/" + i2c;

    BenchCage cage;
    // The limid comes from the same interface name the library builds from port_type_name_map, so
    // registered limids can be matched below.
    limid_from_intfname(&cage.limid, interfaceName(types[i], slot, number).c_str());
    cage.id = sim::processChassis().addCage(config);
    cage.i2c_path = config.i2c_path;
    cage.ctrl_dev_name = config.ctrl_dev_name;
    cage.ctrl_dev_index = config.ctrl_dev_index;
    // Only 40G and 100G ports count as four-lane.
    cage.four_lanes = types[i] == FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET ||
                      types[i] == FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;
    described.push_back(cage);
  }
  // The card is added to the chassis model and its description stored before the library is told
  // of the insertion.
  const container_id_t id = haltcv::chassis::add_card(card);
  describedCards()[slot] = card;
  HalTcvLL* hal = HalTcvLL::GetInstance();
  insertedCards().push_back(id);
  hal->cardPhysInserted(id);

  // Ports the library did not register are left out.
  const std::vector<limid_t> registered = hal->getTransceiverLimidList();
  std::vector<BenchCage> cages;
  // Keeps insertion order while dropping unregistered ports.
  for (const BenchCage& cage : described) {
    if (std::find(registered.begin(), registered.end(), cage.limid) != registered.end())
      cages.push_back(cage);
  }
  return cages;
}

void reseatCard(uint8_t slot) {
  // A slot never passed to insertCard makes this a no-op.
  const auto described = describedCards().find(slot);
  if (described == describedCards().end())
    return;
  HalTcvLL* hal = HalTcvLL::GetInstance();
  const container_id_t id = haltcv::chassis::slot_id(1, slot);
  container_id_t local{};
  // Compares the raw bytes of the two ids; it is false when fm_local_slot fails.
  const bool was_local = fm_local_slot(&local) == 0 && std::memcmp(&local, &id, sizeof id) == 0;
  hal->cardPhysRemoved(id);
  haltcv::chassis::remove_card(id);
  // Only the library and chassis model are cycled; the simulated cages and any plugged modules are
  // left untouched.
  haltcv::chassis::add_card(described->second);
  if (was_local)
    haltcv::chassis::set_local_card(id);
  hal->cardPhysInserted(id);
}

std::vector<std::string> shippedProfiles() {
  return sim::profileNames(kProfilesDir);
}

sim::MemoryStandard standardOf(const std::string& profile) {
  // A profile whose image reports no standard is treated as SFF-8472.
  return sim::loadModuleFile(profile).image.standard().value_or(sim::MemoryStandard::Sff8472);
}

fm_port_type portTypeFor(sim::MemoryStandard standard) {
  // SFF-8636 and CMIS both map to 100G, which insertCard marks four-lane.
  return standard == sim::MemoryStandard::Sff8472 ? FM_PORT_TYPE_TEN_GIGABIT_ETHERNET
                                                  : FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;
}

std::optional<Dwdm_config_t> tunableInitial(const std::string& profile) {
  const YAML::Node root = YAML::LoadFile((kProfilesDir / (profile + ".yaml")).string());
  const YAML::Node tunable = root["tunable"];
  // Profiles without tunable.initial yield nullopt, and plug then skips DWDM provisioning.
  if (!tunable || !tunable["initial"])
    return std::nullopt;
  const YAML::Node initial = tunable["initial"];
  Dwdm_config_t config{};
  const double ghz = initial["spacing_ghz"].as<double>();
  const haltcv::cmis::Grid* grid = haltcv::cmis::findGridByGhz(ghz);
  // An unknown spacing, or one with no host grid, throws; the message quotes the spacing as it is
  // written in the YAML.
  if (grid == nullptr || grid->hostGrid == haltcv::cmis::kNoHostGrid)
    throw std::runtime_error(profile + ": the library sends no " +
                             initial["spacing_ghz"].as<std::string>() + " GHz grid");
  config.grid = static_cast<Dwdm_grid_t>(grid->hostGrid);
  config.channel = initial["channel"].as<float>();
  config.tx_power = initial["tx_power_dbm"].as<float>();
  return config;
}

void plug(const BenchCage& cage, const std::string& profile) {
  if (const auto config = tunableInitial(profile))
    HalTcvLL::GetInstance()->setDwdmConfig(cage.limid, *config);
  sim::processChassis().plug(cage.id, profile);
}

bool idle(const BenchCage& cage) {
  hal_tcv_port_state state;
  hal_tcv_inspect_port(cage.limid, &state);
  // A port counts as idle only when its module is open and its state machine is in IDLE.
  return state.module_open && state.fsm_state == HAL_TCV_FSM_IDLE;
}

bool bringUp(const std::vector<BenchCage>& cages, int max_polls) {
  using namespace std::chrono_literals;
  HalTcvLL* hal = HalTcvLL::GetInstance();
  // The clock moves 100 ms only after a failed check. Success on the k-th poll leaves it (k−1)×100
  // ms ahead, and an empty list succeeds on the first poll.
  for (int n = 0; n < max_polls; ++n) {
    hal->UpdateTcvStatusAll(false);
    if (std::all_of(cages.begin(), cages.end(), idle))
      return true;
    sim::processChassis().advance(100ms);
  }
  return false;
}

} // namespace bench
