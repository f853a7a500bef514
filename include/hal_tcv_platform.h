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
/*
 * Implemented by libhaltcv_tcv (platform/tcv). It speaks SFF-8472 (SFP, SFP+,
 * SFP28), SFF-8636 (QSFP+, QSFP28) and CMIS (QSFP-DD, OSFP, QSFP with CMIS)
 * and touches a module only through the two callbacks given to tcv_create.
 *
 * Return conventions:
 *  - Status accessors and commands return 0 on success and a negative errno
 *    otherwise; their outputs are written only on success. -ENODEV: null
 *    handle, or a handle that is not open (never initialised, or its last
 *    tcv_init failed). -EINVAL: null output or bad argument. -ENOTSUP: the
 *    module's memory map or its advertised capabilities lack the field.
 *    -EIO: the bus did not answer.
 *  - Value accessors return the value, and 0 on a null or closed handle, a
 *    missing field or a bus failure (0.0 for tcv_get_wavelength_float).
 *  - Every function accepts a null handle.
 *
 * Bus use: static data (identity, codes, thresholds, calibration constants,
 * advertisements) is read once by tcv_init and answered from memory until
 * the next tcv_init. Live values are read at each call, a block at a time:
 * the sibling values of a block (the other monitors of a diagnostics pass,
 * the RX LOS byte read with TX fault) are handed out once each, and only
 * within a few milliseconds of the read; latched (clear-on-read) flags read
 * as a side effect are kept until their own getter asks, however late. The
 * page select is written only when the page changes. Setting the environment
 * variable HALTCV_TCV_BUS_ECONOMY=off before tcv_create turns all of this off
 * for that handle (for comparison): every getter reads its own field, static
 * ones included, with a page select before every upper-page access.
 */

/// Bus access handed to tcv_create: (i2c device path, 7-bit device address,
/// register, buffer, length) -> negative on failure.
typedef int (*tcv_i2c_read_fn)(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf,
                               uint32_t len);
typedef int (*tcv_i2c_write_fn)(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf,
                                uint32_t len);

/// Allocates a handle; no bus traffic. Null when the path or a callback is
/// null.
tcv_t* tcv_create(const char* i2c_path, tcv_i2c_read_fn read, tcv_i2c_write_fn write);
/// Negative: the module failed to initialise; zero or positive: usable.
/// Reads the identifier (byte 0 at 0x50) and picks the memory map its
/// SFF-8024 code names (haltcv/sff8024.h, the table the simulator uses too):
/// 0x02, 0x03, 0x0B SFF-8472; 0x0C, 0x0D, 0x11 SFF-8636; 0x18, 0x19, 0x1E,
/// 0x1F, 0x20 CMIS. Then reads the static data in at most six block reads and
/// checks its checksums (a mismatch is reported once per handle through zlog,
/// category "haltcv-tcv", level WARN; the module stays usable). Returns -EIO
/// when the module does not answer, -ENODEV for another identifier (reported
/// at level NOTICE), -EAGAIN while the module reports its data not ready
/// (SFF-8636 Data_Not_Ready, SFF-8472 Data_Ready_Bar). On CMIS modules it
/// leaves LowPwrAllowRequestHW set and LowPwrRequestSW clear (byte 26,
/// written only when needed), so the cage's LPMode signal governs low
/// power. May be called again on the same handle to read the module afresh.
/// `multi_lane` is recorded; the lanes reported follow the memory map.
int tcv_init(tcv_t* tcv, uint8_t multi_lane);
/// Accepts null.
int tcv_destroy(tcv_t* tcv);

