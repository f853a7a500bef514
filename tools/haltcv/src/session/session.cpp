#include "session/session.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>

#include <fmt/format.h>

#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "haltcv/sim/host_clock.h"
#include "haltcv/sim/host_intl.h"
#include "host/bus_activity.h"
#include "host/dwdm_check.h"
#include "host/sim_backend.h"

namespace haltcv::tool {

namespace {
std::atomic<bool> g_session_alive{false};
} // namespace

Session::Exclusive::Exclusive() {
  if (g_session_alive.exchange(true))
    throw std::logic_error("a haltcv session is already running in this process; it rewires "
                           "the standard error stream, the host functions' backend and the "
                           "process clock, so a second one cannot run beside it");
}

Session::Exclusive::~Exclusive() {
  g_session_alive = false;
}

// Collects what the library writes to std::cerr and hands each finished line
// over as an event, so it shows up in order with everything else.
class Session::LineCapture : public std::streambuf {
public:
  explicit LineCapture(Session& session) : session_(session) {}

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
    if (!line.empty() && session_.hushed_ == 0)
      session_.emit(Event::Kind::Library, {}, line);
  }

  Session& session_;
  std::string line_;
};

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

// "rx-los on lanes 1,2" / "tx-fault cleared on lane 1"
void laneChanges(std::vector<std::string>& out, const char* what, const uint8_t (&before)[4],
                 const uint8_t (&after)[4]) {
  uint8_t raised[4] = {};
  uint8_t cleared[4] = {};
  for (int i = 0; i < 4; ++i) {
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

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts)
    text += (text.empty() ? "" : std::string(separator)) + part;
  return text;
}

} // namespace

Session::Session(ChassisDescription chassis, std::unique_ptr<Backend> backend, Options options,
                 EventSink sink)
    : chassis_(std::move(chassis)), backend_(std::move(backend)), options_(options),
      sink_(std::move(sink)) {
  SimBackend* simulator = backend_->simulator();
  for (const CardDescription& card : chassis_.cards) {
    for (const CageDescription& cage : card.cages) {
      PortState port;
      port.card = &card;
      port.cage = &cage;
      port.names = cageNames(chassis_, card, cage);
      limid_t limid = 0;
      if (limid_from_intfname(&limid, port.names.interface.c_str()) == 0)
        port.limid = limid;
      if (simulator != nullptr)
        port.sim_cage = simulator->cageAt(port.names.i2c_path);
      ports_.push_back(std::move(port));
    }
  }

  // The software runs on the local card: the feature model has it from the
  // start, whether or not the library has been told of its cages.
  const CardDescription& local = chassis_.localCard();
  chassis::add_card(toCardConfig(chassis_, local));
  chassis::set_local_card(chassis_.chassis, local.slot);

  // What belongs to the whole process is rewired last, once nothing can fail.
  setHostBackend(backend_.get());
  // One clock for the whole process: the simulated modules, the waits of the
  // library and the access library, and the tool's own intervals.
  // The simulated cages show IntL as real control devices do; i2c-dev has no
  // way to see it, so there the access library reads the lane flags each time.
  if (simulator != nullptr) {
    sim::useVirtualClock(simulator->chassis());
    sim::useChassisIntL(simulator->chassis());
  } else {
    sim::useRealClock(); // hardware: every wait is real
    sim::useNoIntL();
  }
  if (options_.capture_library_output) {
    capture_ = std::make_unique<LineCapture>(*this);
    saved_cerr_ = std::cerr.rdbuf(capture_.get());
  }
  // The library's failure records and the access library's reports, as zlog
  // writes them (when the process set zlog up with the tool's configuration).
  registerLibraryRecordOutput();
  setLibraryRecordSink([this](const LibraryRecord& record) { libraryRecord(record); });
  if (simulator != nullptr) {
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
          moduleStateChanged(cage, change.at, text);
        });
  }
  hal_ = HalTcvLL::GetInstance();
}

Session::~Session() {
  sink_ = nullptr;
  while (!inserted_.empty()) {
    try {
      removeCard(inserted_.back());
    } catch (const std::exception&) {
      inserted_.pop_back();
    }
  }
  setLibraryRecordSink(nullptr);
  chassis::reset();
  if (state_subscription_)
    backend_->simulator()->chassis().unsubscribeStateChanges(*state_subscription_);
  if (capture_)
    std::cerr.rdbuf(saved_cerr_);
  sim::useRealClock();
  sim::useNoIntL();
  setHostBackend(nullptr);
}

Session::Hush::Hush(Session& session) : session_(session) {
  ++session_.hushed_;
}

Session::Hush::~Hush() {
  --session_.hushed_;
}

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

bool Session::inserted(uint32_t slot) const {
  return std::find(inserted_.begin(), inserted_.end(), slot) != inserted_.end();
}

