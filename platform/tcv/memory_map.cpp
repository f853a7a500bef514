/*
 * Turns one standard's tables into constant-time lookups: rowOf_ gives each field's table row and
 * blockOf_ its live block, both -1 when absent. The constructor also lists the live and latched
 * fields of each block and the latched fields of each interrupt-flag range. latchedIn and fieldsIn
 * take only rows of this map's own tables.
 */
#include "memory_map.h"

namespace haltcv::tcv {

namespace {

// The field's bytes must lie wholly inside r on the same device and page; a range at 96 of length
// 10 holds offset 104 length 2 (106 <= 106) but not length 3.
bool within(const Range& r, uint8_t device, int16_t page, unsigned offset, unsigned length) {
  return r.device == device && r.page == page && offset >= r.offset &&
         offset + length <= static_cast<unsigned>(r.offset + r.length);
}

} // namespace

MemoryMap::MemoryMap(Standard standard, const char* name, uint8_t lanes, int16_t idlePage,
                     Table<FieldDef> fields, Table<PageDef> pages, Table<Range> liveBlocks,
                     Table<Range> staticRegions, Table<ChecksumDef> checksums,
                     Table<Range> interruptFlags)
    : standard_(standard), name_(name), lanes_(lanes), idlePage_(idlePage), fields_(fields),
      pages_(pages), liveBlocks_(liveBlocks), staticRegions_(staticRegions), checksums_(checksums),
      interruptFlags_(interruptFlags), blockFields_(liveBlocks.size),
      flagFields_(interruptFlags.size) {
  rowOf_.fill(-1);
  blockOf_.fill(-1);
  for (size_t i = 0; i < fields_.size; ++i) {
    const FieldDef& def = fields_.rows[i];
    const auto index = static_cast<size_t>(def.field);
    // A field listed twice resolves to its later row.
    rowOf_[index] = static_cast<int16_t>(i);
    if (def.kind == Kind::Static)
      continue;
    // Only the first live block holding the field takes it, while a latched field joins every flag
    // range that holds it.
    for (size_t b = 0; b < liveBlocks_.size; ++b) {
      if (within(liveBlocks_.rows[b], def.device, def.page, def.offset, def.length)) {
        blockOf_[index] = static_cast<int16_t>(b);
        blockFields_[b].push_back(def.field);
        break;
      }
    }
    for (size_t r = 0; def.kind == Kind::Latched && r < interruptFlags_.size; ++r)
      if (within(interruptFlags_.rows[r], def.device, def.page, def.offset, def.length))
        flagFields_[r].push_back(def.field);
  }
}

const std::vector<Field>& MemoryMap::latchedIn(const Range& flags) const {
  // The index is the row's distance from the table's first row, so a Range from elsewhere gives a
  // wrong index.
  return flagFields_[static_cast<size_t>(&flags - interruptFlags_.rows)];
}

bool MemoryMap::isInterruptFlag(uint8_t device, int16_t page, unsigned offset) const {
  for (const Range& r : interruptFlags_)
    if (within(r, device, page, offset, 1))
      return true;
  return false;
}

const FieldDef* MemoryMap::find(Field field) const {
  const int16_t row = rowOf_[static_cast<size_t>(field)];
  return row < 0 ? nullptr : &fields_.rows[row];
}

const Range* MemoryMap::blockOf(Field field) const {
  const int16_t b = blockOf_[static_cast<size_t>(field)];
  return b < 0 ? nullptr : &liveBlocks_.rows[b];
}

Presence MemoryMap::presenceOf(uint8_t device, int16_t page) const {
  for (const PageDef& p : pages_)
    if (p.device == device && p.page == page)
      return p.presence;
  return Presence::Always;
}

const std::vector<Field>& MemoryMap::fieldsIn(const Range& block) const {
  return blockFields_[static_cast<size_t>(&block - liveBlocks_.rows)];
}

} // namespace haltcv::tcv
