// What a session tells: each change the polls report, the state machines'
// steps, modules that stop or start answering, the library's failures from
// its own data, and its records as written.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "host/bus_activity.h"
#include "host/dwdm_check.h"
#include "host/module_handle.h"
#include "host/sim_backend.h"
#include "session/session.h"

namespace haltcv::tool {

namespace {

bool sameStatus(const Transceiver_status_t& a, const Transceiver_status_t& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string laneList(const uint8_t (&lanes)[4], bool set) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if ((lanes[i] != 0) == set)
      text += fmt::format("{}{}", text.empty() ? "" : ",", i + 1);
  }
  return text;
}

/// Lanes of the module in the port's status: its media lanes where the tool
/// knows the module, else the four the status has room for. A bit beyond
/// them names no lane of the module.
unsigned statusLanes(ModuleHandle* module) {
  return module != nullptr ? std::min(module->facts().laneCount(), 4U) : 4U;
}

// "rx-los on lanes 1,2" / "tx-fault cleared on lane 1"
void laneChanges(std::vector<std::string>& out, const char* what, const uint8_t (&before)[4],
                 const uint8_t (&after)[4], unsigned lanes) {
  uint8_t raised[4] = {};
  uint8_t cleared[4] = {};
  for (unsigned i = 0; i < lanes && i < 4; ++i) {
    raised[i] = before[i] == 0 && after[i] != 0;
    cleared[i] = before[i] != 0 && after[i] == 0;
  }
  const std::string up = laneList(raised, true);
  const std::string down = laneList(cleared, true);
  if (!up.empty())
    out.push_back(fmt::format("{} on lane{} {}", what, up.size() > 1 ? "s" : "", up));
  if (!down.empty())
    out.push_back(fmt::format("{} cleared on lane{} {}", what, down.size() > 1 ? "s" : "", down));
}

constexpr uint8_t kModuleAddress = 0x50;

} // namespace

void Session::emit(Event::Kind kind, std::string subject, std::string text) {
  emitAt(now(), kind, std::move(subject), std::move(text));
}

void Session::emitAt(Duration at, Event::Kind kind, std::string subject, std::string text) {
  if (sink_)
    sink_(Event{at, kind, std::move(subject), std::move(text)});
}

void Session::moduleStateChanged(std::size_t sim_cage, Duration at, std::string text) {
  for (const PortState& port : ports_) {
    if (port.sim_cage == sim_cage) {
      emitAt(at, Event::Kind::State, port.names.interface, std::move(text));
      return;
    }
  }
}

void Session::describeChange(PortState& port, const Transceiver_status_t& status) {
  const std::optional<Transceiver_status_t> before = port.reported;
  port.reported = status;
  const bool was_present = before && before->presence == TCV_PRESENCE_PRESENT;
  std::string text;
  std::vector<std::string> notes;

  if (status.presence != TCV_PRESENCE_PRESENT) {
    forgetModule(port);
    text = was_present ? "module removed" : "cage empty";
    if (!was_present) {
      if (const auto fault = cageFault(port))
        text = "presence unknown: " + *fault;
    }
  } else if (!was_present) {
    // A new module; what the library logged while opening it stays.
    port.module.reset();
    port.answering = PortState::Answering::Unknown;
    port.polls_away_from_idle = 0;
    const Transceiver_info_t info = [&] {
      const Hush hush(*this);
      return hal_->getTcvInfo(port.limid);
    }();
    if (info.identifier == 0 && !info.valid) {
      text = "module present, but it could not be opened";
    } else {
      std::vector<std::string> parts;
      parts.push_back(fmt::format("module inserted: {} {} {}",
                                  sff8024::identifierName(static_cast<uint8_t>(info.identifier)),
                                  trim(info.vendorName), trim(info.vendorPN)));
      if (status.copper)
        parts.push_back("copper");
      parts.push_back(fmt::format("diagnostics type {}", status.diagnosticType));
      text = joined(parts, ", ");
    }
    // The tool's own handle, once per insertion: its facts stay at hand even
    // if the module stops answering later.
    ModuleHandle* module = this->module(port);
    std::vector<std::string> faults;
    const uint8_t none[4] = {};
    laneChanges(faults, "tx-fault", none, status.txFault, statusLanes(module));
    laneChanges(faults, "rx-los", none, status.rxLos, statusLanes(module));
    if (!faults.empty())
      text += "; " + joined(faults, "; ");
    // A configuration sent before the module came: does this one take it?
    if (port.dwdm) {
      if (module != nullptr) {
        const auto& tunable = module->facts().tunable;
        if (const auto refusal = dwdmRefusal(*port.dwdm, tunable ? &*tunable : nullptr))
          notes.push_back(fmt::format("the DWDM configuration sent does not fit this module: {}; "
                                      "the state machine holds it in low power",
                                      *refusal));
      }
    }
  } else {
    std::vector<std::string> parts;
    const unsigned lanes = statusLanes(module(port));
    laneChanges(parts, "tx-fault", before->txFault, status.txFault, lanes);
    laneChanges(parts, "rx-los", before->rxLos, status.rxLos, lanes);
    if (before->copper != status.copper)
      parts.push_back(status.copper ? "now copper" : "now optical");
    if (before->diagnosticType != status.diagnosticType)
      parts.push_back(
          fmt::format("diagnostics type {} -> {}", before->diagnosticType, status.diagnosticType));
    text = parts.empty() ? "status reported again, unchanged" : joined(parts, "; ");
    if (sameStatus(*before, status) && libraryState(port).fsm_state == HAL_TCV_FSM_APPLY_LOW_POWER)
      text = "module present, but it could not be opened";
  }
  emit(Event::Kind::Status, port.names.interface, text);
  for (std::string& note : notes)
    emit(Event::Kind::Note, port.names.interface, std::move(note));
}

