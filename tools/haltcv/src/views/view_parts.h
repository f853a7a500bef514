// What the view definitions share: the column builder, the head every cage
// carries in JSON, and the tool's facts of a module. Each view is defined in
// a file of its own (view_inventory.cpp, view_status.cpp, view_dom.cpp,
// view_ethcfg.cpp, view_tunable.cpp) and registered in view_columns.cpp.
#ifndef HALTCV_TOOL_VIEW_PARTS_H
#define HALTCV_TOOL_VIEW_PARTS_H

#include <cerrno>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "views/view_registry.h"

namespace haltcv::tool::view_parts {

using Scope = Column::Scope;
using Align = Table::Align;
using ojson = nlohmann::ordered_json;

// A column, built up: C("Temp C", "temperature_c", "meaning", value).unit("C")...
class C {
public:
  C(std::string_view header, std::string_view key, std::string_view meaning,
    std::function<Value(Row&)> value) {
    c_.header = header;
    c_.key = key;
    c_.meaning = meaning;
    c_.value = std::move(value);
  }
  C& unit(std::string_view u) {
    c_.unit = u;
    return *this;
  }
  C& decimals(int d) {
    c_.decimals = d;
    c_.align = Align::Right;
    return *this;
  }
  C& jsonDecimals(int d) {
    c_.json_decimals = d;
    return *this;
  }
  C& right() {
    c_.align = Align::Right;
    return *this;
  }
  C& left() {
    c_.align = Align::Left;
    return *this;
  }
  C& perRow() {
    c_.scope = Scope::Row;
    return *this;
  }
  C& needs(Needs n) {
    c_.needs = n;
    return *this;
  }
  C& state(std::string_view key) {
    c_.state_key = key;
    return *this;
  }
  operator Column() const { return c_; }

private:
  Column c_;
};

std::string vendorText(const char* text);

/// The JSON head of every cage, whatever the view; `shown` names the head
/// columns this view also puts in its table ("Cage", "Presence").
std::vector<Column> head(std::initializer_list<std::string_view> shown);

inline std::vector<Column> with(std::vector<Column> first, std::vector<Column> more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

/// The tool's facts, or a read error when its own handle did not open.
template <typename F> Value fromFacts(Row& r, F&& f) {
  const ModuleFacts* facts = r.port.facts();
  if (facts == nullptr)
    return unavailable(-EIO);
  return f(*facts);
}

Value mediumValue(Row& r);
/// "host name / media name" of a CMIS application, its media code named from
/// the table of the module's media type (lower byte 85); see
/// sff8024::hostInterfaceText for codes without a name.
std::string applicationName(const tcv_application_t& a, uint8_t mediaType);
/// SFF-8472 and SFF-8636: the compliance codes' names; CMIS: the applications.
Value complianceValue(Row& r);
/// The rows of a per-lane view: lanes 1 to the module's media lanes.
std::vector<unsigned> laneRows(PortView& port);

ViewDef inventoryView();
ViewDef statusView();
ViewDef domView(bool milliwatts);
ViewDef thresholdsView(bool milliwatts);
ViewDef ethcfgView();
ViewDef tunableView();
ViewDef vdmView();
ViewDef firmwareView();

} // namespace haltcv::tool::view_parts

#endif // HALTCV_TOOL_VIEW_PARTS_H
