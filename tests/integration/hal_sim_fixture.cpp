#include "hal_sim_fixture.h"

#include <iostream>

#include "zlog.h"

namespace integ {

void HalOnSimulator::SetUp() {
  haltcv::chassis::reset();
  chassis().clear();
  // The host configures logging before the library's first use; the library's
  // progress records then go to the standard error stream with its own output.
  if (zlog_initialized() != 1)
    zlog_init(HALTCV_SAMPLE_ZLOG_CONF);
  hal_ = HalTcvLLImpl::GetInstance();
  // What the library says is shown only for a test that fails.
  ::testing::internal::CaptureStderr();
  capturing_ = true;
}

void HalOnSimulator::TearDown() {
  for (const container_id_t& card : cards_)
    hal_->cardPhysRemoved(card);
  cards_.clear();
  // Whatever a failing test left registered must not reach the next one.
  for (TransceiverPort* port : hal_->ports_) {
    tcv_destroy(port->tcv_);
    delete port;
  }
  hal_->ports_.clear();
  chassis().clear();
  haltcv::chassis::reset();

  if (capturing_) {
    const std::string said = ::testing::internal::GetCapturedStderr();
    capturing_ = false;
    if (HasFailure() && !said.empty())
      std::cerr << "---- the library said:\n" << said << "---- end\n";
  }
}

std::vector<Cage> HalOnSimulator::insertCard(const std::vector<fm_port_type>& types,
                                             CardOptions options) {
  haltcv::chassis::CardConfig card;
  card.chassis = 1;
  card.slot = options.slot;
  card.line_card = options.line_card;
  card.copper_sfp_sleep = options.copper_sfp_sleep;
  const std::string ctrl_dev = "cpld-" + std::to_string(options.slot);
  // The MPU's view of a line card's devices, as its platform mounts them.
  const std::string lc = "lc" + std::to_string(options.line_card - 1);
  const std::string sim_prefix_ctrl = options.seen_from_mpu ? lc + "/" + lc + "-" : "";
  const std::string sim_prefix_i2c = options.seen_from_mpu ? lc + "/" : "";

  std::vector<sim::CageId> ids;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const auto number = static_cast<uint8_t>(i + 1);
    const std::string i2c = "i2c-" + std::to_string(options.slot * 100 + number);
    card.ports.push_back({types[i], number, "Optical"});
    card.device_map.push_back(
        {ctrl_dev, number, static_cast<uint32_t>(i), i2c, types[i], static_cast<uint32_t>(number)});
    sim::CageConfig cage;
    cage.ctrl_dev_name = sim_prefix_ctrl + ctrl_dev;
    cage.ctrl_dev_index = static_cast<uint32_t>(i);
    cage.i2c_path = "/dev/" + sim_prefix_i2c + i2c;
    ids.push_back(chassis().addCage(cage));
  }

  const container_id_t id = haltcv::chassis::add_card(card);
  if (options.seen_from_mpu) {
    constexpr uint8_t kMpuSlot = 1;
    if (!haltcv::chassis::has_card(1, kMpuSlot)) {
      haltcv::chassis::CardConfig mpu;
      mpu.slot = kMpuSlot;
      mpu.is_mpu = true;
      haltcv::chassis::add_card(mpu);
    }
    haltcv::chassis::set_local_card(1, kMpuSlot);
  } else {
    haltcv::chassis::set_local_card(id);
  }
  hal_->cardPhysInserted(id);
  cards_.push_back(id);

  std::vector<Cage> cages;
  for (std::size_t i = 0; i < types.size(); ++i) {
    Cage cage;
    cage.id = ids[i];
    for (TransceiverPort* port : hal_->ports_)
      if (port->slot_lim_ == options.slot && port->idx_lim_ == i + 1)
        cage.port = port;
    if (cage.port == nullptr) {
      ADD_FAILURE() << "the library made no port for cage " << i + 1;
      continue;
    }
    cage.limid = cage.port->limid_;
    cages.push_back(cage);
  }
  return cages;
}

bool HalOnSimulator::pollUntil(const std::function<bool()>& done, sim::Duration step,
                               int max_polls) {
  for (int n = 0; n < max_polls; ++n) {
    poll();
    if (done())
      return true;
    chassis().advance(step);
  }
  return false;
}

bool HalOnSimulator::pollUntilIdle(const Cage& cage, sim::Duration step, int max_polls) {
  return pollUntil([&] { return idle(cage); }, step, max_polls);
}

std::vector<Transceiver_status_t> HalOnSimulator::reportsFor(const Changes& changes,
                                                             limid_t limid) {
  std::vector<Transceiver_status_t> reports;
  for (const auto& [reported, status] : changes)
    if (reported == limid)
      reports.push_back(status);
  return reports;
}

} // namespace integ
