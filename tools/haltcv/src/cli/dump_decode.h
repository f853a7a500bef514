// `haltcv decode FILE`: what a dump file (or a profile) holds, shown by the
// views `ethcfg`, `inventory`, `thresholds` and `dom` would show of a cage
// holding it: the module is plugged into a one-cage simulated chassis and
// read by the library, as on any cage, so every value is decoded by the same
// code that decodes a live module.
#ifndef HALTCV_TOOL_DUMP_DECODE_H
#define HALTCV_TOOL_DUMP_DECODE_H

#include <string>

#include <CLI/CLI.hpp>

#include "session/session.h"

namespace haltcv::tool {

struct DecodeOptions {
  std::string file;
  bool json = false;
};

CLI::App* addDecodeCommand(CLI::App& app, DecodeOptions& options);

/// Prints the views of the module in `options.file`; the library's own lines
/// go to `sink`.
int runDecode(const DecodeOptions& options, bool colour, EventSink sink);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_DUMP_DECODE_H
