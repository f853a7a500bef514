/*
 * Drives the transceiver library against the simulated chassis. setUp registers the cards and
 * provisions the cages. chaosPoll draws weighted random actions (hot-plug, swaps, silences, line
 * conditions, DWDM configurations, transmitter commands, queries) and occasional card reseats,
 * then polls. The quiet phases poll without faults. Every poll checks each reported change, keeps
 * the last status per port and advances the simulator's clock one interval. SoakPort holds what
 * the host believes each cage holds for the invariant checks, and Anomalies keeps the count and
 * first text of every malformed answer.
 */
#include "soak_host.h"

#include <algorithm>
#include <cmath>

#include "answer_checks.h"
#include "hal_tcv_inspect.h"
#include "haltcv/chassis/chassis_model.h"

namespace soak {
namespace {

/// A plugged module that is silent from the start.
constexpr double kSilentAtInsertion = 0.1;
/// Silences last 1 to this many open-attempt budgets' worth of polls.
constexpr int kSilenceBudgets = 3;
// About one poll in two hundred passes force set to UpdateTcvStatusAll and is counted as a forced
// poll.
constexpr double kForcedPoll = 1.0 / 200; // per poll
/// The QSFP wait-until-ready operation answers "not ready" (the open goes on).
constexpr double kNotReady = 0.05;
/// A query names an interface without a port.
constexpr double kUnknownLimid = 0.02;
/// A DWDM configuration changes the power only.
constexpr double kPowerOnly = 1.0 / 3;
/// A QSFP-DD cage gets a tunable module rather than a QSFP one.
constexpr double kTunableInQsfpDd = 0.75;
// Share of cages given a module during provisioning, before any fault starts.
constexpr double kOccupiedAtStart = 0.85;
/// A hot-plug event on an occupied cage takes the module out; on an empty one
/// it always plugs one: about three cages in four stay occupied.
constexpr double kUnplug = 1.0 / 3;
/// Line conditions a module may see on a lane.
constexpr double kTxFault = 0.2;
// Drawn separately from kTxFault on each line change, so a lane may get both, either or neither.
constexpr double kRxLos = 0.3;
/// Output power steps of the DWDM configurations, 0.01 dBm.
constexpr int kPowerStepCentiDbm = 10;
/// Each query operation, by number.
constexpr int kQueryOperations = 6;

/// An interface no port has: the soak's cards have ports 1 to 128.
const char* const kUnknownInterface = "ten-gigabit-ethernet 1/1/250";

// Interface name of the port's limid, used to prefix anomaly messages.
std::string describePort(const SoakPort& port) {
  char name[64] = {};
  limid_to_intfname(port.cage.limid, name, sizeof name);
  return name;
}

} // namespace

// Every anomaly is counted but only the first text is kept, so a flood of bad answers costs little
// and the earliest one is shown.
void Anomalies::add(const std::string& what) {
  if (count++ == 0)
    first = what;
}

// The weights sum to 58. A draw of 0 to 9 is a hot-plug, 10 to 13 a swap, and so on; queries take
// the last 30 of the 58.
const SoakHost::ActionWeight SoakHost::kActions[] = {
    {Action::HotPlug, 10}, {Action::Swap, 4},      {Action::Silence, 3}, {Action::LineChange, 3},
    {Action::Dwdm, 4},     {Action::TxDisable, 4}, {Action::Query, 30},
};

// Sums the weights once for chaosPoll's weighted draw. plugs_per_module gets one counter per
// catalog module.
SoakHost::SoakHost(const Settings& settings, const Catalog& catalog)
    : settings_(settings), catalog_(catalog), hal_(HalTcvLL::GetInstance()), rng_(settings.seed) {
  activity_.plugs_per_module.assign(catalog_.modules().size(), 0);
  for (const ActionWeight& entry : kActions)
    action_weights_ += entry.weight;
}

// The wait-ready hook captures this, so it is cleared before the host goes away and the library is
// left with no callback into freed memory.
SoakHost::~SoakHost() {
  haltcv::chassis::set_qsfp_wait_ready_hook({});
}

// Must run before any poll. It builds ports_ card by card in cage order, so a port's index is
// fixed for the whole run. It provisions modules and DWDM configurations before faults start, then
// starts bus errors and not-ready answers.
void SoakHost::setUp() {
  bench::clearAll();
  for (std::size_t card = 0; card < settings_.cards; ++card) {
    // Slots are numbered from 1: card 0 is slot 1.
    const auto slot = static_cast<uint8_t>(card + 1);
    std::vector<fm_port_type> types;
    std::vector<CageKind> kinds;
    for (const CageBlock& block : cardLayout()) {
      types.insert(types.end(), block.count, block.type);
      kinds.insert(kinds.end(), block.count, block.kind);
    }
    // Odd cards let copper SFPs sleep; every card offers the QSFP wait.
    bench::CardOptions options;
    options.copper_sfp_sleep = slot % 2 == 1;
    options.qsfp_wait_ready = true;
    const std::vector<bench::BenchCage> cages = bench::insertCard(slot, types, options);
    // Ports are matched to kinds by index, which needs exactly one cage per requested type.
    if (cages.size() != types.size())
      throw std::runtime_error("the library did not register every cage of card " +
                               std::to_string(slot));
    for (std::size_t i = 0; i < cages.size(); ++i) {
      SoakPort port;
      port.cage = cages[i];
      port.slot = slot;
      port.kind = kinds[i];
      // The index is recorded before push_back, so it is the position the port is about to take.
      by_limid_[port.cage.limid] = ports_.size();
      ports_.push_back(port);
    }
    slots_.push_back(slot);
  }
  // Passes the first card's slot to the chassis as the local card.
  haltcv::chassis::set_local_card(1, slots_.front());

  hal_tcv_port_state state;
  // The open-attempt budget is read once from the first port's fresh state and used to size every
  // port's silences.
  hal_tcv_inspect_port(ports_.front().cage.limid, &state);
  open_attempt_budget_ = state.open_attempts_left;

  for (SoakPort& port : ports_) {
    // QSFP-DD cages are configured before any module is plugged, so every such port has a stored
    // configuration; this happens only when the catalog has tunable profiles.
    if (port.kind == CageKind::QsfpDd && !catalog_.tunable().empty())
      sendDwdm(port, randomDwdm());
    // may_be_silent is false here: no provisioned module starts silent.
    if (chance(kOccupiedAtStart))
      plug(port, pickModule(port.kind), false);
  }
  // A counted change since the start is what the checks look at; the
  // provisioning above is not part of it.
  activity_ = Activity{};
  // Resized again because a fresh Activity has an empty per-module vector, and chaosPoll indexes
  // it by module.
  activity_.plugs_per_module.assign(catalog_.modules().size(), 0);

  // Bus errors begin only now, after provisioning. Each cage's error stream gets its own seed from
  // the run seed and cage id; seed 1 and cage 5 give 1000008.
  sim::Chassis& chassis = sim::processChassis();
  for (const SoakPort& port : ports_)
    chassis.setI2cErrorRate(port.cage.id, settings_.i2c_error_rate,
                            settings_.seed * 1'000'003 + port.cage.id);
  // From here on the library's wait-until-ready asks get "not ready" with chance kNotReady, and
  // each one is counted.
  haltcv::chassis::set_qsfp_wait_ready_hook([this](const char*, unsigned) {
    if (!chance(kNotReady))
      return true;
    ++activity_.not_ready_answers;
    return false;
  });
}

// One poll of the fault phase: silences that are due are lifted, a random number of actions is
// applied, a card may be reseated, then the library is polled.
void SoakHost::chaosPoll() {
  recoverSilences();
  // Expected actions per poll are activity times ports, with the fraction turned into one more
  // action by chance. For example, 0.01 on 384 ports is 3.84: three actions, and a fourth with
  // chance 0.84.
  const double expected = settings_.activity * static_cast<double>(ports_.size());
  auto actions = static_cast<int64_t>(expected);
  if (chance(expected - static_cast<double>(actions)))
    ++actions;
  for (int64_t n = 0; n < actions; ++n) {
    // Weighted pick: subtracts each weight in turn until the draw falls inside one entry.
    int pick = static_cast<int>(below(static_cast<uint64_t>(action_weights_)));
    for (const ActionWeight& entry : kActions) {
      if (pick < entry.weight) {
        act(entry.action);
        break;
      }
      pick -= entry.weight;
    }
  }
  if (chance(settings_.reseat_rate))
    reseat(slots_[below(slots_.size())]);
  poll(chance(kForcedPoll));
}

// Bus errors are turned off first, so the transmitter commands below reach the modules.
void SoakHost::stopFaults() {
  sim::Chassis& chassis = sim::processChassis();
  for (SoakPort& port : ports_) {
    chassis.setI2cErrorRate(port.cage.id, 0.0);
    // Only modules that are still silent and still present are woken. silent_until is cleared on
    // every port, so recoverSilences has nothing left to do.
    if (port.silent_until >= 0 && chassis.present(port.cage.id))
      chassis.withModule(port.cage.id, [](sim::Module& m) { m.setUnresponsive(false); });
    port.silent_until = -1;
  }
  // Removes the hook, so no more "not ready" answers are injected.
  haltcv::chassis::set_qsfp_wait_ready_hook({});
  // Every port, not only those the host switched off last: a command lost
  // to a bus error is not reported (setTxDis has no result).
  for (SoakPort& port : ports_) {
    hal_->setTxDis(port.cage.limid, false);
    port.tx_disabled = false;
  }
}

void SoakHost::quietPolls(int64_t count) {
  for (int64_t n = 0; n < count; ++n)
    poll();
}

// Given up means the host put a module in the cage, and the library has the port registered,
// closed, and with no open attempts left.
std::vector<std::size_t> SoakHost::givenUp() const {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    hal_tcv_port_state state;
    hal_tcv_inspect_port(ports_[i].cage.limid, &state);
    if (ports_[i].module && state.registered && !state.module_open && state.open_attempts_left == 0)
      found.push_back(i);
  }
  return found;
}

