/*
 * Fake C services that the transceiver library links against in the unit tests: zlog, the feature
 * model, container-id and limid services, the transceiver access library, SFF helpers, the host
 * cage callbacks, and usleep. All scripted answers and all observations live in one Platform
 * object reached through platform(). Tests fill in cards, modules, cage flags and failure knobs,
 * then read back calls (one text line per call) and records (captured log output). tcv_create
 * hands out FakeHandle pointers carrying the i2c path, and that path selects the Module whose
 * fields answer every per-handle getter. reset() rebuilds Platform and clears the file-local maps.
 */
#include "platform_doubles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

#include "zlog.h"

namespace doubles {
namespace {

// A namespace-scope object: built before the library's singleton, so it is
// still alive when the singleton's destructor closes handles at exit.
Platform the_platform;

// Filled by limid_from_intfname and read by limid_to_intfname and limid_is_from_type. A limid
// never produced from a name has no entry here.
std::map<limid_t, std::string> name_by_limid;
// Per i2c path, the index (0 or 1) of the next PHY byte that a single-byte read returns.
std::map<std::string, int> phy_read_index;
std::map<std::string, size_t> init_calls_by_path; // a module's opens span its handles

// Counters live per handle, so a module's module_states and datapath_states scripts restart from
// their first entry on each new handle. Init results do not restart.
struct FakeHandle {
  std::string path;
  size_t module_state_reads = 0;
  size_t datapath_state_reads = 0;
};

// Only this object's address is used, as a non-null category that zlog_get_category can hand out.
struct FakeCategory {
  int unused;
} the_category;

void log_call(const std::string& text) {
  the_platform.calls.push_back(text);
}

// A null handle logs as "null", and module_of then uses the Module stored under that key.
std::string path_of(tcv_t* tcv) {
  return tcv != nullptr ? reinterpret_cast<FakeHandle*>(tcv)->path : std::string("null");
}

Module& module_of(tcv_t* tcv) {
  // map operator[] inserts a default Module for an unknown path, so getters on an unconfigured
  // path answer with Module's defaults.
  return the_platform.modules[path_of(tcv)];
}

const Card* find_card(container_id_t* id) {
  const auto it = the_platform.cards.find(card_key(*id));
  return it != the_platform.cards.end() ? &it->second : nullptr;
}

// For example, name "qsfp-ctrl" and index 2 give "qsfp-ctrl#2".
std::string cage_key(const std::string* name, uint32_t idx) {
  return *name + "#" + std::to_string(idx);
}

// Plays back a script. Past the end the last entry repeats, and an empty script yields 0. For {1,
// 2}, indexes 0, 1, 2, 3 give 1, 2, 2, 2.
int next_of(const std::vector<int>& values, size_t index) {
  if (values.empty())
    return 0;
  return values[index < values.size() ? index : values.size() - 1];
}

// words maps a bare name to (status, value). A missing name reads as 0 with success. A non-zero
// status is returned with *raw left untouched. The "tcv_get_" prefix is added here because
// RAW_GETTER passes the bare name.
int raw_word(tcv_t* tcv, const char* name, uint16_t* raw) {
  log_call(std::string("tcv_get_") + name + "(" + path_of(tcv) + ")");
  const Module& module = module_of(tcv);
  const auto it = module.words.find(name);
  if (it == module.words.end()) {
    *raw = 0;
    return 0;
  }
  if (it->second.first == 0)
    *raw = it->second.second;
  return it->second.first;
}

// Unlike raw_word, the name passed here already carries its prefix, and bytes is keyed by that
// full name.
int raw_byte(tcv_t* tcv, const char* name, uint8_t* value) {
  log_call(std::string(name) + "(" + path_of(tcv) + ")");
  const Module& module = module_of(tcv);
  const auto it = module.bytes.find(name);
  if (it == module.bytes.end()) {
    *value = 0;
    return 0;
  }
  // A failing read still scribbles on the output, as nothing promises otherwise.
  *value = it->second.first == 0 ? it->second.second : 0xFF;
  return it->second.first;
}

// Output buffers are 17 bytes: up to 16 characters plus a terminator. The memset before strncpy
// keeps the result terminated even when the stored text is 16 or more characters long.
int text(tcv_t* tcv, const char* name, char* out) {
  log_call(std::string(name) + "(" + path_of(tcv) + ")");
  const Module& module = module_of(tcv);
  const auto it = module.texts.find(name);
  if (it == module.texts.end()) {
    std::memset(out, 0, 17);
    return 0;
  }
  if (it->second.first != 0) {
    std::memset(out, 'X', 17); // garbage the caller must clear
    return it->second.first;
  }
  std::memset(out, 0, 17);
  std::strncpy(out, it->second.second.c_str(), 16);
  return 0;
}

// Logs the call and passes result through, for getters whose answer is their return value.
int value(tcv_t* tcv, const char* name, int result) {
  log_call(std::string(name) + "(" + path_of(tcv) + ")");
  return result;
}

} // namespace

Platform& platform() {
  return the_platform;
}

void reset() {
  // Destroying and rebuilding in the same storage returns every member to its default initializer,
  // and the object stays the namespace-scope one whose lifetime the comment above relies on.
  the_platform.~Platform();
  new (&the_platform) Platform();
  // These three maps live outside Platform, so they must be cleared separately.
  name_by_limid.clear();
  phy_read_index.clear();
  init_calls_by_path.clear();
}

container_id_t card_id(uint32_t chassis, uint8_t slot) {
  container_id_t id;
  // The whole id is zeroed first, so card_key sees only these three bytes as non-zero. Chassis is
  // cut to 8 bits.
  std::memset(&id, 0, sizeof id);
  id.bytes[0] = 0xCA;
  id.bytes[1] = static_cast<uint8_t>(chassis);
  id.bytes[2] = slot;
  return id;
}

container_id_t slot_id(uint32_t chassis, uint8_t slot) {
  container_id_t id = card_id(chassis, slot);
  // Card and slot ids differ only in byte 0, which the fm_* fakes read to log "slot " or "card ".
  id.bytes[0] = 0x5A;
  return id;
}

std::string card_key(const container_id_t& id) {
  // Uses the whole byte array, zero bytes included, so ids that differ in any byte get different
  // keys.
  return std::string(reinterpret_cast<const char*>(id.bytes), sizeof id.bytes);
}

// Registers the card under two ids. The card id gets the card as given. The slot id gets a copy
// whose device map, its length and its slot record come from the slot_ overrides when those are
// set, so a query answers differently depending on which id it is given.
container_id_t add_card(const Card& card) {
  const container_id_t id = card_id(card.chassis, card.slot.slot_num);
  the_platform.cards[card_key(id)] = card;
  Card slot = card;
  slot.devmap = card.slot_devmap.value_or(card.devmap);
  // devmap_len is replaced only when slot_devmap is set; otherwise the card's own length override
  // carries over.
  slot.devmap_len = card.slot_devmap ? card.slot_devmap_len : card.devmap_len;
  slot.slot = card.slot_record_of_slot.value_or(card.slot);
  the_platform.cards[card_key(slot_id(card.chassis, card.slot.slot_num))] = slot;
  return id;
}

hal_tcv_map_tcv_devices row(const char* ctrl_dev_name, uint32_t port_num, uint32_t ctrl_dev_idx,
                            const char* i2c_dev_name, uint8_t port_type, uint32_t sfft_index) {
  hal_tcv_map_tcv_devices r;
  // Zeroing first leaves every field that is not a parameter at 0.
  std::memset(&r, 0, sizeof r);
  r.ctrl_dev_name = ctrl_dev_name;
  r.port_num = port_num;
  r.ctrl_dev_idx = ctrl_dev_idx;
  r.i2c_dev_name = i2c_dev_name;
  r.port_type = port_type;
  r.sfft_index = sfft_index;
  return r;
}

// Hands out limids from next_limid in order of first use and returns the same limid for a name
// seen before. If next_limid starts at N, the first new name gets N and the second gets N+1.
limid_t limid_of(const std::string& intf_name) {
  auto& named = the_platform.limid_by_name;
  const auto it = named.find(intf_name);
  if (it != named.end())
    return it->second;
  const limid_t limid = the_platform.next_limid++;
  named[intf_name] = limid;
  return limid;
}

std::vector<std::string> calls_starting_with(std::initializer_list<const char*> prefixes) {
  std::vector<std::string> selected;
  for (const std::string& call : the_platform.calls) {
    for (const char* prefix : prefixes) {
      // rfind with position 0 is a prefix test. The break lists a call only once even when several
      // prefixes match, and call order is kept.
      if (call.rfind(prefix, 0) == 0) {
        selected.push_back(call);
        break;
      }
    }
  }
  return selected;
}

std::vector<std::string> record_texts() {
  std::vector<std::string> texts;
  for (const LogRecord& record : the_platform.records)
    texts.push_back(record.text);
  return texts;
}

} // namespace doubles

