// Where the host functions the library calls (cage status and signals, module
// bus access) are carried out: the simulated chassis or the kernel's i2c-dev
// buses. The tool defines the five functions itself and forwards them to the
// backend installed with setHostBackend().
#ifndef HALTCV_TOOL_BACKEND_H
#define HALTCV_TOOL_BACKEND_H

#include <cstdint>
#include <optional>
#include <string>

#include "core/text.h"

namespace haltcv::tool {

class SimBackend;

class Backend {
public:
  virtual ~Backend() = default;

  /// TCV_STATUS_* flags of the cage.
  virtual uint8_t updateStatus(const std::string& control_device, uint32_t index) = 0;
  /// The i2c path of the cage's module, or nothing for a cage this backend
  /// does not know.
  virtual std::optional<std::string> i2cPath(const std::string& control_device,
                                             uint32_t index) const = 0;
  virtual int setTxDisable(const std::string& control_device, uint32_t index, bool disable) = 0;
  virtual int setLowPower(const std::string& control_device, uint32_t index, bool low_power) = 0;
  /// Negative errno on failure.
  virtual int i2cRead(const char* path, uint8_t device, uint8_t reg, uint8_t* buf,
                      uint32_t len) = 0;
  virtual int i2cWrite(const char* path, uint8_t device, uint8_t reg, const uint8_t* buf,
                       uint32_t len) = 0;

  /// Time as this backend counts it: the simulator's clock, or time since start.
  virtual Duration now() const = 0;
  /// Lets `d` pass: the simulator advances its clock, hardware really waits.
  virtual void wait(Duration d) = 0;

  /// Why the presence of a cage cannot be known (its bus cannot be used), or
  /// nothing. Such a cage reads as absent to the library; the tool shows it
  /// as unknown.
  virtual std::optional<std::string> cageFault(const std::string& control_device,
                                               uint32_t index) const {
    (void)control_device;
    (void)index;
    return std::nullopt;
  }
  /// True when the cage's presence is found by asking the module (so a
  /// present module has just answered); false when a cage pin says it.
  virtual bool presenceAnswers(const std::string& control_device, uint32_t index) const {
    (void)control_device;
    (void)index;
    return false;
  }

  /// False when writes to modules are refused (i2c-dev without --allow-write).
  virtual bool writesModules() const { return true; }

  /// The simulator behind this backend, or null on hardware.
  virtual SimBackend* simulator() { return nullptr; }
  virtual const char* name() const = 0;
};

/// Installs the backend the host functions forward to (null: none; every cage
/// then reads empty and every bus access fails).
void setHostBackend(Backend* backend);
Backend* hostBackend();

} // namespace haltcv::tool

#endif // HALTCV_TOOL_BACKEND_H
