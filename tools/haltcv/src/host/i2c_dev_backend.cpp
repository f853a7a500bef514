/*
 * Implements the tool's backend over Linux I2C. Each cage in the chassis description becomes a
 * route: a bus with an optional mux channel, or an optoe eeprom file with its layout. Routes are
 * keyed both by i2c path and by control device and index. The constructors check each bus or file
 * once and record faults per resource and per cage; later calls on a faulted resource return
 * -ENODEV or report no module. Register transfers go through the eeprom file's layout, as SMBus
 * block pieces, or as plain I2C messages after the mux channel is selected and cached. Without
 * allow_write, writes and signal drives are refused with a one-time notice, except optoe writes
 * that touch only select bytes.
 */
#include "host/i2c_dev_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "hal_tcv_platform.h"
#include "host/optoe_layout.h"

namespace haltcv::tool {

namespace {
// Address used to probe presence; register reads and writes take their device address from the
// caller.
constexpr uint8_t kModuleAddress = 0x50;
// A device's address space: lower memory and the upper page in view.
constexpr uint32_t kDeviceBytes = 256;
// Splits the 256-byte device space into lower memory (0-127) and the upper page in view (128-255).
constexpr uint32_t kHalf = 128;
// A register write is one message; the kernel takes up to 8192 bytes, far
// above anything a module accepts.
constexpr uint32_t kMaxTransfer = 8192;
// ResetL must be held at least 10 us; a millisecond leaves room for a slow
// CPLD path and is nothing to the module's own start-up.
constexpr Duration kResetPulse = std::chrono::milliseconds(1);

// The bytes from `at` one SMBus block transfer carries: at most 32, and
// never past the end of the 128-byte half `at` lies in, since lower memory
// and an upper page are different memories on a paged module.
uint32_t smbusPiece(uint32_t at, uint32_t left) {
  // With at 120 and 40 bytes left, this gives min(40, 32, 8) = 8. The next piece starts at 128 and
  // gets min(32, 32, 128) = 32.
  return std::min({left, kSmbusBlockMax, kHalf - at % kHalf});
}
} // namespace

// This constructor owns a LinuxEepromFiles that can write only with allow_write. files_ points at
// it, so the rest of the class uses files_ the same way whichever constructor ran.
I2cDevBackend::I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices,
                             bool allow_write, Notice notice, GpioCalls gpio)
    : devices_(devices), own_files_(std::make_unique<LinuxEepromFiles>(allow_write)),
      files_(own_files_.get()), allow_write_(allow_write), notice_(std::move(notice)),
      signal_lines_(gpio) {
  addCages(chassis);
}

// Uses an EepromFiles the caller keeps alive; own_files_ stays empty.
I2cDevBackend::I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices,
                             EepromFiles& files, bool allow_write, Notice notice, GpioCalls gpio)
    : devices_(devices), files_(&files), allow_write_(allow_write), notice_(std::move(notice)),
      signal_lines_(gpio) {
  addCages(chassis);
}

