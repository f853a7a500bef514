// The run: cards in and out, polls, the ports by name, and the commands the
// console and the views send to the library. What the run tells is in
// narration.cpp; what it rewires in the process, in process_wiring.cpp.
#include "session/session.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "haltcv/cmis_codes.h"
#include "host/bus_activity.h"
#include "host/dwdm_check.h"
#include "host/sim_backend.h"

namespace haltcv::tool {

// Builds one PortState per cage, in the description's card order and then cage order. The ports
// keep pointers into chassis_.cards and chassis_.cards' cages, so the description must not change
// while the session lives. The local card then goes into the feature model, and the process is
// rewired last.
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
      // limid_from_intfname gives 0 on success; a name it cannot convert leaves the port's limid
      // at 0.
      if (limid_from_intfname(&limid, port.names.interface.c_str()) == 0)
        port.limid = limid;
      // Only on the simulator; on hardware sim_cage stays empty.
      if (simulator != nullptr)
        port.sim_cage = simulator->cageAt(port.names.i2c_path);
      ports_.push_back(std::move(port));
    }
  }

  // The software runs on the local card: the feature model has it from the
  // start, whether or not the library has been told of its cages.
  const CardDescription& local = chassis_.localCard();
  // The local card is in the feature model from here on. insertCard skips add_card for it, and
  // removeCard never removes it.
  chassis::add_card(toCardConfig(chassis_, local));
  chassis::set_local_card(chassis_.chassis, local.slot);

  // What belongs to the whole process is rewired last, once nothing can fail.
  ProcessWiring::Callbacks callbacks;
  // Without this option library_line stays unset, and ProcessWiring leaves std::cerr alone. While
  // any Hush is alive (hushed_ above 0), a captured line is dropped.
  if (options_.capture_library_output)
    callbacks.library_line = [this](std::string line) {
      if (hushed_ == 0)
        emit(Event::Kind::Library, {}, std::move(line));
    };
  callbacks.library_record = [this](const LibraryRecord& record) { libraryRecord(record); };
  callbacks.state_change = [this](std::size_t cage, Duration at, std::string text) {
    moduleStateChanged(cage, at, std::move(text));
  };
  // Made once ports_ is filled, because the state-change and record callbacks reach the ports
  // through this.
  wiring_ = std::make_unique<ProcessWiring>(*backend_, std::move(callbacks));
  hal_ = HalTcvLL::GetInstance();
}

// The sink is cleared before the removals, which emit events. When a removal throws, its slot is
// popped by hand so the loop still ends. The feature model is reset before the wiring gives back
// the process. slot_, the first member, is destroyed last.
Session::~Session() {
  sink_ = nullptr;
  while (!inserted_.empty()) {
    try {
      removeCard(inserted_.back());
    } catch (const std::exception&) {
      inserted_.pop_back();
    }
  }
  chassis::reset();
  wiring_.reset();
}

// A counter, not a flag, so Hushes can nest: lines are dropped until the last one ends.
Session::Hush::Hush(Session& session) : session_(session) {
  ++session_.hushed_;
}

Session::Hush::~Hush() {
  --session_.hushed_;
}

bool Session::inserted(uint32_t slot) const {
  return std::find(inserted_.begin(), inserted_.end(), slot) != inserted_.end();
}

// The checks come first, so a refused command changes nothing. A card added to the feature model
// before and still there is not added twice. The slot is recorded only once the library accepted
// the card, so a refused card can be inserted again.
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
  // Ports are matched to the card by pointer, so only this card's cages start afresh, with no
  // reported status, no shown state and no module.
  for (PortState& port : ports_) {
    if (port.card != card)
      continue;
    port.reported.reset();
    port.watched_fsm.clear();
    forgetModule(port);
    ++cages;
  }
  // "card in slot 3 inserted (name): 4 transceiver ports"; with one cage, "1 transceiver port";
  // with no name, no parentheses.
  emit(Event::Kind::Action, {},
       fmt::format("card in slot {} inserted{}: {} transceiver port{}", slot,
                   card->name.empty() ? "" : " (" + card->name + ")", cages,
                   cages == 1 ? "" : "s"));
}

