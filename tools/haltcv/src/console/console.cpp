#include "console/console.h"

#include <histedit.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "core/standard_output.h"
#include "core/text.h"

namespace haltcv::tool {

namespace {

const char* prompt(EditLine*) {
  return "haltcv> ";
}

// Tab: completes the word before the cursor as far as the candidates agree,
// and lists them when that adds nothing.
unsigned char complete(EditLine* el, int) {
  void* data = nullptr;
  el_get(el, EL_CLIENTDATA, &data);
  const auto* commands = static_cast<const Commands*>(data);
  const LineInfo* info = el_line(el);
  const std::string before(info->buffer, static_cast<std::size_t>(info->cursor - info->buffer));
  const auto candidates = commands->completions(before);
  if (candidates.empty())
    return CC_ERROR;
  const std::size_t start =
      before.find_last_of(" \t") == std::string::npos ? 0 : before.find_last_of(" \t") + 1;
  const std::size_t typed = before.size() - start;
  std::string common = candidates.front();
  for (const auto& candidate : candidates) {
    std::size_t n = 0;
    while (n < common.size() && n < candidate.size() && common[n] == candidate[n])
      ++n;
    common.resize(n);
  }
  if (candidates.size() == 1)
    common += ' ';
  if (common.size() > typed) {
    el_insertstr(el, common.substr(typed).c_str());
    return CC_REFRESH;
  }
  fmt::print("\n");
  for (const auto& candidate : candidates)
    fmt::print("{}  ", candidate);
  fmt::print("\n");
  std::fflush(stdout);
  return CC_REDISPLAY;
}

// Runs one line; false once the user asked to quit. A failure is said on
// standard error, after `where` ("12: " for a script's line 12).
bool execute(Commands& commands, const std::string& line, unsigned& failures,
             const std::string& where = {}) {
  try {
    return commands.run(line);
  } catch (const CommandError& e) {
    ++failures;
    std::fflush(stdout);
    fmt::print(stderr, "{}error: {}\n", where, printableText(e.what()));
    std::fflush(stderr);
  }
  return true;
}

// libedit on a terminal: emacs key bindings, history kept across runs in
// ~/.haltcv_history.
unsigned interactive(Commands& commands) {
  EditLine* el = el_init("haltcv", stdin, stdout, stderr);
  History* history = ::history_init();
  HistEvent event;
  ::history(history, &event, H_SETSIZE, 1000);
  ::history(history, &event, H_SETUNIQUE, 1);
  el_set(el, EL_PROMPT, &prompt);
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_HIST, ::history, history);
  el_set(el, EL_CLIENTDATA, static_cast<void*>(&commands));
  // The wide form keeps the two names as given; the narrow one copies them and
  // never frees the copies.
  el_wset(el, EL_ADDFN, L"haltcv-complete", L"Complete the word before the cursor", &complete);
  el_set(el, EL_BIND, "^I", "haltcv-complete", nullptr);
  el_source(el, nullptr); // the user's ~/.editrc, when there is one

  std::string history_file;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    history_file = std::string(home) + "/.haltcv_history";
    ::history(history, &event, H_LOAD, history_file.c_str());
  }

  unsigned failures = 0;
  for (;;) {
    int count = 0;
    const char* raw = el_gets(el, &count);
    if (raw == nullptr || count <= 0) {
      fmt::print("\n");
      break;
    }
    const std::string line(trim(raw));
    if (line.empty())
      continue;
    ::history(history, &event, H_ENTER, line.c_str());
    if (!execute(commands, line, failures))
      break;
  }

  if (!history_file.empty())
    ::history(history, &event, H_SAVE, history_file.c_str());
  ::history_end(history);
  el_end(el);
  return failures;
}

// Any other input, a script for one: each command is echoed after the
// prompt, so the transcript reads like a terminal session.
unsigned scripted(Commands& commands, bool keep_going) {
  unsigned failures = 0;
  std::string raw;
  for (unsigned number = 1; std::getline(std::cin, raw); ++number) {
    const std::string line(trim(raw));
    if (line.empty() || line.front() == '#')
      continue;
    fmt::print("haltcv> {}\n", line);
    flushOutput(stdout);
    const unsigned before = failures;
    if (!execute(commands, line, failures, fmt::format("{}: ", number)))
      break;
    // What follows a failed step would run on a state nobody meant.
    if (failures > before && !keep_going)
      break;
  }
  return failures;
}

} // namespace

unsigned runConsole(Commands& commands, bool keep_going) {
  // On a terminal the person saw each failure as it came: no failed run.
  if (::isatty(STDIN_FILENO) != 0) {
    interactive(commands);
    return 0;
  }
  return scripted(commands, keep_going);
}

} // namespace haltcv::tool
