// The module and chassis simulator, whole.
#ifndef HALTCV_SIM_SIM_H
#define HALTCV_SIM_SIM_H

#include "haltcv/sim/bus.h"
#include "haltcv/sim/cdb.h"
#include "haltcv/sim/chassis.h"
#include "haltcv/sim/copper_phy.h"
#include "haltcv/sim/firmware.h"
#include "haltcv/sim/image.h"
#include "haltcv/sim/module.h"
#include "haltcv/sim/power_on.h"
#include "haltcv/sim/profile.h"
#include "haltcv/sim/types.h"

#endif // HALTCV_SIM_SIM_H
