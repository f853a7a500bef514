/*
 * Runs the library on the simulator: the constructor builds one simulated cage per described cage,
 * using the names from cageNames(), and plugs in the described modules. Status and bus calls go to
 * the chassis after pullDue() has removed modules whose scheduled pull time the simulator clock
 * has reached. Time moves only through wait(), so pulls that fall due during a wait take effect at
 * the next status or bus access. The remaining helpers report a cage's module name and CMIS state,
 * and checkSimModule() tests whether a module file can be loaded.
 */
#include "host/sim_backend.h"

#include <stdexcept>

#include <fmt/format.h>

#include "core/command_error.h"
#include "core/profile_list.h"

namespace haltcv::tool {

SimBackend::SimBackend(const ChassisDescription& chassis) {
  for (const CardDescription& card : chassis.cards) {
    for (const CageDescription& cage : card.cages) {
      const CageNames names = cageNames(chassis, card, cage);
      sim::CageConfig config;
      config.ctrl_dev_name = names.control_device;
      config.ctrl_dev_index = cage.index;
      config.i2c_path = names.i2c_path;
      const sim::CageId id = chassis_.addCage(config);
      // An empty module string leaves the cage empty.
      if (!cage.module.empty())
        chassis_.plug(id, cage.module);
    }
  }
}

uint8_t SimBackend::updateStatus(const std::string& control_device, uint32_t index) {
  // Pulls are applied first, so the status already shows any module that has been removed.
  pullDue();
  return chassis_.updateStatus(control_device, index);
}

void SimBackend::unplugAt(sim::CageId cage, Duration at) {
  // Pulls are appended unsorted, and pullDue() scans all of them.
  pulls_.push_back({cage, at});
}

// Whatever runs when the time comes (a firmware download on the
// simulator's clock, between two of its accesses) meets an empty cage.
void SimBackend::pullDue() {
  for (auto it = pulls_.begin(); it != pulls_.end();) {
    // A pull is due once now reaches at: with at = 5 s, a clock at 5 s pulls the module.
    if (chassis_.now() < it->at) {
      ++it;
      continue;
    }
    // A cage that is already empty only drops the pending entry.
    if (chassis_.present(it->cage))
      chassis_.unplug(it->cage);
    // erase returns the next element, so the loop goes on without skipping one.
    it = pulls_.erase(it);
  }
}

std::optional<std::string> SimBackend::i2cPath(const std::string& control_device,
                                               uint32_t index) const {
  const std::optional<sim::CageId> cage = chassis_.findCage(control_device, index);
  // A control device and index that name no cage give no path.
  if (!cage)
    return std::nullopt;
  return chassis_.cageConfig(*cage).i2c_path;
}

int SimBackend::setTxDisable(const std::string& control_device, uint32_t index, bool disable) {
  return chassis_.setTxDisable(control_device, index, disable);
}

int SimBackend::setLowPower(const std::string& control_device, uint32_t index, bool low_power) {
  return chassis_.setLpMode(control_device, index, low_power);
}

int SimBackend::i2cRead(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) {
  pullDue();
  return chassis_.i2cRead(path, device, reg, buf, len);
}

int SimBackend::i2cWrite(const char* path, uint8_t device, uint8_t reg, const uint8_t* buf,
                         uint32_t len) {
  pullDue();
  return chassis_.i2cWrite(path, device, reg, buf, len);
}

Duration SimBackend::now() const {
  return chassis_.now();
}

void SimBackend::wait(Duration d) {
  try {
    chassis_.advance(d);
  } catch (const std::overflow_error& e) {
    // The run goes on: only this wait is refused.
    throw CommandError(e.what());
  }
}

sim::CageId SimBackend::cageAt(const std::string& i2c_path) const {
  const auto cage = chassis_.findCageByPath(i2c_path);
  // Every path the library uses should map to a cage, so a miss is treated as a logic error.
  if (!cage)
    throw std::logic_error("no simulated cage at " + i2c_path);
  return *cage;
}

std::string SimBackend::moduleName(sim::CageId cage) {
  if (!chassis_.present(cage))
    return {};
  // withModule runs the lambda on the plugged module and returns its result.
  return chassis_.withModule(cage, [](sim::Module& module) { return module.name(); });
}

std::string SimBackend::cmisState(sim::CageId cage) {
  if (!chassis_.present(cage))
    return {};
  return chassis_.withModule(cage, [](sim::Module& module) -> std::string {
    if (module.standard() != sim::MemoryStandard::Cmis)
      return {};
    // Only data path 0 is reported next to the module state.
    return fmt::format("{}, {}", sim::toString(module.moduleState()),
                       sim::toString(module.dataPathState(0)));
  });
}

std::string checkSimModule(const std::string& module) {
  try {
    // An empty result means the module loaded; otherwise the result is the loader's message, with
    // a suggestion added by withModuleSuggestion().
    sim::loadModuleFile(module);
    return {};
  } catch (const std::exception& e) {
    return fmt::format("module '{}': {}", module, withModuleSuggestion(module, e.what()));
  }
}

} // namespace haltcv::tool