// Puts the same module back without silence, so the library sees a fresh insertion. Ports emptied
// in the meantime are skipped.
void SoakHost::replug(const std::vector<std::size_t>& ports) {
  for (const std::size_t i : ports) {
    SoakPort& port = ports_[i];
    if (!port.module)
      continue;
    const std::size_t module = *port.module;
    unplug(port);
    plug(port, module, false);
  }
}

// Runs exactly polls polls: a forced poll, the same DWDM configurations again, every query on
// every port plus the unknown interface, five polls with every eighth transmitter off, then plain
// polls. step stops counting once polls is reached, so a short window cuts the tail.
void SoakHost::heapWindow(int64_t polls) {
  // Transmitters of every eighth port go off for a few polls.
  constexpr std::size_t kTxEvery = 8;
  constexpr int64_t kTxOffPolls = 5;
  int64_t done = 0;
  const auto step = [&] {
    if (done++ < polls)
      poll();
  };

  poll(true);
  ++done;
  for (SoakPort& port : ports_) {
    if (port.dwdm) {
      // The stored configuration is resent unchanged in each window, so both windows do the same
      // work for the heap comparison.
      hal_->setDwdmConfig(port.cage.limid, *port.dwdm);
      port.dwdm_moves_laser = false; // the same grid and channel again
    }
  }
  step();
  for (const SoakPort& port : ports_) {
    for (int operation = 0; operation < kQueryOperations; ++operation)
      query(port, operation);
  }
  queryUnknown();
  step();
  // Every eighth port from index 0: 48 transmitters on 384 ports.
  for (std::size_t i = 0; i < ports_.size(); i += kTxEvery)
    hal_->setTxDis(ports_[i].cage.limid, true);
  for (int64_t n = 0; n < kTxOffPolls; ++n)
    step();
  for (std::size_t i = 0; i < ports_.size(); i += kTxEvery)
    hal_->setTxDis(ports_[i].cage.limid, false);
  while (done < polls)
    step();
}

