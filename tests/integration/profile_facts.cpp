/*
 * Builds a ProfileFacts for one named profile by reading `<profiles dir>/<name>.yaml` twice. The
 * simulator's own module-file loader supplies the memory standard, and yaml-cpp copies the
 * identity, reaches, diagnostics, monitors, thresholds and the starting tuning. Optional keys that
 * are absent fall back to zero, an empty string or the defaults shown below. Two cases throw: a
 * profile whose image has no memory interface, and a tuning grid the host cannot send. The
 * compliance accessors then read the copied bytes according to the standard that was found.
 */
#include "profile_facts.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "haltcv/cmis_codes.h"
#include "haltcv/sim/profile.h"

namespace integ {

namespace {

namespace fs = std::filesystem;

const fs::path kProfilesDir = HALTCV_PROFILES_DIR;

// Gives the fallback when the section node itself is absent as well as when the key is, so a
// profile without a "lengths" section yields six zero reaches instead of throwing. A key that is
// present but cannot convert to T still throws from as<T>().
template <typename T> T valueOr(const YAML::Node& node, const char* key, T fallback) {
  return node && node[key] ? node[key].as<T>() : fallback;
}

// A missing threshold block gives all-zero levels. A block that is present must carry all four
// keys, because each one is read with as<double>() and no fallback.
Levels levels(const YAML::Node& node) {
  if (!node)
    return {};
  return {node["high_alarm"].as<double>(), node["low_alarm"].as<double>(),
          node["high_warning"].as<double>(), node["low_warning"].as<double>()};
}

} // namespace

std::optional<uint8_t> ProfileFacts::tenGigByte() const {
  // SFF-8472 byte 3 and SFF-8636 byte 131 open the profile's compliance list;
  // of byte 131 only the 10GBASE bits it shares with byte 3 are reported.
  if (standard == haltcv::sim::MemoryStandard::Cmis)
    return std::nullopt;
  return standard == haltcv::sim::MemoryStandard::Sff8636 ? compliance[0] & 0x70 : compliance[0];
}

std::optional<uint8_t> ProfileFacts::gigabitByte() const {
  // SFF-8472 byte 6 and SFF-8636 byte 134: fourth in the list.
  if (standard == haltcv::sim::MemoryStandard::Cmis)
    return std::nullopt;
  return compliance[3];
}

ProfileFacts readProfile(const std::string& name) {
  const fs::path path = kProfilesDir / (name + ".yaml");
  const YAML::Node root = YAML::LoadFile(path.string());
  ProfileFacts facts;
  facts.name = name;
  // The standard comes from parsing the whole module file, not from a YAML key, so the facts agree
  // with what the simulator will actually serve.
  const auto standard = haltcv::sim::loadModuleFile(path.string()).image.standard();
  if (!standard)
    throw std::invalid_argument(name + ": no memory interface");
  facts.standard = *standard;

  const YAML::Node identity = root["identity"];
  facts.identifier = identity["identifier"].as<int>();
  facts.connector = valueOr(identity, "connector", 0);
  if (const YAML::Node codes = identity["compliance"]) {
    // Copies no more than the array's eight slots; a shorter list leaves the remaining slots at
    // zero.
    for (std::size_t i = 0; i < facts.compliance.size() && i < codes.size(); ++i)
      facts.compliance[i] = static_cast<uint8_t>(codes[i].as<int>());
  }
  facts.extended_compliance = valueOr(identity, "extended_compliance", 0);
  facts.nominal_rate_mbd = valueOr(identity, "nominal_rate_mbd", 0);
  facts.vendor_name = valueOr<std::string>(identity, "vendor_name", "");
  facts.vendor_pn = valueOr<std::string>(identity, "vendor_pn", "");
  facts.vendor_sn = valueOr<std::string>(identity, "vendor_sn", "");
  facts.wavelength_nm = valueOr(identity, "wavelength_nm", 0.0);

  const YAML::Node lengths = root["lengths"];
  facts.reach = {valueOr(lengths, "smf_m", 0), valueOr(lengths, "om1_m", 0),
                 valueOr(lengths, "om2_m", 0), valueOr(lengths, "om3_m", 0),
                 valueOr(lengths, "om4_m", 0), valueOr(lengths, "copper_m", 0)};

  const YAML::Node diagnostics = root["diagnostics"];
  const YAML::Node monitors = root["monitors"];
  // Paged QSFP and CMIS profiles name no type: their monitors always exist.
  facts.diagnostics =
      valueOr<std::string>(diagnostics, "type", monitors ? "internal" : "none") != "none";
  facts.rx_power_oma = valueOr<std::string>(diagnostics, "rx_power", "average") == "oma";
  facts.bias_multiplier = valueOr(diagnostics, "bias_multiplier", 1.0);
  if (monitors) {
    facts.temperature_c = monitors["temperature_c"].as<double>();
    facts.vcc_v = monitors["vcc_v"].as<double>();
    const YAML::Node lanes = monitors["lanes"];
    for (std::size_t lane = 0; lane < facts.lanes.size(); ++lane) {
      // A profile that lists fewer than four lanes has its last listed lane repeated. With two
      // lanes listed, lanes 3 and 4 both copy lane 2; with one listed, all four lanes are the
      // same.
      const YAML::Node l = lanes[std::min(lane, lanes.size() - 1)];
      facts.lanes[lane] = {valueOr(l, "tx_bias_ma", 0.0), valueOr(l, "tx_power_dbm", 0.0),
                           valueOr(l, "rx_power_dbm", 0.0)};
    }
  }
  const YAML::Node thresholds = root["thresholds"];
  if (thresholds) {
    facts.temperature = levels(thresholds["temperature_c"]);
    facts.vcc = levels(thresholds["vcc_v"]);
    facts.tx_bias_ma = levels(thresholds["tx_bias_ma"]);
    facts.tx_power_dbm = levels(thresholds["tx_power_dbm"]);
    facts.rx_power_dbm = levels(thresholds["rx_power_dbm"]);
  }

  const YAML::Node tunable = root["tunable"];
  if (tunable && tunable["initial"]) {
    const YAML::Node initial = tunable["initial"];
    Dwdm_config_t config{};
    // The spacing is looked up among the known grids. A missing entry, or an entry marked
    // kNoHostGrid, throws; otherwise its host code is cast straight to Dwdm_grid_t.
    const haltcv::cmis::Grid* grid =
        haltcv::cmis::findGridByGhz(initial["spacing_ghz"].as<double>());
    if (grid == nullptr || grid->hostGrid == haltcv::cmis::kNoHostGrid)
      throw std::runtime_error(name + ": the host sends no such grid");
    config.grid = static_cast<Dwdm_grid_t>(grid->hostGrid);
    config.channel = initial["channel"].as<float>();
    config.tx_power = initial["tx_power_dbm"].as<float>();
    facts.tunable_initial = config;
  }
  return facts;
}

std::vector<std::string> shippedProfileNames() {
  return haltcv::sim::profileNames(kProfilesDir);
}

} // namespace integ
