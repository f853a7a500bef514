#include "hal_sim_fixture.h"

#include <iostream>

#include "haltcv/sim/host_clock.h"
#include "haltcv/sim/host_intl.h"
#include "profile_facts.h"
#include "zlog.h"

namespace integ {

namespace {

// The interface name the library gives a port, from its own table of
// port-type words. Seen from the MPU, line-card slots are numbered two lower.
std::string interfaceName(fm_port_type type, uint8_t number, const CardOptions& options) {
  const auto word = port_type_name_map.find(type); // find: [] would add an entry
  if (word == port_type_name_map.end())
    return {};
  const int shown_slot = options.seen_from_mpu ? options.slot - 2 : options.slot;
  return word->second + " 1/" + std::to_string(shown_slot) + "/" + std::to_string(number);
}

} // namespace

void HalOnSimulator::SetUp() {
  haltcv::chassis::reset();
  chassis().clear();
  sim::useVirtualClock(chassis());
  // The cages' IntL, as a host whose control devices show it gives it to the
  // access library.
  sim::useChassisIntL(chassis());
  // The host configures logging before the library's first use; the library's
  // progress records then go to the standard error stream with its own output.
  if (zlog_initialized() != 1)
    zlog_init(HALTCV_SAMPLE_ZLOG_CONF);
  hal_ = HalTcvLL::GetInstance();
  // What the library says is shown only for a test that fails.
  ::testing::internal::CaptureStderr();
  capturing_ = true;
}

void HalOnSimulator::TearDown() {
  for (const container_id_t& card : cards_)
    hal_->cardPhysRemoved(card);
  cards_.clear();
  // Whatever a test left registered would reach the next one.
  EXPECT_TRUE(hal_->getTransceiverLimidList().empty()) << "ports left after removing the cards";
  chassis().clear();
  sim::useRealClock();
  sim::useNoIntL();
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
  const std::vector<limid_t> before = hal_->getTransceiverLimidList();
  cards_.push_back(id); // removed at the end even if the insertion fails half-way
  hal_->cardPhysInserted(id);
  const std::vector<limid_t> after = hal_->getTransceiverLimidList();
  const std::vector<limid_t> registered(after.begin() + static_cast<std::ptrdiff_t>(before.size()),
                                        after.end());

  // The host knows its ports by name; the library must have registered each
  // one, in the card's port order.
  std::vector<Cage> cages;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const std::string name = interfaceName(types[i], static_cast<uint8_t>(i + 1), options);
    Cage cage;
    cage.id = ids[i];
    limid_from_intfname(&cage.limid, name.c_str());
    if (i >= registered.size() || registered[i] != cage.limid) {
      ADD_FAILURE() << "the library made no port '" << name << "' for cage " << i + 1;
      continue;
    }
    cages.push_back(cage);
  }
  EXPECT_EQ(registered.size(), types.size()) << "ports registered for the card";
  return cages;
}

hal_tcv_port_state HalOnSimulator::inspect(const Cage& cage) {
  hal_tcv_port_state state;
  hal_tcv_inspect_port(cage.limid, &state);
  return state;
}

std::string HalOnSimulator::describe(const Cage& cage) {
  const hal_tcv_port_state state = inspect(cage);
  return "state " + std::string(state.fsm_state_name) + ", " +
         std::to_string(state.open_attempts_left) + " attempts left";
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

void HalOnSimulator::plugAndBringUp(const Cage& cage, const char* profile) {
  const ProfileFacts facts = readProfile(profile);
  if (facts.tunable_initial)
    hal_->setDwdmConfig(cage.limid, *facts.tunable_initial);
  chassis().plug(cage.id, profile);
  ASSERT_TRUE(pollUntilIdle(cage)) << profile << ": " << describe(cage);
}

void HalOnSimulator::plugAndSettle(const Cage& cage, const char* profile) {
  plugAndBringUp(cage, profile);
  if (HasFatalFailure())
    return;
  chassis().advance(1s);
  ASSERT_TRUE(reportsFor(poll(), cage.limid).empty()) << profile << ": not settled";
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
