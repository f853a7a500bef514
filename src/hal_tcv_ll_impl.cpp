// The library instance, its port registry, the transceiver ports, the status
// poll, the per-port queries and the transmitter and DWDM commands.
#include "hal_tcv_ll_impl.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "hal_log.h"
#include "tcv_init_fsm.h"

std::map<fm_port_type, std::string> port_type_name_map = {
    {FM_PORT_TYPE_GPON, "gpon"},
    {FM_PORT_TYPE_GIGABIT_ETHERNET, "gigabit-ethernet"},
    {FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, "ten-gigabit-ethernet"},
    {FM_PORT_TYPE_TWENTY_FIVE_G_ETHERNET, "twenty-five-g-ethernet"},
    {FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET, "forty-gigabit-ethernet"},
    {FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, "hundred-gigabit-ethernet"},
    {FM_PORT_TYPE_XGSPON, "xgspon"},
};

extern "C" {
uint64_t hal_tcv_map_len = 0;
}

namespace {

// The library's logging category; null when zlog has no "hal-tcv-ll".
zlog_category_s* hal_zc = nullptr;

// The process-wide instance, from the end of its construction to the start of
// its destruction.
HalTcvLLImpl* live_instance = nullptr;

constexpr const char* kConfigFile = "/etc/zlog.conf";
constexpr const char* kCategory = "hal-tcv-ll";
constexpr const char* kInvalidLimid = "::invalid limid";

// SFF-8024 connector codes.
constexpr int kConnectorUnspecified = 0x00;
constexpr int kConnectorRj45 = 0x22;

// Copper SFP PHY: clause-22 control register at I2C address 0x56.
constexpr uint8_t kPhyI2cAddress = 86;
constexpr uint8_t kPhyControlRegister = 0;
constexpr uint8_t kPhyPowerDownHighByteBit = 0x08; // register bit 11
constexpr useconds_t kCopperTxEnableSettleUs = 300000;

// Raw-unit conversions, in single precision.
constexpr float kTemperatureLsb = 0.00390625f; // 1/256 degC
constexpr float kVoltageLsb = 0.0001f;         // 100 uV
constexpr float kBiasLsb = 0.000002f;          // 2 uA
constexpr float kNoPowerDbm = -40.0f;          // smallest non-zero reading (0.1 uW)

void init_zlog() {
  if (zlog_initialized() != 1)
    zlog_init(kConfigFile);
  hal_zc = zlog_get_category(kCategory);
  if (hal_zc == nullptr)
    std::cerr << "ERROR: hal-tcv-ll, Zlog_c not initialized!" << std::endl;
  HAL_LOG_PROGRESS_RECORD(hal_zc, "hal-tcv-ll-fpga-i2c created");
}

bool local_card_is_mpu() {
  container_id_t local;
  std::memset(&local, 0, sizeof local);
  bool is_mpu = false;
  fm_local_slot(&local);
  fm_scalar_card_identification_is_mpu(&local, &is_mpu);
  return is_mpu;
}

// hal_tcv_map_len is taken as a signed 32-bit count from its low half.
int32_t device_map_rows() {
  return static_cast<int32_t>(static_cast<uint32_t>(hal_tcv_map_len & 0xFFFFFFFFu));
}

float temperature_from_raw(uint16_t raw) {
  return static_cast<float>(static_cast<int8_t>(raw >> 8)) +
         static_cast<float>(raw & 0xFF) * kTemperatureLsb;
}
float voltage_from_raw(uint16_t raw) {
  return static_cast<float>(raw) * kVoltageLsb;
}
float bias_from_raw(uint16_t raw) {
  return static_cast<float>(raw) * kBiasLsb;
}
float power_from_raw(uint16_t raw) {
  return raw == 0 ? kNoPowerDbm : raw_power_to_dbm(raw);
}

using RawReader = int (*)(tcv_t*, uint16_t*);
using RawConversion = float (*)(uint16_t);

Transceiver_status_t zero_status() {
  Transceiver_status_t status;
  std::memset(&status, 0, sizeof status);
  return status;
}

void append_status(std::vector<std::pair<limid_t, Transceiver_status_t>>& changes, limid_t limid,
                   const Transceiver_status_t& status) {
  changes.emplace_back(limid, zero_status());
  std::memcpy(&changes.back().second, &status, sizeof status);
}

bool bit(unsigned value, unsigned n) {
  return ((value >> n) & 1u) != 0;
}

} // namespace

/* ---- free functions shared by the operations ------------------------------ */

bool is_40g_or_100g(const limid_t& limid) {
  if (limid_is_from_type(limid, limid_type_40gigabit_ethernet) != 0)
    return true;
  return limid_is_from_type(limid, limid_type_100gigabit_ethernet) != 0;
}

