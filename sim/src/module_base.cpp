/*
 * Implements the bus behaviour and live state that every simulated module shares. The constructor
 * normalizes the definition's image and keeps a copy that reset restores. read and write resolve
 * each byte through the page and bank select bytes, honouring absent pages, the crossing-read
 * quirk, write limits and writable masks. Monitor readings live outside the image as raw values
 * that refresh writes in before recomputing status; bus writes and pin changes only mark the image
 * stale. advance steps time from event to event through settle and nextEvent. The hooks it calls
 * (pageAfter, writableMask, clearsOnRead, afterWrite, restart and others) decide each standard's
 * details, and CMIS-only queries throw logic_error here.
 */
#include "module_base.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "image_internal.h"

namespace haltcv::sim {

namespace {

// A run starting in the lower half crosses once it passes offset 128, and an upper-half run once
// it passes 256. reg 120 with len 10 reaches 130 and crosses; reg 250 with len 6 ends exactly at
// 256 and does not.
bool crossesHalf(uint8_t reg, uint32_t len) {
  return reg < 128 ? reg + len > 128u : reg + len > 256u;
}

// A host cannot tell a missing feature from a bug in its own code unless the
// simulator says so loudly.
[[noreturn]] void notCmis(const std::string& name) {
  throw std::logic_error("module '" + name + "' has no CMIS state machines");
}

} // namespace

// Definitions with fewer lanes than lanes leave the rest at default LaneConditions, and extra
// definition lanes are ignored. A crossing_read quirk overrides the default crossing mode. A PHY
// exists only when the definition has a PHY configuration.
ModuleBase::ModuleBase(const ModuleDefinition& definition, std::size_t lanes,
                       CrossingRead default_crossing)
    : standard_(*definition.image.standard()), image_(normalized(definition.image)),
      initial_image_(image_),
      absent_pages_(definition.absent_pages.begin(), definition.absent_pages.end()),
      captured_readings_(definition.captured), phy_config_(definition.phy),
      tuning_time_(definition.tuning_time), name_(definition.name), quirks_(definition.quirks),
      crossing_(definition.quirks.crossing_read.value_or(default_crossing)), lanes_(lanes),
      data_ready_time_(definition.data_ready_time) {
  conditions_.resize(lanes);
  std::copy_n(definition.lanes.begin(), std::min(lanes, definition.lanes.size()),
              conditions_.begin());
  if (phy_config_)
    phy_ = std::make_unique<CopperPhy>(*phy_config_);
}

void ModuleBase::start() {
  // Seeds the raw monitor values from the readings stored in the image, so the first refresh
  // writes the same values back instead of zeros.
  if (dom_.present) {
    temperature_raw_ = get16(image_, dom_.value[static_cast<int>(Monitor::Temperature)]);
    vcc_raw_ = get16(image_, dom_.value[static_cast<int>(Monitor::Vcc)]);
    for (std::size_t lane = 0; lane < lanes_.size(); ++lane)
      for (Monitor m : {Monitor::TxBias, Monitor::TxPower, Monitor::RxPower})
        laneRaw(lane, m) =
            get16(image_, dom_.value[static_cast<int>(m)].lane(lane, dom_.lane_stride));
  }
  settle();
}

const ModuleImage& ModuleBase::image() {
  // Refreshes first so the returned bytes include current monitor and status values.
  refresh();
  return image_;
}

void ModuleBase::announce(StateChange change) const {
  if (!state_listener_)
    return;
  // Stamped with since_insertion_, which reset keeps and powerCycle zeroes.
  change.at = since_insertion_;
  state_listener_(change);
}

// ---- bus --------------------------------------------------------------------

int ModuleBase::read(uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) {
  // The order of checks sets the error: bad arguments first, then an unresponsive module, and the
  // PHY address bypasses the image and its quirks.
  if (!buf || len == 0)
    return -EINVAL;
  if (unresponsive_)
    return -ENXIO;
  if (device == kPhyAddress)
    return phy_ ? phy_->read(reg, buf, len) : -ENXIO;
  if (!answers(device) || refusesAccess())
    return -ENXIO;
  // Paged means an upper-half read where the page in view has a following page, so the run
  // continues into it rather than stopping at the page's end.
  const bool paged = reg >= 128 && pageAfter(upperInView(device));
  if (!paged && crossing_ == CrossingRead::Nack && crossesHalf(reg, len))
    return -EIO;
  std::vector<ByteAddress> bytes;
  if (paged) {
    bytes = pagedRun(device, reg, len);
  } else {
    bytes.reserve(len);
    // In Wrap mode the half bit is kept and the low seven bits wrap: 0x7E with len 4 reads 7E, 7F,
    // 00, 01. Otherwise the uint8_t offset carries 127 into the upper page in view, and 255 back
    // to 0.
    uint8_t offset = reg;
    for (uint32_t i = 0; i < len; ++i) {
      bytes.push_back(addressOf(device, offset));
      if (crossing_ == CrossingRead::Wrap)
        offset = static_cast<uint8_t>((reg & 0x80) | ((offset + 1) & 0x7F));
      else
        ++offset;
    }
  }
  // One byte in an absent page fails the whole read with ENODATA before anything is refreshed or
  // cleared.
  for (const ByteAddress& at : bytes) {
    if (absent_pages_.count(at.key()) != 0)
      return -ENODATA;
  }
  refresh();
  std::vector<ByteAddress> read_flags;
  for (uint32_t i = 0; i < len; ++i) {
    const ByteAddress& at = bytes[i];
    buf[i] = image_.get(at);
    if (clearsOnRead(at))
      read_flags.push_back(at);
  }
  // Flags are cleared only after every byte is copied, so a flag read twice in one transaction
  // gives the same value both times.
  for (const ByteAddress& at : read_flags)
    image_.set(at, 0);
  if (!read_flags.empty())
    refresh(); // conditions still present latch again
  // The page select follows the page of the last byte read; the bank is left as it was.
  if (paged)
    followPage(device, bytes.back());
  return 0;
}

int ModuleBase::write(uint8_t device, uint8_t reg, const uint8_t* buf, uint32_t len) {
  // A zero-length write with a null buffer is allowed, since it only sets the address.
  if (!buf && len != 0)
    return -EINVAL;
  if (unresponsive_)
    return -ENXIO;
  if (device == kPhyAddress)
    return phy_ ? phy_->write(reg, buf, len) : -ENXIO;
  if (!answers(device) || refusesAccess())
    return -ENXIO;
  if (len == 0)
    return 0; // only sets the address pointer
  const bool paged = reg >= 128 && pageAfter(upperInView(device));
  // The write limit is checked against the first byte's address. An unpaged write may not cross a
  // half boundary, whatever the crossing mode.
  if (len > writeLimit(addressOf(device, reg)) || (!paged && crossesHalf(reg, len)))
    return -EIO;

  // Every byte lands in the page that was in view when the transaction
  // started (or, in pages that run on, the page it has run into); a select
  // byte written here takes effect afterwards.
  std::vector<ByteAddress> targets;
  if (paged) {
    targets = pagedRun(device, reg, len);
  } else {
    for (uint32_t i = 0; i < len; ++i)
      targets.push_back(addressOf(device, static_cast<uint8_t>(reg + i)));
  }
  // With the Nack quirk, any byte with no writable bits rejects the whole write before a byte
  // changes; otherwise such bytes are skipped one by one.
  for (const ByteAddress& at : targets)
    if (writableMask(at) == 0 && quirks_.protected_write == ProtectedWrite::Nack)
      return -EIO;
  bool selects = false;
  for (uint32_t i = 0; i < len; ++i) {
    const ByteAddress& at = targets[i];
    uint8_t mask = writableMask(at);
    if (mask == 0 || refusesWriteNow(at))
      continue;
    // Only mask bits change: old 0xF0 with mask 0x0F and data 0x35 becomes 0xF5.
    image_.set(at, static_cast<uint8_t>((image_.get(at) & ~mask) | (buf[i] & mask)));
    auto page_select = pageSelectByte(device);
    auto bank_select = bankSelectByte(device);
    // Select bytes are matched on offset alone, for each byte that was written.
    selects |= (page_select && page_select->offset == at.offset) ||
               (bank_select && bank_select->offset == at.offset);
  }
  // A selection naming a page the image lacks resets both page and bank select to 0.
  if (selects)
    keepSelectionValid(device);
  if (paged)
    followPage(device, targets.back());
  afterWrite(targets.front(), len);
  settle();
  markStale();
  return 0;
}

PageKey ModuleBase::upperInView(uint8_t device) const {
  auto page_select = pageSelectByte(device);
  auto bank_select = bankSelectByte(device);
  // Without select bytes, page 0 and bank 0 are in view; key() drops the bank below page 10h.
  ByteAddress at{device, page_select ? image_.get(*page_select) : uint8_t{0}, 128,
                 bank_select ? image_.get(*bank_select) : uint8_t{0}};
  return at.key();
}

ByteAddress ModuleBase::addressOf(uint8_t device, uint8_t offset) const {
  if (offset < 128)
    return {device, 0, offset, 0};
  PageKey upper = upperInView(device);
  return {device, upper.page, offset, upper.bank};
}

uint32_t ModuleBase::writeLimit(const ByteAddress&) const {
  return quirks_.max_write_bytes;
}

std::vector<ByteAddress> ModuleBase::pagedRun(uint8_t device, uint8_t reg, uint32_t len) const {
  std::vector<ByteAddress> bytes;
  bytes.reserve(len);
  // At offset 255 the run moves to offset 128 of pageAfter's page. Without a following page it
  // restarts at 128 of the same page, so 4 bytes from 254 read 254, 255, 128, 129.
  ByteAddress at = addressOf(device, reg);
  for (uint32_t i = 0; i < len; ++i) {
    bytes.push_back(at);
    if (at.offset == 255) {
      const PageKey next = pageAfter(at.key()).value_or(at.key());
      at = {device, next.page, 128, next.bank};
    } else {
      ++at.offset;
    }
  }
  return bytes;
}

void ModuleBase::followPage(uint8_t device, const ByteAddress& last) {
  // Only the page select is updated to the last page reached.
  if (auto at = pageSelectByte(device))
    image_.set(*at, last.page);
}

void ModuleBase::keepSelectionValid(uint8_t device) {
  if (image_.has(upperInView(device)))
    return;
  if (auto at = pageSelectByte(device))
    image_.set(*at, 0);
  if (auto at = bankSelectByte(device))
    image_.set(*at, 0);
}

// ---- live values ------------------------------------------------------------

void ModuleBase::refresh() {
  // Monitors are written before status is computed, so status sees the current readings.
  writeMonitors();
  refreshStatus();
  stale_ = false;
}

std::optional<bool> ModuleBase::intL() {
  // Refreshes lazily, only after a bus write, pin change or advance marked the image stale.
  if (stale_)
    refresh();
  return intl_;
}

void ModuleBase::writeMonitors() {
  if (!dom_.present)
    return;
  put16(image_, dom_.value[static_cast<int>(Monitor::Temperature)], temperature_raw_);
  put16(image_, dom_.value[static_cast<int>(Monitor::Vcc)], vcc_raw_);
  for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
    // A lane whose transmitter is off reads zero bias and zero TX power, while RX power is kept;
    // captured readings are left as they are.
    bool off = !captured_readings_ && txOutputOff(lane);
    for (Monitor m : {Monitor::TxBias, Monitor::TxPower, Monitor::RxPower}) {
      bool dark = off && m != Monitor::RxPower;
      put16(image_, dom_.value[static_cast<int>(m)].lane(lane, dom_.lane_stride),
            dark ? 0 : laneRaw(lane, m));
    }
  }
}

