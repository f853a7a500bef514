// The command language of the console and of scenario steps: plug, unplug,
// swap, poll, show, txdis, dwdm, fault, set, insert, remove, wait, time.
#ifndef HALTCV_TOOL_COMMANDS_H
#define HALTCV_TOOL_COMMANDS_H

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace haltcv::tool {

class Commands {
public:
  struct Output {
    std::FILE* out = stdout;
    bool colour = false;
  };

  Commands(Session& session, Output output) : session_(session), output_(output) {}

  /// Runs one command line. Returns false for quit/exit. Throws CommandError
  /// for anything wrong with the command; the session stays usable.
  bool run(std::string_view line);

  /// The command summary `help` prints.
  static std::string help();

  /// What the word at the end of `line` could be completed to: commands,
  /// views, ports (by their numbers), fault kinds, quantities.
  std::vector<std::string> completions(std::string_view line) const;

private:
  Session& session_;
  Output output_;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_COMMANDS_H
