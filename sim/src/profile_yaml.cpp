// Profile files: YAML in, ModuleDefinition out.
#include <stdexcept>

#include "haltcv/regular_file.h"
#include "haltcv/sim/power_on.h"
#include "haltcv/sim/profile.h"
#include "profile_builder.h"
#include "sff8472_map.h"

namespace haltcv::sim {

namespace {

using std::chrono::duration;
using std::chrono::duration_cast;

// Delays a module takes (data not ready, tuning, PHY reset): an hour is
// already far past any real part.
constexpr double kMaxDelayMs = 3600.0 * 1000;
// Profiles are a few kilobytes; even with every page spelt out in `raw`
// one stays far below this.
constexpr std::size_t kMaxProfileBytes = 256u << 10;

Duration milliseconds(double ms) {
  return duration_cast<Duration>(duration<double, std::milli>(ms));
}

void readPhy(Section& root, ModuleDefinition& definition) {
  const bool copper =
      definition.image.standard() == MemoryStandard::Sff8472 &&
      (getByte(definition.image, sff8472::kEthernetCompliance) & sff8472::kEthernet1000BaseT);
  Section phy = root.child("phy");
  if (!copper && !root.has("phy"))
    return;
  PhyConfig config;
  std::vector<long> id = phy.integers("id", 0, 0xFFFF);
  if (!id.empty()) {
    if (id.size() != 2)
      phy.fail("id", "expected [register 2, register 3]");
    config.id1 = static_cast<uint16_t>(id[0]);
    config.id2 = static_cast<uint16_t>(id[1]);
  }
  config.hardware_mode =
      static_cast<uint8_t>(phy.integer("hardware_mode", config.hardware_mode, 0, 15));
  config.reset_time = milliseconds(phy.number("reset_ms", 0, 0, kMaxDelayMs));
  phy.finish();
  definition.phy = config;
}

void readQuirks(Section& quirks, ModuleDefinition& definition) {
  const std::string crossing = quirks.text("crossing_read", "");
  if (crossing == "continue")
    definition.quirks.crossing_read = CrossingRead::Continue;
  else if (crossing == "wrap")
    definition.quirks.crossing_read = CrossingRead::Wrap;
  else if (crossing == "nack")
    definition.quirks.crossing_read = CrossingRead::Nack;
  else if (!crossing.empty())
    quirks.fail("crossing_read", "expected continue, wrap or nack");
  const std::string protected_write = quirks.text("protected_write", "ignore");
  if (protected_write == "nack")
    definition.quirks.protected_write = ProtectedWrite::Nack;
  else if (protected_write != "ignore")
    quirks.fail("protected_write", "expected ignore or nack");
  definition.quirks.max_write_bytes =
      static_cast<uint32_t>(quirks.integer("max_write_bytes", 8, 1, 128));
}

// Bytes the profile format has no words for, written as they are.
void applyRaw(Section& root, ModuleImage& image) {
  for (Section& entry : root.list("raw")) {
    const auto device = static_cast<uint8_t>(entry.integer("device", kModuleAddress, 0x50, 0x51));
    const auto page = static_cast<uint8_t>(entry.integer("page", 0, 0, 255));
    const auto bank = static_cast<uint8_t>(entry.integer("bank", 0, 0, 7));
    const long offset = entry.integer("offset", 0, 255);
    std::vector<long> bytes = entry.integers("bytes", 0, 255);
    if (offset + static_cast<long>(bytes.size()) > (offset < 128 ? 128 : 256))
      entry.fail("bytes", "run past the end of the 128-byte half");
    for (std::size_t i = 0; i < bytes.size(); ++i)
      image.set({device, page, static_cast<uint8_t>(offset + static_cast<long>(i)), bank},
                static_cast<uint8_t>(bytes[i]));
    entry.finish();
  }
}

} // namespace

namespace {

// A fault at a line of the text, from the profile's sections or from yaml-cpp.
int faultLine(const YAML::Exception& e) {
  return e.mark.is_null() ? 0 : e.mark.line + 1;
}

ModuleDefinition buildProfile(std::string_view yaml_text, const std::string& name) {
  YAML::Node node;
  try {
    node = YAML::Load(std::string(yaml_text));
  } catch (const YAML::Exception& e) {
    throw ProfileFault(faultLine(e), e.msg);
  }
  Section root(node, "");
  root.text("description", "");
  ModuleDefinition definition;
  definition.name = name;
  ProfileSections s{root.child("identity"),   root.child("lengths"),     root.child("options"),
                    root.child("memory"),     root.child("diagnostics"), root.child("monitors"),
                    root.child("thresholds"), root.child("timing"),      root.child("tunable")};

  const auto identifier = static_cast<uint8_t>(s.identity.integer("identifier", 0, 255));
  auto standard = standardForIdentifier(identifier);
  const std::string declared = root.text("standard", "");
  if (!declared.empty() && parseStandard(declared) != standard)
    root.fail("standard",
              "'" + declared + "' does not match identifier " + std::to_string(identifier));
  if (!standard)
    s.identity.fail("identifier", "names no supported module interface");
  switch (*standard) {
  case MemoryStandard::Sff8472:
    buildSff8472(s, definition);
    break;
  case MemoryStandard::Sff8636:
    buildSff8636(s, definition);
    break;
  case MemoryStandard::Cmis:
    buildCmis(s, definition);
    break;
  }
  Section cdb = root.child("cdb");
  if (root.has("cdb")) {
    if (*standard != MemoryStandard::Cmis)
      root.fail("cdb", "only CMIS modules have CDB");
    buildCdb(cdb, definition);
  }
  // A profile describes a module just powered: its controls as the standards
  // set them at power-on (raw bytes below may still say otherwise).
  resetControlsToPowerOn(definition.image);
  definition.data_ready_time = milliseconds(s.timing.number("data_ready_ms", 0, 0, kMaxDelayMs));
  definition.tuning_time = milliseconds(s.timing.number("tuning_ms", 200, 0, kMaxDelayMs));
  readPhy(root, definition);
  Section quirks = root.child("quirks");
  readQuirks(quirks, definition);
  quirks.finish();
  applyRaw(root, definition.image);

  for (const Section* section : {&s.identity, &s.lengths, &s.options, &s.memory, &s.diagnostics,
                                 &s.monitors, &s.thresholds, &s.timing, &s.tunable, &cdb, &root})
    section->finish();
  definition.image = normalized(definition.image);
  updateChecksums(definition.image);
  return definition;
}

// Builds the profile; every fault comes out as std::invalid_argument, its
// text placed by `where` (given the line, 0 when unknown).
template <typename Where>
ModuleDefinition buildPlaced(std::string_view yaml_text, const std::string& name, Where where) {
  try {
    return buildProfile(yaml_text, name);
  } catch (const ProfileFault& e) {
    throw std::invalid_argument(where(e.line()) + e.what());
  } catch (const YAML::Exception& e) {
    // yaml-cpp's own faults (a conversion, a subscript) must not leave the
    // parser: they still say where.
    throw std::invalid_argument(where(faultLine(e)) + e.msg);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(where(0) + e.what());
  }
}

} // namespace

ModuleDefinition parseProfile(std::string_view yaml_text, const std::string& name) {
  return buildPlaced(yaml_text, name, [&](int line) {
    return "profile '" + name + "': " + (line > 0 ? "line " + std::to_string(line) + ": " : "");
  });
}

ModuleDefinition loadProfile(const std::filesystem::path& path) {
  std::string text;
  const std::string error = readRegularFile(path, kMaxProfileBytes, "profile", text);
  if (!error.empty())
    throw std::invalid_argument(path.string() + ": " + error);
  return buildPlaced(text, path.stem().string(), [&](int line) {
    return path.string() + ":" + (line > 0 ? std::to_string(line) + ":" : "") + " ";
  });
}

} // namespace haltcv::sim
