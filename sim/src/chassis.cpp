/*
 * Simulates a chassis of cages, each holding at most one module, found either by control device
 * name and index or by I2C path, and kept on one virtual clock. Host calls look up the cage
 * through the two maps and act on its module. transact counts bus statistics at both speeds, may
 * inject a random failure, forwards the access to the module, and can trace it and advance the
 * clock by its bus time. advance moves the clock and every plugged module by the same amount.
 * Module state changes go to subscribers with their times moved onto the chassis clock. Most
 * public methods lock the recursive mutex_, so a state listener running under that lock may
 * subscribe again.
 */
#include "haltcv/sim/chassis.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "haltcv/sim/profile.h"
#include "prng.h"

namespace haltcv::sim {

// Per-cage state. The pin levels and statistics belong to the cage, not the module, so they
// outlast an unplug.
struct Chassis::Cage {
  CageId id = 0;
  CageConfig config;
  std::unique_ptr<Module> module;
  Duration inserted_at{}; // chassis time when the module went in
  // Latched: set by insert and unplug, and cleared by the first updateStatus that reports it.
  bool presence_changed = false;
  // Host-driven pin levels. They are stored even while the cage is empty, and insert applies them
  // to the next module.
  bool lp_mode = false;
  bool tx_disable = false;
  BusStats stats;
  // Probability per transaction of failing with -EIO. errors draws from a seeded sequence, so the
  // failures repeat for a given seed.
  double error_rate = 0;
  SplitMix64 errors;
};

Chassis::Chassis() = default;
Chassis::~Chassis() = default;

void Chassis::clear() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  by_name_.clear();
  by_path_.clear();
  cages_.clear();
  // Bumping layout_ makes every intLKey issued before the clear stale. Ids restart at 0, so an old
  // key could otherwise name a new cage. State listeners are kept.
  ++layout_;
  now_ = Duration{};
  bus_clocking_.reset();
  tracing_ = false;
  trace_.clear();
}

// ---- cages -------------------------------------------------------------------

CageId Chassis::addCage(const CageConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A duplicate name or path throws before anything is stored, so the maps and cages_ stay
  // consistent.
  if (cageNamed(config.ctrl_dev_name, config.ctrl_dev_index))
    throw std::invalid_argument("cage " + config.ctrl_dev_name + "/" +
                                std::to_string(config.ctrl_dev_index) + " exists");
  if (cageOnPath(config.i2c_path.c_str()))
    throw std::invalid_argument("i2c path " + config.i2c_path + " already has a cage");
  auto cage = std::make_unique<Cage>();
  // The id equals the cage's index in cages_, which cageAt and intLAt rely on. Cages are only
  // removed all at once by clear.
  cage->id = cages_.size();
  cage->config = config;
  cage->lp_mode = config.lp_mode;
  cage->tx_disable = config.tx_disable;
  // The map keys are built from the cage's own copy of the config, which lives as long as the
  // cage.
  const CageConfig& kept = cage->config;
  by_name_.emplace(CageName{kept.ctrl_dev_name, kept.ctrl_dev_index}, cage.get());
  by_path_.emplace(kept.i2c_path, cage.get());
  cages_.push_back(std::move(cage));
  return cages_.size() - 1;
}

std::size_t Chassis::cageCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return cages_.size();
}

CageConfig Chassis::cageConfig(CageId cage) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return cageAt(cage).config;
}

std::optional<CageId> Chassis::findCage(std::string_view ctrl_dev_name,
                                        uint32_t ctrl_dev_index) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const Cage* cage = cageNamed(ctrl_dev_name, ctrl_dev_index))
    return cage->id;
  return std::nullopt;
}

std::optional<CageId> Chassis::findCageByPath(std::string_view i2c_path) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto found = by_path_.find(i2c_path);
  if (found == by_path_.end())
    return std::nullopt;
  return found->second->id;
}

