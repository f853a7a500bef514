/*
 * Forwards the tool's own I2C reads and writes to the host backend and records each on bus
 * activity. While an OwnBusScope is alive, a write covering register 127 first saves that
 * register's current value, once per path and device, and then notes the page written. Destroying
 * the scope writes back every saved value that changed. Scopes nest through outer_, and only the
 * innermost tracks writes.
 */
#include "own_bus.h"

#include <cerrno>

#include "backend.h"
#include "bus_activity.h"

namespace haltcv::tool {

namespace {

constexpr uint8_t kPageSelect = 127;
OwnBusScope* g_scope = nullptr;

bool writesPageSelect(uint8_t reg, uint32_t len) {
  // True when reg..reg+len-1 includes 127: reg 120 with len 8 reaches 127, while len 7 stops at
  // 126.
  return len > 0 && reg <= kPageSelect && reg + len > kPageSelect;
}

} // namespace

OwnBusScope::OwnBusScope() : outer_(g_scope) {
  g_scope = this;
}

OwnBusScope::~OwnBusScope() {
  g_scope = outer_;
  Backend* backend = hostBackend();
  if (backend == nullptr)
    return;
  for (Saved& saved : saved_) {
    // A page that was never changed, or was set back to its saved value, needs no restoring write.
    if (saved.written == saved.page)
      continue;
    const int result =
        backend->i2cWrite(saved.path.c_str(), saved.device, kPageSelect, &saved.page, 1);
    busActivity().transaction(saved.path.c_str(), true, result);
  }
}

bool OwnBusScope::active() {
  return g_scope != nullptr;
}

void OwnBusScope::beforeSelect(const char* path, uint8_t device) {
  for (const Saved& saved : saved_) {
    if (saved.path == path && saved.device == device)
      return;
  }
  uint8_t page = 0;
  const int result = hostBackend()->i2cRead(path, device, kPageSelect, &page, 1);
  busActivity().transaction(path, false, result);
  // A module that does not answer this read keeps no page the library relies on.
  if (result == 0)
    saved_.push_back({path, device, page, page});
}

void OwnBusScope::selected(const char* path, uint8_t device, uint8_t page) {
  for (Saved& saved : saved_) {
    if (saved.path == path && saved.device == device)
      saved.written = page;
  }
}

int ownI2cRead(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) {
  Backend* backend = hostBackend();
  if (backend == nullptr || path == nullptr)
    return -ENODEV;
  const int result = backend->i2cRead(path, device, reg, buf, len);
  busActivity().transaction(path, false, result);
  return result;
}

int ownI2cWrite(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) {
  Backend* backend = hostBackend();
  if (backend == nullptr || path == nullptr)
    return -ENODEV;
  const bool select = g_scope != nullptr && buf != nullptr && writesPageSelect(reg, len);
  if (select)
    g_scope->beforeSelect(path, device);
  const int result = backend->i2cWrite(path, device, reg, buf, len);
  busActivity().transaction(path, true, result);
  if (select && result == 0)
    g_scope->selected(path, device, buf[kPageSelect - reg]);
  return result;
}

} // namespace haltcv::tool