int diagnostic_type(tcv_t* tcv) {
  uint8_t type = 0;
  if (tcv_get_diagnostic_type(tcv, &type) != 0)
    return 0;
  if (type & 0x04)
    return 2;
  return (type & 0x08) ? 1 : 0;
}

float raw_power_to_dbm(int raw) {
  const auto word = static_cast<uint16_t>(raw & 0xFFFF);
  return (log10f(static_cast<float>(word)) - 4.0f) * 10.0f;
}

Tcv_compliance_t getTcvComplianceCodes(tcv_t* tcv) {
  uint8_t eth = 0;
  if (tcv_get_eth_compliance_codes(tcv, &eth) != 0) {
    std::cerr << "error eth compliance codes" << std::endl;
    eth = 0;
  }
  uint8_t tengig = 0;
  if (tcv_get_10g_compliance_codes(tcv, &tengig) != 0) {
    std::cerr << "error 10g eth compliance codes" << std::endl;
    tengig = 0;
  }

  Tcv_compliance_t codes;
  std::memset(&codes, 0, sizeof codes);
  // The 10G group lists the low nibble from bit 3 down, then the high nibble from bit 7 down.
  codes.compliance10g.ib1xSx = bit(tengig, 3);
  codes.compliance10g.ib1xLx = bit(tengig, 2);
  codes.compliance10g.ib1xCopperActive = bit(tengig, 1);
  codes.compliance10g.ib1xCopperPassive = bit(tengig, 0);
  codes.compliance10g.base10gEr = bit(tengig, 7);
  codes.compliance10g.base10gLrm = bit(tengig, 6);
  codes.compliance10g.base10gLr = bit(tengig, 5);
  codes.compliance10g.base10gSr = bit(tengig, 4);
  codes.complianceEth.base1000Sx = bit(eth, 0);
  codes.complianceEth.base1000Lx = bit(eth, 1);
  codes.complianceEth.base1000Cx = bit(eth, 2);
  codes.complianceEth.base1000T = bit(eth, 3);
  codes.complianceEth.base100Lx = bit(eth, 4);
  codes.complianceEth.base100Fx = bit(eth, 5);
  codes.complianceEth.baseBx10 = bit(eth, 6);
  codes.complianceEth.basePx = bit(eth, 7);
  return codes;
}

int set_phy_power_down(const char* i2c_devname, bool power_down) {
  // The PHY's 16-bit control register is addressed one byte at a time: high byte, then low byte.
  uint8_t reg[2] = {0, 0};
  if (I2cReadCb(i2c_devname, kPhyI2cAddress, kPhyControlRegister, &reg[0], 1) < 0 ||
      I2cReadCb(i2c_devname, kPhyI2cAddress, kPhyControlRegister, &reg[1], 1) < 0) {
    std::cerr << "haltcv: failed to read i2c phy reg" << std::endl;
    return -1;
  }
  if (power_down)
    reg[0] |= kPhyPowerDownHighByteBit;
  else
    reg[0] &= static_cast<uint8_t>(~kPhyPowerDownHighByteBit);
  if (I2cWriteCb(i2c_devname, kPhyI2cAddress, kPhyControlRegister, &reg[0], 1) < 0 ||
      I2cWriteCb(i2c_devname, kPhyI2cAddress, kPhyControlRegister, &reg[1], 1) < 0) {
    std::cerr << "haltcv: failed to write i2c phy reg" << std::endl;
    return -1;
  }
  return 0;
}

/* ---- TransceiverPort ----------------------------------------------------- */

