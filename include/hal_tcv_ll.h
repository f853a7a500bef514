// Transceiver hardware-abstraction library: the interface the element's
// control software is built against.
//
// The host obtains the single instance with HalTcvLL::GetInstance(), reports
// card insertion and removal, polls UpdateTcvStatusAll() periodically and
// queries or commands single ports by their logical interface id.
//
// The order of the virtual operations and the layout of every record below are
// part of the binary interface: hosts are compiled against this declaration.
#ifndef HAL_TCV_LL_H
#define HAL_TCV_LL_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hal_tcv_platform.h"

/// Marks what the library exports. It is built with every other symbol
/// hidden, so its internals never meet the symbols of the host's other
/// libraries; what it imports stays undefined and is resolved by name.
#define HAL_TCV_LL_API __attribute__((visibility("default")))

/* ---- status (UpdateTcvStatusAll, getTcvStatus) ------------------------- */

/// Values of Transceiver_status_t::presence.
enum : uint32_t {
  TCV_PRESENCE_UNKNOWN_PORT = 0, /* no port has the limid: the record is all zero */
  TCV_PRESENCE_PRESENT = 1,
  TCV_PRESENCE_ABSENT = 2,
};

struct Transceiver_status_t {
  uint32_t presence;       // TCV_PRESENCE_*
  uint8_t txFault[4];      // per lane, lane 1 first; 0 or 1
  uint8_t rxLos[4];        // per lane, lane 1 first; 0 or 1
  uint8_t copper;          // 1 for a copper (electrical) module
  uint32_t diagnosticType; // 0, 1 or 2; 0 for an empty cage
};

/* ---- live diagnostics (getTcvDigitalDiagnostics, GetTcvTemperature) ---- */

struct Transceiver_diagnostics_t {
  float temperature;    // degrees Celsius
  float voltage;        // volts
  float rxPower[4];     // dBm; single-lane modules fill element 0 only
  float txPower[4];     // dBm
  float biasCurrent[4]; // amperes
  bool valid;           // every per-lane read succeeded
};

struct Transceiver_temperature_t {
  float temperature; // degrees Celsius
  bool valid;
};

/* ---- compliance and available configurations ---------------------------- */

/// Decoded 10G Ethernet / Infiniband compliance byte: low nibble from bit 3
/// down to bit 0, then the high nibble from bit 7 down to bit 4.
struct Eth_10g_compliance_t {
  bool ib1xSx;            // bit 3
  bool ib1xLx;            // bit 2
  bool ib1xCopperActive;  // bit 1
  bool ib1xCopperPassive; // bit 0
  bool base10gEr;         // bit 7
  bool base10gLrm;        // bit 6
  bool base10gLr;         // bit 5
  bool base10gSr;         // bit 4
};

/// Decoded Ethernet compliance byte: position n carries bit n.
struct Eth_compliance_t {
  bool base1000Sx;
  bool base1000Lx;
  bool base1000Cx;
  bool base1000T;
  bool base100Lx;
  bool base100Fx;
  bool baseBx10;
  bool basePx;
};

/// Ethernet configurations the plugged module can carry, numbered 0 to 30.
struct Eth_available_cfg_t {
  bool available[31];
};

/* ---- identification (getTcvInfo) ----------------------------------------- */

struct Alarm_thresholds_t {
  float lowAlarm;
  float highAlarm;
  float lowWarning;
  float highWarning;
};

struct Transceiver_info_t {
  int32_t identifier; // SFF-8024 identifier
  int32_t connector;  // SFF-8024 connector code
  Eth_10g_compliance_t compliance10g;
  Eth_compliance_t complianceEth;
  int32_t extendedCompliance;
  int32_t nominalBitRate; // 0 on 40G and 100G ports
  int32_t lengthSm;
  int32_t lengthOm1;
  int32_t lengthOm2;
  int32_t lengthOm3;
  int32_t lengthOm4Copper;
  char vendorName[17];
  char vendorSN[17];
  char vendorPN[17];
  int32_t wavelength;             // 0 on 40G and 100G ports
  int32_t wavelengthFraction;     // 0 on 40G and 100G ports
  float wavelengthFloat;          // 40G and 100G ports only
  int32_t diagnosticType;         // 0: no usable diagnostics, thresholds not read
  Alarm_thresholds_t temperature; // degrees Celsius
  Alarm_thresholds_t rxPower;     // dBm
  Alarm_thresholds_t txPower;     // dBm
  Alarm_thresholds_t voltage;     // volts
  Alarm_thresholds_t biasCurrent; // amperes
  int32_t mediaType;              // 2 optical, 1 not optical, 0 record not filled
  bool datacom;
  bool valid; // the string reads and, with diagnostics, the threshold reads succeeded
};

/* ---- DWDM configuration (setDwdmConfig) ---------------------------------- */

enum Dwdm_grid_t : int32_t {
  GRID_50GHz = 0,
  GRID_100GHz = 1,
};

struct Dwdm_config_t {
  Dwdm_grid_t grid; // any other value is an unknown grid, programmed as 50 GHz
  float channel;    // handed unchanged to tcv_set_dwdm_channel
  float tx_power;   // handed unchanged to tcv_set_dwdm_tx_power (dBm)
};

/* ---- the interface -------------------------------------------------------- */

class HAL_TCV_LL_API HalTcvLL {
public:
  // Defined in the library, so its vtable and type information live there.
  virtual ~HalTcvLL();
  virtual void cardPhysInserted(container_id_t const& card) = 0;
  virtual void cardPhysRemoved(container_id_t const& card) = 0;
  virtual void setTxDis(limid_t const& limid, bool disable) = 0;
  virtual Transceiver_info_t getTcvInfo(limid_t const& limid) const = 0;
  virtual Transceiver_status_t getTcvStatus(limid_t const& limid) const = 0;
  virtual Transceiver_diagnostics_t getTcvDigitalDiagnostics(limid_t const& limid) const = 0;
  virtual Eth_available_cfg_t getTcvEthAvailableCfg(limid_t const& limid) = 0;
  virtual std::vector<limid_t> getTransceiverLimidList() const = 0;
  virtual std::vector<std::pair<limid_t, Transceiver_status_t>> UpdateTcvStatusAll(bool force) = 0;
  virtual void setDwdmConfig(limid_t const& limid, Dwdm_config_t const& config) = 0;
  virtual Transceiver_temperature_t GetTcvTemperature(limid_t const& limid) const = 0;

  /// The process-wide instance; built on first use.
  static HalTcvLL* GetInstance();
};

/* ---- exported data -------------------------------------------------------- */

/// Port type -> type word of interface names ("ten-gigabit-ethernet", ...).
extern HAL_TCV_LL_API std::map<fm_port_type, std::string> port_type_name_map;

extern "C" {
/// Row count of the transceiver device map fetched last.
extern HAL_TCV_LL_API uint64_t hal_tcv_map_len;
}

#endif // HAL_TCV_LL_H