void Session::insertCard(uint32_t slot) {
  const CardDescription* card = chassis_.card(slot);
  if (card == nullptr)
    throw CommandError(fmt::format("slot {} holds no card in {}", slot, chassis_.source));
  if (inserted(slot))
    throw CommandError(fmt::format("the card in slot {} is already inserted", slot));
  if (!chassis::has_card(chassis_.chassis, slot))
    chassis::add_card(toCardConfig(chassis_, *card));
  const container_id_t id = chassis::slot_id(chassis_.chassis, slot);
  try {
    hal_->cardPhysInserted(id);
  } catch (const std::exception& e) {
    throw CommandError(fmt::format("the library refused the card in slot {}: {}", slot,
                                   std::string(trim(e.what()))));
  }
  inserted_.push_back(slot);
  std::size_t cages = 0;
  for (PortState& port : ports_) {
    if (port.card != card)
      continue;
    port.reported.reset();
    port.watched_fsm.clear();
    forgetModule(port);
    ++cages;
  }
  emit(Event::Kind::Action, {},
       fmt::format("card in slot {} inserted{}: {} transceiver port{}", slot,
                   card->name.empty() ? "" : " (" + card->name + ")", cages,
                   cages == 1 ? "" : "s"));
}

void Session::removeCard(uint32_t slot) {
  const auto it = std::find(inserted_.begin(), inserted_.end(), slot);
  if (it == inserted_.end())
    throw CommandError(fmt::format("no inserted card in slot {}", slot));
  hal_->cardPhysRemoved(chassis::slot_id(chassis_.chassis, slot));
  inserted_.erase(it);
  if (slot != chassis_.local_slot)
    chassis::remove_card(chassis_.chassis, slot);
  for (PortState& port : ports_) {
    if (port.card->slot == slot) {
      port.reported.reset();
      port.watched_fsm.clear();
      forgetModule(port);
    }
  }
  emit(Event::Kind::Action, {}, fmt::format("card in slot {} removed", slot));
}

void Session::insertAll() {
  for (const CardDescription& card : chassis_.cards) {
    if (!inserted(card.slot))
      insertCard(card.slot);
  }
}

std::size_t Session::poll() {
  records_last_poll_ = std::move(records_this_poll_);
  records_this_poll_.clear();
  const auto changes = hal_->UpdateTcvStatusAll(false);
  ++polls_;
  for (const auto& [limid, status] : changes) {
    PortState* port = portByLimid(limid);
    if (port == nullptr) {
      emit(Event::Kind::Note, fmt::format("limid 0x{:08x}", limid),
           "status reported for a port the tool does not know");
      continue;
    }
    describeChange(*port, status);
  }
  watchStates(true);
  checkAnswering(true);
  return changes.size();
}

void Session::advance(Duration d) {
  backend_->wait(d);
}

void Session::settle(unsigned max_polls) {
  for (unsigned i = 0; i < max_polls; ++i) {
    if (i > 0)
      advance(options_.interval);
    const std::size_t changes = poll();
    bool busy = false;
    for (const PortState& port : ports_) {
      const hal_tcv_fsm_state state = libraryState(port).fsm_state;
      busy = busy || state == HAL_TCV_FSM_SET_DWDM_CONFIG || state == HAL_TCV_FSM_RELEASE_LOW_POWER;
    }
    if (changes == 0 && !busy)
      return;
  }
}

namespace {

// "the ports are gpon 1/3/1, ..., gpon 1/3/4 and 8 more": enough to see how
// this chassis names its ports, however many it has.
std::string portList(const std::vector<PortState>& ports) {
  constexpr std::size_t kNamed = 4;
  if (ports.empty())
    return "this chassis has no ports";
  std::string list;
  const std::size_t named = ports.size() <= kNamed + 1 ? ports.size() : kNamed;
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0)
      list += i + 1 == ports.size() ? " and " : ", ";
    list += ports[i].names.interface;
  }
  if (named < ports.size())
    list += fmt::format(" and {} more", ports.size() - named);
  return fmt::format("the port{} {} {}", ports.size() == 1 ? "" : "s",
                     ports.size() == 1 ? "is" : "are", list);
}

} // namespace

PortState& Session::port(std::string_view ref) {
  const std::string wanted(trim(ref));
  for (PortState& port : ports_) {
    if (port.names.interface == wanted)
      return port;
  }
  // The numbers alone: "1/3/5".
  if (!wanted.empty() && wanted.find(' ') == std::string::npos) {
    for (PortState& port : ports_) {
      const std::string& name = port.names.interface;
      if (name.size() > wanted.size() &&
          name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0 &&
          name[name.size() - wanted.size() - 1] == ' ')
        return port;
    }
  }
  throw CommandError(fmt::format("no port '{}' (name one as 'ten-gigabit-ethernet 1/3/5' or by "
                                 "its numbers, '1/3/5'); {}",
                                 wanted, portList(ports_)));
}

PortState* Session::portByLimid(limid_t limid) {
  for (PortState& port : ports_) {
    if (port.limid == limid)
      return &port;
  }
  return nullptr;
}