// Takes no lock; callers hold mutex_. An unknown id throws out_of_range.
Chassis::Cage& Chassis::cageAt(CageId cage) const {
  if (cage >= cages_.size())
    throw std::out_of_range("no cage " + std::to_string(cage));
  return *cages_[cage];
}

Chassis::Cage* Chassis::cageNamed(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index) const {
  const auto found = by_name_.find(CageName{ctrl_dev_name, ctrl_dev_index});
  return found == by_name_.end() ? nullptr : found->second;
}

Chassis::Cage* Chassis::cageOnPath(const char* i2c_path) const {
  // A null path matches no cage, so host calls on it give -ENODEV or nullopt.
  if (!i2c_path)
    return nullptr;
  const auto found = by_path_.find(std::string_view(i2c_path));
  return found == by_path_.end() ? nullptr : found->second;
}

// ---- modules -----------------------------------------------------------------

std::vector<ControlReset> Chassis::plug(CageId cage, std::string_view name_or_path) {
  return plug(cage, loadModuleFile(name_or_path));
}

std::vector<ControlReset> Chassis::plug(CageId cage, const ModuleDefinition& definition) {
  std::vector<ControlReset> resets;
  std::unique_ptr<Module> module;
  // For a captured definition, a copy has its image reset to power-on controls, and the resets
  // made are returned to the caller. The module is built before the lock is taken.
  if (definition.captured) {
    ModuleDefinition powered = definition;
    resets = resetControlsToPowerOn(powered.image);
    module = createModule(powered);
  } else {
    module = createModule(definition);
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  insert(cageAt(cage), std::move(module));
  return resets;
}

void Chassis::plug(CageId cage, std::unique_ptr<Module> module) {
  if (!module)
    throw std::invalid_argument("no module to plug");
  // The caller's module is power-cycled so it starts from power-on, like a freshly plugged one.
  module->powerCycle();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  insert(cageAt(cage), std::move(module));
}

void Chassis::insert(Cage& cage, std::unique_ptr<Module> module) {
  // State-change times are relative to the module's start, so publish adds this. Example: inserted
  // at 5 s with a change at 2 s gives 7 s. powerCycle resets it too.
  cage.inserted_at = now_;
  // The listener holds a reference to the cage. Cages sit behind unique_ptr, so the address
  // survives growth of cages_, and unplug removes the listener.
  module->setStateListener([this, &cage](const StateChange& change) { publish(cage, change); });
  // The host's pin levels are applied before the module is stored, so it never sees defaults.
  module->setLpModePin(cage.lp_mode);
  module->setTxDisablePin(cage.tx_disable);
  cage.module = std::move(module);
  cage.presence_changed = true;
}

// Takes no lock of its own; it is reached from module code such as advance, already under mutex_.
void Chassis::publish(const Cage& cage, const StateChange& change) {
  StateChange placed = change;
  placed.at = cage.inserted_at + change.at;
  // A copy: a listener may subscribe or unsubscribe while it runs.
  const auto listeners = state_listeners_;
  for (const auto& [id, listener] : listeners)
    listener(cage.id, placed);
}

std::size_t Chassis::subscribeStateChanges(StateChangeListener listener) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Ids only increase, so an unsubscribed id is never handed out again.
  const std::size_t id = next_listener_id_++;
  state_listeners_.emplace_back(id, std::move(listener));
  return id;
}

void Chassis::unsubscribeStateChanges(std::size_t id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state_listeners_.erase(std::remove_if(state_listeners_.begin(), state_listeners_.end(),
                                        [id](const auto& entry) { return entry.first == id; }),
                         state_listeners_.end());
}

std::unique_ptr<Module> Chassis::unplug(CageId cage) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Cage& target = cageAt(cage);
  if (!target.module)
    return nullptr;
  // Detached so a removed module can no longer report through this cage.
  target.module->setStateListener({});
  target.presence_changed = true;
  return std::move(target.module);
}

void Chassis::powerCycle(CageId cage) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Cage& target = cageAt(cage);
  if (!target.module)
    return;
  target.inserted_at = now_;
  target.module->powerCycle();
}

