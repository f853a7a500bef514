// Fuzz target: the simulator's module files. The input is read as a profile
// (YAML), as a hex dump and as a binary dump; whatever parses is built into a
// module whose memory is then read through, page by page, while its clock
// runs. The parsers' contract is std::invalid_argument for any bad input:
// every other exception is a crash here.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "haltcv/sim/module.h"
#include "haltcv/sim/profile.h"

namespace sim = haltcv::sim;

namespace {

// What a host would do with the module: read both memory addresses on
// every page, then take it out of low power and let its state machines run.
void exercise(const sim::ModuleDefinition& definition) {
  const std::unique_ptr<sim::Module> module = sim::createModule(definition);
  uint8_t buffer[128];
  for (const auto& [key, page] : definition.image.pages()) {
    (void)page;
    if (key.upper) {
      const uint8_t select[2] = {key.bank, key.page};
      module->write(key.device, 126, select, sizeof select);
    }
    module->read(key.device, key.upper ? 128 : 0, buffer, sizeof buffer);
  }
  module->setLpModePin(false);
  module->advance(std::chrono::seconds(1));
  module->setTxDisablePin(true);
  module->advance(std::chrono::minutes(60));
  module->read(sim::kModuleAddress, 0, buffer, sizeof buffer);
  // Round trips through both dump forms.
  sim::imageFromBinaryDump(sim::toBinaryDump(definition.image));
  sim::imageFromHexDump(sim::toHexDump(definition.image, "fuzz"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<sim::ModuleDefinition> parsed;
  try {
    parsed.push_back(sim::parseProfile(text, "fuzz"));
  } catch (const std::invalid_argument&) {
  }
  try {
    sim::ModuleDefinition definition;
    definition.name = "hex";
    definition.image = sim::imageFromHexDump(text);
    parsed.push_back(definition);
  } catch (const std::invalid_argument&) {
  }
  try {
    sim::ModuleDefinition definition;
    definition.name = "bin";
    definition.image = sim::imageFromBinaryDump(std::vector<uint8_t>(data, data + size));
    parsed.push_back(definition);
  } catch (const std::invalid_argument&) {
  }
  for (const sim::ModuleDefinition& definition : parsed)
    exercise(definition);
  return 0;
}
