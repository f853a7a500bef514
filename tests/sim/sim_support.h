// Small helpers shared by the simulator tests: shipped modules by name and
// bus access that fails the test when the module refuses it.
#ifndef HALTCV_SIM_TESTS_SIM_SUPPORT_H
#define HALTCV_SIM_TESTS_SIM_SUPPORT_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "haltcv/sim/sim.h"

namespace simtest {

using namespace haltcv::sim;
using std::chrono::milliseconds;

inline const std::filesystem::path kProfilesDir = SIM_PROFILES_DIR;
inline const std::filesystem::path kDumpsDir = SIM_DUMPS_DIR;

/// The definition of a shipped profile, parsed once.
const ModuleDefinition& shippedDefinition(const std::string& name);
std::unique_ptr<Module> makeModule(const std::string& name);

/// Reads `len` bytes; the test fails if the module refuses.
std::vector<uint8_t> readBytes(Module& module, uint8_t device, uint8_t reg, uint32_t len);
uint8_t readByte(Module& module, uint8_t reg, uint8_t device = kModuleAddress);
uint16_t read16(Module& module, uint8_t reg, uint8_t device = kModuleAddress);
/// The module's result of one write transaction.
int writeBytes(Module& module, uint8_t device, uint8_t reg, std::vector<uint8_t> bytes);
/// Writes one byte of the module address; the test fails if refused.
void writeByte(Module& module, uint8_t reg, uint8_t value);
/// Page select (and CMIS bank select) at 0x50.
void selectPage(Module& module, uint8_t page, uint8_t bank = 0);

} // namespace simtest

#endif // HALTCV_SIM_TESTS_SIM_SUPPORT_H
