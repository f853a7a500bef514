// One run of the library on a chassis: the feature model filled from the
// description, the backend the host functions reach, the cards inserted into
// the library, the polls and what the tool knows of every cage.
//
// Everything the run does that a person would want to see (status changes the
// polls report, a module that stops answering and answers again,
// state-machine progress, CMIS module and data-path transitions as the
// simulator announces them, card insertion, the failures the library keeps
// for each port and the access library's refusals behind them, the library's
// failure records and the access library's reports as zlog hands them over,
// the library's own standard-error lines) goes out as an Event, in order, to
// the sink given at construction.
//
// What the tool knows of the library's ports comes from the library's
// inspection functions (hal_tcv_inspect.h), never from log text: the records
// zlog hands over are shown as they are written, naming no port.
//
// A session rewires what belongs to the whole process: the standard error
// stream (to catch the library's lines), the subscriber of the library's zlog
// records, the backend of the host functions and the process's clock
// (process_wiring.h), and the feature model. So only one may be alive at a
// time; a second is refused. The run is session.cpp, what it tells
// narration.cpp.
#ifndef HALTCV_TOOL_SESSION_H
#define HALTCV_TOOL_SESSION_H

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/chassis_file.h"
#include "core/command_error.h"
#include "hal_tcv_inspect.h"
#include "hal_tcv_ll.h"
#include "host/backend.h"
#include "host/library_records.h"
#include "host/module_handle.h"
#include "session/process_wiring.h"

namespace haltcv::tool {

struct Event {
  enum class Kind {
    Status,  // a change the poll reported
    State,   // the port's initialisation state machine (and CMIS states) moved
    Action,  // something the user or the scenario did
    Library, // a line the library wrote on its own, its failure record, or a port's failure
    Access,  // the access library's report (a refusal, a checksum mismatch), or the
             // refusal behind a port's failure
    Note,    // the tool's remark
  };
  Duration at{};
  Kind kind = Kind::Note;
  std::string subject; // interface name, or empty
  std::string text;
};

using EventSink = std::function<void(const Event&)>;

/// What the tool knows of one cage.
struct PortState {
  const CardDescription* card = nullptr;
  const CageDescription* cage = nullptr;
  CageNames names;
  limid_t limid = 0;
  bool tx_disabled = false;                     // what the tool last asked for
  std::optional<Dwdm_config_t> dwdm;            // the configuration last sent
  std::optional<Transceiver_status_t> reported; // the status the polls reported last
  std::string watched_fsm;                      // state-machine state last shown
  std::optional<std::size_t> sim_cage;          // the simulated cage, on the simulator

  /// The tool's own handle on the module the library holds (module_handle.h):
  /// opened on first need, dropped when the presence changes.
  std::unique_ptr<ModuleHandle> module;
  /// Whether the present module answers on its bus, as the last transactions
  /// on it went; unknown until one succeeds after insertion.
  enum class Answering { Unknown, Yes, No } answering = Answering::Unknown;
  /// Polls in a row with a module present and the state machine away from IDLE.
  unsigned polls_away_from_idle = 0;
  /// The library's last failure on this port (hal_tcv_inspect_last_failure)
  /// as the tool followed it: the sequence of the last one looked at, the
  /// one shown last (a failure repeated poll after poll is shown once), and
  /// the sequence that was the latest when the state machine was last IDLE
  /// or the module changed: a later one is why the machine is not IDLE.
  uint64_t failure_seen = 0;
  hal_tcv_failure failure_shown{};
  uint64_t failure_before = 0;
};

/// A failure the library keeps (hal_tcv_inspect.h) in words:
/// "tcv_set_dwdm_channel refused: channel 999 outside -18..30 on the 100 GHz
/// grid", "tcv_get_module_state failed: module state not read while waiting
/// for ModuleReady (Input/output error)".
std::string failureText(const hal_tcv_failure& failure);

/// Polls away from IDLE after which `show status` says why.
inline constexpr unsigned kSeveralPolls = 3;

class Session {
public:
  struct Options {
    Duration interval = std::chrono::seconds(1);
    /// Turns the library's own standard-error lines into Library events.
    bool capture_library_output = true;
  };

  /// Installs the backend for the host functions, makes its clock the
  /// process's (the simulator's virtual clock, or real time) and puts the
  /// local card in the feature model; no card is inserted into the library
  /// yet. std::logic_error while another session is alive.
  Session(ChassisDescription chassis, std::unique_ptr<Backend> backend, Options options,
          EventSink sink);
  /// Removes the inserted cards from the library and gives back what it rewired.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const ChassisDescription& chassis() const { return chassis_; }
  Backend& backend() { return *backend_; }
  HalTcvLL& hal() { return *hal_; }
  Duration interval() const { return options_.interval; }
  Duration now() const { return backend_->now(); }
  unsigned polls() const { return polls_; }

