// Aligned text tables, coloured only when asked to (on a terminal).
#ifndef HALTCV_TOOL_TABLE_H
#define HALTCV_TOOL_TABLE_H

#include <string>
#include <vector>

namespace haltcv::tool {

/// How a cell is shown on a terminal.
enum class Tone { Plain, Dim, Good, Warning, Alarm, Heading };

struct Cell {
  std::string text;
  Tone tone = Tone::Plain;

  Cell() = default;
  Cell(std::string t, Tone tone_ = Tone::Plain) : text(std::move(t)), tone(tone_) {}
  Cell(const char* t, Tone tone_ = Tone::Plain) : text(t), tone(tone_) {}
};

class Table {
public:
  enum class Align { Left, Right };
  struct Column {
    std::string heading;
    Align align = Align::Left;
  };

  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
  void add(std::vector<Cell> row) { rows_.push_back(std::move(row)); }
  bool empty() const { return rows_.empty(); }

  /// Columns two blanks apart; trailing blanks trimmed.
  std::string render(bool colour) const;

private:
  std::vector<Column> columns_;
  std::vector<std::vector<Cell>> rows_;
};

/// The text wrapped in the ANSI colour of its tone (unchanged when plain).
std::string toned(const std::string& text, Tone tone, bool colour);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_TABLE_H
