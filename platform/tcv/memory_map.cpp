#include "memory_map.h"

namespace haltcv::tcv {

MemoryMap::MemoryMap(Standard standard, const char* name, uint8_t lanes, int16_t idlePage,
                     Table<FieldDef> fields, Table<PageDef> pages, Table<Range> liveBlocks,
                     Table<Range> staticRegions, Table<ChecksumDef> checksums)
    : standard_(standard), name_(name), lanes_(lanes), idlePage_(idlePage), fields_(fields),
      pages_(pages), liveBlocks_(liveBlocks), staticRegions_(staticRegions), checksums_(checksums),
      blockFields_(liveBlocks.size) {
  rowOf_.fill(-1);
  blockOf_.fill(-1);
  for (size_t i = 0; i < fields_.size; ++i) {
    const FieldDef& def = fields_.rows[i];
    const auto index = static_cast<size_t>(def.field);
    rowOf_[index] = static_cast<int16_t>(i);
    if (def.kind == Kind::Static)
      continue;
    for (size_t b = 0; b < liveBlocks_.size; ++b) {
      const Range& r = liveBlocks_.rows[b];
      if (r.device == def.device && r.page == def.page && def.offset >= r.offset &&
          def.offset + def.length <= r.offset + r.length) {
        blockOf_[index] = static_cast<int16_t>(b);
        blockFields_[b].push_back(def.field);
        break;
      }
    }
  }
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
