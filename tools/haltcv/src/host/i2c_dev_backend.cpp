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
} // namespace

I2cDevBackend::I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices,
                             bool allow_write, Notice notice)
    : devices_(devices), allow_write_(allow_write), notice_(std::move(notice)) {
  for (const CardDescription& card : chassis.cards) {
    for (const CageDescription& cage : card.cages) {
      const CageNames names = cageNames(chassis, card, cage);
      I2cRoute route{cage.bus, cage.mux};
      by_path_[names.i2c_path] = route;
      by_control_[{names.control_device, cage.index}] = Cage{route, false, names.i2c_path};
      if (bus_faults_.count(cage.bus) == 0) {
        const std::optional<std::string> fault = devices_.checkBus(cage.bus);
        bus_faults_[cage.bus] = fault ? busFaultMessage(cage.bus, *fault) : std::string();
        if (fault)
          bus_fault_list_.push_back(bus_faults_[cage.bus]);
      }
    }
  }
}

std::optional<std::string> I2cDevBackend::cageFault(const std::string& control_device,
                                                    uint32_t index) const {
  const auto cage = by_control_.find({control_device, index});
  if (cage == by_control_.end())
    return std::nullopt;
  const auto fault = bus_faults_.find(cage->second.route.bus);
  if (fault == bus_faults_.end() || fault->second.empty())
    return std::nullopt;
  return fault->second;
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

uint8_t I2cDevBackend::updateStatus(const std::string& control_device, uint32_t index) {
  const auto it = by_control_.find({control_device, index});
  if (it == by_control_.end())
    return 0;
  Cage& cage = it->second;
  bool present = false;
  if (usable(cage.route.bus) && select(cage.route) == 0) {
    uint8_t reg = 0;
    uint8_t identifier = 0;
    I2cMessage probe[2] = {{kModuleAddress, false, &reg, 1},
                           {kModuleAddress, true, &identifier, 1}};
    present = devices_.transfer(cage.route.bus, probe, 2) == 0;
    if (!present && cage.route.mux)
      selected_.erase({cage.route.bus, cage.route.mux->address});
  }
  uint8_t flags = present ? TCV_STATUS_PRESENT : 0;
  if (present != cage.present)
    flags |= TCV_STATUS_PRESENCE_CHANGED;
  cage.present = present;
  return flags;
}

std::optional<std::string> I2cDevBackend::i2cPath(const std::string& control_device,
                                                  uint32_t index) const {
  const auto it = by_control_.find({control_device, index});
  if (it == by_control_.end())
    return std::nullopt;
  return it->second.i2c_path;
}

int I2cDevBackend::setTxDisable(const std::string& control_device, uint32_t index, bool) {
  noticeOnce(fmt::format("txdis {}#{}", control_device, index),
             fmt::format("TX disable of cage {}#{} is wired to the card's control device, which "
                         "the i2c-dev bus cannot reach: not driven",
                         control_device, index));
  return -ENOTSUP;
}

int I2cDevBackend::setLowPower(const std::string&, uint32_t, bool) {
  // Called for every port as it is created: one notice for all of them.
  noticeOnce("lpmode",
             "low-power mode pins are wired to the card's control device, which the i2c-dev bus "
             "cannot reach: not driven");
  return -ENOTSUP;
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
