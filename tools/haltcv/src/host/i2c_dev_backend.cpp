#include "host/i2c_dev_backend.h"

#include <cerrno>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "hal_tcv_platform.h"

namespace haltcv::tool {

namespace {
constexpr uint8_t kModuleAddress = 0x50;
// A register write is one message; the kernel takes up to 8192 bytes, far
// above anything a module accepts.
constexpr uint32_t kMaxTransfer = 8192;
// ResetL must be held at least 10 us; a millisecond leaves room for a slow
// CPLD path and is nothing to the module's own start-up.
constexpr Duration kResetPulse = std::chrono::milliseconds(1);
} // namespace

I2cDevBackend::I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices,
                             bool allow_write, Notice notice, GpioCalls gpio)
    : devices_(devices), allow_write_(allow_write), notice_(std::move(notice)),
      signal_lines_(gpio) {
  std::map<std::string, std::size_t> bus_fault_at;
  for (const CardDescription& card : chassis.cards) {
    for (const CageDescription& cage : card.cages) {
      const CageNames names = cageNames(chassis, card, cage);
      const CageKey key{names.control_device, cage.index};
      I2cRoute route{cage.bus, cage.mux};
      by_path_[names.i2c_path] = route;
      Cage& entry = by_control_[key] = Cage{route, false, names.i2c_path, wire(cage.signals), {}};
      if (bus_faults_.count(cage.bus) == 0) {
        const std::optional<std::string> fault = devices_.checkBus(cage.bus);
        bus_faults_[cage.bus] = fault ? busFaultMessage(cage.bus, *fault) : std::string();
        if (fault) {
          bus_fault_at[cage.bus] = faults_.size();
          faults_.push_back({bus_faults_[cage.bus], {}});
        }
      }
      if (const auto at = bus_fault_at.find(cage.bus); at != bus_fault_at.end())
        faults_[at->second].cages.insert(key);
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

std::optional<std::string> I2cDevBackend::cageFault(const std::string& control_device,
                                                    uint32_t index) const {
  const auto cage = by_control_.find({control_device, index});
  if (cage == by_control_.end())
    return std::nullopt;
  const auto fault = bus_faults_.find(cage->second.route.bus);
  if (fault != bus_faults_.end() && !fault->second.empty())
    return fault->second;
  if (!cage->second.signal_fault.empty())
    return cage->second.signal_fault;
  return std::nullopt;
}

bool I2cDevBackend::presenceAnswers(const std::string& control_device, uint32_t index) const {
  const auto cage = by_control_.find({control_device, index});
  return cage == by_control_.end() || !cage->second.signals.presence;
}

bool I2cDevBackend::usable(const std::string& bus) const {
  const auto fault = bus_faults_.find(bus);
  return fault == bus_faults_.end() || fault->second.empty();
}

void I2cDevBackend::noticeOnce(const std::string& key, const std::string& text) {
  if (notice_ && noticed_.insert(key).second)
    notice_(text);
}

const I2cRoute* I2cDevBackend::routeOf(const char* path) const {
  const auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : &it->second;
}

int I2cDevBackend::select(const I2cRoute& route) {
  if (!route.mux)
    return 0;
  const auto key = std::make_pair(route.bus, route.mux->address);
  const auto it = selected_.find(key);
  if (it != selected_.end() && it->second == route.mux->channel)
    return 0;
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

bool I2cDevBackend::probe(Cage& cage) {
  if (!usable(cage.route.bus) || select(cage.route) != 0)
    return false;
  uint8_t reg = 0;
  uint8_t identifier = 0;
  I2cMessage probe[2] = {{kModuleAddress, false, &reg, 1}, {kModuleAddress, true, &identifier, 1}};
  const bool answered = devices_.transfer(cage.route.bus, probe, 2) == 0;
  if (!answered && cage.route.mux)
    selected_.erase({cage.route.bus, cage.route.mux->address});
  return answered;
}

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
  bool present = false;
  if (!cage.signal_fault.empty() || !usable(cage.route.bus))
    present = false; // unknown: cageFault says why
  else if (cage.signals.presence)
    present = cage.signals.presence->read() == 1;
  else
    present = probe(cage);
  uint8_t flags = present ? TCV_STATUS_PRESENT : 0;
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
  if (buf == nullptr || len == 0 || len > kMaxTransfer)
    return -EINVAL;
  if (!usable(route->bus))
    return -ENODEV;
  if (const int selected = select(*route); selected < 0)
    return selected;
  I2cMessage messages[2] = {{device, false, &reg, 1},
                            {device, true, buf, static_cast<uint16_t>(len)}};
  return devices_.transfer(route->bus, messages, 2);
}

int I2cDevBackend::i2cWrite(const char* path, uint8_t device, uint8_t reg, const uint8_t* buf,
                            uint32_t len) {
  const I2cRoute* route = routeOf(path);
  if (route == nullptr)
    return -ENODEV;
  if (!allow_write_) {
    ++refused_writes_;
    noticeOnce(fmt::format("write {} {} {}", path, device, reg),
               fmt::format("write refused: {} device 0x{:02x} register {} ({} byte{}); the tool "
                           "only reads unless --allow-write is given",
                           path, device, reg, len, len == 1 ? "" : "s"));
    return -EPERM;
  }
  if ((buf == nullptr && len != 0) || len + 1 > kMaxTransfer)
    return -EINVAL;
  if (!usable(route->bus))
    return -ENODEV;
  if (const int selected = select(*route); selected < 0)
    return selected;
  std::vector<uint8_t> bytes;
  bytes.reserve(len + 1);
  bytes.push_back(reg);
  bytes.insert(bytes.end(), buf, buf + len);
  I2cMessage message{device, false, bytes.data(), static_cast<uint16_t>(bytes.size())};
  return devices_.transfer(route->bus, &message, 1);
}

Duration I2cDevBackend::now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start_);
}

void I2cDevBackend::wait(Duration d) {
  std::this_thread::sleep_for(d);
}

} // namespace haltcv::tool