uint16_t& ModuleBase::laneRaw(std::size_t lane, Monitor monitor) {
  LaneRaw& raw = lanes_[lane];
  return monitor == Monitor::TxBias    ? raw.tx_bias
         : monitor == Monitor::TxPower ? raw.tx_power
                                       : raw.rx_power;
}

uint8_t ModuleBase::monitorLevels(Monitor monitor, std::size_t lane) const {
  if (!dom_.present)
    return 0;
  const Field& thresholds = dom_.thresholds[static_cast<int>(monitor)];
  std::array<uint16_t, 4> limits{};
  for (unsigned i = 0; i < 4; ++i)
    limits[i] = get16(image_, thresholds, 2 * i);
  // All four zero: the memory states no thresholds (a dump without the
  // threshold page reads zero there), and nothing is beyond what is not set.
  if (limits == std::array<uint16_t, 4>{})
    return 0;
  Field value = dom_.value[static_cast<int>(monitor)];
  // Lane monitors read the lane's copy, at lane times the stride from the base field.
  if (isLaneMonitor(monitor))
    value = value.lane(lane, dom_.lane_stride);
  return levelsBeyond(monitor, get16(image_, value), limits);
}

void ModuleBase::checkLane(std::size_t lane) const {
  if (lane >= lanes_.size())
    throw std::out_of_range("module '" + name_ + "' has no lane " + std::to_string(lane));
}

