// The simulator's clock as the process's one time source (library
// haltcv_simhost). Once a chassis is chosen, everything that waits or tells
// time in the process goes by that chassis's virtual clock:
//   - the transceiver access library (tcv_clock.h): its window for values
//     read together, and its waits while a copper SFP's PHY resets;
//   - every usleep and nanosleep of the process (the library lets a copper
//     SFP's PHY settle with usleep; std::this_thread::sleep_for ends in
//     nanosleep): haltcv_simhost defines both, and they wait on the clock in
//     use, so a wait advances the simulated modules instead of the wall clock.
// Real time is the default, and comes back with useRealClock(); a program
// whose waits must be real (hardware behind the host functions) leaves it so.
#ifndef HALTCV_SIM_HOST_CLOCK_H
#define HALTCV_SIM_HOST_CLOCK_H

#include "haltcv/sim/chassis.h"

namespace haltcv::sim {

/// Makes `chassis`'s virtual clock the process's time source; waiting advances
/// it. The chassis must outlive its use: call useRealClock() before it goes.
void useVirtualClock(Chassis& chassis);
/// Back to real time.
void useRealClock();

} // namespace haltcv::sim

#endif // HALTCV_SIM_HOST_CLOCK_H
