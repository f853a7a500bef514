/*
 * Registers `export`, checks its options and starts the exporter. The listen address and --for are
 * parsed by helpers that throw UsageError, so checkExportOptions, which needs no session, and
 * runExportCommand, which runs with one, share the same rules; runExportCommand parses both again
 * to get their values.
 */
#include "cli/export_command.h"

#include <fmt/format.h>

#include "cli/command_line.h"
#include "core/run_limits.h"
#include "core/text.h"
#include "export/exporter.h"

namespace haltcv::tool {
namespace {

ListenAddress listenAddress(const std::string& text) {
  const auto address = parseListenAddress(text);
  // parseListenAddress gives an empty optional for text it cannot read, such as a missing port.
  if (!address)
    throw UsageError(
        fmt::format("--listen {}: give ADDRESS:PORT, such as 127.0.0.1:9781 or [::1]:9781", text),
        "export");
  return *address;
}

std::optional<Duration> exportDuration(const std::string& text, Duration interval) {
  // An empty --for means serve until stopped.
  if (text.empty())
    return std::nullopt;
  const auto d = parseDuration(text);
  // A zero duration such as "0s" is refused like unreadable text.
  if (!d || d->count() == 0)
    throw UsageError(fmt::format("--for {}: give a duration such as 500ms or 2s", text), "export");
  // runLimitFault compares the duration with the interval and returns a non-empty message when the
  // run would exceed its limits.
  if (const std::string excess = runLimitFault(interval, *d); !excess.empty())
    throw UsageError(excess, "export");
  return d;
}

} // namespace

CLI::App* addExportCommand(CLI::App& app, ExportCommandOptions& options) {
  CLI::App* command = app.add_subcommand(
      "export", "Serve the cages' state over HTTP until stopped: Prometheus metrics on "
                "/metrics, OpenConfig-shaped JSON on /openconfig, /healthz; the modules are "
                "read once per --interval whatever the number of scrapes");
  // The default is set before add_option so capture_default_str shows it in --help.
  options.listen = kDefaultListen;
  command
      ->add_option("--listen", options.listen,
                   "ADDRESS:PORT to serve on (port 0: any free port, said on standard output)")
      ->capture_default_str();
  command->add_option("--for", options.duration,
                      "Stop after this long (real time); SIGTERM or Ctrl-C end it otherwise");
  // An empty group hides --fail-on from help; it is accepted only to be refused with a message of
  // its own.
  command->add_option("--fail-on", options.fail_on)->group("");
  return command;
}

void checkExportOptions(const ExportCommandOptions& options, Duration interval) {
  if (!options.fail_on.empty())
    throw UsageError("--fail-on does not apply to export: it serves until stopped and exits 0",
                     "export");
  // The results are dropped; these calls are made only for the usage errors they throw.
  listenAddress(options.listen);
  exportDuration(options.duration, interval);
}

int runExportCommand(Session& session, const ExportCommandOptions& options, Duration interval) {
  ExportOptions exporter;
  exporter.listen = listenAddress(options.listen);
  exporter.duration = exportDuration(options.duration, interval);
  return runExport(session, exporter);
}

} // namespace haltcv::tool