hal_tcv_port_state Session::libraryState(const PortState& port) const {
  hal_tcv_port_state state{};
  state.fsm_state = HAL_TCV_FSM_NONE;
  if (inserted(port.card->slot))
    hal_tcv_inspect_port(port.limid, &state);
  return state;
}

// The library switches a transmitter with the cage's TX disable pin (TxDis)
// or, on a four-lane cage with an open module, with the module's TX disable
// register. Which of them really happened is read back from the host
// functions, so the tool never claims a switch that did not take place.
void Session::setTxDisable(PortState& port, bool disable) {
  if (!inserted(port.card->slot))
    throw CommandError(fmt::format("{}: its card is not inserted", port.names.interface));
  checkAnswering(false); // what came before is not this command's
  busActivity().takeTxDisableCalls();
  hal_->setTxDis(port.limid, disable);
  const std::vector<TxDisableCall> pins = busActivity().takeTxDisableCalls();
  const PathActivity bus = busActivity().take(port.names.i2c_path);
  answered(port, bus.succeeded, bus.failed, bus.last_error);

  bool pin_driven = false;
  std::vector<std::string> failures;
  for (const TxDisableCall& pin : pins) {
    if (pin.result == 0)
      pin_driven = true;
    else if (pin.result == -ENOTSUP)
      failures.push_back(fmt::format("the TX disable pin of cage {}#{} is wired to the card's "
                                     "control device, which the {} backend cannot reach",
                                     pin.control_device, pin.index, backend_->name()));
    else
      failures.push_back(fmt::format("the TX disable pin of cage {}#{} failed: {}",
                                     pin.control_device, pin.index, std::strerror(-pin.result)));
  }
  const bool register_written = bus.writes_succeeded > 0 && bus.writes_failed == 0;
  if (bus.writes_failed > 0)
    failures.push_back(
        bus.last_write_error == -EPERM
            ? std::string("the module's TX disable register was not written: the tool only "
                          "reads unless --allow-write is given")
            : fmt::format("writing the module's TX disable register failed: {}",
                          std::strerror(-bus.last_write_error)));
  const char* done = disable ? "transmitter disabled" : "transmitter enabled";
  if (!pin_driven && !register_written) {
    if (failures.empty())
      failures.push_back("the library switched nothing (no open module, no pin call)");
    throw CommandError(fmt::format("{}: {}: nothing was switched: {}", port.names.interface,
                                   disable ? "transmitter not disabled" : "transmitter not enabled",
                                   joined(failures, "; ")));
  }
  port.tx_disabled = disable;
  emit(Event::Kind::Action, port.names.interface,
       pin_driven ? std::string(done)
                  : fmt::format("{} by the module's TX disable register", done));
  watchStates();
}

void Session::setDwdm(PortState& port, const Dwdm_config_t& config) {
  if (!inserted(port.card->slot))
    throw CommandError(fmt::format("{}: its card is not inserted", port.names.interface));
  std::optional<std::string> refusal = dwdmSettingFault(config);
  if (!refusal) {
    if (ModuleHandle* module = this->module(port); module != nullptr) {
      const auto& tunable = module->facts().tunable;
      refusal = dwdmRefusal(config, tunable ? &*tunable : nullptr);
    }
  }
  if (refusal)
    throw CommandError(fmt::format("{}: DWDM setting refused: {}", port.names.interface, *refusal));
  hal_->setDwdmConfig(port.limid, config);
  port.dwdm = config;
  emit(Event::Kind::Action, port.names.interface,
       fmt::format("DWDM configuration sent: {}, channel {}, {:.2f} dBm",
                   cmis::hostGridText(config.grid), config.channel, config.tx_power));
  watchStates();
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
    std::vector<std::string> faults;
    const uint8_t none[4] = {};
    laneChanges(faults, "tx-fault", none, status.txFault);
    laneChanges(faults, "rx-los", none, status.rxLos);
    if (!faults.empty())
      text += "; " + joined(faults, "; ");
    // The tool's own handle, once per insertion: its facts stay at hand even
    // if the module stops answering later.
    ModuleHandle* module = this->module(port);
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
    laneChanges(parts, "tx-fault", before->txFault, status.txFault);
    laneChanges(parts, "rx-los", before->rxLos, status.rxLos);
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

ModuleHandle* Session::module(PortState& port) {
  if (port.module)
    return port.module.get();
  if (!libraryState(port).module_open)
    return nullptr;
  int error = 0;
  const bool four_lanes = port.cage->type == FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET ||
                          port.cage->type == FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;
  port.module = ModuleHandle::open(port.names.i2c_path, four_lanes, error);
  return port.module.get();
}

std::optional<std::string> Session::cageFault(const PortState& port) const {
  return backend_->cageFault(port.names.control_device, port.cage->index);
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
      if (!probe_quiet_cages || backend_->presenceAnswers())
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

} // namespace haltcv::tool

namespace haltcv::tool {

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