// Removes every card and the hook. ports_ keeps its entries but by_limid_ is emptied, so any limid
// reported by a later poll would be counted as an anomaly.
void SoakHost::tearDown() {
  haltcv::chassis::set_qsfp_wait_ready_hook({});
  bench::clearAll();
  by_limid_.clear();
}

// Each reported change is matched to its port by limid. An unknown limid or a malformed status is
// recorded as an anomaly, and the last status is kept for checkReports. The clock advances one
// interval after every poll, forced or not.
void SoakHost::poll(bool force) {
  if (force)
    ++activity_.forced_polls;
  const auto changes = hal_->UpdateTcvStatusAll(force);
  ++activity_.polls;
  ++poll_index_;
  activity_.reports += changes.size();
  for (const auto& [limid, status] : changes) {
    const auto found = by_limid_.find(limid);
    if (found == by_limid_.end()) {
      anomalies_.add("a poll reported limid " + std::to_string(limid) + ", which has no port");
      continue;
    }
    SoakPort& port = ports_[found->second];
    if (const std::string fault = checkStatus(status); !fault.empty())
      anomalies_.add("poll, " + describePort(port) + ": " + fault);
    port.reported = true;
    port.reported_status = status;
  }
  sim::processChassis().advance(settings_.interval);
}

void SoakHost::act(Action action) {
  switch (action) {
  case Action::HotPlug: {
    // An empty cage always gets a module. An occupied one is emptied with chance one in three, and
    // otherwise nothing happens.
    SoakPort& port = ports_[below(ports_.size())];
    if (!port.module)
      plug(port, pickModule(port.kind), true);
    else if (chance(kUnplug))
      unplug(port);
    return;
  }
  // Plugs a new profile over the occupied cage with no unplug in between; it counts as both a swap
  // and a plug.
  case Action::Swap:
    if (const auto i = occupiedPort()) {
      ++activity_.swaps;
      plug(ports_[*i], pickModule(ports_[*i].kind), true);
    }
    return;
  case Action::Silence:
    // Ports already silent are skipped. A silence lasts 1 to three budgets of polls: with a budget
    // of 5, from 1 to 15.
    if (const auto i = occupiedPort(); i && ports_[*i].silent_until < 0) {
      ++activity_.silences;
      silence(ports_[*i], 1 + static_cast<int64_t>(below(
                                  static_cast<uint64_t>(kSilenceBudgets * open_attempt_budget_))));
    }
    return;
  case Action::LineChange:
    if (const auto i = occupiedPort())
      changeLine(ports_[*i]);
    return;
  case Action::Dwdm: {
    if (catalog_.tunable().empty())
      return;
    // Only QSFP-DD ports carry DWDM; pick among them.
    const std::size_t start = below(ports_.size());
    for (std::size_t n = 0; n < ports_.size(); ++n) {
      SoakPort& port = ports_[(start + n) % ports_.size()];
      if (port.kind == CageKind::QsfpDd) {
        sendDwdm(port);
        return;
      }
    }
    return;
  }
  case Action::TxDisable: {
    SoakPort& port = ports_[below(ports_.size())];
    ++activity_.tx_commands;
    // Half the commands disable and half enable, whatever the port's current state.
    port.tx_disabled = chance(0.5);
    hal_->setTxDis(port.cage.limid, port.tx_disabled);
    return;
  }
  case Action::Query:
    // One query in fifty names the unknown interface; the rest pick a random port and one of the
    // six operations.
    if (chance(kUnknownLimid))
      queryUnknown();
    else
      query(ports_[below(ports_.size())], static_cast<int>(below(kQueryOperations)));
    return;
  }
}

