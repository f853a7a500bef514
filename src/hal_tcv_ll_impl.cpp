// The library instance, its port registry and the transceiver ports: what a
// card's insertion builds and its removal takes down. The poll, the queries
// and the commands live beside it (hal_status_poll.cpp, hal_queries.cpp,
// hal_commands.cpp).
#include "hal_tcv_ll_impl.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "hal_internal.h"
#include "hal_log.h"
#include "tcv_init_fsm.h"

// Looked up with operator[] when a port is named. A type missing here gives an empty name and adds
// that entry to the map.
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
// Row count of the device table fetched last. Each fm_table_card_hal_tcv_map_tcv_devices call
// overwrites it, so device_map_rows describes whichever table was fetched most recently.
uint64_t hal_tcv_map_len = 0;
}

// Null when the category is missing from the zlog configuration. Logging still goes through it.
zlog_category_s* hal_zc = nullptr;

namespace {

// The process-wide instance, from the end of its construction to the start of
// its destruction.
HalTcvLLImpl* live_instance = nullptr;

constexpr const char* kConfigFile = "/etc/zlog.conf";
constexpr const char* kCategory = "hal-tcv-ll";

// zlog is initialised only if no one in the process has done so yet. The category is looked up
// every time.
void init_zlog() {
  if (zlog_initialized() != 1)
    zlog_init(kConfigFile);
  hal_zc = zlog_get_category(kCategory);
  if (hal_zc == nullptr)
    std::cerr << "ERROR: hal-tcv-ll, Zlog_c not initialized!" << std::endl;
  HAL_LOG_PROGRESS_RECORD(hal_zc, "hal-tcv-ll-fpga-i2c created");
}

// Starts from false, so a failed query leaves the card treated as not an MPU. The constructor
// calls this three times.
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
  // Example: a length of 0x1_0000_0005 gives 5 rows. 0xFFFFFFFF gives -1, so the lookup loops run
  // zero times.
  return static_cast<int32_t>(static_cast<uint32_t>(hal_tcv_map_len & 0xFFFFFFFFu));
}

} // namespace

/* ---- port identity ----------------------------------------------------------- */

bool is_40g_or_100g(const limid_t& limid) {
  if (limid_is_from_type(limid, limid_type_40gigabit_ethernet) != 0)
    return true;
  return limid_is_from_type(limid, limid_type_100gigabit_ethernet) != 0;
}

/* ---- TransceiverPort ----------------------------------------------------- */

TransceiverPort::TransceiverPort(unsigned int chassis, container_id_t& card,
                                 const fm_port_info* info, const hal_tcv_map_tcv_devices* devmap,
                                 zlog_category_s* zc)
    : zc_(zc) {
  // The status record is a plain struct, so it is zeroed here rather than by a member initialiser.
  std::memset(&last_status_, 0, sizeof last_status_);

  const fm_slot_info* slot_info = nullptr;
  fm_get_slot_info_from_slot_id(&card, &slot_info);
  const bool mpu = local_card_is_mpu();
  // The MPU check has already run, but nothing has been allocated yet, so throwing here leaks
  // nothing.
  if (slot_info == nullptr)
    throw std::runtime_error("Failed to initialize transceiver port: card has no slot record\n");
  const uint32_t slot = slot_info->slot_num;

  // The MPU numbers its line-card slots two below the chassis numbering.
  const int shown_slot = mpu ? static_cast<int>(slot) - 2 : static_cast<int>(slot);
  // Example: chassis 1, slot 5 seen from an MPU, port 4 of type ten-gigabit-ethernet gives
  // "ten-gigabit-ethernet 1/3/4". The limid is parsed from this name, so the name fixes the port's
  // identity.
  std::ostringstream name;
  name << port_type_name_map[info->port_type] << ' ' << chassis << '/' << shown_slot << '/'
       << static_cast<unsigned>(info->port_num);
  intf_name_ = name.str();
  limid_from_intfname(&limid_, intf_name_.c_str());

  const hal_tcv_map_tcv_devices* row = nullptr;
  // The card's table is searched for the first row with the same port number and type.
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

  // Example: lc_num 2 gives the prefix "lc1/lc1-" ahead of the table's control device name.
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
  // The i2c device comes from a second table, the slot's own, matched on the SFF index found
  // above.
  container_id_build_slot(chassis, slot, &slot_id);
  const hal_tcv_map_tcv_devices* slot_map = nullptr;
  // This fetch replaces hal_tcv_map_len with the slot table's length, which the next loop relies
  // on.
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

  // Example on an MPU: lc_num 2 and device name "i2c-7" give "/dev/lc1/i2c-7". A missing slot
  // record gives "lc-1/".
  i2c_devname_ = "/dev/";
  if (local_card_is_mpu()) {
    const fm_slot_info* slot_record = nullptr;
    fm_get_slot_info_from_slot_id(&slot_id, &slot_record);
    const int lc = slot_record != nullptr ? static_cast<int>(slot_record->lc_num) - 1 : -1;
    i2c_devname_ += "lc" + std::to_string(lc) + "/";
  }
  i2c_devname_ += i2c_row->i2c_dev_name;
  // No module is open yet. Opening it is left to the poll's reopen.
  tcv_ = nullptr;

  HAL_LOG_PROGRESS_RECORD(zc_, "Added '%s', idx_lim=%d, type=%d, i2c_devname='%s'.",
                          intf_name_.c_str(), static_cast<int>(idx_lim_),
                          static_cast<int>(port_type_), i2c_devname_.c_str());

  // Other port types keep a null wait_ready_, and WaitTransceiverReady then reports ready at once.
  if (is_40g_or_100g(limid_))
    wait_ready_ = fm_oper_card_hal_tcv_wait_qsfp_ready(&card);

  // Built last, so every earlier throw leaves nothing to free. The machine keeps &tcv_, and its
  // constructor opens the journal and drives the cage into low power.
  init_fsm_ = new TcvInitFsm(zc_, ctrl_dev_name_, ctrl_dev_idx_, &tcv_,
                             HalTcvUserPort{chassis_, slot_lim_, port_type_, idx_lim_});
}