void ModuleBase::setTemperature(double celsius) {
  if (!dom_.present)
    throw std::logic_error("module '" + name_ + "' has no diagnostics");
  // Each setter encodes through the module's calibration and refreshes at once, so the image and
  // flags reflect the new value before the next read.
  temperature_raw_ = encodeMonitor(Monitor::Temperature, celsius, calibration_);
  refresh();
}

void ModuleBase::setSupplyVoltage(double volts) {
  if (!dom_.present)
    throw std::logic_error("module '" + name_ + "' has no diagnostics");
  vcc_raw_ = encodeMonitor(Monitor::Vcc, volts, calibration_);
  refresh();
}

void ModuleBase::setTxBias(std::size_t lane, double milliamps) {
  checkLane(lane);
  if (!dom_.present)
    throw std::logic_error("module '" + name_ + "' has no diagnostics");
  lanes_[lane].tx_bias = encodeMonitor(Monitor::TxBias, milliamps, calibration_);
  refresh();
}

void ModuleBase::setTxPower(std::size_t lane, double dbm) {
  checkLane(lane);
  if (!dom_.present)
    throw std::logic_error("module '" + name_ + "' has no diagnostics");
  lanes_[lane].tx_power = encodeMonitor(Monitor::TxPower, dbm, calibration_);
  refresh();
}

