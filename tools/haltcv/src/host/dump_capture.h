// Capturing a module on site: every page its memory advertises, read over the
// backend as the library would reach it, ready to be written in the
// simulator's dump format and replayed in the lab.
//
// What is read:
//   SFF-8472          A0h bytes 0-255; A2h lower and upper when byte 92 says
//                     the module has diagnostics, and A2h pages 01h and 02h
//                     when byte 64 advertises A2h paging
//   SFF-8636, CMIS    the lower memory and page 00h; then the upper pages the
//                     memory advertises (SFF-8636 01h, 02h, 03h; CMIS 01h, 02h
//                     and what page 01h lists: 03h, 04h, 05h, 10h-14h), bank 0
//                     only, as the dump format holds no other bank
// Upper pages other than the one in view need a page select, a write. When
// the backend refuses it (i2c-dev without --allow-write) those pages are left
// out and named; what was read is still returned. A page the module does not
// take (its select byte reads back otherwise) is left out and named too.
// After any select the module is set back to page 00h (bank 0).
//
// Reading the lower memory clears the module's latched flags, as any read of
// them does; the capture holds them as they were read.
#ifndef HALTCV_TOOL_DUMP_CAPTURE_H
#define HALTCV_TOOL_DUMP_CAPTURE_H

#include <chrono>
#include <string>
#include <vector>

#include "haltcv/sim/image.h"
#include "host/backend.h"

namespace haltcv::tool {

struct Capture {
  sim::ModuleImage image;            // the pages read, select bytes showing page 00h
  std::vector<sim::PageKey> missing; // advertised pages that could not be read
  bool refused_write = false;        // a page select was refused (no --allow-write)
  std::vector<std::string> notes;    // why pages are missing, one line each
};

/// Reads the module at `i2c_path`. Throws std::runtime_error when no module
/// answers, a read of lower memory or page 00h fails, or the identifier names
/// no memory map a dump can hold.
Capture captureModule(Backend& backend, const std::string& i2c_path);

/// Identity of a captured memory, as its header shows it; blanks trimmed.
struct CaptureIdentity {
  std::string vendor;
  std::string part_number;
  std::string serial;
};
CaptureIdentity identityOf(const sim::ModuleImage& image);

/// One line "key: value" of a dump header.
struct HeaderLine {
  std::string key;
  std::string value;
};

/// The header of a dump, one comment line each (without the "# " the dump
/// writer adds): `origin` (where and when it was taken), then what the module
/// says it is, the pages the dump holds and those it lacks.
std::string dumpHeader(const std::vector<HeaderLine>& origin, const Capture& capture);

/// "2026-12-13 05:40:12 UTC"
std::string formatUtc(std::chrono::system_clock::time_point time);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_DUMP_CAPTURE_H
