// The interactive console: commands (see Commands::help) read with line
// editing and history on a terminal, or line by line from any other input.
#ifndef HALTCV_TOOL_CONSOLE_H
#define HALTCV_TOOL_CONSOLE_H

#include "console/commands.h"

namespace haltcv::tool {

/// Reads commands until quit or the end of input. On a terminal a failing
/// command is reported on standard error and the console goes on. A script
/// (any other input) stops at its first failing command, reported as
/// "LINE: error: ...", unless `keep_going`. Returns the number of the
/// script's commands that failed (0 on a terminal).
unsigned runConsole(Commands& commands, bool keep_going = false);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_CONSOLE_H
