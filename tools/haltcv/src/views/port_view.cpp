/*
 * PortView gathers one port's state for the views. The constructor reads the library record, cage
 * fault, status and, for an open module, its info and module object. Readings, flags, module
 * status, VDM and available configurations are fetched only on first request, then cached, errors
 * included, for the view's lifetime. has and condition decide whether a column can be filled and,
 * if not, which word explains why.
 */
#include "views/port_view.h"

namespace haltcv::tool {

std::string_view levelName(Level level) {
  switch (level) {
  case Level::Ok:
    return "ok";
  case Level::LowWarning:
    return "low-warning";
  case Level::HighWarning:
    return "high-warning";
  case Level::LowAlarm:
    return "low-alarm";
  case Level::HighAlarm:
    return "high-alarm";
  case Level::Unknown:
    break;
  }
  return "unknown";
}

// Ok and Unknown both count as 0. Warnings count as 1 and alarms as 2.
int severity(Level level) {
  switch (level) {
  case Level::LowWarning:
  case Level::HighWarning:
    return 1;
  case Level::LowAlarm:
  case Level::HighAlarm:
    return 2;
  case Level::Ok:
  case Level::Unknown:
    break;
  }
  return 0;
}

PortView::PortView(Session& s, PortState& p) : session(s), port(p) {
  // The library's complaints here answer the tool's questions.
  const Session::Hush hush(session);
  library = session.libraryState(port);
  card_in = library.registered;
  fault = session.cageFault(port);
  if (!card_in)
    return;
  // The status the polls reported last is the library's own record of the
  // port. Asking again would read the latched LOS and fault flags of a
  // four-lane module, which clear when read: the next poll would miss them.
  status = port.reported ? *port.reported : session.hal().getTcvStatus(port.limid);
  // A cage fault overrides the reported presence, so a faulty cage never counts as present.
  present = status.presence == TCV_PRESENCE_PRESENT && !fault;
  opened = present && library.module_open;
  if (opened) {
    info = session.hal().getTcvInfo(port.limid);
    module_ = session.module(port);
  }
}

bool PortView::has(Needs needs) const {
  switch (needs) {
  case Needs::Nothing:
    return true;
  case Needs::Card:
    return card_in;
  case Needs::Module:
    return opened;
  case Needs::Diagnostics:
    // Without a module object, diagnostics are taken as available. VDM, by contrast, needs the
    // object and a zero vdm_error.
    return opened && (module_ == nullptr || module_->facts().hasDiagnostics());
  case Needs::Vdm:
    return opened && module_ != nullptr && module_->facts().vdm_error == 0;
  }
  return false;
}

// Explains why has() failed, checking card, fault, presence and open module in the same order as
// presenceWord. An open module that lacks VDM gets "no VDM" only for -ENOTSUP.
std::optional<std::string> PortView::condition(Needs needs) const {
  if (has(needs))
    return std::nullopt;
  if (!card_in)
    return "card out";
  if (fault)
    return "unknown";
  if (!present)
    return "empty";
  if (!opened)
    return "not readable";
  if (needs == Needs::Vdm)
    return module_ != nullptr && module_->facts().vdm_error == -ENOTSUP ? "no VDM"
                                                                        : "VDM not readable";
  return "no diagnostics";
}

std::string PortView::presenceWord() const {
  if (!card_in)
    return "card-out";
  if (fault)
    return "unknown";
  if (!present)
    return "absent";
  return opened ? "present" : "unreadable";
}

// The module's own lane count wins. Otherwise 40G and 100G cages count 4 lanes and others 1.
unsigned PortView::lanes() const {
  if (module_ != nullptr)
    return module_->facts().laneCount();
  const fm_port_type type = port.cage->type;
  return type == FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET ||
                 type == FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET
             ? 4
             : 1;
}

// Cached per monitor and lane, failures included. With no module, the cached reading is empty with
// -EIO.
const Reading& PortView::reading(tcv_monitor_t monitor, unsigned lane) {
  const auto key = std::make_pair(static_cast<int>(monitor), lane);
  auto it = readings_.find(key);
  if (it == readings_.end()) {
    Reading read{std::nullopt, -EIO};
    if (module_ != nullptr)
      read = module_->monitor(monitor, lane);
    it = readings_.emplace(key, read).first;
  }
  return it->second;
}

Level PortView::level(tcv_monitor_t monitor, double value) const {
  if (module_ == nullptr)
    return Level::Unknown;
  const auto& t = module_->facts().thresholds[monitor];
  // A single missing threshold makes the level Unknown.
  for (const Reading& limit : t) {
    if (!limit.value)
      return Level::Unknown;
  }
  // Thresholds a module leaves at zero (or sets crosswise) mark nothing.
  if (!(*t[TCV_THRESHOLD_LOW_ALARM].value < *t[TCV_THRESHOLD_HIGH_ALARM].value))
    return Level::Unknown;
  if (value < *t[TCV_THRESHOLD_LOW_ALARM].value)
    return Level::LowAlarm;
  if (value > *t[TCV_THRESHOLD_HIGH_ALARM].value)
    return Level::HighAlarm;
  if (value < *t[TCV_THRESHOLD_LOW_WARNING].value)
    return Level::LowWarning;
  if (value > *t[TCV_THRESHOLD_HIGH_WARNING].value)
    return Level::HighWarning;
  return Level::Ok;
}

// Read once per view. When the session asks for it, the module's last flags are reused instead of
// a fresh read.
int PortView::flags(const tcv_monitor_flags_t*& flags) {
  if (!flags_) {
    flags_.emplace();
    if (module_ != nullptr)
      flags_->error = session.flagsOfLastLook() ? module_->lastFlags(flags_->value)
                                                : module_->flags(flags_->value);
  }
  flags = &flags_->value;
  return flags_->error;
}

int PortView::moduleStatus(const tcv_module_status_t*& status) {
  if (!module_status_) {
    module_status_.emplace();
    if (module_ != nullptr)
      module_status_->error = module_->moduleStatus(module_status_->value);
  }
  status = &module_status_->value;
  return module_status_->error;
}

int PortView::vdm(const std::vector<tcv_vdm_observable_t>*& observables) {
  if (!vdm_) {
    vdm_.emplace();
    if (module_ != nullptr)
      vdm_->error = module_->vdm(vdm_->value);
  }
  observables = &vdm_->value;
  return vdm_->error;
}

// Asked from the library once per view, with the Hush held, then served from the cache.
const Eth_available_cfg_t& PortView::availableConfigurations() {
  if (!cfg_) {
    const Session::Hush hush(session);
    cfg_ = session.hal().getTcvEthAvailableCfg(port.limid);
  }
  return *cfg_;
}

} // namespace haltcv::tool
