// In-memory chassis model behind the platform's feature-model (fm_*) and
// identifier (container_id_*, limid_*) services declared in hal_tcv_platform.h.
//
// Programs and tests describe the cards of a chassis here; the transceiver HAL
// then reads them through the C functions exactly as it would on a real
// element. The model is process-wide and guarded by a mutex, so a test may fill
// it while the HAL runs in another thread.
//
// Container ids
//   A card is named by the slot that holds it: the id of a card and the id that
//   container_id_build_slot() builds for its chassis and slot are the same
//   bytes, so either finds the same card.
//     bytes 0-3    'S' 'L' 'O' 'T'  (tells a model id from zeroed memory)
//     bytes 4-7    chassis index, little-endian
//     bytes 8-11   slot number, little-endian
//     bytes 12-31  zero
//   Any other content is not an id of this model: the feature-model services
//   answer it like an empty slot, container_id_get_chassis_index() refuses it.
//   The chassis index of an empty slot's id is still known.
//
// Logical interface ids (limid_t)
//     bits 31-24   interface type code = fm_port_type + 1 (1..8; 7 has no word)
//     bits 23-16   chassis index 0..255
//     bits 15-8    shown slot as a signed byte, -128..127 (an MPU shows slot-2)
//     bits 7-0     port number 0..255
//   Type code 0 is never used, so 0 is never a valid limid.
//   Interface names are "<type word> <chassis>/<slot>/<port>" in decimal with a
//   single space, e.g. "ten-gigabit-ethernet 1/3/12" or "gpon 1/-1/3". Only
//   that canonical form is accepted (no sign but the slot's '-', no leading
//   zeros, no blanks), so every limid has exactly one name.
//
// Results of the C services: 0 on success, -EINVAL for a null argument or a
// malformed value, -ENOENT when no card answers the id (or the port index is
// past the card's ports), -ENOSPC when a name does not fit the buffer. On
// failure every out-pointer is set to null and every count to 0; a limid out
// value is left as it was.
#ifndef HALTCV_CHASSIS_MODEL_H
#define HALTCV_CHASSIS_MODEL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hal_tcv_platform.h"

namespace haltcv::chassis {

/// One port of a card as fm_ports_info() reports it.
struct PortConfig {
  fm_port_type type = FM_PORT_TYPE_GIGABIT_ETHERNET;
  uint8_t number = 0;             // port number on the card, the last part of its name
  std::string medium = "Optical"; // "Electrical" ports carry no cage
};

/// One row of a card's transceiver device map.
struct DeviceMapRow {
  std::string ctrl_dev_name;   // control device of the cage
  uint32_t port_number = 0;    // port number on the card
  uint32_t ctrl_dev_index = 0; // cage index on the control device
  std::string i2c_dev_name;    // i2c device below /dev/
  fm_port_type port_type = FM_PORT_TYPE_GIGABIT_ETHERNET;
  uint32_t sff_index = 0; // unique per slot
};

/// Everything the model knows of one card.
struct CardConfig {
  uint32_t chassis = 1;
  uint8_t slot = 0;
  uint8_t line_card = 0; // line-card number of the slot record
  std::vector<PortConfig> ports;
  std::vector<DeviceMapRow> device_map;
  bool is_mpu = false;
  bool copper_sfp_sleep = false;
  bool has_qsfp_wait_ready = false; // whether the card offers the QSFP wait-until-ready operation
};

/// Answer of the QSFP wait-until-ready operation, called with the arguments the
/// caller passed (the name pointer unchanged, possibly null).
using WaitReadyHook = std::function<bool(const char* ctrl_dev_name, unsigned ctrl_dev_index)>;

/// Empties the model: no cards, no local card, the default wait-until-ready
/// answer ("ready") and all counters at zero.
void reset();

/// Inserts a card and returns its container id. Throws std::invalid_argument
/// when the slot is taken or a port type is not an fm_port_type. Pointers
/// handed out for the card (records, medium and device names) stay valid until
/// the card is removed or the model reset.
container_id_t add_card(const CardConfig& card);

/// Removes the card in the slot; false when the slot is empty. Removing the
/// local card leaves the model without one.
bool remove_card(uint32_t chassis, uint32_t slot);
bool remove_card(const container_id_t& card);

/// Makes the card in the slot the one the software runs on (fm_local_slot);
/// false, and no change, when the slot is empty.
bool set_local_card(uint32_t chassis, uint32_t slot);
bool set_local_card(const container_id_t& card);

/// Container id of a slot, and so of the card it holds.
container_id_t slot_id(uint32_t chassis, uint32_t slot);

/// Whether a card sits in the slot.
bool has_card(uint32_t chassis, uint32_t slot);

/// Replaces the answer of the QSFP wait-until-ready operation; an empty hook
/// restores the default, which reports every cage ready.
void set_qsfp_wait_ready_hook(WaitReadyHook hook);

/// How often the QSFP wait-until-ready operation was called since the last reset.
std::size_t qsfp_wait_ready_calls();

/// How often fm_init() was called since the last reset.
std::size_t fm_init_calls();

} // namespace haltcv::chassis

#endif // HALTCV_CHASSIS_MODEL_H
