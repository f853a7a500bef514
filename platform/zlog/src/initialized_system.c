/* zlog_initialized() over the system's libzlog, which keeps its state private.
 * Its zlog_get_category returns NULL exactly while zlog is not initialised;
 * asking for a category has no other effect than creating an empty one. */
#include "zlog.h"

int zlog_initialized(void) {
  return zlog_get_category("haltcv_zlog_probe") != NULL ? 1 : 0;
}