void I2cDevBackend::addCages(const ChassisDescription& chassis) {
  // Maps each faulted resource to its index in faults_, so later cages on the same bus or file are
  // added to that one fault rather than to new ones.
  std::map<std::string, std::size_t> fault_at; // resource -> its entry in faults_
  for (const CardDescription& card : chassis.cards) {
    for (const CageDescription& cage : card.cages) {
      const CageNames names = cageNames(chassis, card, cage);
      const CageKey key{names.control_device, cage.index};
      I2cRoute route{cage.bus, cage.mux, cage.eeprom, cage.eeprom_layout};
      by_path_[names.i2c_path] = route;
      // Assigning into by_control_ replaces any earlier cage with the same control device and
      // index. entry refers to the stored Cage, so the signal_fault set below lands in the map.
      Cage& entry = by_control_[key] = Cage{route, false, names.i2c_path, wire(cage.signals), {}};
      const std::string& resource = route.resource();
      // Each resource is checked only once. Later cages reuse its message in bus_faults_, where an
      // empty message means usable, and a bus gets an access mode in access_ only when its check
      // passed.
      if (bus_faults_.count(resource) == 0) {
        std::string message;
        if (!route.eeprom.empty()) {
          if (const std::optional<std::string> fault = files_->check(route.eeprom))
            message = eepromFaultMessage(route.eeprom, *fault);
        } else if (const std::optional<std::string> fault = devices_.checkBus(route.bus)) {
          message = busFaultMessage(route.bus, *fault);
        } else {
          access_[route.bus] = devices_.access(route.bus);
        }
        bus_faults_[resource] = message;
        if (!message.empty()) {
          fault_at[resource] = faults_.size();
          faults_.push_back({message, {}});
        }
      }
      if (const auto at = fault_at.find(resource); at != fault_at.end())
        faults_[at->second].cages.insert(key);
      // A presence line that cannot be read faults only this cage, under its own entry in faults_,
      // and leaves the resource usable for the other cages.
      if (entry.signals.presence && entry.signals.presence->read() < 0) {
        entry.signal_fault = fmt::format("presence signal of cage {}#{}: {}", key.first, key.second,
                                         entry.signals.presence->why());
        faults_.push_back({entry.signal_fault, {key}});
      }
    }
  }
}

I2cDevBackend::Wired I2cDevBackend::wire(const CageSignals& signals) {
  const auto line = [&](const std::optional<CageSignal>& signal) {
    return signal ? signal_lines_.make(*signal) : nullptr;
  };
  return {line(signals.presence),   line(signals.low_power), line(signals.reset),
          line(signals.tx_disable), line(signals.tx_fault),  line(signals.rx_los)};
}

// An empty cage list selects every fault. Otherwise a fault is kept when any of its cages appears
// in the list.
std::vector<std::string> I2cDevBackend::faultsOf(const std::vector<CageKey>& cages) const {
  std::vector<std::string> messages;
  for (const Fault& fault : faults_) {
    bool named = cages.empty();
    for (const CageKey& cage : cages)
      named = named || fault.cages.count(cage) != 0;
    if (named)
      messages.push_back(fault.message);
  }
  return messages;
}

// A bus or file fault is reported before a signal fault; a cage the chassis did not describe has
// neither.
std::optional<std::string> I2cDevBackend::cageFault(const std::string& control_device,
                                                    uint32_t index) const {
  const auto cage = by_control_.find({control_device, index});
  if (cage == by_control_.end())
    return std::nullopt;
  const auto fault = bus_faults_.find(cage->second.route.resource());
  if (fault != bus_faults_.end() && !fault->second.empty())
    return fault->second;
  if (!cage->second.signal_fault.empty())
    return cage->second.signal_fault;
  return std::nullopt;
}

// True for an unknown cage or a cage with no presence line, that is whenever presence is not read
// from a signal.
bool I2cDevBackend::presenceAnswers(const std::string& control_device, uint32_t index) const {
  const auto cage = by_control_.find({control_device, index});
  return cage == by_control_.end() || !cage->second.signals.presence;
}

// A resource with no entry, or with an empty message, counts as usable.
bool I2cDevBackend::usable(const std::string& resource) const {
  const auto fault = bus_faults_.find(resource);
  return fault == bus_faults_.end() || fault->second.empty();
}

// noticed_ records each key once, so a repeated failure is told only the first time. With no
// notice callback, nothing is recorded at all.
void I2cDevBackend::noticeOnce(const std::string& key, const std::string& text) {
  if (notice_ && noticed_.insert(key).second)
    notice_(text);
}

const I2cRoute* I2cDevBackend::routeOf(const char* path) const {
  const auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : &it->second;
}

// The channel last written to each mux (bus and mux address) is cached, so a run of transfers to
// one cage writes the mux once. A failed write drops the cache entry, so the next call writes it
// again instead of trusting an unknown mux state.
int I2cDevBackend::select(const I2cRoute& route) {
  if (!route.mux)
    return 0;
  const auto key = std::make_pair(route.bus, route.mux->address);
  const auto it = selected_.find(key);
  if (it != selected_.end() && it->second == route.mux->channel)
    return 0;
  // One bit per channel: channel 3 writes mask 0x08.
  uint8_t mask = static_cast<uint8_t>(1u << route.mux->channel);
  I2cMessage message{route.mux->address, false, &mask, 1};
  const int result = devices_.transfer(route.bus, &message, 1);
  if (result < 0) {
    selected_.erase(key);
    return result;
  }
  selected_[key] = route.mux->channel;
  return 0;
}

