// The two renderers of the view registry (tables and JSON) and the column
// reference; the views themselves are in view_columns.cpp.
#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "core/json_text.h"
#include "views/firmware_lines.h"
#include "views/view_registry.h"

namespace haltcv::tool {

using json = nlohmann::ordered_json;

Value text(std::string t, Tone tone) {
  Value v;
  v.kind = Value::Kind::Text;
  v.text = std::move(t);
  v.tone = tone;
  return v;
}

Value number(double value, std::optional<int> decimals) {
  Value v;
  v.kind = Value::Kind::Number;
  v.number = value;
  v.decimals = decimals;
  return v;
}

Value integer(int64_t value) {
  Value v;
  v.kind = Value::Kind::Integer;
  v.integer = value;
  return v;
}

// The cell is chosen here from the flag, so the table shows shown_true or shown_false while JSON
// gets true or false.
Value flag(bool value, Cell shown_true, Cell shown_false) {
  Value v;
  v.kind = Value::Kind::Flag;
  v.flag = value;
  v.shown = value ? std::move(shown_true) : std::move(shown_false);
  return v;
}

Value list(std::vector<std::string> items) {
  Value v;
  v.kind = Value::Kind::List;
  v.list = std::move(items);
  return v;
}

Value jsonValue(nlohmann::ordered_json value, Cell shown) {
  Value v;
  v.kind = Value::Kind::Json;
  v.json = std::move(value);
  v.shown = std::move(shown);
  return v;
}

// -ENOTSUP shows "n/a", -ENODATA shows "-"; every other error, including -EIO, becomes a read
// error.
Value unavailable(int error) {
  if (error == -ENOTSUP)
    return absent("n/a", "not supported");
  if (error == -ENODATA)
    return absent("-", "not in the file");
  return absent("read error", "read error");
}

// The tone is an alarm only when the shown text is exactly "read error", so unavailable's last
// case stands out and every other absence is dimmed.
Value absent(std::string shown, std::string reason) {
  Value v;
  v.kind = Value::Kind::Unavailable;
  v.tone = shown == "read error" ? Tone::Alarm : Tone::Dim;
  v.text = std::move(shown);
  v.reason = std::move(reason);
  return v;
}

// A non-finite value keeps its number for the table but carries a reason, which put writes as JSON
// null plus "_reason".
Value reading(double value, Level level, std::optional<int> decimals) {
  Value v;
  v.kind = Value::Kind::Reading;
  v.number = value;
  v.level = level;
  v.decimals = decimals;
  if (!std::isfinite(value))
    v.reason = "no light (0 mW)";
  return v;
}

namespace {

// Rounds half away from zero at `decimals` places: 1310.456 at 2 scales to 131045.6, rounds to
// 131046 and returns 1310.46.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

Tone levelTone(Level level) {
  switch (level) {
  case Level::Ok:
    return Tone::Good;
  case Level::LowWarning:
  case Level::HighWarning:
    return Tone::Warning;
  case Level::LowAlarm:
  case Level::HighAlarm:
    return Tone::Alarm;
  case Level::Unknown:
    break;
  }
  return Tone::Dim;
}

// The value's own decimals come first, then the column's; a column of -1 (not a number) falls back
// to 2.
int decimalsOf(const Column& column, const Value& v) {
  return v.decimals.value_or(column.decimals < 0 ? 2 : column.decimals);
}

// JSON keeps what the raw unit resolves, which a table may round further.
int jsonDecimalsOf(const Column& column, const Value& v) {
  // A value's JSON decimals win; the column's JSON decimals apply only when the value sets no
  // decimals of its own, else the table's decimals are used.
  if (v.json_decimals)
    return *v.json_decimals;
  if (!v.decimals && column.json_decimals >= 0)
    return column.json_decimals;
  return decimalsOf(column, v);
}

// Infinities print as "inf" or "-inf" instead of fmt's fixed form.
std::string numberText(double value, int decimals) {
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  return fmt::format("{:.{}f}", value, decimals);
}

/* ---- tables ------------------------------------------------------------------ */

Cell cellOf(const Column& column, const Value& v) {
  // An explicit `shown` cell overrides every kind, which is how flags and JSON values get table
  // text.
  if (v.shown)
    return *v.shown;
  switch (v.kind) {
  case Value::Kind::None:
  case Value::Kind::Flag:
  case Value::Kind::Json:
    return {};
  case Value::Kind::Text:
  case Value::Kind::Unavailable:
    return {v.text, v.tone};
  case Value::Kind::Number:
    return numberText(v.number, decimalsOf(column, v));
  case Value::Kind::Integer:
    return std::to_string(v.integer);
  case Value::Kind::List: {
    std::string joined;
    for (const std::string& item : v.list)
      joined += (joined.empty() ? "" : ", ") + item;
    // An empty list shows "-" rather than an empty cell.
    return joined.empty() ? "-" : joined;
  }
  case Value::Kind::Reading:
    // The number is right-aligned in eight characters, followed by the level's name and coloured
    // by its tone.
    return {
        fmt::format("{:>8} {}", numberText(v.number, decimalsOf(column, v)), levelName(v.level)),
        levelTone(v.level)};
  }
  return {};
}

Value valueOf(const Column& column, Row& row) {
  // A cage without what the column needs, or a column without a function, yields None: an empty
  // cell and no JSON key.
  if (!row.port.has(column.needs) || !column.value)
    return {};
  return column.value(row);
}

// Table columns: those with a heading, in order.
std::vector<const Column*> tableColumns(const ViewDef& view) {
  // Columns with an empty header are JSON-only and are skipped; the pointers refer into
  // view.columns.
  std::vector<const Column*> out;
  for (const Column& column : view.columns) {
    if (!column.header.empty())
      out.push_back(&column);
  }
  return out;
}

/* ---- JSON -------------------------------------------------------------------- */

void put(json& object, const Column& column, const Value& v) {
  // Columns with an empty key are table-only and write nothing.
  if (column.key.empty())
    return;
  const std::string key(column.key);
  switch (v.kind) {
  case Value::Kind::None:
    return;
  case Value::Kind::Text:
    object[key] = v.text;
    return;
  case Value::Kind::Number:
    object[key] = rounded(v.number, jsonDecimalsOf(column, v));
    return;
  case Value::Kind::Integer:
    object[key] = v.integer;
    return;
  case Value::Kind::Flag:
    object[key] = v.flag;
    return;
  case Value::Kind::List:
    object[key] = v.list;
    return;
  case Value::Kind::Json:
    object[key] = v.json;
    return;
  case Value::Kind::Unavailable:
    object[key] = nullptr;
    // A column keyed "firmware" also gets "firmware_reason"; its state key, if any, is set to null
    // so it is never missing.
    object[key + "_reason"] = v.reason;
    if (!column.state_key.empty())
      object[std::string(column.state_key)] = nullptr;
    return;
  case Value::Kind::Reading:
    if (std::isfinite(v.number)) {
      object[key] = rounded(v.number, jsonDecimalsOf(column, v));
    } else {
      object[key] = nullptr;
      object[key + "_reason"] = v.reason;
    }
    if (!column.state_key.empty())
      object[std::string(column.state_key)] = levelName(v.level);
    return;
  }
}

// An empty selection means every cage of the session.
std::vector<PortState*> selected(Session& session, const std::vector<PortState*>& ports) {
  if (!ports.empty())
    return ports;
  std::vector<PortState*> all;
  for (PortState& port : session.ports())
    all.push_back(&port);
  return all;
}

double seconds(Duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string needsText(Needs needs) {
  switch (needs) {
  case Needs::Nothing:
    return "every cage";
  case Needs::Card:
    return "card in";
  case Needs::Module:
    return "open module";
  case Needs::Diagnostics:
    return "module with monitors";
  case Needs::Vdm:
    return "module with VDM";
  }
  return "";
}

} // namespace

const ViewDef* findView(std::string_view name) {
  for (const ViewDef& view : views()) {
    if (view.name == name)
      return &view;
  }
  return nullptr;
}

std::string viewNames(std::string_view separator) {
  std::string names;
  for (const ViewDef& view : views())
    names += (names.empty() ? "" : std::string(separator)) + std::string(view.name);
  return names;
}

std::string viewTable(Session& session, const ViewDef& view, const std::vector<PortState*>& ports,
                      bool colour) {
  const std::vector<const Column*> columns = tableColumns(view);
  std::vector<Table::Column> headings;
  for (const Column* column : columns)
    headings.push_back({std::string(column->header), column->align});
  Table table(std::move(headings));

  for (PortState* port : selected(session, ports)) {
    PortView cage(session, *port);
    Row head{cage, 0};
    // A cage lacking the view's needs gets one short row: its port-scope cells before
    // condition_column, then the condition, alarm-toned for "not readable" and "unknown".
    if (const auto condition = cage.condition(view.needs)) {
      std::vector<Cell> cells;
      for (std::size_t i = 0; i < view.condition_column && i < columns.size(); ++i)
        cells.push_back(columns[i]->scope == Column::Scope::Port
                            ? cellOf(*columns[i], valueOf(*columns[i], head))
                            : Cell());
      const bool alarm = *condition == "not readable" || *condition == "unknown";
      cells.emplace_back(*condition, alarm ? Tone::Alarm : Tone::Dim);
      table.add(std::move(cells));
      continue;
    }
    // A view without a group has one row per cage, with index 0.
    const std::vector<unsigned> rows =
        view.group ? view.group->rows(cage) : std::vector<unsigned>{0};
    bool first = true;
    for (const unsigned index : rows) {
      Row row{cage, index};
      std::vector<Cell> cells;
      for (const Column* column : columns) {
        const bool port_scope = column->scope == Column::Scope::Port;
        // Port-scope values appear only on a cage's first row; later group rows leave those cells
        // empty.
        cells.push_back(port_scope && !first ? Cell() : cellOf(*column, valueOf(*column, row)));
      }
      table.add(std::move(cells));
      first = false;
    }
    // A cage whose group has no rows (a module without firmware banks)
    // still shows its own columns.
    if (rows.empty()) {
      // Row-scope cells stay empty here because there is no row index to read them with.
      std::vector<Cell> cells;
      for (const Column* column : columns)
        cells.push_back(column->scope == Column::Scope::Port
                            ? cellOf(*column, valueOf(*column, head))
                            : Cell());
      table.add(std::move(cells));
    }
  }
  session.checkAnswering();
  return table.render(colour);
}

// Each cage becomes one object: port-scope columns read with index 0, then the group's rows only
// when the cage has the view's needs.
json viewJson(Session& session, const ViewDef& view, const std::vector<PortState*>& ports) {
  json list = json::array();
  for (PortState* port : selected(session, ports)) {
    PortView cage(session, *port);
    Row head{cage, 0};
    json object = json::object();
    for (const Column& column : view.columns) {
      if (column.scope == Column::Scope::Port)
        put(object, column, valueOf(column, head));
    }
    if (view.group && cage.has(view.needs)) {
      json rows = json::array();
      for (const unsigned index : view.group->rows(cage)) {
        Row row{cage, index};
        json item = json::object();
        for (const Column& column : view.columns) {
          if (column.scope == Column::Scope::Row)
            put(item, column, valueOf(column, row));
        }
        // Keyed rows go directly into the cage object under row_key; array rows are collected and
        // stored once under the group's key.
        if (view.group->shape == Group::Shape::Keyed)
          object[view.group->row_key(cage, index)] = std::move(item);
        else
          rows.push_back(std::move(item));
      }
      if (view.group->shape == Group::Shape::Array)
        object[std::string(view.group->key)] = std::move(rows);
    }
    list.push_back(std::move(object));
  }
  session.checkAnswering();
  // The time is rounded to milliseconds.
  return jsonDocument(json{{"view", view.name},
                           {"chassis", session.chassis().chassis},
                           {"backend", session.backend().name()},
                           {"time_s", rounded(seconds(session.now()), 3)},
                           {"polls", session.polls()},
                           {"ports", list}});
}

namespace {

// The JSON lines of `firmware download|run|commit|abort`.
std::string firmwareLinesReference(bool markdown) {
  std::string out;
  if (markdown)
    out += "### `firmware` JSON lines\n\nOne object per progress step of a download and one "
           "result per action, on a pipe or with --json.\n\n| JSON key | Meaning |\n|---|---|\n";
  else
    out += "firmware JSON lines: one object per progress step of a download and one result "
           "per action\n";
  for (const KeyMeaning& k : firmwareLineKeys())
    out += markdown ? fmt::format("| `{}` | {} |\n", k.key, k.meaning)
                    : fmt::format("  {:<20} {}\n", k.key, k.meaning);
  return out + "\n";
}

} // namespace

std::string columnReference(const ViewDef* only, bool markdown) {
  std::string out;
  for (const ViewDef& view : views()) {
    // `only` is compared by address, so it must point into views(), such as a result of findView.
    if (only != nullptr && only != &view)
      continue;
    if (markdown) {
      out += fmt::format("### `show {}`\n\n{}\n\n", view.name, view.summary);
      out += "| Column | JSON key | Unit | Shown for | Meaning |\n|---|---|---|---|---|\n";
    } else {
      out += fmt::format("{}: {}\n", view.name, view.summary);
    }
    // Row-scope keys are shown with their path: group key g and column key k give "g[].k", or
    // "QUANTITY.k" for a keyed group; a state key is appended after a comma.
    const auto keyText = [&](const Column& column) {
      std::string key(column.key);
      if (view.group && column.scope == Column::Scope::Row && !key.empty())
        key = view.group->shape == Group::Shape::Array
                  ? fmt::format("{}[].{}", view.group->key, key)
                  : fmt::format("QUANTITY.{}", key);
      if (!column.state_key.empty())
        key += fmt::format(", {}", column.state_key);
      return key;
    };
    for (const Column& column : view.columns) {
      const std::string key = keyText(column);
      if (markdown) {
        out += fmt::format("| {} | {} | {} | {} | {} |\n",
                           column.header.empty() ? "" : fmt::format("{}", column.header),
                           key.empty() ? "" : fmt::format("`{}`", key), column.unit,
                           needsText(column.needs), column.meaning);
      } else {
        out += fmt::format("  {:<20} {:<40} {}\n",
                           column.header.empty() ? "-" : std::string(column.header),
                           key.empty() ? "-" : key, column.meaning);
      }
    }
    if (view.group && !view.group->meaning.empty())
      out += markdown ? fmt::format("\n{}\n", view.group->meaning)
                      : fmt::format("  {}\n", view.group->meaning);
    out += "\n";
    // Only the firmware view gets the extra table of its JSON lines.
    if (view.name == "firmware")
      out += firmwareLinesReference(markdown);
  }
  return out;
}

} // namespace haltcv::tool
