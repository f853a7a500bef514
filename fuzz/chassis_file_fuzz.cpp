// Fuzz target: haltcv's chassis files. A description that parses is put into
// the chassis model and read back through the feature-model and identifier
// services, as the library would read it. Parsing may only fail with
// ChassisFileError; every other exception is a crash here.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/chassis_file.h"
#include "haltcv/chassis/chassis_model.h"

namespace chassis = haltcv::chassis;
using haltcv::tool::ChassisFileError;

namespace {

// Modules are checked by name against a fixed list, never looked up on disk.
std::string checkModule(const std::string& module) {
  static const std::set<std::string> known = {"10gbase-lr-sfp-plus", "100gbase-lr4-qsfp28",
                                              "dumps/module.hex"};
  return known.count(module) != 0 ? std::string() : "no module '" + module + "'";
}

void readBack(const container_id_t& id) {
  container_id_t card = id;
  uint32_t total = 0;
  fm_ports_total(&card, &total);
  for (uint32_t i = 0; i <= total; ++i) {
    const fm_port_info* info = nullptr;
    fm_ports_info(&card, i, &info);
  }
  const hal_tcv_map_tcv_devices* rows = nullptr;
  uint64_t count = 0;
  fm_table_card_hal_tcv_map_tcv_devices(&card, &rows, &count);
  const fm_slot_info* slot = nullptr;
  fm_get_slot_info_from_slot_id(&card, &slot);
  bool flag = false;
  fm_scalar_card_identification_is_mpu(&card, &flag);
  fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(&card, &flag);
  if (const fm_wait_ready_fn wait = fm_oper_card_hal_tcv_wait_qsfp_ready(&card))
    wait("cpld", 0);
  uint32_t chassis_index = 0;
  container_id_get_chassis_index(&card, &chassis_index);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  haltcv::tool::ChassisDescription description;
  try {
    description = haltcv::tool::parseChassis(text, "fuzz.yaml", "base", checkModule);
  } catch (const ChassisFileError&) {
    return 0;
  }
  chassis::reset();
  for (const auto& card : description.cards) {
    const container_id_t id = chassis::add_card(haltcv::tool::toCardConfig(description, card));
    readBack(id);
    for (const auto& cage : card.cages) {
      const haltcv::tool::CageNames names = haltcv::tool::cageNames(description, card, cage);
      limid_t limid = 0;
      if (limid_from_intfname(&limid, names.interface.c_str()) == 0) {
        // Every limid has exactly one name, and the tool writes it that way.
        char name[64] = {};
        if (limid_to_intfname(limid, name, sizeof name) != 0 || names.interface != name)
          std::abort();
        limid_is_from_type(limid, limid_type_100gigabit_ethernet);
      }
    }
  }
  chassis::set_local_card(description.chassis, description.local_slot);
  container_id_t local{};
  fm_local_slot(&local);
  chassis::reset();
  return 0;
}