// A module answers at its address: a one-byte read of its identifier. An
// optoe cage's driver fails that read (-ENXIO, -EIO) when the cage is empty.
bool I2cDevBackend::probePresence(const I2cRoute& route) {
  if (!usable(route.resource()))
    return false;
  uint8_t identifier = 0;
  // An optoe cage is probed by reading byte 0 of its file, which the driver fails when the cage is
  // empty.
  if (!route.eeprom.empty())
    return files_->read(route.eeprom, 0, &identifier, 1) == 0;
  if (select(route) != 0)
    return false;
  uint8_t reg = 0;
  // The same shape as a register read: a write of register 0, then a one-byte read.
  I2cMessage probe[2] = {{kModuleAddress, false, &reg, 1}, {kModuleAddress, true, &identifier, 1}};
  const bool present = devices_.transfer(route.bus, probe, 2) == 0;
  // A failed transfer leaves the mux state unknown, so its cached channel is forgotten.
  if (!present && route.mux)
    selected_.erase({route.bus, route.mux->address});
  return present;
}

// A missing line counts as not asserted. A line that cannot be read is noticed once and also
// counts as not asserted, since only level 1 counts.
bool I2cDevBackend::asserted(SignalLine* line, const CageKey& cage, const char* what) {
  if (line == nullptr)
    return false;
  const int level = line->read();
  if (level < 0)
    noticeOnce(fmt::format("read {} {}#{}", what, cage.first, cage.second),
               fmt::format("{} of cage {}#{} reads as clear: {}", what, cage.first, cage.second,
                           line->why()));
  return level == 1;
}

uint8_t I2cDevBackend::updateStatus(const std::string& control_device, uint32_t index) {
  const CageKey key{control_device, index};
  const auto it = by_control_.find(key);
  if (it == by_control_.end())
    return 0;
  Cage& cage = it->second;
  // Presence is false when the cage or its resource has a fault. Otherwise it comes from the
  // presence line when one is wired, and from an I2C or file probe when none is.
  bool present = false;
  if (!cage.signal_fault.empty() || !usable(cage.route.resource()))
    present = false; // unknown: cageFault says why
  else if (cage.signals.presence)
    present = cage.signals.presence->read() == 1;
  else
    present = probePresence(cage.route);
  uint8_t flags = present ? TCV_STATUS_PRESENT : 0;
  // This is compared with the previous call, and cage.present starts false, so a module found on
  // the first call is also reported as changed.
  if (present != cage.present)
    flags |= TCV_STATUS_PRESENCE_CHANGED;
  cage.present = present;
  // An empty cage's TX fault and LOS pins float: only a module drives them.
  if (present && asserted(cage.signals.tx_fault.get(), key, "TX fault"))
    flags |= TCV_STATUS_TX_FAULT;
  if (present && asserted(cage.signals.rx_los.get(), key, "LOS"))
    flags |= TCV_STATUS_RX_LOS;
  return flags;
}

std::optional<std::string> I2cDevBackend::i2cPath(const std::string& control_device,
                                                  uint32_t index) const {
  const auto it = by_control_.find({control_device, index});
  if (it == by_control_.end())
    return std::nullopt;
  return it->second.i2c_path;
}

// Every cage signal is driven through here, so all of them share the --allow-write rule and
// notices keyed by signal and cage.
int I2cDevBackend::drive(SignalLine* line, const CageKey& cage, const char* what, bool asserted) {
  if (!allow_write_) {
    noticeOnce(fmt::format("refused {} {}#{}", what, cage.first, cage.second),
               fmt::format("{} of cage {}#{} not driven: the tool drives cage signals only with "
                           "--allow-write",
                           what, cage.first, cage.second));
    return -EPERM;
  }
  const int result = line->drive(asserted);
  if (result < 0)
    noticeOnce(
        fmt::format("drive {} {}#{}", what, cage.first, cage.second),
        fmt::format("{} of cage {}#{} not driven: {}", what, cage.first, cage.second, line->why()));
  return result;
}

