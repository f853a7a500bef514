/*
 * Registers `dump` and runs it two ways: from a shipped profile or dump file with no chassis
 * (runProfileDump), or by capturing the module in one session cage (runDump). Both paths fill a
 * Capture, build a header of key/value pairs with dumpHeader, and pass the image to writeDump,
 * which picks hex or raw bytes by the output's extension and reports write failures with the
 * system's reason. runProfileDump refuses an interface and runDump needs exactly one; runDump
 * returns 1, after writing, when the capture lists missing pages.
 */
#include "cli/dump_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

#include "cli/command_line.h"
#include "cli/completion.h"
#include "core/port_refs.h"
#include "core/profile_list.h"
#include "haltcv/sim/profile.h"
#include "host/dump_capture.h"

namespace haltcv::tool {

namespace {

// A .bin file gets the raw bytes (no header: the format has no room for
// one); anything else the hex form.
void writeDump(const std::string& output, const sim::ModuleImage& image,
               const std::string& header) {
  // An empty output is standard output, which always gets the hex form with its header; a short
  // fwrite or a failed flush is an error.
  if (output.empty()) {
    const std::string text = sim::toHexDump(image, header);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      throw std::runtime_error("cannot write the dump to standard output");
    return;
  }
  std::string bytes;
  // Only the exact extension ".bin" picks raw bytes, so "dump.hex" and "dump" both get hex text,
  // and a .bin file drops the header.
  if (std::filesystem::path(output).extension() == ".bin") {
    const std::vector<uint8_t> binary = sim::toBinaryDump(image);
    bytes.assign(binary.begin(), binary.end());
  } else {
    bytes = sim::toHexDump(image, header);
  }
  // Written by hand, so that a failure says its reason.
  const auto fail = [&output]() {
    throw std::runtime_error(fmt::format("cannot write {}: {}", output, std::strerror(errno)));
  };
  // O_TRUNC replaces an existing file's content; a new file gets mode 0644 less the umask.
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0)
    fail();
  // write may take fewer bytes than asked, so the loop advances done by n until every byte is out;
  // an EINTR retries the same span.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A zero return carries no errno, so EIO stands in to give the message a reason; the error
      // is saved because close may change errno.
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      errno = error;
      fail();
    }
    done += static_cast<std::size_t>(n);
  }
  // A failing close is reported too, since an error from an earlier write can surface only there.
  if (::close(fd) != 0)
    fail();
}

} // namespace

CLI::App* addDumpCommand(CLI::App& app, DumpOptions& options) {
  CLI::App* dump = app.add_subcommand(
      "dump", "Read the module in a cage, every page it advertises, and write it in the "
              "simulator's dump format (replay it with 'plug PORT FILE' or 'module: FILE')");
  // interface is a list so that "ten-gigabit-ethernet 1/3/5" given as two words still names one
  // cage; the type names drive shell completion.
  dump->add_option("interface", options.interface,
                   "The cage: 'ten-gigabit-ethernet 1/3/5' or its numbers, 1/3/5")
      ->type_name(kArgInterface);
  dump->add_option("-o,--output", options.output,
                   "Write here instead of standard output (.bin: raw bytes, else hex)")
      ->type_name(kArgFile);
  dump->add_option("--profile", options.profile,
                   "Dump a shipped profile (or dump file) as the module is at insertion, "
                   "instead of a cage")
      ->type_name(kArgModule);
  return dump;
}

int runProfileDump(const DumpOptions& options) {
  if (!options.interface.empty())
    throw UsageError("give an interface or --profile, not both", "dump");
  std::filesystem::path source;
  Capture capture;
  try {
    // The file is resolved once for its name in the header and loaded for its image; an
    // invalid_argument from either becomes a runtime error with a suggested module name.
    source = sim::findModuleFile(options.profile);
    capture.image = sim::loadModuleFile(options.profile).image;
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(withModuleSuggestion(options.profile, e.what()));
  }
  writeDump(options.output, capture.image,
            dumpHeader({{"profile", source.filename().string()}}, capture));
  return 0;
}

int runDump(Session& session, const DumpOptions& options) {
  if (options.interface.empty())
    throw UsageError("name the interface whose module to read, or --profile NAME", "dump");
  const std::vector<std::string> refs = portRefs(options.interface);
  // portRefs may turn the words into several cages; the second is named in the message so the user
  // sees what was extra.
  if (refs.size() > 1)
    throw UsageError(fmt::format("'{}': dump reads one cage; name it alone, or run dump once per "
                                 "cage",
                                 refs[1]),
                     "dump");
  const std::string& ref = refs.front();
  const PortState* found = nullptr;
  try {
    found = &session.port(ref);
  } catch (const CommandError& e) {
    throw UsageError(e.what(), "dump");
  }
  const PortState& port = *found;
  // The time is taken before the capture, so the header says when reading began.
  const auto taken = std::chrono::system_clock::now();
  Capture capture;
  try {
    capture = captureModule(session.backend(), port.names.i2c_path);
  } catch (const std::runtime_error& e) {
    // Capture errors are prefixed with the interface name, since the session may hold many cages.
    throw std::runtime_error(fmt::format("{}: {}", port.names.interface, e.what()));
  }
  const std::string header =
      dumpHeader({{"time", formatUtc(taken)},
                  {"interface", port.names.interface},
                  {"bus", fmt::format("{} {}", session.backend().name(), port.names.i2c_path)}},
                 capture);
  // The dump is written even when pages are missing, holding what was read.
  writeDump(options.output, capture.image, header);
  if (capture.missing.empty())
    return 0;
  // Standard output is flushed first so that, on one terminal, the dump appears before the notes
  // on standard error.
  std::fflush(stdout);
  fmt::print(stderr, "haltcv: dump of {} is incomplete; {} holds the pages that could be read\n",
             port.names.interface, options.output.empty() ? "it" : options.output);
  for (const std::string& note : capture.notes)
    fmt::print(stderr, "haltcv: {}\n", note);
  return 1;
}

} // namespace haltcv::tool