void ModuleBase::setRxPower(std::size_t lane, double dbm) {
  checkLane(lane);
  if (!dom_.present)
    throw std::logic_error("module '" + name_ + "' has no diagnostics");
  lanes_[lane].rx_power = encodeMonitor(Monitor::RxPower, dbm, calibration_);
  refresh();
}

void ModuleBase::setLaneConditions(std::size_t lane, const LaneConditions& conditions) {
  checkLane(lane);
  conditions_[lane] = conditions;
  // settle applies the new conditions and refresh latches their flags, so even a condition cleared
  // straight after still leaves its flag set.
  settle();
  refresh(); // a short event still latches its flag
}

LaneConditions ModuleBase::laneConditions(std::size_t lane) const {
  checkLane(lane);
  return conditions_[lane];
}

// ---- signals, time, faults ----------------------------------------------------

void ModuleBase::setLpModePin(bool asserted) {
  lp_mode_pin_ = asserted;
  // Pin changes settle at once but leave the image stale until the next refresh.
  settle();
  markStale();
}

void ModuleBase::setTxDisablePin(bool asserted) {
  tx_disable_pin_ = asserted;
  settle();
  markStale();
}

void ModuleBase::advance(Duration elapsed) {
  // Counted as time left rather than as a target age: a transition may reset
  // the module (a firmware Run), which starts its age again.
  Duration left = elapsed;
  settle();
  // An overdue event gives a zero step rather than a negative one. With 100 ms to go and an event
  // 30 ms ahead, the step is 30 and 70 remains; if that event resets age_, the next event is
  // measured from the new age.
  for (auto next = nextEvent(); next && *next - age_ <= left; next = nextEvent()) {
    const Duration step = std::max(Duration{}, *next - age_);
    age_ += step;
    since_insertion_ += step;
    left -= step;
    settle();
  }
  age_ += left;
  since_insertion_ += left;
  settle();
  markStale();
  // The PHY gets the full elapsed time in one step.
  if (phy_)
    phy_->advance(elapsed);
}