int I2cDevBackend::setTxDisable(const std::string& control_device, uint32_t index, bool disable) {
  const auto it = by_control_.find({control_device, index});
  if (it != by_control_.end() && it->second.signals.tx_disable)
    return drive(it->second.signals.tx_disable.get(), it->first, "TX disable", disable);
  // The key names the cage, so each cage without a TX disable signal gets its own notice.
  noticeOnce(fmt::format("txdis {}#{}", control_device, index),
             fmt::format("TX disable of cage {}#{} is wired to the card's control device, and the "
                         "chassis file names no signal for it: not driven",
                         control_device, index));
  return -ENOTSUP;
}

int I2cDevBackend::setLowPower(const std::string& control_device, uint32_t index, bool low_power) {
  const auto it = by_control_.find({control_device, index});
  if (it != by_control_.end() && it->second.signals.low_power)
    return drive(it->second.signals.low_power.get(), it->first, "low-power mode", low_power);
  // Called for every port as it is created: one notice for all of them.
  noticeOnce("lpmode", "low-power mode pins are wired to the card's control device, and the "
                       "chassis file names no signal for them: not driven");
  return -ENOTSUP;
}

// Reset is asserted, held for kResetPulse, then released. If asserting fails, no release is
// attempted and the failure is returned.
int I2cDevBackend::resetModule(const std::string& control_device, uint32_t index) {
  const auto it = by_control_.find({control_device, index});
  if (it == by_control_.end())
    return -ENODEV;
  SignalLine* reset = it->second.signals.reset.get();
  if (reset == nullptr)
    return -ENOTSUP;
  if (const int result = drive(reset, it->first, "reset", true); result < 0)
    return result;
  wait(kResetPulse);
  return drive(reset, it->first, "reset", false);
}

int I2cDevBackend::i2cRead(const char* path, uint8_t device, uint8_t reg, uint8_t* buf,
                           uint32_t len) {
  const I2cRoute* route = routeOf(path);
  if (route == nullptr)
    return -ENODEV;
  // len is capped at kMaxTransfer, so the uint16_t message length below cannot overflow.
  if (buf == nullptr || len == 0 || len > kMaxTransfer)
    return -EINVAL;
  if (!usable(route->resource()))
    return -ENODEV;
  if (!route->eeprom.empty())
    return eepromRead(path, *route, device, reg, buf, len);
  if (const int selected = select(*route); selected < 0)
    return selected;
  // A usable bus passed its check in addCages, which recorded its access mode in access_.
  if (access_[route->bus] == BusAccess::SmbusBlock)
    return smbusRead(route->bus, device, reg, buf, len);
  // Plain I2C: a write of the register byte, then a read of len bytes from that device.
  I2cMessage messages[2] = {{device, false, &reg, 1},
                            {device, true, buf, static_cast<uint16_t>(len)}};
  return devices_.transfer(route->bus, messages, 2);
}

int I2cDevBackend::refuseWrite(const char* path, uint8_t device, uint8_t reg, uint32_t len) {
  // refused_writes_ counts every refusal. The notice is keyed on path, device and register, so
  // each distinct write is told only once.
  ++refused_writes_;
  noticeOnce(fmt::format("write {} {} {}", path, device, reg),
             fmt::format("write refused: {} device 0x{:02x} register {} ({} byte{}); the tool "
                         "only reads unless --allow-write is given",
                         path, device, reg, len, len == 1 ? "" : "s"));
  return -EPERM;
}

