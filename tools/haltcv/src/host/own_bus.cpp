/*
 * Provides the i2c callbacks for the tool's handles, passing every transfer to the backend and
 * reporting it to busActivity(). While an OwnBusScope is alive, g_scope points to the innermost
 * one and outer_ links to the one it replaced. A write that covers byte 127 first makes the scope
 * save that device's current page, and the scope's destructor writes back each saved page the tool
 * changed. g_tool_page outlives scopes and records the tool's last page per bus and device, so
 * that an upper-page read in a later scope first re-selects that page through reselect().
 */
#include "host/own_bus.h"

#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "host/backend.h"
#include "host/bus_activity.h"

namespace haltcv::tool {

namespace {

constexpr uint8_t kPageSelect = 127;
OwnBusScope* g_scope = nullptr;
// The page the tool's handles last selected, per bus and device address.
std::map<std::pair<std::string, uint8_t>, uint8_t> g_tool_page;

bool writesPageSelect(uint8_t reg, uint32_t len) {
  // True when the written range covers byte 127: reg 126 with len 2 reaches 128 and counts, while
  // reg 128 does not.
  return len > 0 && reg <= kPageSelect && reg + len > kPageSelect;
}

} // namespace

OwnBusScope::OwnBusScope() : outer_(g_scope) {
  g_scope = this;
}

OwnBusScope::~OwnBusScope() {
  // The outer scope, if any, becomes current again before the restore writes, which go straight to
  // the backend.
  g_scope = outer_;
  Backend* backend = hostBackend();
  if (backend == nullptr)
    return;
  for (Saved& saved : saved_) {
    // Skips devices whose last written page equals the saved one; a failed restore write is only
    // reported, not retried.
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
  // Only the first select on a bus and device in this scope saves the original page.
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
  // Records the tool's page so the destructor knows whether a restore is needed; a device with no
  // saved entry is left as it is.
  for (Saved& saved : saved_) {
    if (saved.path == path && saved.device == device)
      saved.written = page;
  }
}

void OwnBusScope::reselect(const char* path, uint8_t device, uint8_t page) {
  for (const Saved& saved : saved_) {
    if (saved.path == path && saved.device == device)
      return; // selected in this scope already
  }
  // Saves the module's current page first, then writes the tool's page only where it differs; if
  // that read fails there is no entry, and nothing is written.
  beforeSelect(path, device);
  for (Saved& saved : saved_) {
    if (saved.path != path || saved.device != device || saved.page == page)
      continue;
    uint8_t byte = page;
    const int result = hostBackend()->i2cWrite(path, device, kPageSelect, &byte, 1);
    busActivity().transaction(path, true, result);
    if (result == 0)
      saved.written = page;
  }
}

int ownI2cRead(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) {
  Backend* backend = hostBackend();
  if (backend == nullptr || path == nullptr)
    return -ENODEV;
  // Only registers above 127 depend on the selected page, and reselect() acts once per device in
  // each scope.
  if (g_scope != nullptr && reg > kPageSelect && len > 0) {
    const auto it = g_tool_page.find({path, device});
    if (it != g_tool_page.end())
      g_scope->reselect(path, device, it->second);
  }
  const int result = backend->i2cRead(path, device, reg, buf, len);
  busActivity().transaction(path, false, result);
  return result;
}

int ownI2cWrite(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) {
  Backend* backend = hostBackend();
  if (backend == nullptr || path == nullptr)
    return -ENODEV;
  // buf must not be null, because the page byte is taken from it after the write.
  const bool select = g_scope != nullptr && buf != nullptr && writesPageSelect(reg, len);
  if (select)
    g_scope->beforeSelect(path, device);
  const int result = backend->i2cWrite(path, device, reg, buf, len);
  busActivity().transaction(path, true, result);
  if (select && result == 0) {
    // The page byte's index in the buffer: reg 126 with len 2 takes buf[1].
    g_scope->selected(path, device, buf[kPageSelect - reg]);
    g_tool_page[{path, device}] = buf[kPageSelect - reg];
  }
  return result;
}

} // namespace haltcv::tool