bool ModuleBase::dataNotReady() const {
  // Data is not ready before data_ready_time_, and also while age_ is before an extra deadline set
  // by data_not_ready_until_.
  return age_ < data_ready_time_ || (data_not_ready_until_ && age_ < *data_not_ready_until_);
}

void ModuleBase::corruptChecksum(Checksum checksum) {
  auto at = checksumByte(image_, checksum);
  if (!at)
    throw std::invalid_argument("module '" + name_ + "' has no " + std::string(toString(checksum)) +
                                " checksum");
  // The EEPROM itself is wrong, so a reset does not repair it.
  for (ModuleImage* image : {&image_, &initial_image_})
    image->set(*at, static_cast<uint8_t>(image->get(*at) ^ 0x5A));
}

// These CMIS-only operations always throw here.
void ModuleBase::holdInPwrUp(bool) {
  notCmis(name_);
}
void ModuleBase::forceFault(uint8_t) {
  notCmis(name_);
}
ModuleState ModuleBase::moduleState() const {
  notCmis(name_);
}
DataPathState ModuleBase::dataPathState(std::size_t) const {
  notCmis(name_);
}

void ModuleBase::reset() {
  // Restores the image, age, responsiveness and PHY, but keeps since_insertion_; the restart hook
  // runs before settle.
  image_ = initial_image_;
  age_ = Duration{};
  unresponsive_ = false;
  data_not_ready_until_.reset();
  if (phy_config_)
    phy_ = std::make_unique<CopperPhy>(*phy_config_);
  restart();
  settle();
  markStale();
}

void ModuleBase::powerCycle() {
  // Zeroing since_insertion_ first is the only difference from a reset.
  since_insertion_ = Duration{};
  reset();
}

// ---- factory ------------------------------------------------------------------

std::unique_ptr<Module> createModule(const ModuleDefinition& definition) {
  // The identifier is checked here, so the module constructors can dereference standard().
  auto standard = definition.image.standard();
  if (!standard)
    throw std::invalid_argument("module '" + definition.name + "': identifier " +
                                std::to_string(definition.image.identifier()) +
                                " names no supported interface");
  switch (*standard) {
  case MemoryStandard::Sff8472:
    return makeSff8472Module(definition);
  case MemoryStandard::Sff8636:
    return makeSff8636Module(definition);
  case MemoryStandard::Cmis:
    return makeCmisModule(definition);
  }
  return nullptr;
}

std::string describe(const StateChange& change) {
  if (change.machine == StateChange::Machine::Module)
    return std::string(toString(static_cast<ModuleState>(change.from))) + " -> " +
           std::string(toString(static_cast<ModuleState>(change.to)));
  // Lanes are shown one-based: lane 0 prints as "lane 1".
  return "lane " + std::to_string(change.lane + 1) + " " +
         std::string(toString(static_cast<DataPathState>(change.from))) + " -> " +
         std::string(toString(static_cast<DataPathState>(change.to)));
}

} // namespace haltcv::sim