int I2cDevBackend::i2cWrite(const char* path, uint8_t device, uint8_t reg, const uint8_t* buf,
                            uint32_t len) {
  const I2cRoute* route = routeOf(path);
  if (route == nullptr)
    return -ENODEV;
  // Without --allow-write, the only write allowed through is one to an optoe cage that covers
  // select bytes alone, which eepromWrite remembers rather than writes.
  if (!allow_write_ && !(!route->eeprom.empty() && onlySelects(*route, device, reg, len)))
    return refuseWrite(path, device, reg, len);
  // A null buffer is allowed only for an empty write, and len + 1 leaves room for the register
  // byte placed before the data.
  if ((buf == nullptr && len != 0) || len + 1 > kMaxTransfer)
    return -EINVAL;
  if (!usable(route->resource()))
    return -ENODEV;
  if (!route->eeprom.empty())
    return eepromWrite(path, *route, device, reg, buf, len);
  if (const int selected = select(*route); selected < 0)
    return selected;
  if (access_[route->bus] == BusAccess::SmbusBlock)
    return smbusWrite(route->bus, device, reg, buf, len);
  // The register byte and the data go in one message, so the module sees a single write starting
  // at reg.
  std::vector<uint8_t> bytes;
  bytes.reserve(len + 1);
  bytes.push_back(reg);
  bytes.insert(bytes.end(), buf, buf + len);
  I2cMessage message{device, false, bytes.data(), static_cast<uint16_t>(bytes.size())};
  return devices_.transfer(route->bus, &message, 1);
}

int I2cDevBackend::smbusRead(const std::string& bus, uint8_t device, uint8_t reg, uint8_t* buf,
                             uint32_t len) {
  for (uint32_t done = 0; done < len;) {
    // Each piece sends its own command byte: reg plus the bytes already done. A 256-byte read from
    // 0 becomes eight 32-byte pieces.
    const uint32_t at = reg + done;
    const uint32_t piece = smbusPiece(at, len - done);
    uint8_t command = static_cast<uint8_t>(at);
    I2cMessage messages[2] = {{device, false, &command, 1},
                              {device, true, buf + done, static_cast<uint16_t>(piece)}};
    if (const int result = devices_.transfer(bus, messages, 2); result < 0)
      return result;
    done += piece;
  }
  return 0;
}

int I2cDevBackend::smbusWrite(const std::string& bus, uint8_t device, uint8_t reg,
                              const uint8_t* buf, uint32_t len) {
  for (uint32_t done = 0; done < len;) {
    const uint32_t at = reg + done;
    const uint32_t piece = smbusPiece(at, len - done);
    // The buffer holds one command byte plus at most kSmbusBlockMax data bytes.
    uint8_t bytes[kSmbusBlockMax + 1] = {static_cast<uint8_t>(at)};
    std::memcpy(bytes + 1, buf + done, piece);
    I2cMessage message{device, false, bytes, static_cast<uint16_t>(piece + 1)};
    if (const int result = devices_.transfer(bus, &message, 1); result < 0)
      return result;
    done += piece;
  }
  return 0;
}

int I2cDevBackend::eepromRead(const char* path, const I2cRoute& route, uint8_t device, uint8_t reg,
                              uint8_t* buf, uint32_t len) {
  // The layout maps only one 256-byte device space, so a read that runs past byte 255 is refused
  // rather than wrapped.
  if (reg + len > kDeviceBytes)
    return -EINVAL;
  OptoeSelects& selects = optoe_[path];
  // Uses the page last selected for this device, or page 00h before any page select.
  const uint8_t page = selects.page.count(device) != 0 ? selects.page[device] : 0;
  for (uint32_t done = 0; done < len;) {
    const uint32_t at = reg + done;
    // Pieces stop at each 128-byte boundary because optoeOffset maps lower memory and the upper
    // page separately. For example, reg 120 with len 16 reads 8 bytes, then 8 more.
    const uint32_t piece = std::min(len - done, kHalf - at % kHalf);
    const auto offset = optoeOffset(route.layout, device, page, static_cast<uint8_t>(at));
    if (!offset)
      return -ENXIO; // no such device in this layout, as no device answers
    if (const int result = files_->read(route.eeprom, *offset, buf + done, piece); result < 0)
      return result;
    done += piece;
  }
  // The selects read back as the library wrote them, as a module's would.
  const auto readBack = [&](uint8_t at, std::optional<uint8_t> value) {
    if (value && at >= reg && at < reg + len)
      buf[at - reg] = *value;
  };
  if (optoePaged(route.layout, device)) {
    const auto it = selects.page.find(device);
    readBack(kOptoePageSelect,
             it == selects.page.end() ? std::nullopt : std::optional<uint8_t>(it->second));
    // Only the Qsfp layout has its bank select byte read back.
    if (route.layout == EepromLayout::Qsfp)
      readBack(kOptoeBankSelect, selects.bank);
  }
  return 0;
}

