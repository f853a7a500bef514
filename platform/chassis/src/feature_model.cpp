// Feature-model and container-id services over the chassis model.
#include <cerrno>
#include <mutex>
#include <optional>

#include "hal_tcv_platform.h"
#include "model.h"

using haltcv::chassis::detail::Card;
using haltcv::chassis::detail::decode_container_id;
using haltcv::chassis::detail::encode_container_id;
using haltcv::chassis::detail::find_card;
using haltcv::chassis::detail::Model;
using haltcv::chassis::detail::model;
using haltcv::chassis::detail::SlotAddress;

namespace {

// Reads one value of the card an id names. `read` runs under the model lock;
// on failure the caller's out-values have already been cleared.
template <typename Read> int with_card(container_id_t* id, Read read) {
  // A null id fails with -EINVAL before the lock is taken, and an id naming no present card gives
  // -ENOENT. Otherwise read's own return value is passed through.
  if (id == nullptr) {
    return -EINVAL;
  }
  Model& m = model();
  std::lock_guard<std::mutex> lock(m.mutex);
  const Card* card = find_card(m, id);
  if (card == nullptr) {
    return -ENOENT;
  }
  // read runs while the lock is held, so the card cannot be removed between lookup and read.
  // Pointers it hands out stay valid only until that card is removed or the model is reset.
  return read(*card);
}

} // namespace

extern "C" {

int fm_init(void) {
  // Only counts calls: the model needs no setup, and fm_init_calls reports the count.
  ++model().init_calls;
  return 0;
}

// The out-value is cleared before the card is looked up, so any failure after the null check
// leaves 0. The getters below follow the same pattern.
int fm_ports_total(container_id_t* card, uint32_t* total) {
  if (total == nullptr) {
    return -EINVAL;
  }
  *total = 0;
  return with_card(card, [&](const Card& c) {
    *total = static_cast<uint32_t>(c.port_records.size());
    return 0;
  });
}

int fm_ports_info(container_id_t* card, uint32_t index, const fm_port_info** info) {
  if (info == nullptr) {
    return -EINVAL;
  }
  *info = nullptr;
  return with_card(card, [&](const Card& c) {
    // With four ports, for example, index 4 returns -ENOENT and info stays null.
    if (index >= c.port_records.size()) {
      return -ENOENT;
    }
    *info = &c.port_records[index];
    return 0;
  });
}

int fm_table_card_hal_tcv_map_tcv_devices(container_id_t* card_or_slot,
                                          const hal_tcv_map_tcv_devices** rows, uint64_t* count) {
  // Each out-pointer that exists is cleared before either is validated, so a call with only one
  // null pointer still resets the other.
  if (rows != nullptr) {
    *rows = nullptr;
  }
  if (count != nullptr) {
    *count = 0;
  }
  if (rows == nullptr || count == nullptr) {
    return -EINVAL;
  }
  return with_card(card_or_slot, [&](const Card& c) {
    // A card without cages has an empty table: success, no rows.
    *rows = c.device_rows.empty() ? nullptr : c.device_rows.data();
    *count = c.device_rows.size();
    return 0;
  });
}

int fm_get_slot_info_from_slot_id(container_id_t* card_or_slot, const fm_slot_info** info) {
  if (info == nullptr) {
    return -EINVAL;
  }
  *info = nullptr;
  return with_card(card_or_slot, [&](const Card& c) {
    *info = &c.slot_record;
    return 0;
  });
}

// Re-encodes local_card under the lock, so the caller gets the same id add_card returned for that
// slot.
int fm_local_slot(container_id_t* local_card) {
  if (local_card == nullptr) {
    return -EINVAL;
  }
  *local_card = container_id_t{};
  Model& m = model();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.local_card) {
    return -ENOENT;
  }
  *local_card = encode_container_id(*m.local_card);
  return 0;
}

int fm_scalar_card_identification_is_mpu(container_id_t* card, bool* is_mpu) {
  if (is_mpu == nullptr) {
    return -EINVAL;
  }
  *is_mpu = false;
  return with_card(card, [&](const Card& c) {
    *is_mpu = c.config.is_mpu;
    return 0;
  });
}

int fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(container_id_t* card, bool* sleep) {
  if (sleep == nullptr) {
    return -EINVAL;
  }
  *sleep = false;
  return with_card(card, [&](const Card& c) {
    *sleep = c.config.copper_sfp_sleep;
    return 0;
  });
}

fm_wait_ready_fn fm_oper_card_hal_tcv_wait_qsfp_ready(container_id_t* card) {
  fm_wait_ready_fn fn = nullptr;
  // The status with_card returns is dropped: a null id, an unknown card, or a card without
  // has_qsfp_wait_ready all yield a null function pointer.
  with_card(card, [&](const Card& c) {
    if (c.config.has_qsfp_wait_ready) {
      fn = &haltcv::chassis::detail::qsfp_wait_ready;
    }
    return 0;
  });
  return fn;
}

// The identifier services decode ids without asking whether a card is present:
// a slot has its address whether or not it is populated.
int container_id_get_chassis_index(container_id_t* id, uint32_t* chassis) {
  if (chassis == nullptr) {
    return -EINVAL;
  }
  *chassis = 0;
  // chassis is cleared before the id is checked, so a null or foreign id still leaves 0 in it. The
  // slot half of the address is decoded but not returned.
  if (id == nullptr) {
    return -EINVAL;
  }
  const std::optional<SlotAddress> address = decode_container_id(*id);
  if (!address) {
    return -EINVAL;
  }
  *chassis = address->chassis;
  return 0;
}

// Succeeds for any chassis and slot pair, and gives the same id add_card returns for that address.
int container_id_build_slot(uint32_t chassis, uint32_t slot, container_id_t* slot_id) {
  if (slot_id == nullptr) {
    return -EINVAL;
  }
  *slot_id = encode_container_id(SlotAddress{chassis, slot});
  return 0;
}

} // extern "C"