using doubles::the_platform;
using namespace doubles;

extern "C" {

/* ---- zlog ----------------------------------------------------------------- */

int zlog_initialized(void) {
  log_call("zlog_initialized()");
  return the_platform.zlog_already_initialized ? 1 : 0;
}

int zlog_init(const char* config) {
  log_call(std::string("zlog_init(") + config + ")");
  return 0;
}

void zlog_fini(void) {}

// With zlog_has_category false the category is null, and zlog_level_enabled and vzlog then drop
// everything.
zlog_category_t* zlog_get_category(const char* cname) {
  log_call(std::string("zlog_get_category(") + cname + ")");
  return the_platform.zlog_has_category ? reinterpret_cast<zlog_category_t*>(&the_category)
                                        : nullptr;
}

int zlog_level_enabled(zlog_category_t* category, const int level) {
  if (category == nullptr)
    return 0;
  // Only level 10 depends on a switch; every other level is enabled whenever the category is
  // non-null.
  return level != 10 || the_platform.zlog_level10_enabled;
}

void vzlog(zlog_category_t* category, const char* file, size_t filelen, const char* func,
           size_t funclen, long line, const int level, const char* format, va_list args) {
  if (category == nullptr)
    return;
  char text[1024];
  // Text longer than 1023 characters is cut short by vsnprintf.
  std::vsnprintf(text, sizeof text, format, args);
  the_platform.records.push_back(
      {std::string(file, filelen), std::string(func, funclen), line, level, text});
}

void zlog(zlog_category_t* category, const char* file, size_t filelen, const char* func,
          size_t funclen, long line, const int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vzlog(category, file, filelen, func, funclen, line, level, format, args);
  va_end(args);
}

/* ---- feature model --------------------------------------------------------- */

int fm_init(void) {
  log_call("fm_init()");
  return 0;
}

int fm_ports_total(container_id_t* card, uint32_t* total) {
  log_call("fm_ports_total()");
  const Card* c = find_card(card);
  *total = c != nullptr ? static_cast<uint32_t>(c->ports.size()) : 0;
  return c != nullptr ? 0 : -1;
}

int fm_ports_info(container_id_t* card, uint32_t index, const fm_port_info** info) {
  log_call("fm_ports_info(" + std::to_string(index) + ")");
  const Card* c = find_card(card);
  *info = c != nullptr && index < c->ports.size() ? &c->ports[index] : nullptr;
  return *info != nullptr ? 0 : -1;
}

int fm_table_card_hal_tcv_map_tcv_devices(container_id_t* card_or_slot,
                                          const hal_tcv_map_tcv_devices** rows, uint64_t* count) {
  const Card* c = find_card(card_or_slot);
  log_call(std::string("fm_table_card_hal_tcv_map_tcv_devices(") +
           (card_or_slot->bytes[0] == 0x5A ? "slot " : "card ") +
           std::to_string(card_or_slot->bytes[2]) + ")");
  *rows = c != nullptr && !c->devmap.empty() ? c->devmap.data() : nullptr;
  *count = c == nullptr ? 0 : c->devmap_len.value_or(c->devmap.size());
  return c != nullptr ? 0 : -1;
}

int fm_get_slot_info_from_slot_id(container_id_t* card_or_slot, const fm_slot_info** info) {
  log_call(std::string("fm_get_slot_info_from_slot_id(") +
           (card_or_slot->bytes[0] == 0x5A ? "slot " : "card ") +
           std::to_string(card_or_slot->bytes[2]) + ")");
  const Card* c = find_card(card_or_slot);
  *info = c != nullptr ? &c->slot : nullptr;
  return c != nullptr ? 0 : -1;
}

int fm_local_slot(container_id_t* local_card) {
  log_call("fm_local_slot()");
  *local_card = card_id(0, 0xFE);
  return 0;
}

int fm_scalar_card_identification_is_mpu(container_id_t* card, bool* is_mpu) {
  log_call("fm_scalar_card_identification_is_mpu(" + std::to_string(card->bytes[2]) + ")");
  *is_mpu = the_platform.local_is_mpu;
  return 0;
}

int fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(container_id_t* card, bool* sleep) {
  log_call("fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(" + std::to_string(card->bytes[2]) +
           ")");
  // With copper_sleep unset, *sleep is left as the caller set it.
  if (the_platform.copper_sleep.has_value())
    *sleep = *the_platform.copper_sleep;
  return 0;
}

static bool fake_wait_ready(const char* ctrl_dev_name, unsigned idx) {
  log_call(std::string("wait_ready(") + ctrl_dev_name + "," + std::to_string(idx) + ")");
  return the_platform.wait_ready_answer;
}

fm_wait_ready_fn fm_oper_card_hal_tcv_wait_qsfp_ready(container_id_t* card) {
  log_call("fm_oper_card_hal_tcv_wait_qsfp_ready()");
  const Card* c = find_card(card);
  // The wait function is handed out only for cards that set supplies_wait_ready; every other card
  // gets null.
  return c != nullptr && c->supplies_wait_ready ? fake_wait_ready : nullptr;
}

/* ---- identifier services ---------------------------------------------------------- */

int container_id_get_chassis_index(container_id_t* id, uint32_t* chassis) {
  log_call("container_id_get_chassis_index()");
  *chassis = id->bytes[1];
  return 0;
}

int container_id_build_slot(uint32_t chassis, uint32_t slot, container_id_t* slot_id) {
  log_call("container_id_build_slot(" + std::to_string(chassis) + "," + std::to_string(slot) + ")");
  *slot_id = doubles::slot_id(chassis, static_cast<uint8_t>(slot));
  return 0;
}

int limid_from_intfname(limid_t* limid, const char* intf_name) {
  log_call(std::string("limid_from_intfname(") + intf_name + ")");
  *limid = limid_of(intf_name);
  // Records the name so that limid_to_intfname and limid_is_from_type can look it up later.
  doubles::name_by_limid[*limid] = intf_name;
  return 0;
}

int limid_to_intfname(limid_t limid, char* buf, size_t size) {
  log_call("limid_to_intfname(" + std::to_string(limid) + ")");
  const auto it = doubles::name_by_limid.find(limid);
  if (it == doubles::name_by_limid.end())
    return -1;
  // snprintf cuts the name to fit size. An unknown limid leaves buf untouched and returns -1.
  std::snprintf(buf, size, "%s", it->second.c_str());
  return 0;
}

int limid_compare(limid_t a, limid_t b) {
  return a == b ? 0 : (a < b ? -1 : 1);
}

uint8_t limid_type_40gigabit_ethernet = 40;
uint8_t limid_type_100gigabit_ethernet = 100;

// Matches by name prefix, trailing space included. Only the two type values held in the globals
// above are recognised; any other type answers 0.
int limid_is_from_type(limid_t limid, uint8_t type) {
  const auto it = doubles::name_by_limid.find(limid);
  if (it == doubles::name_by_limid.end())
    return 0;
  const std::string& name = it->second;
  if (type == 40)
    return name.rfind("forty-gigabit-ethernet ", 0) == 0;
  if (type == 100)
    return name.rfind("hundred-gigabit-ethernet ", 0) == 0;
  return 0;
}

/* ---- transceiver access library --------------------------------------------------- */

tcv_t* tcv_create(const char* i2c_path, tcv_i2c_read_fn read, tcv_i2c_write_fn write) {
  log_call(std::string("tcv_create(") + i2c_path + ")");
  // A separate call line is logged when the library passes callbacks other than this file's
  // I2cReadCb and I2cWriteCb, so a check on calls notices it.
  if (read != I2cReadCb || write != I2cWriteCb)
    log_call("tcv_create: unexpected callbacks");
  // operator[] creates the Module entry if the path is new. create_fails makes creation fail with
  // null.
  if (the_platform.modules[i2c_path].create_fails)
    return nullptr;
  return reinterpret_cast<tcv_t*>(new FakeHandle{i2c_path});
}

int tcv_init(tcv_t* tcv, uint8_t multi_lane) {
  log_call("tcv_init(" + path_of(tcv) + "," + std::to_string(multi_lane) + ")");
  // The count is keyed by path and advanced after use. With init_results {-5, 0}, the first open
  // on a path gets -5 and every later one gets 0, even through a new handle.
  return next_of(module_of(tcv).init_results, init_calls_by_path[path_of(tcv)]++);
}

int tcv_destroy(tcv_t* tcv) {
  log_call("tcv_destroy(" + path_of(tcv) + ")");
  delete reinterpret_cast<FakeHandle*>(tcv);
  return 0;
}

int tcv_get_vendor_name(tcv_t* tcv, char name[17]) {
  return text(tcv, "tcv_get_vendor_name", name);
}
int tcv_get_vendor_sn(tcv_t* tcv, char sn[17]) {
  return text(tcv, "tcv_get_vendor_sn", sn);
}
int tcv_get_vendor_part_number(tcv_t* tcv, char pn[17]) {
  return text(tcv, "tcv_get_vendor_part_number", pn);
}
int tcv_get_diagnostic_type(tcv_t* tcv, uint8_t* type) {
  return raw_byte(tcv, "tcv_get_diagnostic_type", type);
}
int tcv_get_eth_compliance_codes(tcv_t* tcv, uint8_t* codes) {
  return raw_byte(tcv, "tcv_get_eth_compliance_codes", codes);
}
int tcv_get_10g_compliance_codes(tcv_t* tcv, uint8_t* codes) {
  return raw_byte(tcv, "tcv_get_10g_compliance_codes", codes);
}

int tcv_get_module_state(tcv_t* tcv, uint8_t* state) {
  log_call("tcv_get_module_state(" + path_of(tcv) + ")");
  auto* handle = reinterpret_cast<FakeHandle*>(tcv);
  const Module& module = module_of(tcv);
  // The read counter advances before the status check, so a failing read still uses up one
  // scripted state. *state is written only on success.
  const int value = next_of(module.module_states, handle->module_state_reads++);
  if (module.module_state_status != 0)
    return module.module_state_status;
  *state = static_cast<uint8_t>(value);
  return 0;
}

int tcv_get_datapath_state(tcv_t* tcv, int datapath, uint8_t* state) {
  log_call("tcv_get_datapath_state(" + path_of(tcv) + "," + std::to_string(datapath) + ")");
  auto* handle = reinterpret_cast<FakeHandle*>(tcv);
  const Module& module = module_of(tcv);
  const int value = next_of(module.datapath_states, handle->datapath_state_reads++);
  if (module.datapath_state_status != 0)
    return module.datapath_state_status;
  *state = static_cast<uint8_t>(value);
  return 0;
}

// Generates tcv_get_<name>, which forwards the bare name; words is therefore keyed by names such
// as "temperature".
#define RAW_GETTER(name)                                                                           \
  int tcv_get_##name(tcv_t* tcv, uint16_t* raw) {                                                  \
    return raw_word(tcv, #name, raw);                                                              \
  }
RAW_GETTER(temperature)
RAW_GETTER(voltage)
RAW_GETTER(rx_pwr)
RAW_GETTER(tx_pwr)
RAW_GETTER(tx_cur)
RAW_GETTER(rx1_pwr)
RAW_GETTER(rx2_pwr)
RAW_GETTER(rx3_pwr)
RAW_GETTER(rx4_pwr)
RAW_GETTER(tx1_pwr)
RAW_GETTER(tx2_pwr)
RAW_GETTER(tx3_pwr)
RAW_GETTER(tx4_pwr)
RAW_GETTER(tx1_cur)
RAW_GETTER(tx2_cur)
RAW_GETTER(tx3_cur)
RAW_GETTER(tx4_cur)
RAW_GETTER(temp_low_alarm_threshold)
RAW_GETTER(temp_high_alarm_threshold)
RAW_GETTER(temp_low_warning_threshold)
RAW_GETTER(temp_high_warning_threshold)
RAW_GETTER(rx_power_low_alarm_threshold)
RAW_GETTER(rx_power_high_alarm_threshold)
RAW_GETTER(rx_power_low_warning_threshold)
RAW_GETTER(rx_power_high_warning_threshold)
RAW_GETTER(tx_power_low_alarm_threshold)
RAW_GETTER(tx_power_high_alarm_threshold)
RAW_GETTER(tx_power_low_warning_threshold)
RAW_GETTER(tx_power_high_warning_threshold)
RAW_GETTER(voltage_low_alarm_threshold)
RAW_GETTER(voltage_high_alarm_threshold)
RAW_GETTER(voltage_low_warning_threshold)
RAW_GETTER(voltage_high_warning_threshold)
RAW_GETTER(current_bias_low_alarm_threshold)
RAW_GETTER(current_bias_high_alarm_threshold)
RAW_GETTER(current_bias_low_warning_threshold)
RAW_GETTER(current_bias_high_warning_threshold)
#undef RAW_GETTER

int tcv_get_identifier(tcv_t* tcv) {
  return value(tcv, "tcv_get_identifier", module_of(tcv).identifier);
}
int tcv_get_connector(tcv_t* tcv) {
  return value(tcv, "tcv_get_connector", module_of(tcv).connector);
}
int tcv_get_extended_compliance_codes(tcv_t* tcv) {
  return value(tcv, "tcv_get_extended_compliance_codes", module_of(tcv).extended_compliance);
}
int tcv_get_nominal_bit_rate(tcv_t* tcv) {
  return value(tcv, "tcv_get_nominal_bit_rate", module_of(tcv).nominal_bit_rate);
}
int tcv_get_wavelength(tcv_t* tcv) {
  return value(tcv, "tcv_get_wavelength", module_of(tcv).wavelength);
}
int tcv_get_wavelength_fraction(tcv_t* tcv) {
  return value(tcv, "tcv_get_wavelength_fraction", module_of(tcv).wavelength_fraction);
}
// lengths is indexed in getter order: single-mode, OM1, OM2, OM3, then OM4/copper at 4.
int tcv_get_sm_length(tcv_t* tcv) {
  return value(tcv, "tcv_get_sm_length", module_of(tcv).lengths[0]);
}
int tcv_get_om1_length(tcv_t* tcv) {
  return value(tcv, "tcv_get_om1_length", module_of(tcv).lengths[1]);
}
int tcv_get_om2_length(tcv_t* tcv) {
  return value(tcv, "tcv_get_om2_length", module_of(tcv).lengths[2]);
}
int tcv_get_om3_length(tcv_t* tcv) {
  return value(tcv, "tcv_get_om3_length", module_of(tcv).lengths[3]);
}
int tcv_get_om4_copper_length(tcv_t* tcv) {
  return value(tcv, "tcv_get_om4_copper_length", module_of(tcv).lengths[4]);
}
int tcv_get_tx_fault(tcv_t* tcv) {
  return value(tcv, "tcv_get_tx_fault", module_of(tcv).tx_fault_mask);
}
int tcv_get_rx_los(tcv_t* tcv) {
  return value(tcv, "tcv_get_rx_los", module_of(tcv).rx_los_mask);
}
float tcv_get_wavelength_float(tcv_t* tcv) {
  log_call("tcv_get_wavelength_float(" + path_of(tcv) + ")");
  return module_of(tcv).wavelength_float;
}

int tcv_set_tx_disable(tcv_t* tcv, uint8_t disable) {
  log_call("tcv_set_tx_disable(" + path_of(tcv) + "," + std::to_string(disable) + ")");
  return 0;
}

int tcv_set_dwdm_channel(tcv_t* tcv, int grid_ghz, float channel) {
  char text[96];
  // Channel and power are logged with two decimals. For example, a grid of 100 and channel 12 log
  // as "tcv_set_dwdm_channel(<path>,100,12.00)".
  std::snprintf(text, sizeof text, "tcv_set_dwdm_channel(%s,%d,%.2f)", path_of(tcv).c_str(),
                grid_ghz, static_cast<double>(channel));
  log_call(text);
  return module_of(tcv).set_channel_result;
}

int tcv_set_dwdm_tx_power(tcv_t* tcv, float tx_power) {
  char text[96];
  std::snprintf(text, sizeof text, "tcv_set_dwdm_tx_power(%s,%.2f)", path_of(tcv).c_str(),
                static_cast<double>(tx_power));
  log_call(text);
  return module_of(tcv).set_tx_power_result;
}

// Not logged, so it never shows in calls.
int tcv_ext_last_refusal(tcv_t* tcv, tcv_refusal_t* refusal) {
  *refusal = module_of(tcv).refusal;
  return 0;
}

// Not logged either. Time moves only when a test changes clock_ns.
int64_t tcv_clock_now_ns(void) {
  return the_platform.clock_ns;
}

/* ---- SFF functions -------------------------------------------------------------- */

bool sfft_transceiver_is_datacom(tcv_t* tcv) {
  log_call("sfft_transceiver_is_datacom(" + path_of(tcv) + ")");
  return module_of(tcv).is_datacom;
}
bool sfft_tcv_is_optical(tcv_t* tcv) {
  log_call("sfft_tcv_is_optical(" + path_of(tcv) + ")");
  return module_of(tcv).is_optical;
}
bool sfft_transceiver_has_optical_connector(tcv_t* tcv) {
  log_call("sfft_transceiver_has_optical_connector(" + path_of(tcv) + ")");
  return module_of(tcv).has_optical_connector;
}
int sfft_phy_init(tcv_t* tcv) {
  log_call("sfft_phy_init(" + path_of(tcv) + ")");
  return module_of(tcv).phy_init_result;
}
int sfft_copper_sfp_enable_sleep(tcv_t* tcv) {
  log_call("sfft_copper_sfp_enable_sleep(" + path_of(tcv) + ")");
  return module_of(tcv).enable_sleep_result;
}

/* ---- host callbacks ------------------------------------------------------------ */

uint8_t UpdateTcvStatus(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx) {
  const std::string key = cage_key(ctrl_dev_name, ctrl_dev_idx);
  log_call("UpdateTcvStatus(" + *ctrl_dev_name + "," + std::to_string(ctrl_dev_idx) + ")");
  // Queued flags are returned one per call, oldest first. Once the queue is empty the steady
  // cage_flags value answers, and operator[] makes that 0 for a cage never set.
  auto& queue = the_platform.cage_flag_queue[key];
  if (!queue.empty()) {
    const uint8_t flags = queue.front();
    queue.erase(queue.begin());
    return flags;
  }
  return the_platform.cage_flags[key];
}

int TxDis(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, bool disable) {
  log_call("TxDis(" + *ctrl_dev_name + "," + std::to_string(ctrl_dev_idx) + "," +
           (disable ? "1" : "0") + ")");
  return 0;
}

int LpMode(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, int low_power) {
  log_call("LpMode(" + *ctrl_dev_name + "," + std::to_string(ctrl_dev_idx) + "," +
           std::to_string(low_power) + ")");
  return 0;
}

static int i2c_transfer(const char* kind, const char* path, uint8_t dev_addr, uint8_t reg,
                        uint8_t* buf, uint32_t len) {
  // Reads and writes share one counter starting at 1, so putting N in i2c_failures makes the Nth
  // transfer of the test fail.
  const int ordinal = ++the_platform.i2c_transfers;
  char text[128];
  std::snprintf(text, sizeof text, "%s(%s,%u,%u,%u)", kind, path, dev_addr, reg, len);
  log_call(text);
  (void)buf;
  return the_platform.i2c_failures.count(ordinal) != 0 ? -1 : 0;
}

int I2cReadCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  const int result = i2c_transfer("I2cReadCb", path, dev_addr, reg, buf, len);
  // Only successful single-byte reads are served from the PHY script; longer buffers are left as
  // the caller had them.
  if (result == 0 && len == 1) {
    // Single-byte reads of the PHY register return its high byte, then its low byte.
    auto& bytes = the_platform.phy[path];
    if (bytes.empty())
      bytes = {0x11, 0x40};
    auto& next = phy_read_index[path];
    buf[0] = bytes[next];
    // XOR with 1 alternates the index, so reads return first, second, first, second and so on.
    next ^= 1;
  }
  return result;
}

int I2cWriteCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  const int result = i2c_transfer("I2cWriteCb", path, dev_addr, reg, buf, len);
  char written[8];
  std::snprintf(written, sizeof written, "=%02X", len > 0 ? buf[0] : 0);
  // Appends the first written byte in hex to the line i2c_transfer just logged. For example,
  // writing 0x03 turns "...,1)" into "...,1)=03". This happens even when the transfer fails.
  the_platform.calls.back() += written;
  return result;
}

int usleep(useconds_t usec) {
  // Does not sleep. The total is accumulated in slept_us so tests can check the delay asked for.
  log_call("usleep(" + std::to_string(usec) + ")");
  the_platform.slept_us += usec;
  return 0;
}

} // extern "C"
