/* zlog.h when the build uses the system's libzlog: that header, plus the one
 * function this project adds. This directory comes first on the include path,
 * so `#include "zlog.h"` lands here and #include_next finds the system's. */
#ifndef HALTCV_ZLOG_SHIM_H
#define HALTCV_ZLOG_SHIM_H

#include_next <zlog.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when zlog_init has succeeded in this process and zlog_fini has not been
 * called since, else 0. */
int zlog_initialized(void);

#ifdef __cplusplus
}
#endif

#endif /* HALTCV_ZLOG_SHIM_H */
