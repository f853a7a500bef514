// Shell completion: `haltcv __complete WORD...` prints, one a line, what the
// last word may become, from the same commands and options as --help, and
// the interfaces of the chassis in use. The bash completion
// (completion/haltcv.bash) asks the tool so, and holds no list of its own.
//
// What an argument's value may be comes from its type name, the word --help
// shows after it: a command tags an argument with one of the kArg* names
// (option->type_name(kArgFile)) and its completion follows. Values listed by
// a validator (IsMember) are offered as they are; any other type offers
// nothing.
#ifndef HALTCV_TOOL_COMPLETION_H
#define HALTCV_TOOL_COMPLETION_H

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace haltcv::tool {

/// The word that asks for completion, given as the first argument.
inline constexpr const char* kCompleteCommand = "__complete";

/// Type names of arguments, and what completion offers for each.
inline constexpr const char* kArgFile = "FILE";           // file names
inline constexpr const char* kArgModule = "MODULE";       // profile and dump names, files
inline constexpr const char* kArgInterface = "INTERFACE"; // the chassis's cages: 1/3/5
inline constexpr const char* kArgDuration = "DURATION";   // nothing: 500ms, 2s
inline constexpr const char* kArgCommand = "COMMAND";     // the tool's commands

/// What the last of `words` (the command line after the program name, the
/// last word being typed) may become. A kFileCandidate line among them: file
/// names too. `modules` gives the profile and dump names (asked only when an
/// argument takes one).
std::vector<std::string> completions(const CLI::App& app, const std::vector<std::string>& words,
                                     const std::function<std::vector<std::string>()>& modules);

inline constexpr const char* kFileCandidate = "<file>";

} // namespace haltcv::tool

#endif // HALTCV_TOOL_COMPLETION_H