TransceiverPort::TransceiverPort(unsigned int chassis, container_id_t& card,
                                 const fm_port_info* info, const hal_tcv_map_tcv_devices* devmap,
                                 zlog_category_s* zc)
    : zc_(zc) {
  std::memset(&last_status_, 0, sizeof last_status_);

  const fm_slot_info* slot_info = nullptr;
  fm_get_slot_info_from_slot_id(&card, &slot_info);
  const bool mpu = local_card_is_mpu();
  if (slot_info == nullptr)
    throw std::runtime_error("Failed to initialize transceiver port: card has no slot record\n");
  const uint32_t slot = slot_info->slot_num;

  // The MPU numbers its line-card slots two below the chassis numbering.
  const int shown_slot = mpu ? static_cast<int>(slot) - 2 : static_cast<int>(slot);
  std::ostringstream name;
  name << port_type_name_map[info->port_type] << ' ' << chassis << '/' << shown_slot << '/'
       << static_cast<unsigned>(info->port_num);
  intf_name_ = name.str();
  limid_from_intfname(&limid_, intf_name_.c_str());

  const hal_tcv_map_tcv_devices* row = nullptr;
  for (int32_t i = 0; devmap != nullptr && i < device_map_rows(); ++i) {
    if (devmap[i].port_num == static_cast<uint32_t>(info->port_num) &&
        static_cast<uint32_t>(devmap[i].port_type) == static_cast<uint32_t>(info->port_type)) {
      row = &devmap[i];
      break;
    }
  }
  if (row == nullptr) {
    std::ostringstream msg;
    msg << "Failed to initialize transceiver port " << intf_name_ << std::endl;
    throw std::runtime_error(msg.str());
  }

  if (local_card_is_mpu()) {
    const int lc = static_cast<int>(slot_info->lc_num) - 1;
    ctrl_dev_name_ = "lc" + std::to_string(lc) + "/lc" + std::to_string(lc) + "-";
  }
  ctrl_dev_name_ += row->ctrl_dev_name;
  ctrl_dev_idx_ = row->ctrl_dev_idx;
  sfft_index_ = row->sfft_index;
  chassis_ = chassis;
  slot_lim_ = slot;
  port_type_ = info->port_type;
  idx_lim_ = info->port_num;

  // The i2c device is looked up in the slot's own map, by SFF index.
  container_id_t slot_id;
  std::memset(&slot_id, 0, sizeof slot_id);
  container_id_build_slot(chassis, slot, &slot_id);
  const hal_tcv_map_tcv_devices* slot_map = nullptr;
  fm_table_card_hal_tcv_map_tcv_devices(&slot_id, &slot_map, &hal_tcv_map_len);
  const hal_tcv_map_tcv_devices* i2c_row = nullptr;
  for (int32_t i = 0; slot_map != nullptr && i < device_map_rows(); ++i) {
    if (slot_map[i].sfft_index == sfft_index_) {
      i2c_row = &slot_map[i];
      break;
    }
  }
  if (i2c_row == nullptr) {
    std::ostringstream msg;
    msg << "haltcv: couldn't find i2c device for port " << static_cast<int32_t>(sfft_index_)
        << " (sfft_index) on slot " << static_cast<int32_t>(slot) << " (slot_lim)" << std::endl;
    throw std::runtime_error(msg.str());
  }

  i2c_devname_ = "/dev/";
  if (local_card_is_mpu()) {
    const fm_slot_info* slot_record = nullptr;
    fm_get_slot_info_from_slot_id(&slot_id, &slot_record);
    const int lc = slot_record != nullptr ? static_cast<int>(slot_record->lc_num) - 1 : -1;
    i2c_devname_ += "lc" + std::to_string(lc) + "/";
  }
  i2c_devname_ += i2c_row->i2c_dev_name;
  tcv_ = nullptr;

  HAL_LOG_PROGRESS_RECORD(zc_, "Added '%s', idx_lim=%d, type=%d, i2c_devname='%s'.",
                          intf_name_.c_str(), static_cast<int>(idx_lim_),
                          static_cast<int>(port_type_), i2c_devname_.c_str());

  if (is_40g_or_100g(limid_))
    wait_ready_ = fm_oper_card_hal_tcv_wait_qsfp_ready(&card);

  init_fsm_ = new TcvInitFsm(zc_, ctrl_dev_name_, ctrl_dev_idx_, &tcv_,
                             HalTcvUserPort{chassis_, slot_lim_, port_type_, idx_lim_});
}

TransceiverPort::~TransceiverPort() {
  delete init_fsm_;
}

bool TransceiverPort::WaitTransceiverReady() {
  if (wait_ready_ == nullptr)
    return true;
  return wait_ready_(ctrl_dev_name_.c_str(), ctrl_dev_idx_);
}

/* ---- the instance and its registry ---------------------------------------- */

HalTcvLL::~HalTcvLL() = default;

HalTcvLL* HalTcvLL::GetInstance() {
  return HalTcvLLImpl::GetInstance();
}

HalTcvLLImpl* HalTcvLLImpl::GetInstance() {
  static HalTcvLLImpl instance;
  static const bool known = (live_instance = &instance, true);
  (void)known;
  return &instance;
}

HalTcvLLImpl* existing_instance() {
  return live_instance;
}

HalTcvLLImpl::HalTcvLLImpl() {
  fm_init();
  init_zlog();
}

HalTcvLLImpl::~HalTcvLLImpl() {
  if (live_instance == this)
    live_instance = nullptr;
  for (TransceiverPort* port : ports_) {
    tcv_destroy(port->tcv_);
    delete port;
  }
  ports_.clear();
  ports_.shrink_to_fit();
}

