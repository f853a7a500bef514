// The process-wide chassis model and the API that fills it.
#include "haltcv/chassis/chassis_model.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "model.h"

namespace haltcv::chassis {
namespace detail {
namespace {

// Four tag bytes open every id this model issues; decode_container_id refuses any id that does not
// begin with them.
constexpr uint8_t kTag[4] = {'S', 'L', 'O', 'T'};

// Writes the value least significant byte first: 0x01020304 lands as 04 03 02 01 in at[0..3].
// get_u32 reads it back the same way on any host.
void put_u32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t get_u32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= static_cast<uint32_t>(at[i]) << (8 * i);
  }
  return value;
}

// The enum is compared as an unsigned number, so any value above FM_PORT_TYPE_XGSPON is refused,
// including one cast from a negative number.
bool is_port_type(fm_port_type type) {
  return static_cast<uint32_t>(type) <= static_cast<uint32_t>(FM_PORT_TYPE_XGSPON);
}

} // namespace

// The tag fills bytes 0-3, the chassis 4-7 and the slot 8-11, and id{} leaves the rest zero.
// Chassis 1, slot 3 gives the tag, then 01 00 00 00, then 03 00 00 00, then zeros.
container_id_t encode_container_id(SlotAddress address) {
  container_id_t id{};
  for (int i = 0; i < 4; ++i) {
    id.bytes[i] = kTag[i];
  }
  put_u32(&id.bytes[4], address.chassis);
  put_u32(&id.bytes[8], address.slot);
  return id;
}

std::optional<SlotAddress> decode_container_id(const container_id_t& id) {
  for (int i = 0; i < 4; ++i) {
    if (id.bytes[i] != kTag[i]) {
      return std::nullopt;
    }
  }
  // Every byte from 12 on must be zero, so only an id laid out as encode_container_id lays it out
  // decodes; anything else yields empty.
  for (std::size_t i = 12; i < sizeof id.bytes; ++i) {
    if (id.bytes[i] != 0) {
      return std::nullopt;
    }
  }
  return SlotAddress{get_u32(&id.bytes[4]), get_u32(&id.bytes[8])};
}

// Each c_str() below points into the const member config, not into cfg. The records therefore stay
// valid for as long as this Card lives, whatever becomes of the caller's CardConfig.
Card::Card(const CardConfig& cfg) : config(cfg) {
  slot_record.lc_num = config.line_card;
  slot_record.slot_num = config.slot;
  port_records.reserve(config.ports.size());
  for (const PortConfig& port : config.ports) {
    port_records.push_back(fm_port_info{port.type, port.number, port.medium.c_str()});
  }
  device_rows.reserve(config.device_map.size());
  for (const DeviceMapRow& row : config.device_map) {
    hal_tcv_map_tcv_devices record{};
    record.ctrl_dev_name = row.ctrl_dev_name.c_str();
    record.port_num = row.port_number;
    record.ctrl_dev_idx = row.ctrl_dev_index;
    record.i2c_dev_name = row.i2c_dev_name.c_str();
    record.port_type = static_cast<uint8_t>(row.port_type);
    record.sfft_index = row.sff_index;
    device_rows.push_back(record);
  }
}

Model& model() {
  // Never destroyed: the HAL may still call in from static destructors.
  static Model* instance = new Model;
  return *instance;
}

// Returns null for a null id, an id that does not decode, or an address with no card. The pointer
// is owned by m.cards and stays valid until that card is removed or the model is reset.
const Card* find_card(const Model& m, const container_id_t* id) {
  if (id == nullptr) {
    return nullptr;
  }
  const std::optional<SlotAddress> address = decode_container_id(*id);
  if (!address) {
    return nullptr;
  }
  const auto it = m.cards.find(*address);
  return it == m.cards.end() ? nullptr : it->second.get();
}