// Wakes modules whose deadline poll has come. Ports that are not silent hold -1 and are skipped.
void SoakHost::recoverSilences() {
  sim::Chassis& chassis = sim::processChassis();
  for (SoakPort& port : ports_) {
    if (port.silent_until < 0 || port.silent_until > poll_index_)
      continue;
    chassis.withModule(port.cage.id, [](sim::Module& m) { m.setUnresponsive(false); });
    port.silent_until = -1;
  }
}

// Walks from a random index to the first occupied port and returns nullopt when every cage is
// empty. A port just after a run of empty cages is picked more often.
std::optional<std::size_t> SoakHost::occupiedPort() {
  const std::size_t start = below(ports_.size());
  for (std::size_t n = 0; n < ports_.size(); ++n) {
    const std::size_t i = (start + n) % ports_.size();
    if (ports_[i].module)
      return i;
  }
  return std::nullopt;
}

// A QSFP-DD cage takes a tunable profile three times in four when the catalog has any; otherwise
// it takes a profile fitting the cage kind.
std::size_t SoakHost::pickModule(CageKind kind) {
  if (kind == CageKind::QsfpDd && !catalog_.tunable().empty() && chance(kTunableInQsfpDd))
    return catalog_.tunable()[below(catalog_.tunable().size())];
  const std::vector<std::size_t>& fitting = catalog_.fitting(kind);
  return fitting[below(fitting.size())];
}

