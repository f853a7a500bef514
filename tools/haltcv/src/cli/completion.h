// Shell completion: `haltcv __complete WORD...` prints, one a line, what the
// last word may become, from the same commands and options as --help, and
// the interfaces of the chassis in use. The bash completion
// (completion/haltcv.bash) asks the tool so, and holds no list of its own.
#ifndef HALTCV_TOOL_COMPLETION_H
#define HALTCV_TOOL_COMPLETION_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace haltcv::tool {

/// The word that asks for completion, given as the first argument.
inline constexpr const char* kCompleteCommand = "__complete";

/// What the last of `words` (the command line after the program name, the
/// last word being typed) may become. kFileCandidate alone: a file name.
std::vector<std::string> completions(const CLI::App& app, const std::vector<std::string>& words);

inline constexpr const char* kFileCandidate = "<file>";

} // namespace haltcv::tool

#endif // HALTCV_TOOL_COMPLETION_H
