// Logical interface ids: packing, and conversion from and to interface names.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "hal_tcv_platform.h"

namespace {

// Type code = port type + 1, so that no limid is 0.
constexpr uint8_t kTypeCodeOffset = 1;

// Type words by port type; port type 6 has none.
constexpr std::string_view kTypeWords[] = {
    "gpon",
    "gigabit-ethernet",
    "ten-gigabit-ethernet",
    "twenty-five-g-ethernet",
    "forty-gigabit-ethernet",
    "hundred-gigabit-ethernet",
    "",
    "xgspon",
};
constexpr std::size_t kTypeCount = sizeof kTypeWords / sizeof kTypeWords[0];

// Adds the offset without a range check; parse calls it only with an index below kTypeCount, which
// gives codes 1 to 8.
constexpr uint8_t type_code(fm_port_type type) {
  return static_cast<uint8_t>(type + kTypeCodeOffset);
}

/// The type word of a type code; empty when the code names no interface type.
std::string_view word_of(uint8_t code) {
  // Code 0 and codes past the table have no word. Code 9, for example, gives index 8, one past the
  // last entry, and so empty.
  if (code < kTypeCodeOffset || code - kTypeCodeOffset >= static_cast<int>(kTypeCount)) {
    return {};
  }
  return kTypeWords[code - kTypeCodeOffset];
}

struct Parts {
  uint8_t code;
  uint8_t chassis;
  int8_t slot;
  uint8_t port;
};

// Bytes from high to low hold code, chassis, slot and port. The slot passes through uint8_t so a
// negative slot fills only its own byte: gigabit-ethernet 1/-2/5 packs as 02 01 FE 05, that is
// 0x0201FE05.
limid_t pack(const Parts& p) {
  return static_cast<limid_t>(p.code) << 24 | static_cast<limid_t>(p.chassis) << 16 |
         static_cast<limid_t>(static_cast<uint8_t>(p.slot)) << 8 | p.port;
}

// The slot byte is read back as int8_t, so 0xFE returns as -2, the value pack stored.
Parts unpack(limid_t limid) {
  return Parts{static_cast<uint8_t>(limid >> 24), static_cast<uint8_t>(limid >> 16),
               static_cast<int8_t>(static_cast<uint8_t>(limid >> 8)), static_cast<uint8_t>(limid)};
}

// Consumes one canonical decimal number (no '+', no leading zeros, '-' only
// when allowed and never before 0) within [min, max].
std::optional<int> take_number(std::string_view& text, bool allow_negative, int min, int max) {
  bool negative = false;
  if (allow_negative && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  // Rejects an empty digit run, a leading zero in a longer number such as 07, -0, and more than
  // four digits. Capping at four digits also keeps value far from int overflow.
  if (digits == 0 || (text[0] == '0' && (digits > 1 || negative)) || digits > 4) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(digits);
  if (negative) {
    value = -value;
  }
  // The digits were already consumed, so on this failure text has moved on; parse then gives up on
  // the whole name.
  if (value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

std::optional<Parts> parse(std::string_view name) {
  // Only the first space separates the type word; any later space lands among the numbers and
  // fails them.
  const std::size_t space = name.find(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view word = name.substr(0, space);
  std::optional<uint8_t> code;
  for (std::size_t type = 0; type < kTypeCount; ++type) {
    // Empty entries are skipped, so no name maps to the code of the port type that has no word.
    if (!kTypeWords[type].empty() && kTypeWords[type] == word) {
      code = type_code(static_cast<fm_port_type>(type));
    }
  }
  if (!code) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(space + 1);
  const std::optional<int> chassis = take_number(rest, false, 0, 255);
  if (!chassis || !take_char(rest, '/')) {
    return std::nullopt;
  }
  const std::optional<int> slot = take_number(rest, true, -128, 127);
  if (!slot || !take_char(rest, '/')) {
    return std::nullopt;
  }
  const std::optional<int> port = take_number(rest, false, 0, 255);
  // Anything left after the port, such as a trailing space, rejects the whole name.
  if (!port || !rest.empty()) {
    return std::nullopt;
  }
  return Parts{*code, static_cast<uint8_t>(*chassis), static_cast<int8_t>(*slot),
               static_cast<uint8_t>(*port)};
}

} // namespace

extern "C" {

// Exported type codes (port type plus one) for use as the type argument of limid_is_from_type.
uint8_t limid_type_40gigabit_ethernet = type_code(FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET);
uint8_t limid_type_100gigabit_ethernet = type_code(FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET);

int limid_from_intfname(limid_t* limid, const char* intf_name) {
  if (limid == nullptr || intf_name == nullptr) {
    return -EINVAL;
  }
  const std::optional<Parts> parts = parse(intf_name);
  if (!parts) {
    return -EINVAL;
  }
  *limid = pack(*parts);
  return 0;
}

int limid_to_intfname(limid_t limid, char* buf, size_t size) {
  if (buf == nullptr || size == 0) {
    return -EINVAL;
  }
  // The buffer is emptied first, so every failure leaves an empty string behind.
  buf[0] = '\0';
  const Parts parts = unpack(limid);
  const std::string_view word = word_of(parts.code);
  if (word.empty()) {
    return -EINVAL;
  }
  const int length = std::snprintf(buf, size, "%.*s %u/%d/%u", static_cast<int>(word.size()),
                                   word.data(), static_cast<unsigned>(parts.chassis),
                                   static_cast<int>(parts.slot), static_cast<unsigned>(parts.port));
  // snprintf returns the untruncated length. gpon 1/2/3 is 10 characters, so a 10-byte buffer gets
  // -ENOSPC and an 11-byte one succeeds.
  if (length < 0 || static_cast<size_t>(length) >= size) {
    // A cut name would denote another interface or none: hand out nothing.
    buf[0] = '\0';
    return -ENOSPC;
  }
  return 0;
}

// Returns only -1, 0 or 1, comparing the whole packed values.
int limid_compare(limid_t a, limid_t b) {
  if (a == b) {
    return 0;
  }
  return a < b ? -1 : 1;
}

int limid_is_from_type(limid_t limid, uint8_t type) {
  // A type that has no interface word, such as 0, never matches, even when the limid carries that
  // same code.
  const uint8_t code = unpack(limid).code;
  return code == type && !word_of(code).empty() ? 1 : 0;
}

} // extern "C"