/* Status accessors: 0 on success; the out value is valid only then. */
/// Vendor texts: at most 16 characters and a NUL; trailing blanks and NULs
/// dropped, other non-printable bytes shown as '?'.
int tcv_get_vendor_name(tcv_t* tcv, char name[17]);
int tcv_get_vendor_sn(tcv_t* tcv, char sn[17]);
int tcv_get_vendor_part_number(tcv_t* tcv, char pn[17]);
/// The diagnostic monitoring type in SFF-8472 A0h 92 terms, made the same way
/// for every map so that the HAL can read it as 0 (no diagnostics), bit 3
/// (0x08: monitors with average RX power) or bit 2 (0x04: monitors with RX
/// power as OMA). SFF-8472 modules: raw byte 92 has bit 6 "DDM implemented",
/// bit 5 "internally calibrated", bit 4 "externally calibrated", bit 3 "RX
/// power average" and bit 2 "address change required"; without bit 6, or
/// with bit 2 (A2h then sits behind an address-change sequence this library
/// does not run, so it is not read), the type is 0; otherwise bits 6-4 as the
/// module has them, and bit 3 or bit 2 by the RX power type (0x60 gives
/// 0x64, 0x08 gives 0). SFF-8636 and CMIS have no such byte: 0x68
/// (monitors implemented, internally calibrated, RX power average) or 0x64
/// when RX power is measured as OMA. The monitors count as present on every
/// paged module, and on flat SFF-8636 modules whose byte 220 names one; flat
/// modules without them yield 0. Which monitors a module really implements,
/// monitor by monitor, is answered by tcv_ext_get_supported_monitors
/// (haltcv/tcv/readings.h); the 16-bit getters below keep reading what the
/// memory holds.
int tcv_get_diagnostic_type(tcv_t* tcv, uint8_t* type);
/// SFF-8472 A0h byte 6 / SFF-8636 byte 134 (gigabit Ethernet) and SFF-8472
/// A0h byte 3 (10G Ethernet and InfiniBand), both in the SFF-8472 layout. On
/// SFF-8636 the 10G byte is byte 131 cut to the bits the two layouts share
/// (10GBASE-LRM/LR/SR, bits 6-4): its bit 7 ("see the extended code") and its
/// 40G codes have no place in that layout. CMIS modules have neither: -ENOTSUP.
int tcv_get_eth_compliance_codes(tcv_t* tcv, uint8_t* codes);
int tcv_get_10g_compliance_codes(tcv_t* tcv, uint8_t* codes);
/// CMIS only: module state 1..5 (ModuleLowPwr, ModulePwrUp, ModuleReady,
/// ModulePwrDn, ModuleFault), read live.
int tcv_get_module_state(tcv_t* tcv, uint8_t* state);
/// CMIS paged modules only: data-path state of lane `datapath` (1..8, bank
/// 0), 1..7 (DPDeactivated .. DPInitialized), read live.
int tcv_get_datapath_state(tcv_t* tcv, int datapath, uint8_t* state);

/* Live monitors, raw units: temperature signed 8.8 degC, voltage 100 uV,
 * optical power 0.1 uW, bias current 2 uA. SFF-8472 modules with external
 * calibration are converted with their constants (RX power by its
 * polynomial) and rounded; CMIS bias is multiplied by the advertised bias
 * multiplier. A value the word cannot carry (a bias above 131.07 mA, as on
 * coherent modules with the x4 multiplier, a calibrated value beyond the
 * word) reads as the word's end (0xFFFF; temperature 0x7FFF or 0x8000) with
 * success, as a converter at full scale does: the module's record stays
 * valid. The access library records once per module and quantity, through
 * zlog at level WARN, that the module's range exceeds the interface, and
 * tcv_ext_read_monitor gives the true value; unsigned values calibrated
 * below zero read 0. -ERANGE only when calibration constants make no
 * number. tcv_get_rx_pwr, _tx_pwr and _tx_cur are lane 1 on
 * every map; lanes 2..4 fail with -ENOTSUP on SFPs. SFPs without usable
 * diagnostics (see tcv_get_diagnostic_type) fail them all. */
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

/* Alarm and warning thresholds, in the raw unit of their monitor, converted
 * the same way (external calibration, bias multiplier; the word's end beyond
 * it, as above; tcv_ext_read_threshold gives the true value). From SFF-8472 A2h, SFF-8636 page 03h,
 * CMIS page 02h; -ENOTSUP where that memory is absent (no diagnostics, flat memory). */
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
/// SFF-8024 extended compliance code (SFF-8472 A0h 36, SFF-8636 192); 0 on
/// CMIS.
int tcv_get_extended_compliance_codes(tcv_t* tcv);
/// Mb/s: SFF-8472 A0h 12 x 100 (0xFF: byte 66 x 250), SFF-8636 140 x 100
/// (0xFF: 222 x 250); 0 on CMIS, which advertises applications instead.
int tcv_get_nominal_bit_rate(tcv_t* tcv);
/// Nominal wavelength, whole nm; 0 on copper and cables, whose bytes there
/// hold cable compliance or attenuation.
int tcv_get_wavelength(tcv_t* tcv);
/// Hundredths of nm beyond tcv_get_wavelength: SFF-8636 and CMIS from their
/// 0.05 nm steps; SFF-8472 from A0h byte 62 where DWDM SFP vendors keep it
/// (values above 99 are read as 0).
int tcv_get_wavelength_fraction(tcv_t* tcv);
/* Lengths in metres. Single mode: SFF-8472 A0h 14 (km) or else 15 (100 m);
 * SFF-8636 142 (km); CMIS page 01h 132 (0.1 or 1 km steps). OM1/OM2/OM3:
 * SFF-8472 10 m steps; SFF-8636 1, 1, 2 m; CMIS none, 1, 2 m. OM4 or copper:
 * on cable assemblies (copper or active optical) and BASE-T modules the cable
 * or copper length (SFF-8472 A0h 18 and SFF-8636 146 in metres, CMIS page
 * 00h 202 rounded to whole metres), else OM4 (SFF-8472 10 m, SFF-8636 and
 * CMIS 2 m steps). tcv_ext_get_lengths (haltcv/tcv/facts.h) says which
 * length each is. */
