// Internal state of the chassis model, shared by the C++ API and the C services.
#ifndef HALTCV_CHASSIS_SRC_MODEL_H
#define HALTCV_CHASSIS_SRC_MODEL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "haltcv/chassis/chassis_model.h"

namespace haltcv::chassis::detail {

struct SlotAddress {
  uint32_t chassis = 0;
  uint32_t slot = 0;

  friend bool operator<(const SlotAddress& a, const SlotAddress& b) {
    return std::tie(a.chassis, a.slot) < std::tie(b.chassis, b.slot);
  }
  friend bool operator==(const SlotAddress& a, const SlotAddress& b) {
    return a.chassis == b.chassis && a.slot == b.slot;
  }
};

container_id_t encode_container_id(SlotAddress address);
/// Empty for anything that is not an id of this model.
std::optional<SlotAddress> decode_container_id(const container_id_t& id);

/// A card and the records the C services hand out for it. The records point
/// into `config`, so a Card is never copied or moved once built.
struct Card {
  explicit Card(const CardConfig& cfg);
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  const CardConfig config;
  fm_slot_info slot_record{};
  std::vector<fm_port_info> port_records;
  std::vector<hal_tcv_map_tcv_devices> device_rows;
};

struct Model {
  std::mutex mutex;
  std::map<SlotAddress, std::unique_ptr<Card>> cards;
  std::optional<SlotAddress> local_card;
  WaitReadyHook wait_ready_hook; // empty: every cage is ready
  std::atomic<std::size_t> wait_ready_calls{0};
  std::atomic<std::size_t> init_calls{0};
};

Model& model();

/// The card an id names, or null. The caller holds model().mutex.
const Card* find_card(const Model& m, const container_id_t* id);

/// The function pointer fm_oper_card_hal_tcv_wait_qsfp_ready hands out.
bool qsfp_wait_ready(const char* ctrl_dev_name, unsigned ctrl_dev_index);

} // namespace haltcv::chassis::detail

#endif // HALTCV_CHASSIS_SRC_MODEL_H