void HalTcvLLImpl::cardPhysInserted(container_id_t const& card) {
  container_id_t card_copy = card;
  const hal_tcv_map_tcv_devices* devmap = nullptr;
  fm_table_card_hal_tcv_map_tcv_devices(&card_copy, &devmap, &hal_tcv_map_len);
  uint32_t chassis = 0;
  container_id_get_chassis_index(&card_copy, &chassis);
  uint32_t ports_total = 0;
  fm_ports_total(&card_copy, &ports_total);
  if (ports_total == 0)
    return;

  for (uint32_t index = 0; index < ports_total; ++index) {
    const fm_port_info* info = nullptr;
    fm_ports_info(&card_copy, index, &info);
    if (info == nullptr)
      continue; // the feature model has no such port
    // Exact match, terminating NUL included: electrical ports have no cage.
    if (info->medium != nullptr && std::strcmp(info->medium, "Electrical") == 0)
      continue;
    auto port = std::make_unique<TransceiverPort>(chassis, card_copy, info, devmap, hal_zc);
    ports_.push_back(port.get());
    port.release();
  }
}

void HalTcvLLImpl::cardPhysRemoved(container_id_t const& card) {
  container_id_t card_copy = card;
  const fm_slot_info* slot_info = nullptr;
  fm_get_slot_info_from_slot_id(&card_copy, &slot_info);
  if (slot_info == nullptr)
    return; // unknown card: nothing of it can be registered
  const uint8_t slot = slot_info->slot_num;

  // Only the slot number is compared: the registry holds the cards of one chassis.
  for (auto it = ports_.begin(); it != ports_.end();) {
    TransceiverPort* port = *it;
    if (port->slot_lim_ == slot) {
      tcv_destroy(port->tcv_);
      delete port;
      it = ports_.erase(it);
    } else {
      ++it;
    }
  }
}

TransceiverPort* HalTcvLLImpl::getTransceiverPort(limid_t const& limid) const {
  for (TransceiverPort* port : ports_) {
    if (limid_compare(port->limid_, limid) == 0)
      return port;
  }
  return nullptr;
}

std::vector<limid_t> HalTcvLLImpl::getTransceiverLimidList() const {
  std::vector<limid_t> limids;
  limids.reserve(ports_.size());
  for (const TransceiverPort* port : ports_)
    limids.push_back(port->limid_);
  return limids;
}

/* ---- status poll ------------------------------------------------------------ */

namespace {

// The port's status from its cage flags and its module. The poll has the port
// at hand; finding it again by limid would cost a scan of every port per port.
Transceiver_status_t status_of(const TransceiverPort& port) {
  Transceiver_status_t status = zero_status();
  const uint8_t flags = port.tcv_status_flags_;
  tcv_t* tcv = port.tcv_; // null between a failed open and the next: nothing is read then
  if (flags & TCV_STATUS_PRESENT) {
    status.presence = TCV_PRESENCE_PRESENT;
    status.diagnosticType = tcv != nullptr ? static_cast<uint32_t>(diagnostic_type(tcv)) : 0;
  } else {
    status.presence = TCV_PRESENCE_ABSENT;
  }

  if (is_40g_or_100g(port.limid_)) {
    if (tcv != nullptr) {
      const unsigned faults = static_cast<unsigned>(tcv_get_tx_fault(tcv)) & 0xFFu;
      const unsigned losses = static_cast<unsigned>(tcv_get_rx_los(tcv)) & 0xFFu;
      for (unsigned lane = 0; lane < 4; ++lane) {
        status.txFault[lane] = bit(faults, lane);
        status.rxLos[lane] = bit(losses, lane);
      }
    }
    return status;
  }

  status.txFault[0] = (flags & TCV_STATUS_TX_FAULT) ? 1 : 0;
  status.rxLos[0] = (flags & TCV_STATUS_RX_LOS) ? 1 : 0;
  if (tcv != nullptr) {
    const int connector = tcv_get_connector(tcv);
    status.copper = connector == kConnectorRj45 ? 1 : 0;
    if (connector == kConnectorUnspecified)
      status.copper = sfft_transceiver_has_optical_connector(tcv) ? 0 : 1;
  }
  return status;
}

} // namespace

Transceiver_status_t HalTcvLLImpl::getTcvStatus(limid_t const& limid) const {
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "getTcvStatus" << kInvalidLimid << std::endl;
    return zero_status();
  }
  return status_of(*port);
}

