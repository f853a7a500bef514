// The views of `show`, one table of columns each (see view_registry.h). A
// column takes its value from the cage (PortView): the library's records for
// what the library reports (identity, status, its compliance flags, the
// state machine), the tool's own handle for what the records cannot say
// (medium, lengths, lanes, signalling rate, compliance names, monitors the
// module implements, values over their full range).
//
// This file holds what every view shares (the head of each cage) and the
// registry; each view's columns are in a file of their own.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/monitor_names.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"
#include "views/view_parts.h"

namespace haltcv::tool {

namespace view_parts {

std::string vendorText(const char* text) {
  return std::string(trim(text));
}

// The JSON head of every cage, whatever the view; `shown` names the head
// columns this view also puts in its table ("Cage", "Presence").
std::vector<Column> head(std::initializer_list<std::string_view> shown) {
  const auto shows = [&](std::string_view header) {
    return std::find(shown.begin(), shown.end(), header) != shown.end() ? header
                                                                        : std::string_view();
  };
  return {
      C("Interface", "interface", "the interface, as the library names it",
        [](Row& r) {
          return text(r.port.port.names.interface);
        }).needs(Needs::Nothing),
      C("", "limid", "the library's logical interface id",
        [](Row& r) {
          return integer(r.port.port.limid);
        }).needs(Needs::Nothing),
      C("", "slot", "the card's slot",
        [](Row& r) {
          return integer(r.port.port.card->slot);
        }).needs(Needs::Nothing),
      C("", "port", "the port's number on its card",
        [](Row& r) {
          return integer(r.port.port.cage->port);
        }).needs(Needs::Nothing),
      C(shows("Cage"), "cage",
        "how the host functions reach the cage: control device and index (the table shows "
        "DEVICE#INDEX), i2c device path, SFF index",
        [](Row& r) {
          const PortState& p = r.port.port;
          return jsonValue({{"control_device", p.names.control_device},
                            {"index", p.cage->index},
                            {"i2c_device", p.names.i2c_path},
                            {"sff_index", p.cage->sff_index}},
                           fmt::format("{}#{}", p.cage->control_device, p.cage->index));
        }).needs(Needs::Nothing),
      C(shows("Presence"), "presence",
        "present (the library holds the open module), absent, unreadable (present, but it "
        "could not be opened), card-out, or unknown (its bus cannot be used)",
        [](Row& r) {
          const std::string word = r.port.presenceWord();
          const Tone tone = word == "present"                           ? Tone::Good
                            : word == "unreadable" || word == "unknown" ? Tone::Alarm
                                                                        : Tone::Dim;
          Value v = text(word, tone);
          return v;
        }).needs(Needs::Nothing),
  };
}

Value mediumValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    return text(tcv_ext_medium_name(f.medium),
                f.medium == TCV_MEDIUM_UNKNOWN ? Tone::Dim : Tone::Plain);
  });
}

std::string applicationName(const tcv_application_t& a, uint8_t mediaType) {
  return fmt::format(
      "{} / {}", sff8024::hostInterfaceText(a.host_interface),
      sff8024::mediaInterfaceText(static_cast<sff8024::MediaType>(mediaType), a.media_interface));
}

// SFF-8472 and SFF-8636: the compliance codes' names; CMIS: the applications.
Value complianceValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    if (!f.applications.empty()) {
      std::vector<std::string> names;
      for (const tcv_application_t& a : f.applications)
        names.push_back(applicationName(a, f.media_type.value_or(0)));
      return list(names);
    }
    return list(f.compliance);
  });
}

std::vector<unsigned> laneRows(PortView& port) {
  std::vector<unsigned> rows;
  for (unsigned lane = 1; lane <= port.lanes(); ++lane)
    rows.push_back(lane);
  return rows;
}

} // namespace view_parts

const std::vector<ViewDef>& views() {
  using namespace view_parts;
  static const std::vector<ViewDef> all = {
      inventoryView(), statusView(),  domView(false), thresholdsView(false),
      ethcfgView(),    tunableView(), vdmView(),      firmwareView()};
  return all;
}

const ViewDef& domInMilliwatts() {
  static const ViewDef view = view_parts::domView(true);
  return view;
}

const ViewDef* inMilliwatts(const ViewDef& view) {
  static const ViewDef thresholds = view_parts::thresholdsView(true);
  if (view.name == "dom")
    return &domInMilliwatts();
  if (view.name == "thresholds")
    return &thresholds;
  return nullptr;
}

} // namespace haltcv::tool