void Session::forgetModule(PortState& port) {
  port.module.reset();
  port.answering = PortState::Answering::Unknown;
  port.polls_away_from_idle = 0;
  // What failed before belongs to the module that went, or to the card's
  // last insertion.
  port.failure_shown = hal_tcv_failure{};
  port.failure_before = port.failure_seen;
}

std::string Session::stateMachineReason(PortState& port) {
  // A cage whose bus cannot be used never shows its module: that is why.
  if (std::optional<std::string> fault = cageFault(port))
    return *fault;
  if (port.polls_away_from_idle < kSeveralPolls)
    return {};
  const hal_tcv_port_state library = libraryState(port);
  if (!library.registered || library.fsm_state == HAL_TCV_FSM_IDLE)
    return {};
  hal_tcv_failure failure{};
  hal_tcv_inspect_last_failure(port.limid, &failure);
  const bool failed_since = failure.sequence > port.failure_before;
  if (!library.module_open) {
    const std::string attempts = fmt::format("{} attempt{} left", library.open_attempts_left,
                                             library.open_attempts_left == 1 ? "" : "s");
    // The access library's own words when it refused the module.
    if (failed_since && failure.refusal_sequence != 0 &&
        std::string_view(failure.operation) == "tcv_init")
      return fmt::format("the module could not be opened: {}; {}", failure.reason, attempts);
    return fmt::format("the module could not be opened (last attempt: {}); {}",
                       std::strerror(-library.last_open_result), attempts);
  }
  if (failed_since)
    return failureText(failure);
  uint8_t state = 0;
  ModuleHandle* handle = module(port);
  const std::string reported = handle != nullptr && handle->moduleState(state) == 0
                                   ? fmt::format("it reports {}", cmis::moduleStateText(state))
                                   : std::string("its state cannot be read");
  if (library.fsm_state == HAL_TCV_FSM_SET_DWDM_CONFIG) {
    if (!library.dwdm_config_present)
      return "waiting for a DWDM configuration";
    if (handle != nullptr && state != cmis::module_state::kLowPwr)
      return fmt::format(
          "waiting for the module to enter ModuleLowPwr before tuning; {}{}", reported,
          backend_->simulator() == nullptr ? " (the low-power pin is not driven on this backend)"
                                           : "");
  }
  if (library.fsm_state == HAL_TCV_FSM_RELEASE_LOW_POWER)
    return fmt::format("waiting for ModuleReady and DataPathActivated; {}", reported);
  return fmt::format("no failure recorded; {}", reported);
}

void Session::checkAnswering() {
  checkAnswering(false);
}

// A module the library was told is present is asked nothing extra when the
// polls and views read it anyway; a cage whose poll made no transaction (a
// single-lane cage whose status comes from its pins) gets a one-byte read of
// the identifier, unless presence itself comes from asking the module.
void Session::checkAnswering(bool probe_quiet_cages) {
  for (PortState& port : ports_) {
    PathActivity bus = busActivity().take(port.names.i2c_path);
    const bool present = inserted(port.card->slot) && port.reported &&
                         port.reported->presence == TCV_PRESENCE_PRESENT;
    if (!present)
      continue;
    if (bus.succeeded + bus.failed == 0) {
      if (!probe_quiet_cages ||
          backend_->presenceAnswers(port.names.control_device, port.cage->index))
        continue;
      uint8_t identifier = 0;
      const int result =
          backend_->i2cRead(port.names.i2c_path.c_str(), kModuleAddress, 0, &identifier, 1);
      (result == 0 ? bus.succeeded : bus.failed) = 1;
      bus.last_error = result;
    }
    answered(port, bus.succeeded, bus.failed, bus.last_error);
  }
}