std::vector<std::pair<limid_t, Transceiver_status_t>> HalTcvLLImpl::UpdateTcvStatusAll(bool force) {
  std::vector<std::pair<limid_t, Transceiver_status_t>> changes;
  if (ports_.empty())
    return changes;

  for (TransceiverPort* port : ports_) {
    const bool was_present = (port->tcv_status_flags_ & TCV_STATUS_PRESENT) != 0;
    Transceiver_status_t previous;
    std::memcpy(&previous, &port->last_status_, sizeof previous);

    port->tcv_status_flags_ = UpdateTcvStatus(&port->ctrl_dev_name_, port->ctrl_dev_idx_);
    const Transceiver_status_t fresh = status_of(*port);
    std::memcpy(&port->last_status_, &fresh, sizeof fresh);
    port->init_fsm_->execute();

    const uint8_t flags = port->tcv_status_flags_;
    const bool present = (flags & TCV_STATUS_PRESENT) != 0;
    if (flags & TCV_STATUS_PRESENCE_CHANGED) {
      port->tcv_init_result_ = 0;
      port->init_retries_ = kTcvInitRetries;
      if (present && was_present) {
        // Swapped between two polls: the host hears of the removal first.
        Transceiver_status_t removed = zero_status();
        removed.presence = TCV_PRESENCE_ABSENT;
        append_status(changes, port->limid_, removed);
      }
      reopen(port, changes);
      continue;
    }

    if (!force && port->tcv_init_result_ == 0 && present == was_present) {
      if (std::memcmp(&previous, &port->last_status_, sizeof previous) != 0)
        append_status(changes, port->limid_, port->last_status_);
      continue;
    }
    if (port->init_retries_ == 0)
      continue; // given up until the presence changes again
    reopen(port, changes);
  }
  return changes;
}

void HalTcvLLImpl::reopen(TransceiverPort* port,
                          std::vector<std::pair<limid_t, Transceiver_status_t>>& changes) const {
  if (port->tcv_ != nullptr) {
    tcv_destroy(port->tcv_);
    port->tcv_ = nullptr;
  }
  if ((port->tcv_status_flags_ & TCV_STATUS_PRESENT) == 0) {
    append_status(changes, port->limid_, port->last_status_);
    return;
  }

  if (!port->WaitTransceiverReady())
    std::cerr << "Warning: transceiver not ready on " << port->intf_name_ << std::endl;

  port->tcv_ = tcv_create(port->i2c_devname_.c_str(), I2cReadCb, I2cWriteCb);
  // A handle that could not be created counts as a failed open.
  port->tcv_init_result_ =
      port->tcv_ != nullptr ? tcv_init(port->tcv_, is_40g_or_100g(port->limid_) ? 1 : 0) : -1;
  if (port->tcv_init_result_ < 0) {
    --port->init_retries_;
    std::cerr << "tcv_init error, port " << port->idx_lim_ << std::endl;
    tcv_destroy(port->tcv_);
    port->tcv_ = nullptr;
    if (port->init_retries_ != 0)
      return;
    // Attempts used up: the host hears of the port once more.
  }

  port->init_fsm_->init();
  const Transceiver_status_t fresh = status_of(*port);
  std::memcpy(&port->last_status_, &fresh, sizeof fresh);
  append_status(changes, port->limid_, port->last_status_);
}

/* ---- diagnostics and temperature ------------------------------------------- */