int tcv_get_sm_length(tcv_t* tcv);
int tcv_get_om1_length(tcv_t* tcv);
int tcv_get_om2_length(tcv_t* tcv);
int tcv_get_om3_length(tcv_t* tcv);
int tcv_get_om4_copper_length(tcv_t* tcv);
/// Lane masks, read live. SFF-8636 (bytes 4, 3) and CMIS (page 11h 135, 147;
/// lanes 1..8 in bits 0..7) report latched flags: the lanes that faulted or
/// lost signal since the previous call. Where the host's IntL source
/// (haltcv/tcv/intl.h) says the cage's IntL is released, nothing latched since the
/// flags were last read and they are answered without a transaction.
/// SFF-8472 reports the current soft TX_FAULT / RX_LOS state in bit 0 when
/// A0h 93 advertises it, else 0.
int tcv_get_tx_fault(tcv_t* tcv);
int tcv_get_rx_los(tcv_t* tcv);
/// Nominal wavelength in nm, fraction included; 0.0 where tcv_get_wavelength
/// gives 0.
float tcv_get_wavelength_float(tcv_t* tcv);

/* Commands. */
/// 1 switches every lane's transmitter off, 0 on. SFF-8472: soft TX_DISABLE
/// (A2h 110 bit 6), -ENOTSUP unless A0h 93 bit 6 advertises it. SFF-8636:
/// byte 86 lanes 1..4. CMIS: page 10h byte 130 (OutputDisableTx), every lane.
int tcv_set_tx_disable(tcv_t* tcv, uint8_t disable);
/// `grid_ghz` is the grid spacing (50 or 100), `channel` the channel number.
/// Tunable CMIS modules only (page 01h 155 bit 6); meant for ModuleLowPwr.
/// Writes lane 1's grid code (page 12h 128, fine tuning off) and channel
/// number (page 12h 136) when the grid (25, 33, 50, 75 or 100 GHz) is
/// advertised on page 04h and `channel` is a whole number inside its
/// advertised range. Otherwise nothing is written and it returns -ENOTSUP
/// (not tunable, grid not advertised), -EINVAL (NaN, infinity, fraction,
/// unknown grid) or -ERANGE.
int tcv_set_dwdm_channel(tcv_t* tcv, int grid_ghz, float channel);
/// `tx_power` is the target output power in dBm. Written to lane 1 (page 12h
/// 200) in 0.01 dBm, rounded to nearest, when page 04h 196 bit 7 says the
/// power is programmable and the value lies in its advertised range;
/// otherwise nothing is written (-ENOTSUP, -EINVAL for NaN and infinities,
/// -ERANGE).
int tcv_set_dwdm_tx_power(tcv_t* tcv, float tx_power);

/* ---- SFF functions ------------------------------------------------------ */
/*
 * Answered from the static codes, false on a null or closed handle.
 * Optical connectors: SC, Fiber Jack, LC, MT-RJ, MU, SG, optical pigtail,
 * MPO (1x12, 2x16, 2x12, 1x16), MXC, CS, SN. Copper connectors: RJ45,
 * copper pigtail, HSSDC II, Fibre Channel copper styles, BNC/TNC, coax.
 * Codes that name fibre: SFF-8472 10GBASE-SR/LR/LRM/ER and InfiniBand SX/LX,
 * 1000BASE-SX/LX, 100BASE-FX/LX, BX10, PX, any SONET code; SFF-8636
 * 10GBASE-SR/LR/LRM, 40GBASE-SR4/LR4, 1000BASE-SX/LX; optical extended
 * compliance codes (SR, LR, ER, CWDM4, PSM4, AOC, DR, FR, ...); CMIS media
 * type MMF or SMF, or an active cable whose media technology is a laser.
 * Codes that name copper: 1000BASE-T/CX, InfiniBand copper, 40GBASE-CR4,
 * SFP+ passive cable, SFP+ active cable without an optical code, SFF-8636
 * copper transmitter technology (0xA..0xF), copper extended codes (CR, ACC,
 * 10G/5G/2.5GBASE-T); CMIS passive copper, BASE-T, or an active cable with
 * copper technology.
 */

