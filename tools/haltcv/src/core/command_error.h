// A fault in a command (unknown port, refused action): the command fails, the
// run goes on. Thrown from any layer, caught where a command is run.
#ifndef HALTCV_TOOL_COMMAND_ERROR_H
#define HALTCV_TOOL_COMMAND_ERROR_H

#include <stdexcept>

namespace haltcv::tool {

class CommandError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_COMMAND_ERROR_H
