// The backend on the module and chassis simulator: one simulated cage per
// device-map row, named as the library names it, holding the module the
// description puts there.
#ifndef HALTCV_TOOL_SIM_BACKEND_H
#define HALTCV_TOOL_SIM_BACKEND_H

#include <string>
#include <vector>

#include "core/chassis_file.h"
#include "haltcv/sim/sim.h"
#include "host/backend.h"

namespace haltcv::tool {

class SimBackend : public Backend {
public:
  /// Builds the cages and plugs the described modules; throws what the
  /// simulator throws for a module it cannot load.
  explicit SimBackend(const ChassisDescription& chassis);

  uint8_t updateStatus(const std::string& control_device, uint32_t index) override;
  std::optional<std::string> i2cPath(const std::string& control_device,
                                     uint32_t index) const override;
  int setTxDisable(const std::string& control_device, uint32_t index, bool disable) override;
  int setLowPower(const std::string& control_device, uint32_t index, bool low_power) override;
  int i2cRead(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) override;
  int i2cWrite(const char* path, uint8_t device, uint8_t reg, const uint8_t* buf,
               uint32_t len) override;
  Duration now() const override;
  void wait(Duration d) override;
  SimBackend* simulator() override { return this; }
  const char* name() const override { return "simulator"; }

  sim::Chassis& chassis() { return chassis_; }
  /// The cage the library reaches at this i2c path.
  sim::CageId cageAt(const std::string& i2c_path) const;

  /// Name of the module in the cage; empty for an empty cage.
  std::string moduleName(sim::CageId cage);
  /// CMIS module and data-path state ("ModuleReady, DataPathActivated");
  /// empty for an empty cage or a module of another interface.
  std::string cmisState(sim::CageId cage);

  /// The module in the cage is pulled out once the simulator's clock reaches
  /// `at`, whatever is running then.
  void unplugAt(sim::CageId cage, Duration at);

private:
  struct Pull {
    sim::CageId cage;
    Duration at;
  };
  void pullDue();

  sim::Chassis chassis_;
  std::vector<Pull> pulls_;
};

/// The ModuleCheck for chassis descriptions run on the simulator: a module
/// must be a profile or dump the simulator can find.
std::string checkSimModule(const std::string& module);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_SIM_BACKEND_H
