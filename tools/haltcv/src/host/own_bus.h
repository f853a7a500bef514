// The bus of the tool's own access-library handles. The tool opens a handle of
// its own on a module the library already holds (module_handle.h), to read
// what the library's records cannot carry. Both handles then share one
// module, and the library's handle remembers which upper page it selected
// last and skips the select when it needs that page again. So every call on
// the tool's handle runs inside an OwnBusScope: the first page select the
// tool's handle writes on a device is preceded by a read of the page select
// byte, and the scope writes that byte back at its end. The library's handle
// then finds the module as it left it. The tool's handle remembers its page
// the same way, so a read of an upper page in a later scope first puts back
// the page the tool's handle selected last (and the scope restores the
// library's at its end).
#ifndef HALTCV_TOOL_OWN_BUS_H
#define HALTCV_TOOL_OWN_BUS_H

#include <cstdint>
#include <string>
#include <vector>

namespace haltcv::tool {

/// The callbacks handed to tcv_create for the tool's handles: the backend of
/// the host functions, counted in busActivity() like the library's traffic.
int ownI2cRead(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len);
int ownI2cWrite(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len);

class OwnBusScope {
public:
  OwnBusScope();
  /// Writes back every page select byte the tool's handle changed.
  ~OwnBusScope();
  OwnBusScope(const OwnBusScope&) = delete;
  OwnBusScope& operator=(const OwnBusScope&) = delete;

  /// True while a scope is alive: what the access library reports then comes
  /// from the tool's own handle (a checksum mismatch the library's handle has
  /// reported already), not from anything the library did.
  static bool active();

private:
  friend int ownI2cRead(const char*, uint8_t, uint8_t, uint8_t*, uint32_t);
  friend int ownI2cWrite(const char*, uint8_t, uint8_t, uint8_t*, uint32_t);
  struct Saved {
    std::string path;
    uint8_t device = 0;
    uint8_t page = 0;    // the byte before the tool's handle wrote it
    uint8_t written = 0; // what it wrote last
  };
  void beforeSelect(const char* path, uint8_t device);
  void selected(const char* path, uint8_t device, uint8_t page);
  /// Before the first upper-page read of this scope on a device: selects
  /// `page`, the one the tool's handle believes selected, when the module
  /// has another.
  void reselect(const char* path, uint8_t device, uint8_t page);

  std::vector<Saved> saved_;
  OwnBusScope* outer_ = nullptr;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_OWN_BUS_H