Transceiver_diagnostics_t HalTcvLLImpl::getTcvDigitalDiagnostics(limid_t const& limid) const {
  Transceiver_diagnostics_t diag;
  std::memset(&diag, 0, sizeof diag);
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "getTcvDigitalDiagnostics" << kInvalidLimid << std::endl;
    return diag;
  }
  tcv_t* tcv = port->tcv_;
  if (tcv == nullptr) {
    std::cerr << "could not read transceiver digital diagnostics" << std::endl;
    return diag;
  }

  uint16_t raw = 0;
  if (tcv_get_temperature(tcv, &raw) == 0) {
    diag.temperature = temperature_from_raw(raw);
  } else {
    std::cerr << "tcv_get_temperature" << std::endl;
    diag.temperature = 0.0f;
  }
  if (tcv_get_voltage(tcv, &raw) == 0) {
    diag.voltage = voltage_from_raw(raw);
  } else {
    std::cerr << "tcv_get_voltage" << std::endl;
    diag.voltage = 0.0f;
  }

  struct LaneRead {
    RawReader read;
    const char* name;
    float* field;
    RawConversion convert;
    float on_failure;
  };
  const LaneRead four_lanes[] = {
      {tcv_get_rx1_pwr, "tcv_get_rx1_pwr", &diag.rxPower[0], power_from_raw, kNoPowerDbm},
      {tcv_get_rx2_pwr, "tcv_get_rx2_pwr", &diag.rxPower[1], power_from_raw, kNoPowerDbm},
      {tcv_get_rx3_pwr, "tcv_get_rx3_pwr", &diag.rxPower[2], power_from_raw, kNoPowerDbm},
      {tcv_get_rx4_pwr, "tcv_get_rx4_pwr", &diag.rxPower[3], power_from_raw, kNoPowerDbm},
      {tcv_get_tx1_pwr, "tcv_get_tx1_pwr", &diag.txPower[0], power_from_raw, kNoPowerDbm},
      {tcv_get_tx2_pwr, "tcv_get_tx2_pwr", &diag.txPower[1], power_from_raw, kNoPowerDbm},
      {tcv_get_tx3_pwr, "tcv_get_tx3_pwr", &diag.txPower[2], power_from_raw, kNoPowerDbm},
      {tcv_get_tx4_pwr, "tcv_get_tx4_pwr", &diag.txPower[3], power_from_raw, kNoPowerDbm},
      {tcv_get_tx1_cur, "tcv_get_tx1_cur", &diag.biasCurrent[0], bias_from_raw, 0.0f},
      {tcv_get_tx2_cur, "tcv_get_tx2_cur", &diag.biasCurrent[1], bias_from_raw, 0.0f},
      {tcv_get_tx3_cur, "tcv_get_tx3_cur", &diag.biasCurrent[2], bias_from_raw, 0.0f},
      {tcv_get_tx4_cur, "tcv_get_tx4_cur", &diag.biasCurrent[3], bias_from_raw, 0.0f},
  };
  const LaneRead single_lane[] = {
      {tcv_get_rx_pwr, "tcv_get_rx_pwr", &diag.rxPower[0], power_from_raw, kNoPowerDbm},
      {tcv_get_tx_pwr, "tcv_get_tx_pwr", &diag.txPower[0], power_from_raw, kNoPowerDbm},
      {tcv_get_tx_cur, "tcv_get_tx_cur", &diag.biasCurrent[0], bias_from_raw, 0.0f},
  };

  const bool four_lane = is_40g_or_100g(port->limid_);
  const LaneRead* reads = four_lane ? four_lanes : single_lane;
  const size_t count = four_lane ? std::size(four_lanes) : std::size(single_lane);
  bool all_read = true;
  for (size_t i = 0; i < count; ++i) {
    if (reads[i].read(tcv, &raw) == 0) {
      *reads[i].field = reads[i].convert(raw);
    } else {
      std::cerr << reads[i].name << std::endl;
      *reads[i].field = reads[i].on_failure;
      all_read = false;
    }
  }
  diag.valid = all_read;
  return diag;
}

Transceiver_temperature_t HalTcvLLImpl::GetTcvTemperature(limid_t const& limid) const {
  Transceiver_temperature_t result;
  std::memset(&result, 0, sizeof result);
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "GetTcvTemperature" << kInvalidLimid << std::endl;
    return result;
  }
  if (port->tcv_ == nullptr) {
    std::cerr << "could not read transceiver digital diagnostics" << std::endl;
    return result;
  }
  uint16_t raw = 0;
  if (tcv_get_temperature(port->tcv_, &raw) != 0) {
    std::cerr << "tcv_get_temperature" << std::endl;
    return result;
  }
  result.temperature = temperature_from_raw(raw);
  result.valid = true;
  return result;
}

/* ---- transmitter disable ------------------------------------------------------ */

void HalTcvLLImpl::setTxDis(limid_t const& limid, bool disable) {
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    char intf_name[64];
    std::memset(intf_name, 0, sizeof intf_name);
    limid_to_intfname(limid, intf_name, sizeof intf_name);
    intf_name[sizeof intf_name - 1] = '\0'; // whatever the identifier service wrote
    HAL_LOG_FAILURE_RECORD(hal_zc, "%s::invalid limid '%s'", "setTxDis", intf_name);
    return;
  }

  if (is_40g_or_100g(port->limid_)) {
    if (port->tcv_ != nullptr)
      tcv_set_tx_disable(port->tcv_, disable ? 1 : 0);
    else
      TxDis(&port->ctrl_dev_name_, port->ctrl_dev_idx_, disable);
    return;
  }

  if (port->last_status_.copper == 0 || port->tcv_ == nullptr) {
    TxDis(&port->ctrl_dev_name_, port->ctrl_dev_idx_, disable);
    return;
  }

  // Copper SFP: its PHY is powered down before the transmitter goes off, and
  // powered up, re-initialised and possibly put to sleep after it comes on.
  if (disable) {
    if (set_phy_power_down(port->i2c_devname_.c_str(), true) < 0)
      std::cerr << "haltcv: failed to set PHY power down or feature not available" << std::endl;
    TxDis(&port->ctrl_dev_name_, port->ctrl_dev_idx_, true);
    return;
  }

  TxDis(&port->ctrl_dev_name_, port->ctrl_dev_idx_, false);
  usleep(kCopperTxEnableSettleUs);
  if (set_phy_power_down(port->i2c_devname_.c_str(), false) < 0)
    std::cerr << "haltcv: failed to set PHY power down or feature not available" << std::endl;
  if (sfft_phy_init(port->tcv_) != 0)
    std::cerr << "haltcv: failed when attempted to initialize the SFP PHY" << std::endl;

  container_id_t local;
  std::memset(&local, 0, sizeof local);
  bool sleep_mode = false;
  fm_local_slot(&local);
  fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(&local, &sleep_mode);
  if (!sleep_mode)
    return;
  if (sfft_copper_sfp_enable_sleep(port->tcv_) != 0)
    std::cerr << "haltcv: failed to enable sleep mode on SFP PHY" << std::endl;
}

