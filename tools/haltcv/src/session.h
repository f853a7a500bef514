// One run of the library on a chassis: the feature model filled from the
// description, the backend the host functions reach, the cards inserted into
// the library, the polls and what the tool knows of every cage.
//
// Everything the run does that a person would want to see (status changes the
// polls report, state-machine progress, card insertion, the library's own
// messages) goes out as an Event, in order, to the sink given at construction.
#ifndef HALTCV_TOOL_SESSION_H
#define HALTCV_TOOL_SESSION_H

#include <functional>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "chassis_file.h"
#include "hal_tcv_ll.h"

class TransceiverPort;

namespace haltcv::tool {

struct Event {
  enum class Kind {
    Status,  // a change the poll reported
    State,   // the port's initialisation state machine (and CMIS states) moved
    Action,  // something the user or the scenario did
    Library, // a line the library wrote on its own
    Note,    // the tool's remark
  };
  Duration at{};
  Kind kind = Kind::Note;
  std::string subject; // interface name, or empty
  std::string text;
};

using EventSink = std::function<void(const Event&)>;

/// A fault in a command (unknown port, refused action); the run goes on.
class CommandError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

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
  std::string watched_cmis;                     // CMIS module and data-path states last shown
};

class Session {
public:
  struct Options {
    Duration interval = std::chrono::seconds(1);
    /// Turns the library's own standard-error lines into Library events.
    bool capture_library_output = true;
  };

  /// Installs the backend for the host functions and puts the local card in
  /// the feature model; no card is inserted into the library yet.
  Session(ChassisDescription chassis, std::unique_ptr<Backend> backend, Options options,
          EventSink sink);
  /// Removes the inserted cards from the library and uninstalls the backend.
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
  /// The library's port for this cage; null while its card is out.
  TransceiverPort* libraryPort(const PortState& port) const;
  /// The state machine's state, or empty while the card is out.
  std::string fsmState(const PortState& port) const;

  void setTxDisable(PortState& port, bool disable);
  void setDwdm(PortState& port, const Dwdm_config_t& config);

  void emit(Event::Kind kind, std::string subject, std::string text);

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
  class LineCapture;

  void describeChange(PortState& port, const Transceiver_status_t& status);
  void watchStates();

  ChassisDescription chassis_;
  std::unique_ptr<Backend> backend_;
  Options options_;
  EventSink sink_;
  HalTcvLL* hal_ = nullptr;
  std::vector<PortState> ports_;
  std::vector<uint32_t> inserted_;
  unsigned polls_ = 0;
  unsigned hushed_ = 0;
  std::unique_ptr<LineCapture> capture_;
  std::streambuf* saved_cerr_ = nullptr;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_SESSION_H
