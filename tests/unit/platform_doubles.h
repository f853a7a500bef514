// Test doubles of everything the library imports: feature model, identifier
// services, transceiver access library (with the two extensions it imports
// weakly, the last refusal and the clock), SFF functions, host callbacks,
// zlog and usleep. The test executable defines these symbols, so they take the place of
// any stand-in when the library is loaded. Every call is logged in order and
// every answer can be set by the test.
#ifndef PLATFORM_DOUBLES_H
#define PLATFORM_DOUBLES_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hal_tcv_platform.h"
#include "haltcv/tcv/refusal.h"

namespace doubles {

/// One zlog record as the library wrote it.
struct LogRecord {
  std::string file;
  std::string function;
  long line;
  int level;
  std::string text;
};

/// A card of the fake feature model.
struct Card {
  uint32_t chassis = 1;
  fm_slot_info slot{1, 3};
  std::vector<fm_port_info> ports;
  std::vector<hal_tcv_map_tcv_devices> devmap;
  /// Row count reported with the card's device map; the map's size when unset.
  std::optional<uint64_t> devmap_len;
  /// The map served for the slot's own container id (container_id_build_slot);
  /// the card's map when unset.
  std::optional<std::vector<hal_tcv_map_tcv_devices>> slot_devmap;
  std::optional<uint64_t> slot_devmap_len;
  /// The slot record served for the slot's own container id; `slot` when unset.
  std::optional<fm_slot_info> slot_record_of_slot;
  bool supplies_wait_ready = true;
};

/// Answers of one fake module, keyed by its i2c device path.
struct Module {
  std::vector<int> init_results{0}; // one per tcv_init; the last repeats
  bool create_fails = false;        // tcv_create answers null
  int identifier = 0x03;
  int connector = 0x07;
  int extended_compliance = 0;
  int nominal_bit_rate = 0;
  int wavelength = 0;
  int wavelength_fraction = 0;
  float wavelength_float = 0.0f;
  int lengths[5] = {0, 0, 0, 0, 0}; // sm, om1, om2, om3, om4/copper
  int tx_fault_mask = 0;
  int rx_los_mask = 0;
  /// Status accessors with one-byte results: name -> (status, value).
  std::map<std::string, std::pair<int, uint8_t>> bytes;
  /// Raw 16-bit getters by name without the tcv_get_ prefix -> (status, value).
  std::map<std::string, std::pair<int, uint16_t>> words;
  /// Vendor texts: name -> (status, text).
  std::map<std::string, std::pair<int, std::string>> texts;
  std::vector<int> module_states{1}; // consumed one per read; the last repeats
  int module_state_status = 0;
  std::vector<int> datapath_states{4};
  int datapath_state_status = 0;
  int set_channel_result = 0;
  int set_tx_power_result = 0;
  bool has_optical_connector = true;
  bool is_optical = true;
  bool is_datacom = true;
  int phy_init_result = 0;
  int enable_sleep_result = 0;
  /// What tcv_ext_last_refusal answers for this module's handles; asking is
  /// not logged as a call.
  tcv_refusal_t refusal{};
};

/// Everything the doubles answer and record.
struct Platform {
  std::map<std::string, Card> cards; // key: card_key()
  bool local_is_mpu = false;
  std::optional<bool> copper_sleep; // unset: the out flag is not written
  bool wait_ready_answer = true;

  std::map<std::string, limid_t> limid_by_name; // names not listed get fresh limids
  limid_t next_limid = 100;

  std::map<std::string, Module> modules;     // key: i2c path
  std::map<std::string, uint8_t> cage_flags; // key: "<ctrl name>#<idx>"
  /// Flags consumed once before cage_flags applies (e.g. presence changed).
  std::map<std::string, std::vector<uint8_t>> cage_flag_queue;

  std::map<std::string, std::vector<uint8_t>> phy; // copper PHY control register bytes per path
  std::set<int> i2c_failures;                      // ordinal numbers of failing I2C transfers
  int i2c_transfers = 0;

  bool zlog_already_initialized = false;
  bool zlog_has_category = true;
  bool zlog_level10_enabled = true;

  /// What tcv_clock_now_ns answers (not logged as a call).
  int64_t clock_ns = 0;

  std::vector<std::string> calls; // every imported call, in order
  std::vector<LogRecord> records;
  long long slept_us = 0;
};

Platform& platform();
void reset();

/// Container ids as the fake feature model builds them: a card, and the slot
/// it sits in (what container_id_build_slot gives).
container_id_t card_id(uint32_t chassis, uint8_t slot);
container_id_t slot_id(uint32_t chassis, uint8_t slot);
std::string card_key(const container_id_t& id);

/// Adds a card under card_id(chassis, slot number), and its slot under slot_id().
container_id_t add_card(const Card& card);

/// A device-map row.
hal_tcv_map_tcv_devices row(const char* ctrl_dev_name, uint32_t port_num, uint32_t ctrl_dev_idx,
                            const char* i2c_dev_name, uint8_t port_type, uint32_t sfft_index);

/// The limid the fake identifier services give an interface name.
limid_t limid_of(const std::string& intf_name);

/// Calls whose text starts with one of the prefixes, in order.
std::vector<std::string> calls_starting_with(std::initializer_list<const char*> prefixes);
/// Texts of the zlog records, in order.
std::vector<std::string> record_texts();

} // namespace doubles

#endif // PLATFORM_DOUBLES_H
