// Everything the transceiver HAL imports from its platform: the feature model,
// the logical-interface-id services, the transceiver access library, the SFF
// functions and the functions the host process provides.
//
// The HAL leaves every one of these symbols undefined and lets the dynamic
// linker resolve them by name at load time, so all of them have C linkage.
// Records read by the HAL have fixed layouts on x86-64 (checked below).
#ifndef HAL_TCV_PLATFORM_H
#define HAL_TCV_PLATFORM_H

#ifndef __cplusplus
#error "hal_tcv_platform.h is a C++ header (the host callbacks take std::string*)"
#endif

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

/* ---- identities ------------------------------------------------------- */

/// Logical interface id of a port.
typedef uint32_t limid_t;

/// Platform value naming a card or a slot; copied by value, passed by address.
typedef struct container_id {
  uint8_t bytes[32];
} container_id_t;

/// Handle of one open module in the transceiver access library.
typedef struct tcv tcv_t;

/* ---- feature model records -------------------------------------------- */

/// Port types of the feature model. The value is also the key of the HAL's
/// port_type_name_map; 6 has no interface-name word.
enum fm_port_type : uint32_t {
  FM_PORT_TYPE_GPON = 0,
  FM_PORT_TYPE_GIGABIT_ETHERNET = 1,
  FM_PORT_TYPE_TEN_GIGABIT_ETHERNET = 2,
  FM_PORT_TYPE_TWENTY_FIVE_G_ETHERNET = 3,
  FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET = 4,
  FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET = 5,
  FM_PORT_TYPE_UNNAMED = 6,
  FM_PORT_TYPE_XGSPON = 7,
};

/// One port of a card.
typedef struct fm_port_info {
  fm_port_type port_type; /* offset 0 */
  uint8_t port_num;       /* offset 4: port number on the card */
  const char* medium;     /* offset 8: "Electrical" ports carry no cage */
} fm_port_info;

/// The slot record of a card.
typedef struct fm_slot_info {
  uint8_t lc_num;   /* offset 0: line-card number ("lc" names use it minus 1) */
  uint8_t slot_num; /* offset 1 */
} fm_slot_info;

/// One row of a card's transceiver device map.
typedef struct hal_tcv_map_tcv_devices {
  const char* ctrl_dev_name; /* 0-7: control device of the cage */
  uint32_t port_num;         /* 8-11: port number on the card */
  uint32_t ctrl_dev_idx;     /* 12-15: cage index on the control device */
  const char* i2c_dev_name;  /* 16-23: i2c device below /dev/ */
  uint8_t port_type;         /* 24: fm_port_type of the port */
  uint8_t reserved[3];       /* 25-27 */
  uint32_t sfft_index;       /* 28-31: SFF index, unique per slot */
} hal_tcv_map_tcv_devices;

/// The platform's wait-until-ready operation for QSFP cages:
/// (control-device name, cage index) -> ready.
typedef bool (*fm_wait_ready_fn)(const char* ctrl_dev_name, unsigned ctrl_dev_idx);

/* ---- feature model ------------------------------------------------------ */

int fm_init(void);
int fm_ports_total(container_id_t* card, uint32_t* total);
int fm_ports_info(container_id_t* card, uint32_t index, const fm_port_info** info);
/// `count` receives the row count; the HAL passes its exported hal_tcv_map_len.
int fm_table_card_hal_tcv_map_tcv_devices(container_id_t* card_or_slot,
                                          const hal_tcv_map_tcv_devices** rows, uint64_t* count);
int fm_get_slot_info_from_slot_id(container_id_t* card_or_slot, const fm_slot_info** info);
int fm_local_slot(container_id_t* local_card);
int fm_scalar_card_identification_is_mpu(container_id_t* card, bool* is_mpu);
int fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(container_id_t* card, bool* sleep);
/// Null when the card has no such operation.
fm_wait_ready_fn fm_oper_card_hal_tcv_wait_qsfp_ready(container_id_t* card);

/* ---- identifier services ------------------------------------------------ */

int container_id_get_chassis_index(container_id_t* id, uint32_t* chassis);
int container_id_build_slot(uint32_t chassis, uint32_t slot, container_id_t* slot_id);

/// Parses "<type word> <chassis>/<slot>/<port>"; 0 on success, negative on a
/// malformed name.
int limid_from_intfname(limid_t* limid, const char* intf_name);
/// Writes the NUL-terminated interface name; 0 on success, negative when the
/// limid names no interface or the buffer is too small.
int limid_to_intfname(limid_t limid, char* buf, size_t size);
/// 0 when both denote the same interface.
int limid_compare(limid_t a, limid_t b);
/// Non-zero when `limid` is of interface type `type`.
int limid_is_from_type(limid_t limid, uint8_t type);

/// Interface-type codes for limid_is_from_type.
extern uint8_t limid_type_40gigabit_ethernet;
extern uint8_t limid_type_100gigabit_ethernet;

/* ---- transceiver access library --------------------------------------- */

/// Bus access handed to tcv_create: (i2c device path, 7-bit device address,
/// register, buffer, length) -> negative on failure.
typedef int (*tcv_i2c_read_fn)(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf,
                               uint32_t len);
typedef int (*tcv_i2c_write_fn)(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf,
                                uint32_t len);

tcv_t* tcv_create(const char* i2c_path, tcv_i2c_read_fn read, tcv_i2c_write_fn write);
/// Negative: the module failed to initialise; zero or positive: usable.
int tcv_init(tcv_t* tcv, uint8_t multi_lane);
/// Accepts null.
int tcv_destroy(tcv_t* tcv);

