#include "bench_support.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "haltcv/chassis/chassis_model.h"
#include "zlog.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

const fs::path kProfilesDir = HALTCV_PROFILES_DIR;

} // namespace

void quietLogging() {
  if (zlog_initialized() != 1)
    zlog_init(HALTCV_BENCH_ZLOG_CONF);
}

void clearAll() {
  HalTcvLLImpl* hal = HalTcvLLImpl::GetInstance();
  for (TransceiverPort* port : hal->ports_) {
    tcv_destroy(port->tcv_);
    delete port;
  }
  hal->ports_.clear();
  sim::processChassis().clear();
  haltcv::chassis::reset();
}

std::vector<BenchCage> insertCard(uint8_t slot, const std::vector<fm_port_type>& types) {
  haltcv::chassis::CardConfig card;
  card.chassis = 1;
  card.slot = slot;
  card.line_card = 1;
  const std::string ctrl_dev = "cpld-" + std::to_string(slot);
  std::vector<sim::CageId> ids;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const auto number = static_cast<uint8_t>(i + 1);
    const std::string i2c = "i2c-" + std::to_string(slot * 1000 + number);
    card.ports.push_back({types[i], number, "Optical"});
    card.device_map.push_back(
        {ctrl_dev, number, static_cast<uint32_t>(i), i2c, types[i], static_cast<uint32_t>(number)});
    sim::CageConfig cage;
    cage.ctrl_dev_name = ctrl_dev;
    cage.ctrl_dev_index = static_cast<uint32_t>(i);
    cage.i2c_path = "/dev/" + i2c;
    ids.push_back(sim::processChassis().addCage(cage));
  }
  const container_id_t id = haltcv::chassis::add_card(card);
  HalTcvLLImpl* hal = HalTcvLLImpl::GetInstance();
  hal->cardPhysInserted(id);

  std::vector<BenchCage> cages;
  for (TransceiverPort* port : hal->ports_) {
    if (port->slot_lim_ != slot || port->idx_lim_ == 0 || port->idx_lim_ > types.size())
      continue;
    cages.push_back({port->limid_, ids[port->idx_lim_ - 1], port});
  }
  return cages;
}

std::vector<std::string> shippedProfiles() {
  return sim::profileNames(kProfilesDir);
}

sim::MemoryStandard standardOf(const std::string& profile) {
  return sim::loadModuleFile(profile).image.standard().value_or(sim::MemoryStandard::Sff8472);
}

fm_port_type portTypeFor(sim::MemoryStandard standard) {
  return standard == sim::MemoryStandard::Sff8472 ? FM_PORT_TYPE_TEN_GIGABIT_ETHERNET
                                                  : FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;
}

std::optional<Dwdm_config_t> tunableInitial(const std::string& profile) {
  const YAML::Node root = YAML::LoadFile((kProfilesDir / (profile + ".yaml")).string());
  const YAML::Node tunable = root["tunable"];
  if (!tunable || !tunable["initial"])
    return std::nullopt;
  const YAML::Node initial = tunable["initial"];
  Dwdm_config_t config{};
  config.grid = initial["spacing_ghz"].as<double>() == 50 ? GRID_50GHz : GRID_100GHz;
  config.channel = initial["channel"].as<float>();
  config.tx_power = initial["tx_power_dbm"].as<float>();
  return config;
}

void plug(const BenchCage& cage, const std::string& profile) {
  if (const auto config = tunableInitial(profile))
    HalTcvLLImpl::GetInstance()->setDwdmConfig(cage.limid, *config);
  sim::processChassis().plug(cage.id, profile);
}

bool idle(const BenchCage& cage) {
  return cage.port->tcv_ != nullptr && cage.port->init_fsm_->state_ == IDLE;
}

bool bringUp(const std::vector<BenchCage>& cages, int max_polls) {
  using namespace std::chrono_literals;
  HalTcvLLImpl* hal = HalTcvLLImpl::GetInstance();
  for (int n = 0; n < max_polls; ++n) {
    hal->UpdateTcvStatusAll(false);
    if (std::all_of(cages.begin(), cages.end(), idle))
      return true;
    sim::processChassis().advance(100ms);
  }
  return false;
}

} // namespace bench
