/*
 * Carries out the console's firmware subcommands (show, download, run, commit and abort) on one
 * port. kActionNames maps the command words to FirmwareAction::Kind in both directions and
 * supplies the names offered for completion. runFirmwareAction refuses every action unless the
 * backend writes modules. It reads the image for a download and calls the module handle's CDB
 * operation, passing a ProgressBar as the progress callback. After a successful run it drops the
 * port's handle and lets the session settle. It reports the result as a JSON line, as a thrown
 * CommandError, or as a text line that ends with what the banks are now.
 */
#include "console/firmware_actions.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "core/command_error.h"
#include "core/firmware_text.h"
#include "core/json_text.h"
#include "core/standard_output.h"
#include "views/firmware_lines.h"
#include "views/view_registry.h"

namespace haltcv::tool {

namespace {

using Kind = FirmwareAction::Kind;
using Style = FirmwareOutput::Style;

struct ActionName {
  Kind kind;
  const char* name;
};

// The only place words and kinds meet; the three lookups below scan it in order.
constexpr ActionName kActionNames[] = {
    {Kind::Show, "show"},     {Kind::Download, "download"}, {Kind::Run, "run"},
    {Kind::Commit, "commit"}, {Kind::Abort, "abort"},
};

// Characters between the brackets of the text bar.
constexpr int kBarWidth = 30;

// Elapsed time on the session's clock, not the wall clock.
double secondsSince(Session& session, Duration start) {
  return std::chrono::duration<double>(session.now() - start).count();
}

// Reads the whole image as bytes; a file that cannot be opened or is empty raises a CommandError
// before any module is touched.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw CommandError(fmt::format("firmware file {}: cannot be read", path));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (bytes.empty())
    throw CommandError(fmt::format("firmware file {}: empty", path));
  return bytes;
}

/// "A 1.4.12 committed, B 2.0.0 running" with "invalid" where a bank is.
std::string banksText(const tcv_fw_info_t& info) {
  std::string text;
  const char* names[] = {"A", "B"};
  // The first mark is preceded by a space and each later one by a comma, so a running, committed
  // bank reads "bank A 1.4.12 running, committed" and an invalid one "bank B 2.0.0 invalid".
  for (unsigned i = 0; i < 2; ++i) {
    const tcv_fw_bank_t& b = info.bank[i];
    std::string marks;
    for (const auto& [on, word] :
         {std::pair{b.running, "running"}, {b.committed, "committed"}, {!b.valid, "invalid"}})
      if (on)
        marks += std::string(marks.empty() ? " " : ", ") + word;
    text +=
        fmt::format("{}bank {} {}{}", i == 0 ? "" : "; ", names[i], versionText(b.version), marks);
  }
  return text;
}

// Fails with a CommandError when the session has no open handle for the port.
ModuleHandle& moduleOf(Session& session, PortState& port) {
  ModuleHandle* module = session.module(port);
  if (module == nullptr)
    throw CommandError(fmt::format("{}: no open module", port.names.interface));
  return *module;
}

// The download's progress callback: with the JsonLines style each call prints one JSON line, with
// the ProgressBar style each call redraws the same terminal line through '\r', and with any other
// style it prints nothing; it keeps a reference to the output, which must outlive it.
class ProgressBar {
public:
  ProgressBar(const FirmwareOutput& output, const std::string& interface)
      : output_(output), interface_(interface) {}

  void operator()(std::size_t done, std::size_t total) {
    if (output_.style == Style::JsonLines) {
      fmt::print(output_.out, "{}\n", jsonText(progressLine(interface_, done, total)));
      flushOutput(output_.out);
    } else if (output_.style == Style::ProgressBar && total > 0) {
      // With 512 of 2048 bytes done: 512*30/2048 = 7 '#' and 23 '-', at 25%; the total > 0 test
      // above keeps this free of division by zero.
      const auto filled = static_cast<int>(done * kBarWidth / total);
      fmt::print(output_.out, "\rdownloading [{}{}] {:3}% {}/{} bytes",
                 std::string(static_cast<std::size_t>(filled), '#'),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), '-'), done * 100 / total,
                 done, total);
      flushOutput(output_.out);
      drawn_ = true;
    }
  }
  // Closes the redrawn line so that what follows starts on a fresh one, but only if a bar was
  // actually drawn.
  void end() {
    if (drawn_)
      fmt::print(output_.out, "\n");
    drawn_ = false;
  }

private:
  const FirmwareOutput& output_;
  std::string interface_;
  bool drawn_ = false;
};

// The "firmware" view restricted to this one port; the JSON is indented by 2.
void show(Session& session, PortState& port, const FirmwareOutput& output) {
  const ViewDef& view = *findView("firmware");
  if (output.json)
    fmt::print(output.out, "{}\n", jsonText(viewJson(session, view, {&port}), 2));
  else
    fmt::print(output.out, "{}", viewTable(session, view, {&port}, output.colour));
}

} // namespace

const std::vector<std::string>& firmwareActionNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const ActionName& a : kActionNames)
      all.emplace_back(a.name);
    return all;
  }();
  return names;
}