void Session::answered(PortState& port, unsigned succeeded, unsigned failed, int error) {
  using Answering = PortState::Answering;
  if (succeeded > 0) {
    if (port.answering == Answering::No)
      emit(Event::Kind::Status, port.names.interface, "module answers again");
    port.answering = Answering::Yes;
  } else if (failed > 0) {
    // Only a module that answered before stops answering: one that never
    // did is the library's "could not be opened", and stays unknown.
    if (port.answering == Answering::Yes) {
      emit(Event::Kind::Status, port.names.interface,
           fmt::format("module stopped answering ({})", std::strerror(-error)));
      port.answering = Answering::No;
    }
  }
}

// The state machine matters on ports that carry (or wait for) a DWDM
// configuration; elsewhere it goes straight to IDLE and is left out. The
// library announces nothing, so its state is compared with the one shown
// last; the simulated module announces its own transitions (see the
// constructor), and a change of the machine shows where the module stands.
void Session::watchStates(bool counting_polls) {
  for (PortState& port : ports_) {
    const hal_tcv_port_state library = libraryState(port);
    if (!library.registered)
      continue;
    followFailures(port);
    if (library.fsm_state == HAL_TCV_FSM_IDLE) {
      port.polls_away_from_idle = 0;
      port.failure_before = port.failure_seen;
    } else if (counting_polls && port.reported && port.reported->presence == TCV_PRESENCE_PRESENT) {
      ++port.polls_away_from_idle;
    }
    if (!library.dwdm_required && !library.dwdm_config_present)
      continue;
    const std::string state = library.fsm_state_name;
    if (state != port.watched_fsm) {
      std::string text = port.watched_fsm.empty()
                             ? "state " + state
                             : fmt::format("state {} -> {}", port.watched_fsm, state);
      if (SimBackend* sim = backend_->simulator(); sim != nullptr && port.sim_cage) {
        const std::string cmis = sim->cmisState(*port.sim_cage);
        if (!cmis.empty())
          text += " [" + cmis + "]";
      }
      emit(Event::Kind::State, port.names.interface, text);
    }
    port.watched_fsm = state;
  }
}

std::string failureText(const hal_tcv_failure& failure) {
  if (failure.refusal_sequence != 0)
    return fmt::format("{} refused: {}", failure.operation, failure.reason);
  // The access library's calls answer a negative errno; the others
  // ("dwdm_config", "execute", tcv_create's missing handle) say it in words.
  const std::string_view operation = failure.operation;
  const bool errno_result = operation.substr(0, 4) == "tcv_" && operation != "tcv_create";
  if (errno_result && failure.status < 0)
    return fmt::format("{} failed: {} ({})", failure.operation, failure.reason,
                       std::strerror(-failure.status));
  return fmt::format("{} failed: {}", failure.operation, failure.reason);
}

// Which port failed, and why, is the library's data, not its log text.
void Session::followFailures(PortState& port) {
  hal_tcv_failure failure{};
  hal_tcv_inspect_last_failure(port.limid, &failure);
  if (failure.sequence == 0 || failure.sequence == port.failure_seen)
    return;
  port.failure_seen = failure.sequence;
  const auto same = [](const hal_tcv_failure& a, const hal_tcv_failure& b) {
    return a.status == b.status && std::strcmp(a.operation, b.operation) == 0 &&
           std::strcmp(a.reason, b.reason) == 0;
  };
  if (same(failure, port.failure_shown))
    return;
  port.failure_shown = failure;
  emit(failure.refusal_sequence != 0 ? Event::Kind::Access : Event::Kind::Library,
       port.names.interface, failureText(failure));
}

// "[5:11] tcv_set_dwdm_channel(100, 999.00) failed!", "tcv /dev/i2c-20:
// channel 999 outside ...": shown as written. The port each concerns reaches
// the user through followFailures, from the library's own data.
void Session::libraryRecord(const LibraryRecord& record) {
  // Answers to the tool's own queries (Hush), and the tool's own handle
  // saying again what the library's handle said at its open.
  if (hushed_ > 0 || ModuleHandle::calling())
    return;
  const bool new_this_poll = records_this_poll_.insert(record.text).second;
  if (!new_this_poll || records_last_poll_.count(record.text) != 0)
    return;
  emit(record.category == "haltcv-tcv" ? Event::Kind::Access : Event::Kind::Library, {},
       record.text);
}

} // namespace haltcv::tool