// The port's silence history is reset for the new module. Only plugs that pass may_be_silent can
// start silent, one in ten of them.
void SoakHost::plug(SoakPort& port, std::size_t module, bool may_be_silent) {
  sim::processChassis().plug(port.cage.id, catalog_.module(module).definition);
  ++activity_.plugs;
  ++activity_.plugs_per_module[module];
  port.module = module;
  port.silent_until = -1;
  port.silent_at_insertion = false;
  port.silenced = false;
  if (may_be_silent && chance(kSilentAtInsertion)) {
    ++activity_.silent_insertions;
    silence(port, 1 + static_cast<int64_t>(
                          below(static_cast<uint64_t>(kSilenceBudgets * open_attempt_budget_))));
    // Set after silence(), which has already set silenced. Both flags end up true, and
    // printGivenUp reads silent_at_insertion first.
    port.silent_at_insertion = true;
  }
}

void SoakHost::unplug(SoakPort& port) {
  sim::processChassis().unplug(port.cage.id);
  ++activity_.unplugs;
  port.module.reset();
  port.silent_until = -1;
}

// The deadline is counted in polls: silenced at poll_index_ 100 for 7 polls, the module wakes at
// the first chaosPoll once poll_index_ has reached 107.
void SoakHost::silence(SoakPort& port, int64_t polls) {
  sim::processChassis().withModule(port.cage.id, [](sim::Module& m) { m.setUnresponsive(true); });
  port.silent_until = poll_index_ + polls;
  port.silenced = true;
}

void SoakHost::changeLine(SoakPort& port) {
  ++activity_.line_changes;
  const bool tx_fault = chance(kTxFault);
  const bool rx_los = chance(kRxLos);
  // The lane draw is taken before the callback, and the lane is that draw modulo the module's lane
  // count.
  const uint64_t draw = rng_();
  sim::processChassis().withModule(port.cage.id, [&](sim::Module& m) {
    sim::LaneConditions conditions;
    conditions.tx_fault = tx_fault;
    conditions.rx_los = rx_los;
    m.setLaneConditions(draw % m.laneCount(), conditions);
  });
}

