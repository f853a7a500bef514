// The soak's checks, each a named invariant with its figures. They run once
// the chassis has settled without faults; what the library by design does
// not recover is counted apart (see each check) rather than failed.
#ifndef HALTCV_SOAK_INVARIANTS_H
#define HALTCV_SOAK_INVARIANTS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "soak_host.h"

namespace soak {

struct Verdict {
  enum class Outcome { Pass, Fail, NotChecked };
  std::string name;
  Outcome outcome = Outcome::Pass;
  std::string figures;
};

/// Access-library handles open == ports holding an open module, and no
/// handle held without an open module.
Verdict checkHandles(const SoakHost& host);
/// Every present module reported present, every empty cage absent: by
/// getTcvStatus now, and by the last report of the polls.
Verdict checkPresence(const SoakHost& host);
/// The last report of every port, from the polls, is its status now: the
/// polls reported every change.
Verdict checkReports(const SoakHost& host);
/// Every open module is the one in its cage: getTcvInfo gives the identifier
/// and part number the module's memory holds (answers not valid for want of
/// a threshold are counted, not failed).
Verdict checkIdentity(const SoakHost& host);
/// Every present module open, except on ports that used up their open
/// attempts (the library keeps those closed until the module is re-plugged).
Verdict checkOpen(const SoakHost& host);

/// Tunable modules the library left on a channel of their own by its rule:
/// replaced, or retuned, out of low power while the host's last
/// configuration repeated grid and channel (the state machine writes grid
/// and channel only when they changed, or when it finds the module in low
/// power at its first look).
struct TunableFindings {
  std::size_t own_channel = 0;
};
/// Every opened tunable module rests IDLE on the host's channel and power:
/// the library's view (state, configuration applied) and the module's
/// (low power released, ModuleReady, DPActivated, page 12h grid, channel,
/// frequency and target power).
Verdict checkTunables(const SoakHost& host, TunableFindings& findings);
/// No answer of the library was malformed (see answer_checks.h).
Verdict checkAnswers(const SoakHost& host);
/// Live heap after two equal windows of polls: the second must not end
/// above the first by more than a ten-thousandth.
Verdict checkHeap(std::size_t settled, std::size_t after_first, std::size_t after_second,
                  int64_t window_polls);
/// After every card is removed, no handle is left.
Verdict checkHandlesReleased();
/// LeakSanitizer, where the build has it.
Verdict checkLeaks();

} // namespace soak

#endif // HALTCV_SOAK_INVARIANTS_H