// A write of selects alone changes nothing in an optoe cage's module.
bool I2cDevBackend::onlySelects(const I2cRoute& route, uint8_t device, uint8_t reg,
                                uint32_t len) const {
  // Every byte from reg to reg + len - 1 must be a select byte inside the device space. An empty
  // write does not count as a select-only write.
  for (uint32_t at = reg; at < reg + len; ++at) {
    if (at >= kDeviceBytes || !optoeSelectByte(route.layout, device, static_cast<uint8_t>(at)))
      return false;
  }
  return len != 0;
}

int I2cDevBackend::eepromWrite(const char* path, const I2cRoute& route, uint8_t device, uint8_t reg,
                               const uint8_t* buf, uint32_t len) {
  if (reg + len > kDeviceBytes)
    return -EINVAL;
  const auto covers = [&](uint8_t at) { return at >= reg && at < reg + len; };
  // A nonzero bank cannot be mapped into the file, so the whole write is refused before any byte
  // is written; a bank of 0 is remembered below.
  if (optoeSelectByte(route.layout, device, kOptoeBankSelect) && covers(kOptoeBankSelect) &&
      buf[kOptoeBankSelect - reg] != 0) {
    noticeOnce(fmt::format("bank {}", path),
               fmt::format("{}: bank {} cannot be reached through the optoe file {}: only bank 0 "
                           "is read and written",
                           path, buf[kOptoeBankSelect - reg], route.eeprom));
    return -EOPNOTSUPP;
  }
  OptoeSelects& selects = optoe_[path];
  // The selects are remembered, never written: the driver owns them. The
  // bytes around them go to the file in runs that are contiguous there.
  uint32_t run_start = 0;
  uint32_t run_length = 0;
  off_t run_offset = 0;
  const auto flush = [&]() {
    const int result =
        run_length == 0 ? 0 : files_->write(route.eeprom, run_offset, buf + run_start, run_length);
    run_length = 0;
    return result;
  };
  for (uint32_t i = 0; i < len; ++i) {
    const auto at = static_cast<uint8_t>(reg + i);
    if (optoeSelectByte(route.layout, device, at)) {
      if (const int result = flush(); result < 0)
        return result;
      if (at == kOptoePageSelect)
        selects.page[device] = buf[i];
      else
        selects.bank = buf[i];
      continue;
    }
    // The page is looked up for each byte, so a page select earlier in the same write applies to
    // the bytes after it.
    const uint8_t page = selects.page.count(device) != 0 ? selects.page[device] : 0;
    const auto offset = optoeOffset(route.layout, device, page, at);
    if (!offset)
      return -ENXIO;
    // When this byte's offset does not follow the run, for example after crossing into the upper
    // page, the run so far is written and a new one starts here.
    if (run_length != 0 && *offset != run_offset + static_cast<off_t>(run_length)) {
      if (const int result = flush(); result < 0)
        return result;
    }
    if (run_length == 0) {
      run_start = i;
      run_offset = *offset;
    }
    ++run_length;
  }
  // Writes the last open run; earlier runs were written when a select byte or an offset jump
  // closed them.
  return flush();
}

// Measured on the steady clock from start_, so changes to the wall clock do not move it.
Duration I2cDevBackend::now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start_);
}

// Blocks the calling thread for the whole duration; resetModule uses it to hold reset asserted.
void I2cDevBackend::wait(Duration d) {
  std::this_thread::sleep_for(d);
}

} // namespace haltcv::tool
