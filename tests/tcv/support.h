// Test support: an open module on a fake bus with a clock and a sleep that
// only move when a test says so.
#ifndef HALTCV_TESTS_TCV_SUPPORT_H
#define HALTCV_TESTS_TCV_SUPPORT_H

#include <chrono>
#include <vector>

#include "fake_bus.h"
#include "modules.h"
#include "tcv_handle.h"

namespace tcvtest {

using Clock = haltcv::tcv::Clock;
using std::chrono::milliseconds;

/// One module on its own bus, created and initialised.
struct OpenModule {
  explicit OpenModule(void (*build)(FakeBus&), uint8_t multiLane = 0) {
    build(bus);
    handle = tcv_create(bus.path(), FakeBus::read, FakeBus::write);
    module().hooks().now = [this] { return now; };
    module().hooks().sleep = [this](milliseconds d) { sleeps.push_back(d); };
    initResult = tcv_init(handle, multiLane);
  }
  ~OpenModule() { tcv_destroy(handle); }
  OpenModule(const OpenModule&) = delete;
  OpenModule& operator=(const OpenModule&) = delete;

  haltcv::tcv::Module& module() { return handle->module; }
  /// Transactions made by `operation`.
  template <typename Operation> size_t transactionsOf(Operation operation) {
    const size_t before = bus.count();
    operation();
    return bus.count() - before;
  }

  FakeBus bus;
  tcv_t* handle = nullptr;
  int initResult = 0;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  std::vector<milliseconds> sleeps;
};

} // namespace tcvtest

#endif // HALTCV_TESTS_TCV_SUPPORT_H