/* ---- identification --------------------------------------------------------- */

Transceiver_info_t HalTcvLLImpl::getTcvInfo(limid_t const& limid) const {
  Transceiver_info_t info;
  std::memset(&info, 0, sizeof info);
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "getTcvInfo" << kInvalidLimid << std::endl;
    return info;
  }
  tcv_t* tcv = port->tcv_;
  if (tcv == nullptr)
    return info;

  info.identifier = tcv_get_identifier(tcv);
  info.connector = tcv_get_connector(tcv);
  const Tcv_compliance_t codes = getTcvComplianceCodes(tcv);
  info.compliance10g = codes.compliance10g;
  info.complianceEth = codes.complianceEth;
  info.extendedCompliance = tcv_get_extended_compliance_codes(tcv);

  bool all_read = true;
  struct TextRead {
    int (*read)(tcv_t*, char*);
    char* field;
    const char* message;
  };
  const TextRead texts[] = {
      {tcv_get_vendor_name, info.vendorName, "error vendorName"},
      {tcv_get_vendor_sn, info.vendorSN, "error vendorSN"},
      {tcv_get_vendor_part_number, info.vendorPN, "error vendorPN"},
  };
  for (const TextRead& text : texts) {
    if (text.read(tcv, text.field) != 0) {
      std::cerr << text.message << std::endl;
      all_read = false;
      std::memset(text.field, 0, 17);
    }
    text.field[16] = '\0';
  }

  if (is_40g_or_100g(limid)) {
    info.wavelengthFloat = tcv_get_wavelength_float(tcv);
    info.nominalBitRate = 0;
  } else {
    info.wavelength = tcv_get_wavelength(tcv);
    info.wavelengthFraction = tcv_get_wavelength_fraction(tcv);
    info.nominalBitRate = tcv_get_nominal_bit_rate(tcv);
  }
  info.lengthSm = tcv_get_sm_length(tcv);
  info.lengthOm1 = tcv_get_om1_length(tcv);
  info.lengthOm2 = tcv_get_om2_length(tcv);
  info.lengthOm3 = tcv_get_om3_length(tcv);
  info.lengthOm4Copper = tcv_get_om4_copper_length(tcv);
  info.diagnosticType = diagnostic_type(tcv);
  info.datacom = sfft_transceiver_is_datacom(tcv);
  info.mediaType = sfft_tcv_is_optical(tcv) ? 2 : 1;
  info.valid = all_read;
  if (info.diagnosticType == 0)
    return info; // no usable diagnostics: the thresholds are not read

  struct ThresholdRead {
    RawReader read;
    float* field;
    RawConversion convert;
    const char* message;
    float on_failure;
  };
  const ThresholdRead thresholds[] = {
      {tcv_get_temp_low_alarm_threshold, &info.temperature.lowAlarm, temperature_from_raw,
       "error tcv_get_temp_low_alarm_threshold", 0.0f},
      {tcv_get_temp_high_alarm_threshold, &info.temperature.highAlarm, temperature_from_raw,
       "error tcv_get_temp_high_alarm_threshold", 0.0f},
      {tcv_get_temp_low_warning_threshold, &info.temperature.lowWarning, temperature_from_raw,
       "error tcv_get_temp_low_warning_threshold", 0.0f},
      {tcv_get_temp_high_warning_threshold, &info.temperature.highWarning, temperature_from_raw,
       "error tcv_get_temp_high_warning_threshold", 0.0f},
      {tcv_get_rx_power_low_alarm_threshold, &info.rxPower.lowAlarm, power_from_raw,
       "error tcv_get_rx_power_low_alarm_threshold", kNoPowerDbm},
      {tcv_get_rx_power_high_alarm_threshold, &info.rxPower.highAlarm, power_from_raw,
       "error tcv_get_rx_power_high_alarm_threshold", kNoPowerDbm},
      {tcv_get_rx_power_low_warning_threshold, &info.rxPower.lowWarning, power_from_raw,
       "error tcv_get_rx_power_low_warning_threshold", kNoPowerDbm},
      {tcv_get_rx_power_high_warning_threshold, &info.rxPower.highWarning, power_from_raw,
       "error tcv_get_rx_power_high_warning_threshold", kNoPowerDbm},
      {tcv_get_tx_power_low_alarm_threshold, &info.txPower.lowAlarm, power_from_raw,
       "error tcv_get_tx_power_low_alarm_threshold", kNoPowerDbm},
      {tcv_get_tx_power_high_alarm_threshold, &info.txPower.highAlarm, power_from_raw,
       "error tcv_get_tx_power_high_alarm_threshold", kNoPowerDbm},
      {tcv_get_tx_power_low_warning_threshold, &info.txPower.lowWarning, power_from_raw,
       "error tcv_get_tx_power_low_warning_threshold", kNoPowerDbm},
      {tcv_get_tx_power_high_warning_threshold, &info.txPower.highWarning, power_from_raw,
       "error tcv_get_tx_power_high_warning_threshold", kNoPowerDbm},
      {tcv_get_voltage_low_alarm_threshold, &info.voltage.lowAlarm, voltage_from_raw,
       "error tcv_get_voltage_low_alarm_threshold", 0.0f},
      {tcv_get_voltage_high_alarm_threshold, &info.voltage.highAlarm, voltage_from_raw,
       "error tcv_get_voltage_high_alarm_threshold", 0.0f},
      {tcv_get_voltage_low_warning_threshold, &info.voltage.lowWarning, voltage_from_raw,
       "error tcv_get_voltage_low_warning_threshold", 0.0f},
      {tcv_get_voltage_high_warning_threshold, &info.voltage.highWarning, voltage_from_raw,
       "error tcv_get_voltage_high_warning_threshold", 0.0f},
      {tcv_get_current_bias_low_alarm_threshold, &info.biasCurrent.lowAlarm, bias_from_raw,
       "error tcv_get_current_bias_low_alarm_threshold", 0.0f},
      {tcv_get_current_bias_high_alarm_threshold, &info.biasCurrent.highAlarm, bias_from_raw,
       "error tcv_get_current_bias_high_alarm_threshold", 0.0f},
      {tcv_get_current_bias_low_warning_threshold, &info.biasCurrent.lowWarning, bias_from_raw,
       "error tcv_get_current_bias_low_warning_threshold", 0.0f},
      {tcv_get_current_bias_high_warning_threshold, &info.biasCurrent.highWarning, bias_from_raw,
       "error tcv_get_current_bias_high_warning_threshold", 0.0f},
  };
  uint16_t raw = 0; // one variable serves every threshold read
  for (const ThresholdRead& threshold : thresholds) {
    if (threshold.read(tcv, &raw) == 0) {
      *threshold.field = threshold.convert(raw);
    } else {
      std::cerr << threshold.message << std::endl;
      all_read = false;
      *threshold.field = threshold.on_failure;
    }
  }
  info.valid = all_read;
  return info;
}