/// Ethernet, Fibre Channel or InfiniBand. SFF-8472: any 10G/InfiniBand code,
/// gigabit Ethernet code other than BASE-PX, Fibre Channel speed, SFP+ cable
/// bit or extended compliance code; modules with SONET or PON codes only
/// are telecom, not datacom. SFF-8636 and CMIS modules are always datacom.
bool sfft_transceiver_is_datacom(tcv_t* tcv);
/// An optical connector or a code that names fibre, and nothing (connector
/// or code) that names copper. Active optical cables are optical.
bool sfft_tcv_is_optical(tcv_t* tcv);
/// The connector is an optical one; or its code is 0x00 (unknown) and the
/// module's codes name fibre and none names copper.
bool sfft_transceiver_has_optical_connector(tcv_t* tcv);
/// 1000BASE-T SFPs only (SFF-8472 gigabit code 1000BASE-T, not a
/// multi-gigabit BASE-T extended code), PHY at 0x56 with two-byte register
/// transfers: SGMII without clock (register 27 mode 0x4), page 0, soft reset
/// with auto-negotiation, then polls bit 15 every 20 ms for at most 600 ms.
/// 0 on success; -ENOTSUP for other modules, -ETIMEDOUT, -EIO.
int sfft_phy_init(tcv_t* tcv);
/// 1000BASE-T SFPs only: energy-detect sleep with link pulses (register 16
/// bits 9-8 = 11), then a soft reset polled as above. 0 on success.
int sfft_copper_sfp_enable_sleep(tcv_t* tcv);

/* ---- functions the host process provides ------------------------------- */

/// Cage flags of UpdateTcvStatus.
enum {
  TCV_STATUS_INTL = 0x08,             /* QSFP, QSFP-DD, OSFP cages: IntL asserted */
  TCV_STATUS_TX_FAULT = 0x10,         /* single-lane ports */
  TCV_STATUS_PRESENCE_CHANGED = 0x20, /* since the previous call */
  TCV_STATUS_PRESENT = 0x40,
  TCV_STATUS_RX_LOS = 0x80, /* single-lane ports */
};

/// The cage's flags byte (see TCV_STATUS_*), read from the cage's control
/// device: presence and, for single-lane cages, the module's TX_FAULT and LOS
/// pins. Four- and eight-lane modules have one pin instead, IntL, asserted
/// (low) while a latched flag of the module is set and has not been read; a
/// host that sees it sets TCV_STATUS_INTL while it is asserted, and leaves it
/// clear otherwise (also where it cannot see the signal). The HAL uses bits
/// 0x10 to 0x80 only and ignores the others.
///
/// IntL pays off in the access library: a host that sees the signal installs
/// an IntL source there (tcv_ext_set_intl_source, haltcv/tcv/intl.h), which
/// answers per i2c path (or per key it gives for the path once per handle, so
/// that a getter costs no path look-up) what this byte says per cage. The lane
/// flags of a module whose IntL is released then cost no bus transaction. The
/// source must never say "released" while the module in the cage holds an
/// unread flag: it reads the pin (or answers from a read of it no older than
/// the current poll), answers for the module now in the cage, and says
/// "unknown" (-1) for empty and single-lane cages and for paths it does not
/// know. The module's interrupt masks must stay clear, as they are at
/// power-up. A host that cannot see IntL (i2c-dev) installs no source, and the
/// access library reads the flags at each call, as it always did.
///
/// A module that reset itself (a supply dip, its own watchdog) keeps its cage
/// occupied but has lost what the HAL set: a tunable laser is back on its
/// default channel and power, and the HAL, resting in IDLE, makes no call
/// that would show it. The access library notices such a reset in what its
/// reads take (haltcv/tcv/module_reset.h). So at each call the host asks
/// tcv_ext_take_module_reset with the cage's i2c path (the i2c_dev_name the
/// HAL hands to tcv_create) and, when it answers 1 and the cage is occupied,
/// reports the cage as TCV_STATUS_PRESENCE_CHANGED | TCV_STATUS_PRESENT
/// (0x60), as for a module swapped between two polls. The HAL then reports
/// the module removed and present again, closes its handle, opens the module
/// afresh and runs its state machine from the start: a tunable module is
/// taken to low power (LpMode 1), given the stored grid, channel and power,
/// released and brought back to IDLE. The host asks at every call, so that a
/// notice is never left for a later module, and drops it (reporting the
/// cage as it is) while it holds the cage in low power or has asked for low
/// power (LpMode 1) since its previous call for the cage: a CMIS module
/// leaves ModuleReady then at the host's request, as after a reset. A host
/// that cannot drive LPMode reports every notice; one that may run with
/// another access library imports tcv_ext_take_module_reset weak and, where
/// it is absent, has no reset to report.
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