std::optional<Kind> firmwareActionKind(const std::string& word) {
  for (const ActionName& a : kActionNames)
    if (word == a.name)
      return a.kind;
  return std::nullopt;
}

// "" for a kind that has no entry in the table.
const char* firmwareActionName(Kind kind) {
  for (const ActionName& a : kActionNames)
    if (a.kind == kind)
      return a.name;
  return "";
}

// A one-line account of what the action is about to do; Show leaves the switch and takes the last
// return.
std::string firmwareActionSummary(const PortState& port, const FirmwareAction& action) {
  const std::string& where = port.names.interface;
  switch (action.kind) {
  case Kind::Download:
    return fmt::format("download {} to the inactive bank of {}", action.file, where);
  case Kind::Run:
    return fmt::format("run the inactive image of {} (the module resets, traffic stops)", where);
  case Kind::Commit:
    return fmt::format("commit the running image of {} (the module starts it from now on)", where);
  case Kind::Abort:
    return fmt::format("end the download to {} (the inactive bank stays invalid)", where);
  case Kind::Show:
    break;
  }
  return fmt::format("show the firmware of {}", where);
}

void runFirmwareAction(Session& session, PortState& port, const FirmwareAction& action,
                       const FirmwareOutput& output) {
  const std::string& interface = port.names.interface;
  // Show gets its own message because merely reading the banks needs CDB commands; every other
  // kind is stopped by the check below.
  if (action.kind == Kind::Show && !session.backend().writesModules())
    throw CommandError(fmt::format("{}: reading the firmware banks takes CDB commands, which "
                                   "write to the module: the tool only reads unless "
                                   "--allow-write is given",
                                   interface));
  if (!session.backend().writesModules())
    throw CommandError(fmt::format("{}: firmware {} writes to the module: the tool only reads "
                                   "unless --allow-write is given",
                                   interface, firmwareActionName(action.kind)));
  if (action.kind == Kind::Show) {
    show(session, port, output);
    return;
  }
  // The image is read before the module is looked up, so a bad file fails without the module being
  // touched.
  const std::vector<uint8_t> file =
      action.kind == Kind::Download ? readFile(action.file) : std::vector<uint8_t>();
  ModuleHandle& module = moduleOf(session, port);
  const Duration start = session.now();
  tcv_cdb_outcome_t outcome{};
  int rc = 0;
  ProgressBar progress(output, interface);
  switch (action.kind) {
  case Kind::Download:
    // std::ref passes this object rather than a copy, so the drawn_ flag set while drawing is the
    // one end() reads.
    rc = module.downloadFirmware(file, action.mechanism, std::ref(progress), outcome);
    // Called whether or not the download succeeded, so a failure message does not land on the
    // bar's line.
    progress.end();
    break;
  case Kind::Run:
    rc = module.runFirmware(action.delay_ms, outcome);
    break;
  case Kind::Commit:
    rc = module.commitFirmware(outcome);
    break;
  case Kind::Abort:
    rc = module.abortFirmware(outcome);
    break;
  case Kind::Show:
    break;
  }
  // Measured before the handle is reopened, so it covers only the CDB operation.
  const double seconds = secondsSince(session, start);
  const char* name = firmwareActionName(action.kind);
  // The module has reset: the tool's handle opens it again, and the
  // library's polls notice it.
  if (action.kind == Kind::Run && rc == 0) {
    port.module.reset();
    session.settle();
  }
  // What the banks are now, as the module tells (nothing when it does not).
  const FirmwareFacts* facts = nullptr;
  // Bank facts come only after success and only from a handle the session can give now; they count
  // only when their info_error is 0.
  if (rc == 0)
    if (ModuleHandle* now = session.module(port); now != nullptr)
      facts = &now->firmware();
  const tcv_fw_info_t* info = facts != nullptr && facts->info_error == 0 ? &facts->info : nullptr;
  // The result line is printed before a failure is thrown, so a JSON reader sees failed steps too.
  if (output.style == Style::JsonLines) {
    fmt::print(output.out, "{}\n",
               jsonText(resultLine(interface, name, rc, outcome, seconds, info)));
    flushOutput(output.out);
  }
  if (rc != 0)
    throw CommandError(
        fmt::format("{}: firmware {}: {}", interface, name, firmwareErrorText(rc, outcome)));
  // In JSON mode the result line above is the whole report.
  if (output.style == Style::JsonLines)
    return;
  // The banks text follows "; " and is left out when the module gave no bank info.
  const std::string banks = info != nullptr ? "; " + banksText(*info) : "";
  switch (action.kind) {
  case Kind::Download:
    fmt::print(output.out, "{}: {} downloaded, {} bytes in {:.3f} s{}\n", interface, action.file,
               file.size(), seconds, banks);
    break;
  case Kind::Run:
    fmt::print(output.out, "{}: inactive image running after the reset ({:.3f} s){}\n", interface,
               seconds, banks);
    break;
  case Kind::Commit:
    fmt::print(output.out, "{}: running image committed{}\n", interface, banks);
    break;
  case Kind::Abort:
    fmt::print(output.out, "{}: download ended{}\n", interface, banks);
    break;
  case Kind::Show:
    break;
  }
  flushOutput(output.out);
}

} // namespace haltcv::tool