/* ---- Ethernet configurations -------------------------------------------------- */

Eth_available_cfg_t HalTcvLLImpl::getTcvEthAvailableCfg(limid_t const& limid) {
  Eth_available_cfg_t cfg;
  std::memset(&cfg, 0, sizeof cfg);
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "getTcvEthAvailableCfg" << kInvalidLimid << std::endl;
    return cfg;
  }
  if (port->tcv_ == nullptr) {
    std::cerr << "getTcvEthAvailableCfg"
              << "could not read transceiver port available configuration" << std::endl;
    return cfg;
  }

  const Tcv_compliance_t codes = getTcvComplianceCodes(port->tcv_);
  const Eth_compliance_t& eth = codes.complianceEth;
  const Eth_10g_compliance_t& tengig = codes.compliance10g;
  const auto set = [&cfg](std::initializer_list<int> positions) {
    for (int position : positions)
      cfg.available[position] = true;
  };
  if (eth.base1000T)
    set({4, 14, 15, 21, 27, 28, 29});
  if (eth.base1000Sx || eth.base1000Lx || eth.base1000Cx)
    set({4, 15, 20, 21, 27, 28, 29});
  if (tengig.base10gEr || tengig.base10gLrm || tengig.base10gLr || tengig.base10gSr)
    set({6, 15, 20});
  set({11, 12, 13});
  return cfg;
}

/* ---- DWDM configuration ------------------------------------------------------- */

void HalTcvLLImpl::setDwdmConfig(limid_t const& limid, Dwdm_config_t const& config) {
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "setDwdmConfig" << kInvalidLimid << std::endl;
    return;
  }
  port->init_fsm_->init(config);
}
