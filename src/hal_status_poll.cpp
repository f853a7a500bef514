// The status poll: each port's cage flags and module status, the opening and
// closing of modules as they come and go, and the state machines' steps.
#include <cstring>
#include <iostream>

#include "hal_internal.h"
#include "hal_tcv_ll_impl.h"
#include "port_journal.h"
#include "tcv_init_fsm.h"

namespace {

// SFF-8024 connector codes.
constexpr int kConnectorUnspecified = 0x00;
constexpr int kConnectorRj45 = 0x22;

} // namespace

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
  port_journal::count_poll();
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
    // Asked before the handle goes: it holds the access library's refusal.
    if (port->tcv_ == nullptr)
      port_journal::failed(port->init_fsm_, "tcv_create", -1, nullptr, "no handle for %s",
                           port->i2c_devname_.c_str());
    else
      port_journal::failed(port->init_fsm_, "tcv_init", port->tcv_init_result_, port->tcv_,
                           "module on %s did not initialise", port->i2c_devname_.c_str());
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
