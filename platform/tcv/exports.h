// Include this instead of hal_tcv_platform.h. The library is built with
// hidden visibility; only the functions declared in hal_tcv_platform.h,
// tcv_clock.h and the extension headers (include/haltcv/tcv: cdb.h, dwdm.h,
// facts.h, flags.h, handles.h, intl.h, memory.h, module_reset.h, module_status.h,
// readings.h, refusal.h, vdm.h)
// are exported, so
// its internals never collide with the symbols of the other libraries the
// HAL's process loads.
#ifndef HALTCV_TCV_EXPORTS_H
#define HALTCV_TCV_EXPORTS_H

#include <cstddef>
#include <cstdint>
#include <string>

#pragma GCC visibility push(default)
#include "hal_tcv_platform.h"
#include "haltcv/tcv/cdb.h"
#include "haltcv/tcv/dwdm.h"
#include "haltcv/tcv/facts.h"
#include "haltcv/tcv/flags.h"
#include "haltcv/tcv/handles.h"
#include "haltcv/tcv/intl.h"
#include "haltcv/tcv/memory.h"
#include "haltcv/tcv/module_reset.h"
#include "haltcv/tcv/module_status.h"
#include "haltcv/tcv/readings.h"
#include "haltcv/tcv/refusal.h"
#include "haltcv/tcv/vdm.h"
#include "tcv_clock.h"
#pragma GCC visibility pop

#endif // HALTCV_TCV_EXPORTS_H
