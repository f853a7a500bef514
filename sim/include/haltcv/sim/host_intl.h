// The simulated cages' IntL signals as the access library's IntL source
// (library haltcv_simhost; see haltcv/tcv/intl.h). A host on the simulator installs
// it, as a host on real cages installs one that reads its control device:
// the access library then answers the lane flags of a quiet QSFP or CMIS
// module without a bus transaction. Without it, the access library reads the
// flags at every call, as on a host that cannot see IntL.
#ifndef HALTCV_SIM_HOST_INTL_H
#define HALTCV_SIM_HOST_INTL_H

#include "haltcv/sim/chassis.h"

namespace haltcv::sim {

/// Makes `chassis`'s cages the access library's IntL source: each i2c path
/// answers with the IntL of the module in its cage, "unknown" for SFPs,
/// empty cages and paths the chassis lacks. The chassis must outlive its
/// use: call useNoIntL() before it goes.
void useChassisIntL(Chassis& chassis);
/// Removes the source: the access library reads the flags at every call.
void useNoIntL();

} // namespace haltcv::sim

#endif // HALTCV_SIM_HOST_INTL_H
