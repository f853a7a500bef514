/*
 * Renders a Table as text. render first sizes each column to its widest cell or heading, then lays
 * out the heading and each row through one line builder; toned wraps each visible cell in its ANSI
 * colour when colour is on.
 */
#include "core/table.h"

#include <algorithm>

namespace haltcv::tool {

namespace {

// Display width: every UTF-8 lead byte is one column (the tables hold no wide
// characters).
std::size_t width(const std::string& text) {
  // Continuation bytes (10xxxxxx) are not counted, so "°C", three bytes, is two columns.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

const char* code(Tone tone) {
  // These are standard ANSI SGR sequences; Plain gets none.
  switch (tone) {
  case Tone::Dim:
    return "\033[2m";
  case Tone::Good:
    return "\033[32m";
  case Tone::Warning:
    return "\033[33m";
  case Tone::Alarm:
    return "\033[1;31m";
  case Tone::Heading:
    return "\033[1m";
  case Tone::Plain:
    break;
  }
  return "";
}

} // namespace

std::string toned(const std::string& text, Tone tone, bool colour) {
  if (!colour || tone == Tone::Plain)
    return text;
  // The reset after the text ends the colour so it cannot run into the next cell.
  return code(tone) + text + "\033[0m";
}

std::string Table::render(bool colour) const {
  std::vector<std::size_t> widths;
  for (const Column& column : columns_)
    widths.push_back(width(column.heading));
  for (const auto& row : rows_) {
    // Cells past the last column are left out of the widths, and later of the output too.
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], width(row[i].text));
  }

  std::string out;
  const auto line = [&](const std::vector<Cell>& cells) {
    std::string text;
    std::size_t pending = 0; // blanks owed before the next visible text
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Cell cell = i < cells.size() ? cells[i] : Cell();
      const std::size_t pad = widths[i] - width(cell.text);
      const bool right = columns_[i].align == Align::Right;
      if (i > 0)
        pending += 2;
      if (right)
        pending += pad;
      // Blanks are written only before visible text, so the blanks owed by empty or left-aligned
      // trailing cells are dropped. For a left "Name" column and a right "Value" column, the row
      // {"a","7"} is "a", then 3 pad + 2 gap + 4 pad = 9 blanks, then "7".
      if (!cell.text.empty()) {
        text.append(pending, ' ');
        pending = 0;
        text += toned(cell.text, cell.tone, colour);
      }
      if (!right)
        pending += pad;
    }
    out += text + "\n";
  };

  std::vector<Cell> heading;
  for (const Column& column : columns_)
    heading.emplace_back(column.heading, Tone::Heading);
  line(heading);
  for (const auto& row : rows_)
    line(row);
  return out;
}

} // namespace haltcv::tool