// The library is told first, then the slot is forgotten. The local card stays in the feature model
// even when removed.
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

// Cards already in are skipped; the first refusal throws and leaves the cards after it out.
void Session::insertAll() {
  for (const CardDescription& card : chassis_.cards) {
    if (!inserted(card.slot))
      insertCard(card.slot);
  }
}

// The record sets rotate: this poll's shown records become the last poll's, and a fresh set
// collects the new ones. clear() makes the moved-from set empty for certain. A limid no port has
// becomes a Note. The state watch counts this poll, and quiet cages are probed.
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

// The first poll runs at once, each later one an interval after the one before. With max_polls 12
// that is at most 12 polls and 11 intervals. A port whose card is out reads FSM_NONE and never
// counts as busy. When the limit is reached, settle returns without a word.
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
  // Up to five ports are all named; more are cut to four. For example, 5 ports give "a, b, c, d
  // and e", and 12 give "a, b, c, d and 8 more". " and " goes only before the last name when every
  // name is listed.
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

// An exact match of the trimmed reference wins first. Then, for a reference without a space, the
// suffix must follow a space. So "1/3/5" finds "ten-gigabit-ethernet 1/3/5" but not "... 11/3/5",
// where '1' precedes it. The first port in order wins, and an empty reference throws.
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

// The first port in order with this limid; ports whose name did not convert all share limid 0.
PortState* Session::portByLimid(limid_t limid) {
  for (PortState& port : ports_) {
    if (port.limid == limid)
      return &port;
  }
  return nullptr;
}

// A zeroed state with FSM_NONE is returned while the card is out; the library is asked only for an
// inserted card.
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
  // Pending bus activity is taken first, and the pin calls are drained before the command. So pins
  // and bus then hold only what setTxDisable caused.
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
  // A register switch counts only when at least one write succeeded and none failed.
  const bool register_written = bus.writes_succeeded > 0 && bus.writes_failed == 0;
  if (bus.writes_failed > 0)
    failures.push_back(
        bus.last_write_error == -EPERM
            ? std::string("the module's TX disable register was not written: the tool only "
                          "reads unless --allow-write is given")
            : fmt::format("writing the module's TX disable register failed: {}",
                          std::strerror(-bus.last_write_error)));
  const char* done = disable ? "transmitter disabled" : "transmitter enabled";
  // The command fails only when neither a pin nor the register switched. A partial failure beside
  // a success is not reported, and tx_disabled changes only on success.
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
  // The numbers are checked first. Only when they pass, and a module is open, are they checked
  // against its tunable facts; a module without them is checked against null.
  std::optional<std::string> refusal = dwdmSettingFault(config);
  if (!refusal) {
    if (ModuleHandle* module = this->module(port); module != nullptr) {
      const auto& tunable = module->facts().tunable;
      refusal = dwdmRefusal(config, tunable ? &*tunable : nullptr);
    }
  }
  if (refusal)
    throw CommandError(fmt::format("{}: DWDM setting refused: {}", port.names.interface, *refusal));
  // Sent only when nothing refused it; port.dwdm then records the sent configuration. The event
  // reads like "channel 5, 1.50 dBm".
  hal_->setDwdmConfig(port.limid, config);
  port.dwdm = config;
  emit(Event::Kind::Action, port.names.interface,
       fmt::format("DWDM configuration sent: {}, channel {}, {:.2f} dBm",
                   cmis::hostGridText(config.grid), config.channel, config.tx_power));
  watchStates();
}

// The cached handle is returned while it exists. It is opened only when the library reports an
// open module. Ports of the forty and hundred gigabit types are opened as four-lane. When opening
// fails, the handle stays null, so the next call tries again; error is not looked at.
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

// The backend answers for the cage by its control device and index.
std::optional<std::string> Session::cageFault(const PortState& port) const {
  return backend_->cageFault(port.names.control_device, port.cage->index);
}

} // namespace haltcv::tool
