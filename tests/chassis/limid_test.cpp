// Interface names <-> logical interface ids.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "hal_tcv_platform.h"

namespace {

// A sentinel put into the output before each parse, so the malformed-name tests can tell whether a
// rejected name wrote anything.
constexpr limid_t kUntouched = 0xDEADBEEF;

// The return code is checked without stopping the test, so the caller still compares the printed
// text. On failure the limid is shown in hex.
std::string name_of(limid_t limid) {
  char buf[64];
  EXPECT_EQ(limid_to_intfname(limid, buf, sizeof buf), 0) << std::hex << limid;
  return buf;
}

// Returns kUntouched whenever the parser leaves the output alone, so a failure shows up twice: in
// the return code and in the value.
limid_t limid_of(const char* name) {
  limid_t limid = kUntouched;
  EXPECT_EQ(limid_from_intfname(&limid, name), 0) << name;
  return limid;
}

// ---- round trips ---------------------------------------------------------

class NameRoundTrip : public testing::TestWithParam<const char*> {};

// A limid of zero is never printable (see UnnamedLimid), so a nonzero result is the first sign of
// a successful parse.
TEST_P(NameRoundTrip, ParsesAndPrintsTheSameName) {
  const limid_t limid = limid_of(GetParam());
  EXPECT_NE(limid, 0u);
  EXPECT_EQ(name_of(limid), GetParam());
}

// One case per interface word the library knows. A word missing here would go untested in both
// directions.
INSTANTIATE_TEST_SUITE_P(EveryTypeWord, NameRoundTrip,
                         testing::Values("gpon 1/2/3", "gigabit-ethernet 1/2/3",
                                         "ten-gigabit-ethernet 1/2/3",
                                         "twenty-five-g-ethernet 1/2/3",
                                         "forty-gigabit-ethernet 1/2/3",
                                         "hundred-gigabit-ethernet 1/2/3", "xgspon 1/2/3"));

// MPU cards show their slot minus 2, so slots 0 and 1 come out negative.
INSTANTIATE_TEST_SUITE_P(Ranges, NameRoundTrip,
                         testing::Values("gpon 1/-1/3", "gpon 1/-2/0", "gpon 0/0/0",
                                         "ten-gigabit-ethernet 255/127/255",
                                         "hundred-gigabit-ethernet 7/-128/16",
                                         "xgspon 10/100/200"));

// The examples fix the layout: type code in the top byte, then chassis, slot as a two's-complement
// byte, then port. "forty-gigabit-ethernet 1/2/3" gives 05 01 02 03. The -1 slot of "gpon 1/-1/3"
// becomes FF. Slot 127 becomes 7F.
TEST(LimidEncoding, PacksTypeChassisSignedSlotAndPort) {
  EXPECT_EQ(limid_of("forty-gigabit-ethernet 1/2/3"), 0x05010203u);
  EXPECT_EQ(limid_of("gpon 1/-1/3"), 0x0101FF03u);
  EXPECT_EQ(limid_of("xgspon 255/127/255"), 0x08FF7FFFu);
}

// The six names each differ from "gpon 1/2/3" in exactly one field (type, chassis, slot sign or
// value, port). Over all 36 pairs, the compare is zero exactly when the two strings are equal.
TEST(LimidEncoding, DistinctNamesGiveDistinctLimids) {
  const char* names[] = {"gpon 1/2/3",  "gigabit-ethernet 1/2/3",
                         "gpon 2/2/3",  "gpon 1/3/3",
                         "gpon 1/-3/3", "gpon 1/2/4"};
  for (const char* a : names) {
    for (const char* b : names) {
      EXPECT_EQ(limid_compare(limid_of(a), limid_of(b)) == 0, std::strcmp(a, b) == 0)
          << a << " vs " << b;
    }
  }
}

// The sign of the result follows the numeric order of the limids: 0x01010101 sorts before
// 0x01010102.
TEST(LimidCompare, OrdersConsistently) {
  EXPECT_EQ(limid_compare(0x01010101, 0x01010101), 0);
  EXPECT_LT(limid_compare(0x01010101, 0x01010102), 0);
  EXPECT_GT(limid_compare(0x01010102, 0x01010101), 0);
}

// ---- interface types -----------------------------------------------------

struct TypeCase {
  const char* name;
  // Expected answer of limid_is_from_type against the 40G type code.
  bool is_40g;
  // Expected answer of limid_is_from_type against the 100G type code.
  bool is_100g;
};

// Lets gtest name each case by its interface name instead of dumping the struct's bytes.
void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.name;
}

