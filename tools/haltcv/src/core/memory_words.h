// The words of the page tools (`haltcv hexdump`, `haltcv write`, their
// console commands): which bytes of a module they mean, and a hex dump of
// bytes as `hexdump -C` prints them.
//
// Pages are hexadecimal, as the memory maps write them (10, 10h and 0x10 are
// all page 10h); a0 and a2 name the SFF-8472 device addresses 0x50 and 0x51.
// Offsets, lengths, banks and byte values are decimal unless written 0x1a or
// 1ah.
#ifndef HALTCV_TOOL_MEMORY_WORDS_H
#define HALTCV_TOOL_MEMORY_WORDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/register_rules.h"

namespace haltcv::tool {

/// What the options said, as typed; empty when not given.
struct MemoryWords {
  std::string page;
  std::string device;
  std::string bank;
  std::string offset;
  std::string length;
};

/// Bytes of a module: where, from which offset (0-255), how many.
struct MemoryRange {
  MemoryPlace place;
  uint8_t offset = 0;
  unsigned length = 0;
  bool page_given = false; // an upper page was named (not a0/a2)
};

/// A number 0..`max`: decimal, or hexadecimal as 0x1a or 1ah.
std::optional<unsigned> parseByteNumber(std::string_view text, unsigned max = 255);

/// The range the words mean. Without a page: bytes 0-255 of page 00h; with
/// one: its upper half 128-255; --offset starts elsewhere and --length
/// (default: to byte 255) ends elsewhere. Throws std::invalid_argument with
/// what is wrong ("--page 1g: give a page in hex (10, 10h, 0x10), a0 or a2").
MemoryRange memoryRange(const MemoryWords& words);

/// `hexdump -C` of `bytes` read from `offset`: the absolute offset in 8 hex
/// digits, 16 bytes a line in two groups of 8, the printable ones between
/// bars, and the end offset on a line of its own.
std::string hexdumpText(unsigned offset, const std::vector<uint8_t>& bytes);

/// "0x50 page 11h bank 0", "0x51 (A2h)", "0x50 lower memory".
std::string rangeText(const MemoryRange& range);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_MEMORY_WORDS_H