bool Chassis::present(CageId cage) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return cageAt(cage).module != nullptr;
}

// Takes no lock, unlike the other accessors. An empty cage throws logic_error.
Module& Chassis::moduleIn(CageId cage) {
  Cage& target = cageAt(cage);
  if (!target.module)
    throw std::logic_error("cage " + target.config.ctrl_dev_name + "/" +
                           std::to_string(target.config.ctrl_dev_index) + " is empty");
  return *target.module;
}

bool Chassis::lpModeAsserted(CageId cage) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return cageAt(cage).lp_mode;
}

bool Chassis::txDisableAsserted(CageId cage) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return cageAt(cage).tx_disable;
}

// ---- host side -----------------------------------------------------------------

uint8_t Chassis::updateStatus(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // An unknown cage reports 0, with no flags. IntL counts as asserted only when the module gives a
  // value of true.
  Cage* cage = cageNamed(ctrl_dev_name, ctrl_dev_index);
  if (!cage)
    return 0;
  uint8_t flags = 0;
  if (cage->module) {
    flags |= kStatusPresent;
    if (cage->module->txFaultPin())
      flags |= kStatusTxFault;
    if (cage->module->rxLosPin())
      flags |= kStatusRxLos;
    if (cage->module->intL().value_or(false))
      flags |= kStatusIntL;
  }
  if (cage->presence_changed) {
    flags |= kStatusPresenceChanged;
    cage->presence_changed = false;
  }
  return flags;
}

std::optional<bool> Chassis::intL(const char* i2c_path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Cage* cage = cageOnPath(i2c_path);
  if (!cage || !cage->module)
    return std::nullopt;
  return cage->module->intL();
}

std::optional<uint64_t> Chassis::intLKey(const char* i2c_path) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const Cage* cage = cageOnPath(i2c_path);
  if (!cage)
    return std::nullopt;
  // Packs layout_ into the high 32 bits and the id into the low ones. Example: layout 2, cage 3
  // gives 0x0000000200000003.
  return (uint64_t{layout_} << 32) | cage->id;
}

std::optional<bool> Chassis::intLAt(uint64_t key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const uint64_t id = key & 0xFFFFFFFFu;
  // Rejects keys from an earlier layout, ids out of range and empty cages alike.
  if ((key >> 32) != layout_ || id >= cages_.size() || !cages_[id]->module)
    return std::nullopt;
  return cages_[id]->module->intL();
}

int Chassis::setTxDisable(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index, bool disable) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Cage* cage = cageNamed(ctrl_dev_name, ctrl_dev_index);
  if (!cage)
    return -ENODEV;
  // Stored even for an empty cage, so the next insert applies it.
  cage->tx_disable = disable;
  if (cage->module)
    cage->module->setTxDisablePin(disable);
  return 0;
}

int Chassis::setLpMode(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index, bool low_power) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Cage* cage = cageNamed(ctrl_dev_name, ctrl_dev_index);
  if (!cage)
    return -ENODEV;
  cage->lp_mode = low_power;
  if (cage->module)
    cage->module->setLpModePin(low_power);
  return 0;
}

int Chassis::i2cRead(const char* i2c_path, uint8_t device, uint8_t reg, uint8_t* buf,
                     uint32_t len) {
  return transact(i2c_path, false, device, reg, buf, nullptr, len);
}

int Chassis::i2cWrite(const char* i2c_path, uint8_t device, uint8_t reg, const uint8_t* buf,
                      uint32_t len) {
  return transact(i2c_path, true, device, reg, nullptr, buf, len);
}