// Picks a random grid from the host range and a channel uniform over its inclusive bounds. Power
// lies on 0.1 dB steps: from -1000 to 300 centi-dBm that is 130 steps and 131 values, then divided
// by 100 for dBm.
Dwdm_config_t SoakHost::randomDwdm() {
  const TunableRange& range = catalog_.hostRange();
  const TunableGrid& grid = range.grids[below(range.grids.size())];
  Dwdm_config_t config{};
  config.grid = grid.grid;
  config.channel = static_cast<float>(
      grid.low_channel +
      static_cast<int>(below(static_cast<uint64_t>(grid.high_channel - grid.low_channel + 1))));
  const int steps = (range.max_centi_dbm - range.min_centi_dbm) / kPowerStepCentiDbm;
  const int centi_dbm =
      range.min_centi_dbm +
      kPowerStepCentiDbm * static_cast<int>(below(static_cast<uint64_t>(steps + 1)));
  config.tx_power = static_cast<float>(centi_dbm) / 100.0f;
  return config;
}

// On ports already configured, one configuration in three keeps the grid and channel and changes
// only the power.
void SoakHost::sendDwdm(SoakPort& port) {
  Dwdm_config_t config = randomDwdm();
  if (port.dwdm && chance(kPowerOnly)) {
    ++activity_.power_only_configs;
    config.grid = port.dwdm->grid;
    config.channel = port.dwdm->channel;
  }
  sendDwdm(port, config);
}

void SoakHost::sendDwdm(SoakPort& port, const Dwdm_config_t& config) {
  ++activity_.dwdm_configs;
  // True on a port's first configuration or when the grid or channel differs; a power-only change
  // leaves it false.
  port.dwdm_moves_laser =
      !port.dwdm || port.dwdm->grid != config.grid || port.dwdm->channel != config.channel;
  port.dwdm = config;
  hal_->setDwdmConfig(port.cage.limid, config);
}

void SoakHost::query(const SoakPort& port, int operation) {
  ++activity_.queries;
  const limid_t limid = port.cage.limid;
  std::string fault;
  switch (operation) {
  case 0:
    fault = checkInfo(hal_->getTcvInfo(limid));
    break;
  case 1:
    fault = checkStatus(hal_->getTcvStatus(limid));
    break;
  case 2:
    fault = checkDiagnostics(hal_->getTcvDigitalDiagnostics(limid));
    break;
  case 3:
    hal_->getTcvEthAvailableCfg(limid); // any combination of flags is an answer
    break;
  case 4:
    fault = checkTemperature(hal_->GetTcvTemperature(limid));
    break;
  default: {
    // Operation 5 and above: the listed limids must match the number of ports the host registered.
    const std::vector<limid_t> limids = hal_->getTransceiverLimidList();
    if (limids.size() != ports_.size())
      fault = std::to_string(limids.size()) + " limids listed for " +
              std::to_string(ports_.size()) + " ports";
    break;
  }
  }
  if (!fault.empty())
    anomalies_.add(describePort(port) + ": " + fault);
}

// Sends every query and a transmitter command to an interface with no port. Only getTcvStatus's
// answer is checked; the other answers are discarded.
void SoakHost::queryUnknown() {
  ++activity_.queries;
  ++activity_.unknown_limid_queries;
  limid_t limid = 0;
  limid_from_intfname(&limid, kUnknownInterface);
  if (const std::string fault = checkUnknownStatus(hal_->getTcvStatus(limid)); !fault.empty())
    anomalies_.add(std::string(kUnknownInterface) + ": " + fault);
  hal_->getTcvInfo(limid);
  hal_->getTcvDigitalDiagnostics(limid);
  hal_->GetTcvTemperature(limid);
  hal_->getTcvEthAvailableCfg(limid);
  hal_->setTxDis(limid, true);
}

// A reseated card's ports are marked unreported. Each stored DWDM configuration is cleared and
// then sent again, so sendDwdm treats it as new and sets dwdm_moves_laser.
void SoakHost::reseat(uint8_t slot) {
  ++activity_.card_reseats;
  bench::reseatCard(slot);
  // The new ports know nothing: the host provisions them again.
  for (SoakPort& port : ports_) {
    if (port.slot != slot)
      continue;
    port.reported = false;
    if (port.dwdm) {
      const Dwdm_config_t config = *port.dwdm;
      port.dwdm.reset();
      sendDwdm(port, config);
    }
  }
}

} // namespace soak