class LimidType : public testing::TestWithParam<TypeCase> {};

// Each name must match at most its own type code; the other five words must match neither code.
TEST_P(LimidType, MatchesOnlyItsOwnTypeCode) {
  const limid_t limid = limid_of(GetParam().name);
  EXPECT_EQ(limid_is_from_type(limid, limid_type_40gigabit_ethernet) != 0, GetParam().is_40g);
  EXPECT_EQ(limid_is_from_type(limid, limid_type_100gigabit_ethernet) != 0, GetParam().is_100g);
}

INSTANTIATE_TEST_SUITE_P(EveryTypeWord, LimidType,
                         testing::Values(TypeCase{"gpon 1/2/3", false, false},
                                         TypeCase{"gigabit-ethernet 1/2/3", false, false},
                                         TypeCase{"ten-gigabit-ethernet 1/2/3", false, false},
                                         TypeCase{"twenty-five-g-ethernet 1/2/3", false, false},
                                         TypeCase{"forty-gigabit-ethernet 1/2/3", true, false},
                                         TypeCase{"hundred-gigabit-ethernet 1/2/3", false, true},
                                         TypeCase{"xgspon 1/2/3", false, false}));

// Zero carries no type, so it does not match even a zero code. A limid built with code 7 has no
// interface word and must not match code 7 either.
TEST(LimidTypeCodes, AreDistinctAndNeverMatchAnUnnamedLimid) {
  EXPECT_NE(limid_type_40gigabit_ethernet, limid_type_100gigabit_ethernet);
  EXPECT_EQ(limid_is_from_type(0, 0), 0);
  // Port type 6 has a code slot but no interface word.
  EXPECT_EQ(limid_is_from_type(0x07010203, 7), 0);
}

// ---- malformed names -----------------------------------------------------

class MalformedName : public testing::TestWithParam<const char*> {};

// A rejected name gives a negative result and leaves the output limid exactly as it was.
TEST_P(MalformedName, IsRejectedAndLeavesTheLimidAlone) {
  limid_t limid = kUntouched;
  EXPECT_LT(limid_from_intfname(&limid, GetParam()), 0) << '"' << GetParam() << '"';
  EXPECT_EQ(limid, kUntouched);
}

INSTANTIATE_TEST_SUITE_P(UnknownWord, MalformedName,
                         testing::Values("", "1/2/3", "ethernet 1/2/3", "Gpon 1/2/3",
                                         "gpon-x 1/2/3", "gigabit 1/2/3", " 1/2/3"));
// Each of the three numbers must be present with at least one digit; a lone minus sign does not
// count.
INSTANTIATE_TEST_SUITE_P(MissingParts, MalformedName,
                         testing::Values("gpon", "gpon ", "gpon 1", "gpon 1/2", "gpon 1/2/",
                                         "gpon 1//3", "gpon /2/3", "gpon 1/-/3"));
// Only plain decimal digits are accepted, with no sign except the slot's minus.
INSTANTIATE_TEST_SUITE_P(NotNumbers, MalformedName,
                         testing::Values("gpon a/2/3", "gpon 1/b/3", "gpon 1/2/c", "gpon 0x1/2/3",
                                         "gpon +1/2/3", "gpon 1/+2/3", "gpon 1.0/2/3"));