/* Status accessors: 0 on success; the out value is valid only then. */
int tcv_get_vendor_name(tcv_t* tcv, char name[17]);
int tcv_get_vendor_sn(tcv_t* tcv, char sn[17]);
int tcv_get_vendor_part_number(tcv_t* tcv, char pn[17]);
int tcv_get_diagnostic_type(tcv_t* tcv, uint8_t* type);
int tcv_get_eth_compliance_codes(tcv_t* tcv, uint8_t* codes);
int tcv_get_10g_compliance_codes(tcv_t* tcv, uint8_t* codes);
int tcv_get_module_state(tcv_t* tcv, uint8_t* state);
int tcv_get_datapath_state(tcv_t* tcv, int datapath, uint8_t* state);

/* Live monitors, raw units: temperature signed 8.8 degC, voltage 100 uV,
 * optical power 0.1 uW, bias current 2 uA. */
int tcv_get_temperature(tcv_t* tcv, uint16_t* raw);
int tcv_get_voltage(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx_cur(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx1_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx2_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx3_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx4_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx1_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx2_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx3_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx4_pwr(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx1_cur(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx2_cur(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx3_cur(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx4_cur(tcv_t* tcv, uint16_t* raw);

/* Alarm and warning thresholds, in the raw unit of their monitor. */
int tcv_get_temp_low_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_temp_high_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_temp_low_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_temp_high_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx_power_low_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx_power_high_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx_power_low_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_rx_power_high_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx_power_low_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx_power_high_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx_power_low_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_tx_power_high_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_voltage_low_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_voltage_high_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_voltage_low_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_voltage_high_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_current_bias_low_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_current_bias_high_alarm_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_current_bias_low_warning_threshold(tcv_t* tcv, uint16_t* raw);
int tcv_get_current_bias_high_warning_threshold(tcv_t* tcv, uint16_t* raw);

/* Value accessors: the value itself, no status. Identifier and connector are
 * SFF-8024 codes; fault and loss masks carry lanes 1..4 in bits 0..3. */
int tcv_get_identifier(tcv_t* tcv);
int tcv_get_connector(tcv_t* tcv);
int tcv_get_extended_compliance_codes(tcv_t* tcv);
int tcv_get_nominal_bit_rate(tcv_t* tcv);
int tcv_get_wavelength(tcv_t* tcv);
int tcv_get_wavelength_fraction(tcv_t* tcv);
int tcv_get_sm_length(tcv_t* tcv);
int tcv_get_om1_length(tcv_t* tcv);
int tcv_get_om2_length(tcv_t* tcv);
int tcv_get_om3_length(tcv_t* tcv);
int tcv_get_om4_copper_length(tcv_t* tcv);
int tcv_get_tx_fault(tcv_t* tcv);
int tcv_get_rx_los(tcv_t* tcv);
float tcv_get_wavelength_float(tcv_t* tcv);

/* Commands. */
int tcv_set_tx_disable(tcv_t* tcv, uint8_t disable);
/// `grid_ghz` is the grid spacing (50 or 100), `channel` the channel number.
int tcv_set_dwdm_channel(tcv_t* tcv, int grid_ghz, float channel);
/// `tx_power` is the target output power in dBm.
int tcv_set_dwdm_tx_power(tcv_t* tcv, float tx_power);

/* ---- SFF functions ------------------------------------------------------ */

bool sfft_transceiver_is_datacom(tcv_t* tcv);
bool sfft_tcv_is_optical(tcv_t* tcv);
bool sfft_transceiver_has_optical_connector(tcv_t* tcv);
/// 0 on success.
int sfft_phy_init(tcv_t* tcv);
/// 0 on success.
int sfft_copper_sfp_enable_sleep(tcv_t* tcv);

/* ---- functions the host process provides ------------------------------- */

/// Cage flags of UpdateTcvStatus.
enum {
  TCV_STATUS_TX_FAULT = 0x10,         /* single-lane ports */
  TCV_STATUS_PRESENCE_CHANGED = 0x20, /* since the previous call */
  TCV_STATUS_PRESENT = 0x40,
  TCV_STATUS_RX_LOS = 0x80, /* single-lane ports */
};

/// The cage's flags byte (see TCV_STATUS_*).
uint8_t UpdateTcvStatus(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx);
/// Switches the cage's transmitter off (true) or on.
int TxDis(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, bool disable);
/// 1 puts the cage into low-power mode, 0 releases it.
int LpMode(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, int low_power);
/// Module bus access; negative on failure.
int I2cReadCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len);
int I2cWriteCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len);

} // extern "C"

static_assert(sizeof(container_id_t) == 32, "container_id_t is 32 bytes");
static_assert(sizeof(fm_port_type) == 4, "fm_port_type is 32-bit");
static_assert(offsetof(fm_port_info, port_num) == 4, "fm_port_info layout");
static_assert(offsetof(fm_port_info, medium) == 8, "fm_port_info layout");
static_assert(offsetof(fm_slot_info, slot_num) == 1, "fm_slot_info layout");
static_assert(sizeof(hal_tcv_map_tcv_devices) == 32, "device map rows are 32 bytes");
static_assert(offsetof(hal_tcv_map_tcv_devices, port_num) == 8, "device map layout");
static_assert(offsetof(hal_tcv_map_tcv_devices, ctrl_dev_idx) == 12, "device map layout");
static_assert(offsetof(hal_tcv_map_tcv_devices, i2c_dev_name) == 16, "device map layout");
static_assert(offsetof(hal_tcv_map_tcv_devices, port_type) == 24, "device map layout");
static_assert(offsetof(hal_tcv_map_tcv_devices, sfft_index) == 28, "device map layout");

#endif // HAL_TCV_PLATFORM_H
