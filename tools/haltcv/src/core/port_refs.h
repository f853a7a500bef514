// Ports named on a command line: "1/3/5", "ten-gigabit-ethernet 1/3/5" as two
// words or one quoted word, several of them one after the other.
#ifndef HALTCV_TOOL_PORT_REFS_H
#define HALTCV_TOOL_PORT_REFS_H

#include <string>
#include <vector>

namespace haltcv::tool {

/// The words grouped into one reference per port: a port type word takes the
/// word after it ("ten-gigabit-ethernet", "1/3/5"); any other word is a port
/// of its own.
std::vector<std::string> portRefs(const std::vector<std::string>& words);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_PORT_REFS_H
