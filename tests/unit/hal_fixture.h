// Fixture shared by the library's unit tests. The library instance lives for
// the whole process, so every test starts from fresh doubles and leaves the
// registry empty behind it.
#ifndef HAL_FIXTURE_H
#define HAL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hal_tcv_ll_impl.h"
#include "platform_doubles.h"
#include "tcv_init_fsm.h"

class HalTest : public ::testing::Test {
protected:
  void SetUp() override {
    doubles::reset();
    hal_ = HalTcvLLImpl::GetInstance();
    doubles::platform().calls.clear();
    doubles::platform().records.clear();
    ::testing::internal::CaptureStderr();
    capturing_ = true;
  }

  void TearDown() override {
    errors();
    for (TransceiverPort* port : hal_->ports_) {
      tcv_destroy(port->tcv_);
      delete port;
    }
    hal_->ports_.clear();
  }

  /// What the library wrote to the standard error stream so far.
  const std::string& errors() {
    if (capturing_) {
      captured_ = ::testing::internal::GetCapturedStderr();
      capturing_ = false;
    }
    return captured_;
  }

  doubles::Platform& platform() { return doubles::platform(); }
  std::vector<std::string>& calls() { return doubles::platform().calls; }
  void forget_calls() {
    doubles::platform().calls.clear();
    doubles::platform().records.clear();
  }

  /// A single 10G port: chassis 1, slot 3, port 5, control device "sfp-ctrl" cage 7, /dev/i2c-5.
  static doubles::Card ten_gig_card() {
    doubles::Card card;
    card.chassis = 1;
    card.slot = {1, 3};
    card.ports = {{FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 5, "Optical"}};
    card.devmap = {doubles::row("sfp-ctrl", 5, 7, "i2c-5", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 11)};
    return card;
  }

  /// A single 100G port: chassis 1, slot 4, port 1, control device "qsfp-ctrl" cage 2, /dev/i2c-20.
  static doubles::Card hundred_gig_card() {
    doubles::Card card;
    card.chassis = 1;
    card.slot = {2, 4};
    card.ports = {{FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, 1, "Optical"}};
    card.devmap = {
        doubles::row("qsfp-ctrl", 1, 2, "i2c-20", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, 21)};
    return card;
  }

  /// Inserts the card and returns its only (or first) port.
  TransceiverPort* insert(const doubles::Card& card) {
    const container_id_t id = doubles::add_card(card);
    hal_->cardPhysInserted(id);
    return hal_->ports_.empty() ? nullptr : hal_->ports_.front();
  }

  HalTcvLLImpl* hal_ = nullptr;

private:
  bool capturing_ = false;
  std::string captured_;
};

#endif // HAL_FIXTURE_H
