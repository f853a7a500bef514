#include "session/process_wiring.h"

#include <atomic>
#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

#include "haltcv/sim/host_clock.h"
#include "haltcv/sim/host_intl.h"
#include "host/sim_backend.h"

namespace haltcv::tool {

namespace {
std::atomic<bool> g_session_alive{false};
} // namespace

SessionSlot::SessionSlot() {
  if (g_session_alive.exchange(true))
    throw std::logic_error("a haltcv session is already running in this process; it rewires "
                           "the standard error stream, the host functions' backend and the "
                           "process clock, so a second one cannot run beside it");
}

SessionSlot::~SessionSlot() {
  g_session_alive = false;
}

// Collects what the library writes to std::cerr and hands each finished line
// over, so it shows up in order with everything else.
class ProcessWiring::LineCapture : public std::streambuf {
public:
  explicit LineCapture(std::function<void(std::string)> line) : line_out_(std::move(line)) {}

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    if (traits_type::to_char_type(c) == '\n')
      flushLine();
    else
      line_ += traits_type::to_char_type(c);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i)
      overflow(traits_type::to_int_type(s[i]));
    return n;
  }

private:
  void flushLine() {
    std::string line;
    line.swap(line_);
    if (!line.empty())
      line_out_(std::move(line));
  }

  std::function<void(std::string)> line_out_;
  std::string line_;
};

ProcessWiring::ProcessWiring(Backend& backend, Callbacks callbacks)
    : backend_(backend), callbacks_(std::move(callbacks)) {
  setHostBackend(&backend_);
  // One clock for the whole process: the simulated modules, the waits of the
  // library and the access library, and the tool's own intervals.
  // The simulated cages show IntL as real control devices do; i2c-dev has no
  // way to see it, so there the access library reads the lane flags each time.
  SimBackend* simulator = backend_.simulator();
  if (simulator != nullptr) {
    sim::useVirtualClock(simulator->chassis());
    sim::useChassisIntL(simulator->chassis());
  } else {
    sim::useRealClock(); // hardware: every wait is real
    sim::useNoIntL();
  }
  if (callbacks_.library_line) {
    capture_ = std::make_unique<LineCapture>(callbacks_.library_line);
    saved_cerr_ = std::cerr.rdbuf(capture_.get());
  }
  // The library's failure records and the access library's reports, as zlog
  // writes them (when the process set zlog up with the tool's configuration).
  registerLibraryRecordOutput();
  setLibraryRecordSink(callbacks_.library_record);
  if (simulator != nullptr && callbacks_.state_change) {
    state_subscription_ = simulator->chassis().subscribeStateChanges(
        [this](sim::CageId cage, const sim::StateChange& change) {
          // The first lane's data path stands for the module's: the library
          // waits on it, and the lanes of a data path move together.
          if (change.machine == sim::StateChange::Machine::DataPath && change.lane != 0)
            return;
          const std::string text =
              change.machine == sim::StateChange::Machine::Module
                  ? fmt::format("module {} -> {}",
                                sim::toString(static_cast<sim::ModuleState>(change.from)),
                                sim::toString(static_cast<sim::ModuleState>(change.to)))
                  : fmt::format("data path {} -> {}",
                                sim::toString(static_cast<sim::DataPathState>(change.from)),
                                sim::toString(static_cast<sim::DataPathState>(change.to)));
          callbacks_.state_change(cage, change.at, text);
        });
  }
}

ProcessWiring::~ProcessWiring() {
  if (state_subscription_)
    backend_.simulator()->chassis().unsubscribeStateChanges(*state_subscription_);
  setLibraryRecordSink(nullptr);
  if (capture_)
    std::cerr.rdbuf(saved_cerr_);
  sim::useRealClock();
  sim::useNoIntL();
  setHostBackend(nullptr);
}

} // namespace haltcv::tool