// Leading zeros and negative zero are refused, so each limid has exactly one spelling and the
// round trip stays exact.
INSTANTIATE_TEST_SUITE_P(NotCanonical, MalformedName,
                         testing::Values("gpon 01/2/3", "gpon 1/02/3", "gpon 1/2/03", "gpon 1/-0/3",
                                         "gpon 1/-02/3"));
// Chassis and port take 0..255, slot takes -128..127. 4294967297 is 2^32+1, which must be refused
// rather than wrap to 1.
INSTANTIATE_TEST_SUITE_P(OutOfRange, MalformedName,
                         testing::Values("gpon 256/2/3", "gpon 1/128/3", "gpon 1/-129/3",
                                         "gpon 1/2/256", "gpon -1/2/3", "gpon 1/2/-3",
                                         "gpon 4294967297/2/3", "gpon 1/2/99999999999999999999"));
// Exactly one space after the word and nothing after the port; tabs, extra spaces and a trailing
// newline all fail.
INSTANTIATE_TEST_SUITE_P(ExtraText, MalformedName,
                         testing::Values("gpon 1/2/3 ", "gpon 1/2/3x", "gpon 1/2/3/4",
                                         " gpon 1/2/3", "gpon  1/2/3", "gpon\t1/2/3", "gpon 1 /2/3",
                                         "gpon 1/2/3\n"));

// A null name and a null output pointer are both refused; the first must also leave the output
// untouched.
TEST(LimidFromName, RejectsNullArguments) {
  limid_t limid = kUntouched;
  EXPECT_LT(limid_from_intfname(&limid, nullptr), 0);
  EXPECT_EQ(limid, kUntouched);
  EXPECT_LT(limid_from_intfname(nullptr, "gpon 1/2/3"), 0);
}

// ---- printing failures ---------------------------------------------------

class UnnamedLimid : public testing::TestWithParam<limid_t> {};

// The buffer is filled with 'x' first, so an empty string proves the function wrote a terminator
// at buf[0] even while failing.
TEST_P(UnnamedLimid, PrintsAnEmptyStringAndFails) {
  char buf[64];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_LT(limid_to_intfname(GetParam(), buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

// Type codes 0 (none), 7 (port type 6, no word) and past the last type.
INSTANTIATE_TEST_SUITE_P(TypeCodes, UnnamedLimid,
                         testing::Values(0u, 0x00010203u, 0x07010203u, 0x09010203u, 0xFF010203u));

// The name is 31 characters, so needed is 32. Every size from 1 to 31 must fail with an empty
// string. Only 32 succeeds.
TEST(LimidToName, FitsExactlyOrWritesNothingBeyondTheBuffer) {
  const limid_t limid = limid_of("hundred-gigabit-ethernet 1/-1/3");
  const std::size_t needed = std::strlen("hundred-gigabit-ethernet 1/-1/3") + 1;
  for (std::size_t size = 1; size <= needed; ++size) {
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    const int rc = limid_to_intfname(limid, buf, size);
    if (size == needed) {
      EXPECT_EQ(rc, 0);
      EXPECT_STREQ(buf, "hundred-gigabit-ethernet 1/-1/3");
    } else {
      EXPECT_LT(rc, 0) << "size " << size;
      EXPECT_STREQ(buf, "") << "size " << size;
    }
    // buf[size] is the first byte outside the allowed size. It stays within the 64-byte array for
    // every size tried, so the check itself stays in bounds.
    EXPECT_EQ(buf[size], 'x') << "wrote past size " << size;
  }
}

// With size zero not even a terminator may be written, so buf[0] keeps its 'x'.
TEST(LimidToName, RejectsNoBuffer) {
  const limid_t limid = limid_of("gpon 1/2/3");
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_LT(limid_to_intfname(limid, buf, 0), 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_LT(limid_to_intfname(limid, nullptr, 64), 0);
}

} // namespace
