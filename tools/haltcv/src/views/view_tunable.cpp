// The `tunable` view's columns (see view_registry.h and view_parts.h).
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/monitor_names.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"
#include "views/view_parts.h"

namespace haltcv::tool::view_parts {

namespace {
// Returns null when the port has no facts or the facts carry no tunable record. Otherwise it
// points into the facts, not at a copy.
const tcv_tunable_t* tunableOf(Row& r) {
  const ModuleFacts* facts = r.port.facts();
  return facts != nullptr && facts->tunable ? &*facts->tunable : nullptr;
}

/// Why a cage has no tuning to show: the module is not tunable, or the
/// replayed file lacks the pages that would say.
Value notTunable(Row& r, std::string shown) {
  const ModuleFacts* facts = r.port.facts();
  // -ENODATA in tunable_error means the replayed file lacks the pages that would tell, and that is
  // shown as unavailable. Every other case, including other errors, shows the caller's cell with
  // the reason "not tunable".
  if (facts != nullptr && facts->tunable_error == -ENODATA)
    return unavailable(-ENODATA);
  return absent(std::move(shown), "not tunable");
}

// For example, roundedTo(33.333333, 2) scales by 100, rounds 3333.3333 to 3333 and divides back to
// 33.33.
double roundedTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

/// What a channel number of the grid counts: "channel n x 100 GHz",
/// "channel n x 25 GHz (n a multiple of 3)", "channel (n + 3) x 25 GHz (n a
/// multiple of 6)", "channel n x 33.33 GHz".
std::string channelText(const tcv_grid_t& g) {
  // The sign of the offset picks the text: 0 gives "n", 3 gives "(n + 3)" and -3 gives "(n - 3)".
  const std::string n = g.channel_offset == 0  ? "n"
                        : g.channel_offset > 0 ? fmt::format("(n + {})", g.channel_offset)
                                               : fmt::format("(n - {})", -g.channel_offset);
  // {:g} drops trailing zeros after rounding, so a step of 25.0 prints as "25" and 33.3333 as
  // "33.33".
  std::string text = fmt::format("channel {} × {:g} GHz", n, roundedTo(g.channel_step_ghz, 2));
  // The multiple is named only when above 1; a multiple of 0 or 1 adds nothing.
  if (g.channel_multiple > 1)
    text += fmt::format(" (n a multiple of {})", g.channel_multiple);
  return text;
}

/// The name the grid goes by: 33 for the third of 100 GHz.
double gridName(const tcv_grid_t& g) {
  // The advertised spacing is matched within 1e-6 GHz against cmis::kGrids, and the matching
  // entry's ghz is used as the name. A spacing with no match falls back to the spacing itself
  // rounded to three decimals.
  for (const cmis::Grid& grid : cmis::kGrids)
    if (std::fabs(grid.spacingGhz - g.spacing_ghz) < 1e-6)
      return grid.ghz;
  return roundedTo(g.spacing_ghz, 3);
}

/// To the MHz, without trailing zeros: 191.3, 193.175, 192.9875.
std::string thz(double value) {
  // Six decimals of THz is MHz resolution. Zeros are stripped but one digit is kept after the
  // point, so 191.300000 gives 191.3 and 196.000000 gives 196.0.
  std::string text = fmt::format("{:.6f}", value);
  while (text.back() == '0' && text[text.size() - 2] != '.')
    text.pop_back();
  return text;
}

/// "75 GHz grid, channel n × 25 GHz (n a multiple of 3): -72..120,
/// 191.3..196.1 THz".
std::string gridText(const tcv_grid_t& g) {
  return fmt::format("{:g} GHz grid, {}: {}..{}, {}..{} THz", gridName(g), channelText(g),
                     g.low_channel, g.high_channel, thz(g.low_thz), thz(g.high_thz));
}

/// The live tuning (page 12h), read once per cage and view.
Value tuningValue(Row& r, const std::function<Value(const tcv_tuning_t&)>& pick) {
  // A module that is not tunable gets notTunable's answer before any module handle is asked for.
  if (tunableOf(r) == nullptr)
    return notTunable(r, "-");
  ModuleHandle* module = r.port.session.module(r.port.port);
  tcv_tuning_t tuning{};
  // A missing module handle counts as -EIO, and `tuning` is zero-initialised, so pick never sees
  // uninitialised fields.
  const int rc = module == nullptr ? -EIO : module->tuning(tuning);
  if (rc != 0)
    return unavailable(rc);
  // pick runs only on a successful read, so every tuning column shares the same error handling.
  return pick(tuning);
}

ViewDef tunable() {
  ViewDef v;
  v.name = "tunable";
  v.summary = "tunable lasers: the advertised grids, channel and power ranges, the current "
              "frequency and power, and the data-path state of each lane";
  v.needs = Needs::Module;
  v.condition_column = 2;
  v.columns = with(
      head({}),
      {
          C("Lane", "lane", "the media lane", [](Row& r) { return integer(r.index); })
              .perRow()
              .right(),
          C("Grids", "grids",
            "the advertised grids (CMIS page 04h), each with spacing_ghz, what a channel number "
            "counts (channel n lies at 193.1 THz + (n + channel_offset) x channel_step_ghz, n a "
            "multiple of channel_multiple), the lowest and highest channel (low_channel, "
            "high_channel) and where they lie (low_thz, high_thz); the table shows each as "
            "\"75 GHz grid, channel n × 25 GHz (n a multiple of 3): -72..120, 191.3..196.1 "
            "THz\"; \"not tunable\" for other modules",
            [](Row& r) {
              const tcv_tunable_t* t = tunableOf(r);
              if (t == nullptr)
                return notTunable(r, "not tunable");
              ojson grids = ojson::array();
              std::string shown;
              // The loop walks grid_count advertised grids. JSON rounds spacing and step to 3
              // decimals and the frequencies to 6 (the MHz), and the table joins the grid texts
              // with "; ".
              for (std::size_t i = 0; i < t->grid_count; ++i) {
                const tcv_grid_t& g = t->grids[i];
                grids.push_back({{"spacing_ghz", roundedTo(g.spacing_ghz, 3)},
                                 {"channel_step_ghz", roundedTo(g.channel_step_ghz, 3)},
                                 {"channel_offset", g.channel_offset},
                                 {"channel_multiple", g.channel_multiple},
                                 {"low_channel", g.low_channel},
                                 {"high_channel", g.high_channel},
                                 {"low_thz", roundedTo(g.low_thz, 6)},
                                 {"high_thz", roundedTo(g.high_thz, 6)}});
                shown += (shown.empty() ? "" : "; ") + gridText(g);
              }
              // A tunable module that advertises no grid gives an empty array and a dash.
              return jsonValue(grids, Cell(shown.empty() ? "-" : shown));
            }),
          C("Power dBm", "output_power_range",
            "the programmable output power range, min_dbm and max_dbm (null when the power is "
            "not programmable)",
            [](Row& r) {
              const tcv_tunable_t* t = tunableOf(r);
              if (t == nullptr)
                return notTunable(r, "-");
              // When power is not programmable, JSON is null and the table reads "fixed", which
              // keeps it apart from a module that is not tunable at all.
              if (!t->power_programmable)
                return jsonValue(nullptr, Cell("fixed"));
              return jsonValue(
                  {{"min_dbm", t->min_power_dbm}, {"max_dbm", t->max_power_dbm}},
                  Cell(fmt::format("{:.2f}..{:.2f}", t->min_power_dbm, t->max_power_dbm)));
            }),
          C("", "fine_tuning",
            "fine tuning: supported, step_ghz, low_ghz and high_ghz (page 04h 129, 190-195)",
            [](Row& r) {
              const tcv_tunable_t* t = tunableOf(r);
              if (t == nullptr)
                return notTunable(r, "-");
              // Only a JSON object is passed here, with no explicit table cell.
              return jsonValue({{"supported", t->fine_tuning},
                                {"step_ghz", t->fine_tuning_step_ghz},
                                {"low_ghz", t->fine_tuning_low_ghz},
                                {"high_ghz", t->fine_tuning_high_ghz}});
            }),
          C("Grid GHz", "grid_ghz", "the grid lane 1 is tuned on (page 12h 128)",
            [](Row& r) {
              return tuningValue(r, [](const tcv_tuning_t& t) {
                // A spacing of 0 or less means the grid code has no spacing known to the library,
                // so the cell is absent with that reason rather than showing 0.
                return t.grid_spacing_ghz > 0 ? number(t.grid_spacing_ghz, 3)
                                              : absent("-", "no spacing for this grid code");
              });
            }).right(),
          C("Channel", "channel", "the channel number of lane 1 (page 12h 136)",
            [](Row& r) {
              return tuningValue(r, [](const tcv_tuning_t& t) { return integer(t.channel); });
            }).right(),
          C("Frequency THz", "frequency_thz",
            "the current laser frequency of lane 1 (page 12h 168); null while not tuned",
            [](Row& r) {
              return tuningValue(r, [](const tcv_tuning_t& t) {
                // 0 MHz means not tuned. Otherwise MHz/1e6 gives THz to five decimals, so
                // 193100000 MHz shows as 193.10000.
                if (t.frequency_mhz == 0)
                  return absent("-", "not tuned");
                return number(t.frequency_mhz / 1e6, 5);
              });
            })
              .unit("THz")
              .decimals(5),
          C("Target dBm", "target_power_dbm", "the target output power of lane 1 (page 12h 200)",
            [](Row& r) {
              return tuningValue(
                  r, [](const tcv_tuning_t& t) { return number(t.target_power_dbm, 2); });
            })
              .unit("dBm")
              .decimals(2),
          C("Data path", "data_path_state",
            "the CMIS data-path state of the lane (page 11h): DPDeactivated, DPInit, DPDeinit, "
            "DPActivated, DPTxTurnOn, DPTxTurnOff, DPInitialized",
            [](Row& r) {
              ModuleHandle* module = r.port.session.module(r.port.port);
              uint8_t state = 0;
              // The state is read for this row's lane through dataPathState, without the tunable
              // check, so it does not depend on tuningValue.
              const int rc = module == nullptr ? -EIO : module->dataPathState(r.index, state);
              if (rc != 0)
                return unavailable(rc);
              return text(cmis::dataPathStateText(state));
            }).perRow(),
      });
  // Rows come from laneRows and form a JSON array under "lanes", one per media lane.
  v.group = Group{"lanes",
                  Group::Shape::Array,
                  laneRows,
                  {},
                  "Lanes are the module's media lanes; the data-path state is CMIS only (n/a on "
                  "other modules)."};
  return v;
}

} // namespace

ViewDef tunableView() {
  return tunable();
}

} // namespace haltcv::tool::view_parts
