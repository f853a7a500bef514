/*
 * Decodes a dump or profile by plugging it into a simulated one-cage chassis and printing four
 * views through the same session code used for live cages. runDecode loads the module file, builds
 * the chassis with oneCage, attaches the file name to its only cage, starts a Session on a
 * SimBackend, inserts and settles the module, then prints either one JSON document or a heading
 * followed by one table per view, in kDecodedViews order.
 */
#include "cli/dump_decode.h"

#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/completion.h"
#include "core/json_text.h"
#include "core/profile_list.h"
#include "haltcv/sim/profile.h"
#include "host/dump_capture.h"
#include "host/sim_backend.h"
#include "views/view_registry.h"

namespace haltcv::tool {

namespace {

// What `decode` shows, in this order.
constexpr const char* kDecodedViews[] = {"inventory", "ethcfg", "thresholds", "dom"};

// One card with one cage of a type the module fits; the module goes in
// afterwards, so its name is never read as chassis-file text.
ChassisDescription oneCage(const sim::ModuleImage& image) {
  // Only Sff8472 memory gets a ten-gigabit-ethernet port; any other standard gets
  // hundred-gigabit-ethernet.
  const bool sfp = image.standard() == sim::MemoryStandard::Sff8472;
  // The doubled braces are fmt escapes for literal YAML flow maps; only the port type is
  // substituted into the text.
  ChassisDescription chassis =
      parseChassis(fmt::format(R"(chassis: 1
cards:
  - slot: 1
    ports: [{{number: 1, type: {}}}]
    device-map:
      - {{port: 1, control-device: decode, index: 0, i2c-device: i2c-0, sff-index: 1}}
)",
                               sfp ? "ten-gigabit-ethernet" : "hundred-gigabit-ethernet"),
                   "decode chassis");
  return chassis;
}

} // namespace

CLI::App* addDecodeCommand(CLI::App& app, DecodeOptions& options) {
  CLI::App* decode = app.add_subcommand(
      "decode", "Show what a dump file holds, as the inventory, ethcfg, thresholds and dom "
                "views would show it in a cage (no chassis needed)");
  decode->add_option("file", options.file, "A dump (.hex, .bin) or a profile, or its name")
      ->type_name(kArgModule)
      ->required();
  decode->add_flag("--json", options.json, "JSON instead of tables; keys name their units");
  return decode;
}

int runDecode(const DecodeOptions& options, bool colour, EventSink sink) {
  sim::ModuleDefinition definition;
  try {
    definition = sim::loadModuleFile(options.file);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(withModuleSuggestion(options.file, e.what()));
  }
  ChassisDescription chassis = oneCage(definition.image);
  // The file name is set after parsing, so it never becomes part of the chassis text.
  chassis.cards.front().cages.front().module = options.file;
  Session session(chassis, std::make_unique<SimBackend>(chassis), Session::Options{},
                  std::move(sink));
  // Inserting and settling before reading any view makes the views show the module as inserted.
  session.insertAll();
  session.settle();

  const CaptureIdentity identity = identityOf(definition.image);
  if (options.json) {
    // ordered_json keeps insertion order: file and memory first, then the views in kDecodedViews
    // order.
    nlohmann::ordered_json out = jsonDocument(
        {{"file", options.file}, {"memory", sim::toString(*definition.image.standard())}});
    // The document says its schema_version once, not in each view.
    for (const char* name : kDecodedViews) {
      // Each name in kDecodedViews must be a registered view, since findView's result is used
      // directly.
      out[name] = viewJson(session, *findView(name), {});
      out[name].erase("schema_version");
    }
    fmt::print("{}\n", jsonText(out, 2));
    return 0;
  }
  fmt::print("{}: {} {} {}, {} memory, as simulated cage {} shows it\n", options.file,
             identity.vendor, identity.part_number, identity.serial,
             sim::toString(*definition.image.standard()), session.ports().front().names.interface);
  for (const char* name : kDecodedViews)
    fmt::print("\n{}:\n{}", name, viewTable(session, *findView(name), {}, colour));
  return 0;
}

} // namespace haltcv::tool