int Chassis::transact(const char* i2c_path, bool write, uint8_t device, uint8_t reg,
                      uint8_t* read_buf, const uint8_t* write_buf, uint32_t len) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Cage* cage = cageOnPath(i2c_path);
  if (!cage)
    return -ENODEV;

  // Both speeds are timed and counted whatever bus clocking is set to.
  const Duration time_100 =
      write ? writeTime(BusSpeed::Standard100kHz, len) : readTime(BusSpeed::Standard100kHz, len);
  const Duration time_400 =
      write ? writeTime(BusSpeed::Fast400kHz, len) : readTime(BusSpeed::Fast400kHz, len);
  BusStats& stats = cage->stats;
  ++stats.transactions;
  (write ? stats.writes : stats.reads) += 1;
  (write ? stats.write_bytes : stats.read_bytes) += len;
  stats.time_100khz += time_100;
  stats.time_400khz += time_400;
  // Bytes 126 (CMIS bank) and 127 (page) of either memory address.
  if (write && (device == kModuleAddress || device == kDiagnosticsAddress) && len > 0 &&
      reg + len > 126u && reg <= 127)
    ++stats.page_selects;

  // Order of checks: an empty cage gives -ENXIO, which is distinct from -ENODEV for an unknown
  // path; then an injected -EIO; then the module's own result. Statistics are counted in every
  // case.
  int result;
  if (!cage->module)
    result = -ENXIO;
  else if (cage->error_rate > 0 && cage->errors.uniform() < cage->error_rate)
    result = -EIO;
  else if (write)
    result = cage->module->write(device, reg, write_buf, len);
  else
    result = cage->module->read(device, reg, read_buf, len);
  if (result != 0)
    ++stats.failed;

  // The trace records the clock before this transaction's own bus time is added.
  if (tracing_)
    trace_.push_back({cage->id, now_, write, device, reg, len, result});
  // Clamped to kClockEnd - now_, so bus clocking at the clock's end stops there instead of
  // throwing.
  if (bus_clocking_)
    advanceLocked(std::min(*bus_clocking_ == BusSpeed::Standard100kHz ? time_100 : time_400,
                           kClockEnd - now_));
  return result;
}

// ---- clock, faults, accounting ---------------------------------------------------

void Chassis::advance(Duration elapsed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  advanceLocked(elapsed);
}

void Chassis::advanceLocked(Duration elapsed) {
  if (elapsed < Duration{})
    throw std::invalid_argument("the virtual clock does not run backwards");
  // Comparing against kClockEnd - now_ avoids computing now_ + elapsed, which could overflow.
  if (elapsed > kClockEnd - now_) {
    const auto seconds = [](Duration d) { return std::to_string(d.count() / 1'000'000'000); };
    throw std::overflow_error("the virtual clock ends at " + seconds(kClockEnd) +
                              "s (100 years): it is at " + seconds(now_) + "s and cannot advance " +
                              seconds(elapsed) + "s");
  }
  now_ += elapsed;
  // Only plugged modules advance. A module plugged later gets its own time from inserted_at
  // instead.
  for (auto& cage : cages_)
    if (cage->module)
      cage->module->advance(elapsed);
}

Duration Chassis::now() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return now_;
}

void Chassis::setBusClocking(std::optional<BusSpeed> speed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bus_clocking_ = speed;
}

void Chassis::setI2cErrorRate(CageId cage, double rate, uint64_t seed) {
  // The negated range test also rejects NaN.
  if (!(rate >= 0 && rate <= 1))
    throw std::invalid_argument("error rate must be within 0..1");
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Cage& target = cageAt(cage);
  target.error_rate = rate;
  // Reseeding restarts the failure sequence, so a test can replay it.
  target.errors = SplitMix64(seed);
}

BusStats Chassis::stats(CageId cage) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return cageAt(cage).stats;
}

BusStats Chassis::totalStats() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BusStats total;
  for (const auto& cage : cages_)
    total += cage->stats;
  return total;
}

void Chassis::resetStats() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& cage : cages_)
    cage->stats = BusStats{};
}

void Chassis::setTracing(bool on) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  tracing_ = on;
}

std::vector<BusTransaction> Chassis::takeTrace() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Hands over the collected trace and leaves it empty. Tracing stays on or off as set.
  return std::exchange(trace_, {});
}

// One chassis per process, built on first use.
Chassis& processChassis() {
  static Chassis chassis;
  return chassis;
}

} // namespace haltcv::sim
