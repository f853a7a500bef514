// The interactive console: commands (see Commands::help) read with line
// editing and history on a terminal, or line by line from any other input.
#ifndef HALTCV_TOOL_CONSOLE_H
#define HALTCV_TOOL_CONSOLE_H

#include "commands.h"

namespace haltcv::tool {

/// Reads commands until quit or the end of input. A failing command is
/// reported on standard error and the console goes on. Returns the number of
/// commands that failed.
unsigned runConsole(Commands& commands);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_CONSOLE_H