bool qsfp_wait_ready(const char* ctrl_dev_name, unsigned ctrl_dev_index) {
  Model& m = model();
  // The counter is atomic, so it is bumped outside the lock; it counts every call, with or without
  // a hook.
  ++m.wait_ready_calls;
  WaitReadyHook hook;
  {
    // The hook is copied under the lock, so a concurrent set_qsfp_wait_ready_hook cannot replace
    // it while it runs.
    std::lock_guard<std::mutex> lock(m.mutex);
    hook = m.wait_ready_hook;
  }
  // Called unlocked: a hook may block like a real wait, or query the model.
  return hook ? hook(ctrl_dev_name, ctrl_dev_index) : true;
}

} // namespace detail

using detail::Card;
using detail::Model;
using detail::SlotAddress;

// Returns the model to its empty state in one locked step: no cards, no local card, no hook (so
// every wait reports ready), and both counters at zero.
void reset() {
  Model& m = detail::model();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.cards.clear();
  m.local_card.reset();
  m.wait_ready_hook = nullptr;
  m.wait_ready_calls = 0;
  m.init_calls = 0;
}

container_id_t add_card(const CardConfig& card) {
  // Every port and device-map row is checked before anything is built or locked, so a refused
  // config leaves the model unchanged.
  for (const PortConfig& port : card.ports) {
    if (!detail::is_port_type(port.type)) {
      throw std::invalid_argument("port " + std::to_string(port.number) +
                                  " has no valid port type");
    }
  }
  for (const DeviceMapRow& row : card.device_map) {
    if (!detail::is_port_type(row.port_type)) {
      throw std::invalid_argument("device map row of port " + std::to_string(row.port_number) +
                                  " has no valid port type");
    }
  }
  const SlotAddress address{card.chassis, card.slot};
  auto built = std::make_unique<Card>(card);
  Model& m = detail::model();
  std::lock_guard<std::mutex> lock(m.mutex);
  // emplace never overwrites. On a duplicate address the new Card is destroyed, the card already
  // there stays, and the call throws; adding chassis 0, slot 2 twice fails on the second call.
  if (!m.cards.emplace(address, std::move(built)).second) {
    throw std::invalid_argument("slot " + std::to_string(card.chassis) + "/" +
                                std::to_string(card.slot) + " already holds a card");
  }
  return detail::encode_container_id(address);
}

bool remove_card(uint32_t chassis, uint32_t slot) {
  const SlotAddress address{chassis, slot};
  Model& m = detail::model();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.cards.erase(address) == 0) {
    return false;
  }
  // This, together with set_local_card accepting only present cards, keeps local_card either empty
  // or naming a card in the map.
  if (m.local_card == address) {
    m.local_card.reset();
  }
  return true;
}

bool remove_card(const container_id_t& card) {
  const std::optional<SlotAddress> address = detail::decode_container_id(card);
  // An id that does not decode gives false without taking the lock.
  return address && remove_card(address->chassis, address->slot);
}

bool set_local_card(uint32_t chassis, uint32_t slot) {
  const SlotAddress address{chassis, slot};
  Model& m = detail::model();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.cards.count(address) == 0) {
    return false;
  }
  m.local_card = address;
  return true;
}

bool set_local_card(const container_id_t& card) {
  const std::optional<SlotAddress> address = detail::decode_container_id(card);
  return address && set_local_card(address->chassis, address->slot);
}

// Encodes the address only; nothing checks whether a card sits in that slot.
container_id_t slot_id(uint32_t chassis, uint32_t slot) {
  return detail::encode_container_id(SlotAddress{chassis, slot});
}

bool has_card(uint32_t chassis, uint32_t slot) {
  Model& m = detail::model();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.cards.count(SlotAddress{chassis, slot}) != 0;
}

void set_qsfp_wait_ready_hook(WaitReadyHook hook) {
  Model& m = detail::model();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.wait_ready_hook = std::move(hook);
}

std::size_t qsfp_wait_ready_calls() {
  return detail::model().wait_ready_calls;
}

std::size_t fm_init_calls() {
  return detail::model().init_calls;
}

} // namespace haltcv::chassis
