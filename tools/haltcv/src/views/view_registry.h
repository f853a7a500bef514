// The views of `show`, as data: each view is a list of columns, and each
// column says once what it is — its table heading, its JSON key, its unit,
// its decimals, what a cage must have for it, what it means, and the
// function that takes its value from the cage. One renderer makes tables of
// them and one makes JSON (view_render.cpp); the command line, the console's
// help and completion, and the column reference in the documentation all
// read the same list. A new view is a new entry of views(); a new column is a
// new row of its view (view_columns.cpp).
#ifndef HALTCV_TOOL_VIEW_REGISTRY_H
#define HALTCV_TOOL_VIEW_REGISTRY_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/table.h"
#include "views/port_view.h"

namespace haltcv::tool {

/// One value of one column, before it is rendered as a table cell or as JSON.
struct Value {
  enum class Kind {
    None,        // nothing: an empty cell, no JSON key
    Text,        // a string
    Number,      // rendered with the column's decimals (or the value's own)
    Integer,     //
    Flag,        // JSON true/false; the table shows `shown`
    List,        // JSON array of strings; the table joins them with ", " ("-" when empty)
    Json,        // any JSON; the table shows `shown`
    Unavailable, // JSON null and "KEY_reason": `reason`; the table shows `text`
                 // (never a JSON string standing for no value, such as "-")
    Reading,     // a number and its Level ("STATE_KEY"); non-finite numbers are null with `reason`
  };
  Kind kind = Kind::None;
  std::string text;
  std::string reason;
  double number = 0;
  int64_t integer = 0;
  bool flag = false;
  std::vector<std::string> list;
  nlohmann::ordered_json json;
  Level level = Level::Unknown;
  std::optional<int> decimals;      // instead of the column's
  std::optional<int> json_decimals; // in JSON, instead of the column's
  std::optional<Cell> shown;        // the table cell, when not the value's own rendering
  Tone tone = Tone::Plain;
};

// Makers of values.
Value text(std::string text, Tone tone = Tone::Plain);
Value number(double value, std::optional<int> decimals = std::nullopt);
Value integer(int64_t value);
Value flag(bool value, Cell shown_true, Cell shown_false);
Value list(std::vector<std::string> items);
Value jsonValue(nlohmann::ordered_json value, Cell shown = Cell());
/// "n/a" (not supported) or "read error": the module gave no value.
Value unavailable(int error);
/// A value that is not there for another reason: `shown` in the table.
Value absent(std::string shown, std::string reason);
Value reading(double value, Level level, std::optional<int> decimals = std::nullopt);

/// A row of a view: the cage, and which row of the view's group it is (the
/// lane number, the index of a quantity); 0 for a view without groups.
struct Row {
  PortView& port;
  unsigned index = 0;
};

struct Column {
  enum class Scope {
    Port, // one value per cage; on the cage's first table row
    Row,  // one value per row of the view's group
  };
  std::string_view header; // table heading with its unit ("Temp C"); empty: JSON only
  std::string_view key;    // JSON key with its unit ("temperature_c"); empty: table only
  std::string_view unit;   // "C", "dBm", "MBd"; empty when none
  int decimals = -1;       // of numbers; -1: not a number
  int json_decimals = -1;  // in JSON, when the raw unit resolves more than the table shows
  Scope scope = Scope::Port;
  Table::Align align = Table::Align::Left;
  Needs needs = Needs::Module;
  std::string_view state_key; // readings: the JSON key of their level ("temperature_state")
  std::string_view meaning;   // one sentence for the column reference
  std::function<Value(Row&)> value;
};

/// Rows of a view below each cage (lanes, quantities).
struct Group {
  enum class Shape {
    Array, // JSON: "KEY": [ {row}, ... ]
    Keyed, // JSON: each row under its own key in the cage's object
  };
  std::string_view key; // Array: the JSON key of the list
  Shape shape = Shape::Array;
  std::function<std::vector<unsigned>(PortView&)> rows;
  std::function<std::string(PortView&, unsigned)> row_key; // Keyed
  std::string_view meaning;
};

struct ViewDef {
  std::string_view name;
  std::string_view summary;
  Needs needs = Needs::Module;      // what a cage must have for a row; else its condition
  std::size_t condition_column = 1; // where the condition ("empty") goes in the table
  std::vector<Column> columns;      // in table order, the JSON head first
  std::optional<Group> group;
};

/// Every view, in the order help lists them.
const std::vector<ViewDef>& views();
/// Null for an unknown name.
const ViewDef* findView(std::string_view name);
/// `dom` with the optical powers of its table in mW (--mw); its JSON is dom's.
const ViewDef& domInMilliwatts();
/// The table of `view` with its optical powers in mW (--mw: dom, thresholds);
/// null for a view without optical powers. JSON stays the view's own.
const ViewDef* inMilliwatts(const ViewDef& view);
/// "inventory, status, dom, thresholds, ethcfg" (`separator` between names).
std::string viewNames(std::string_view separator = ", ");

/// `ports` empty: every cage of the chassis.
std::string viewTable(Session& session, const ViewDef& view, const std::vector<PortState*>& ports,
                      bool colour);
nlohmann::ordered_json viewJson(Session& session, const ViewDef& view,
                                const std::vector<PortState*>& ports);

/// What every column and key of `view` (every view when null) means, as text
/// for a terminal or as Markdown tables for the documentation.
std::string columnReference(const ViewDef* view, bool markdown);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_VIEW_REGISTRY_H