  bool inserted(uint32_t slot) const;
  /// CommandError for an unknown slot or a card already in (or out).
  void insertCard(uint32_t slot);
  void removeCard(uint32_t slot);
  void insertAll();

  /// One UpdateTcvStatusAll; returns how many changes it reported.
  std::size_t poll();
  /// Lets time pass on the backend's clock.
  void advance(Duration d);
  /// Polls until nothing changes and no state machine is mid-way, at most
  /// `max_polls` times, one interval apart.
  void settle(unsigned max_polls = 12);

  std::vector<PortState>& ports() { return ports_; }
  /// By interface name ("ten-gigabit-ethernet 1/3/5") or its numbers ("1/3/5").
  PortState& port(std::string_view ref);
  PortState* portByLimid(limid_t limid);
  /// What the library holds for this cage (hal_tcv_inspect.h); not
  /// registered while its card is out.
  hal_tcv_port_state libraryState(const PortState& port) const;
  /// The tool's own handle on the port's module; null while the library holds
  /// no open module there, or when it does not open.
  ModuleHandle* module(PortState& port);
  /// While on, the views show the module flags the last look read (watch's
  /// live table shows those its events report) instead of reading them, so
  /// that a second display does not take them from the first.
  void setFlagsOfLastLook(bool on) { flags_of_last_look_ = on; }
  bool flagsOfLastLook() const { return flags_of_last_look_; }
  /// Why the cage's presence cannot be known (its bus cannot be used).
  std::optional<std::string> cageFault(const PortState& port) const;
  /// Why the state machine has stayed away from IDLE for kSeveralPolls polls
  /// or more (its last failure, or what it waits for), or why the cage's bus
  /// cannot be used; empty otherwise.
  std::string stateMachineReason(PortState& port);
  /// Looks at what the buses did since the last look: an event when a present
  /// module stops answering, and another when it answers again. The polls do
  /// it themselves; a view calls it after its reads.
  void checkAnswering();

  /// CommandError with what really happened when nothing was switched (a
  /// pin i2c-dev cannot reach, a write refused without --allow-write).
  void setTxDisable(PortState& port, bool disable);
  /// CommandError when the setting is refused (dwdm_check.h): checked as
  /// numbers always, and against the module when one is open.
  void setDwdm(PortState& port, const Dwdm_config_t& config);

  void emit(Event::Kind kind, std::string subject, std::string text);
  /// As emit(), at a time of the backend's clock other than now.
  void emitAt(Duration at, Event::Kind kind, std::string subject, std::string text);

  /// While one is alive, what the library writes on its own is dropped: its
  /// complaints then answer the tool's own queries (a CMIS module has no
  /// compliance bytes to read, for one), not anything the library did.
  class Hush {
  public:
    explicit Hush(Session& session);
    ~Hush();
    Hush(const Hush&) = delete;
    Hush& operator=(const Hush&) = delete;

  private:
    Session& session_;
  };

private:
  // The narration (narration.cpp): what the run tells, as events.
  void describeChange(PortState& port, const Transceiver_status_t& status);
  void forgetModule(PortState& port);
  void watchStates(bool counting_polls = false);
  void checkAnswering(bool probe_quiet_cages);
  void answered(PortState& port, unsigned succeeded, unsigned failed, int error);
  /// The port's new failure, if the library recorded one since the last look.
  void followFailures(PortState& port);
  /// A record zlog handed over: shown as written.
  void libraryRecord(const LibraryRecord& record);
  void moduleStateChanged(std::size_t sim_cage, Duration at, std::string text);

  SessionSlot slot_; // first: taken before anything is rewired, given back last
  ChassisDescription chassis_;
  std::unique_ptr<Backend> backend_;
  Options options_;
  EventSink sink_;
  HalTcvLL* hal_ = nullptr;
  std::vector<PortState> ports_;
  std::vector<uint32_t> inserted_;
  unsigned polls_ = 0;
  unsigned hushed_ = 0;
  bool flags_of_last_look_ = false;
  // The records shown during this poll and the one before: a record repeated
  // on every poll while the state machine retries is shown once.
  std::set<std::string> records_this_poll_;
  std::set<std::string> records_last_poll_;
  std::unique_ptr<ProcessWiring> wiring_; // last: once nothing else can fail
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_SESSION_H
