/*
 * Shared simulator-test helpers: each shipped profile is parsed once into a function-local map,
 * modules are built from those cached definitions, and register access wraps Module::read and
 * write in gtest expectations. Multi-byte values are big-endian.
 */
#include "sim_support.h"

#include <map>

#include <gtest/gtest.h>

namespace simtest {

const ModuleDefinition& shippedDefinition(const std::string& name) {
  // Entries are never erased and map nodes keep their addresses, so returned references stay valid
  // for the whole run.
  static std::map<std::string, ModuleDefinition> cache;
  auto it = cache.find(name);
  if (it == cache.end())
    it = cache.emplace(name, loadProfile(kProfilesDir / (name + ".yaml"))).first;
  return it->second;
}

std::unique_ptr<Module> makeModule(const std::string& name) {
  return createModule(shippedDefinition(name));
}

std::vector<uint8_t> readBytes(Module& module, uint8_t device, uint8_t reg, uint32_t len) {
  std::vector<uint8_t> bytes(len);
  EXPECT_EQ(module.read(device, reg, bytes.data(), len), 0)
      << "read of " << len << " bytes at " << int(device) << ":" << int(reg);
  return bytes;
}

uint8_t readByte(Module& module, uint8_t reg, uint8_t device) {
  return readBytes(module, device, reg, 1)[0];
}

uint16_t read16(Module& module, uint8_t reg, uint8_t device) {
  auto bytes = readBytes(module, device, reg, 2);
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

int writeBytes(Module& module, uint8_t device, uint8_t reg, std::vector<uint8_t> bytes) {
  return module.write(device, reg, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void writeByte(Module& module, uint8_t reg, uint8_t value) {
  EXPECT_EQ(writeBytes(module, kModuleAddress, reg, {value}), 0) << "write at " << int(reg);
}

void selectPage(Module& module, uint8_t page, uint8_t bank) {
  // CMIS takes the bank at 126 and the page at 127 in one write; other standards get only the page
  // byte.
  if (module.standard() == MemoryStandard::Cmis)
    EXPECT_EQ(writeBytes(module, kModuleAddress, 126, {bank, page}), 0);
  else
    writeByte(module, 127, page);
}

} // namespace simtest