TransceiverPort::~TransceiverPort() {
  // Deleting the machine also closes its journal. The module handle is left for the registry to
  // destroy.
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
  // Built on first use, with thread-safe initialisation of the local static, and destroyed at
  // program exit.
  static HalTcvLLImpl instance;
  // The comma expression runs once, right after construction finishes. This is how
  // existing_instance learns of the instance without building it.
  static const bool known = (live_instance = &instance, true);
  (void)known;
  return &instance;
}

HalTcvLLImpl* existing_instance() {
  return live_instance;
}

// The feature model is initialised before logging, and both happen before any card event can
// arrive.
HalTcvLLImpl::HalTcvLLImpl() {
  fm_init();
  init_zlog();
}

HalTcvLLImpl::~HalTcvLLImpl() {
  // Cleared before the ports go, so an inspection call made during teardown finds no instance
  // rather than half-freed ports.
  if (live_instance == this)
    live_instance = nullptr;
  // The registry owns each port: its module handle is destroyed first, then the port, whose
  // destructor frees its machine.
  for (TransceiverPort* port : ports_) {
    tcv_destroy(port->tcv_);
    delete port;
  }
  ports_.clear();
  ports_.shrink_to_fit();
}

void HalTcvLLImpl::cardPhysInserted(container_id_t const& card) {
  // The feature-model calls take non-const pointers, so a local copy of the card is used.
  container_id_t card_copy = card;
  const hal_tcv_map_tcv_devices* devmap = nullptr;
  // The card's device table and its length are fetched once for all of the card's ports.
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
    // If push_back throws, the unique_ptr still frees the port. If the constructor throws, the
    // exception leaves this function and the ports already added stay registered.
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
  // Ports are matched on the slot number of the slot record, which is the same unadjusted number
  // stored in slot_lim_.
  const uint8_t slot = slot_info->slot_num;

  // Only the slot number is compared: the registry holds the cards of one chassis.
  for (auto it = ports_.begin(); it != ports_.end();) {
    TransceiverPort* port = *it;
    if (port->slot_lim_ == slot) {
      tcv_destroy(port->tcv_);
      delete port;
      // erase returns the next element, so the iterator is only advanced when nothing was erased.
      it = ports_.erase(it);
    } else {
      ++it;
    }
  }
}

// A linear scan in creation order: with duplicate limids the earliest port wins.
TransceiverPort* HalTcvLLImpl::getTransceiverPort(limid_t const& limid) const {
  for (TransceiverPort* port : ports_) {
    if (limid_compare(port->limid_, limid) == 0)
      return port;
  }
  return nullptr;
}

// Returns the limids in registry order, one per port, duplicates included.
std::vector<limid_t> HalTcvLLImpl::getTransceiverLimidList() const {
  std::vector<limid_t> limids;
  limids.reserve(ports_.size());
  for (const TransceiverPort* port : ports_)
    limids.push_back(port->limid_);
  return limids;
}
