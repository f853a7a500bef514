// The VDM observable table and the F16 number format (haltcv/vdm_types.h),
// which the access library, the simulator and the tool all decode with.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "haltcv/vdm_types.h"

namespace {

using namespace haltcv::vdm;

struct F16Case {
  uint16_t raw;
  double value;
};

// Both ends, the worked examples, and one coding of each exponent region.
TEST(F16, DecodesTheWordsAsMantissaTimesPowerOfTen) {
  const F16Case cases[] = {
      {0x0000, 0.0},   {0x0001, 1e-24}, {0xFFFF, 2.047e10}, {0x8DDC, 1.5e-4},    {0x980F, 1.5e-4},
      {0xA0F0, 0.024}, {0xC001, 1.0},   {0xC7FF, 2047.0},   {0x07FF, 2.047e-21},
  };
  for (const F16Case& c : cases) {
    SCOPED_TRACE(c.raw);
    // The tolerance is a trillionth of the expected value, so the 0x0000 case must decode to
    // exactly 0.0.
    EXPECT_NEAR(decodeF16(c.raw), c.value, std::fabs(c.value) * 1e-12);
  }
}

TEST(F16, EncodesWithTheMostDigitsAndSaturates) {
  // 1.5e-4 has two codings above, 0x8DDC and 0x980F; the encoder must choose 0x8DDC.
  EXPECT_EQ(encodeF16(1.5e-4), 0x8DDC);
  EXPECT_EQ(encodeF16(0.024), 0xA0F0);
  EXPECT_EQ(encodeF16(0.0), 0x0000);
  // Zero, negative and NaN inputs all encode to 0x0000, and values at or above 2.047e10, the
  // largest decodable value, to 0xFFFF.
  EXPECT_EQ(encodeF16(-1.0), 0x0000);
  EXPECT_EQ(encodeF16(std::nan("")), 0x0000);
  EXPECT_EQ(encodeF16(1e12), 0xFFFF);
  EXPECT_EQ(encodeF16(2.047e10), 0xFFFF);
  // A round trip must land within 0.05 percent of the value.
  for (double v : {1e-24, 3.3e-9, 0.5, 1.0, 123.0, 2047.0, 1e6}) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(decodeF16(encodeF16(v)), v, v * 5e-4);
  }
}

TEST(ObservableTypes, IdsAreUniqueAndCoverTheStandardRanges) {
  std::set<unsigned> ids;
  // insert's second member is false for an id already seen, which flags a duplicate row; the
  // lookup must return this very row's address.
  for (const ObservableType& type : kObservableTypes) {
    EXPECT_TRUE(ids.insert(type.id).second) << int(type.id);
    EXPECT_EQ(findObservableType(type.id), &type);
    EXPECT_GT(type.scale, 0) << int(type.id);
  }
  // The probed absent ids sit just outside these ranges, in a gap, or at the ends of the byte.
  for (unsigned id = 1; id <= 34; ++id)
    EXPECT_EQ(ids.count(id), 1u) << id;
  for (unsigned id = 77; id <= 84; ++id)
    EXPECT_EQ(ids.count(id), 1u) << id;
  for (unsigned id = 128; id <= 153; ++id)
    EXPECT_EQ(ids.count(id), 1u) << id;
  for (unsigned id : {0u, 35u, 76u, 85u, 100u, 127u, 154u, 255u})
    EXPECT_EQ(findObservableType(static_cast<uint8_t>(id)), nullptr) << id;
}

struct TypeCase {
  uint8_t id;
  DataType type;
  Kind kind;
  Object object;
  uint16_t raw;
  double value;
};

// Rows whose scale, signedness or kind a slip would change.
TEST(ObservableTypes, DecodeWithTheirScaleAndSign) {
  const TypeCase cases[] = {
      {1, DataType::U16, Kind::Basic, Object::MediaLane, 55, 55.0},
      {3, DataType::S16, Kind::Basic, Object::MediaLane, 0xFFFE, -20.0},
      {4, DataType::S16, Kind::Basic, Object::MediaLane, 0x1380, 19.5},
      {5, DataType::U16, Kind::Basic, Object::MediaLane, 0x1380, 19.5},
      {13, DataType::F16, Kind::Stat, Object::DataPath, 0x8DDC, 1.5e-4},
      {15, DataType::F16, Kind::Basic, Object::DataPath, 0x8DDC, 1.5e-4},
      {25, DataType::F16, Kind::Stat, Object::DataPath, 0xC001, 1.0},
      {31, DataType::U16, Kind::Stat, Object::DataPath, 7, 7.0},
      {83, DataType::U16, Kind::Basic, Object::Module, 4, 1000.0},
      {128, DataType::U16, Kind::Basic, Object::DataPath, 0xFFFF, 100.0},
      {135, DataType::S16, Kind::Basic, Object::DataPath, 0xFFFF, -20.0},
      {139, DataType::U16, Kind::Basic, Object::DataPath, 355, 35.5},
      {143, DataType::S16, Kind::Basic, Object::DataPath, 0xF8F8, -18.0},
      {153, DataType::S16, Kind::Basic, Object::DataPath, 0xFFFF, -5.0},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(int(c.id));
    const ObservableType* type = findObservableType(c.id);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->type, c.type);
    EXPECT_EQ(type->kind(), c.kind);
    EXPECT_EQ(type->object, c.object);
    // E.g. id 139 decodes raw 355 as 35.5; the added 1e-12 keeps the tolerance above zero for a
    // zero value. A round trip may miss by one scale step.
    EXPECT_NEAR(decodeValue(*type, c.raw), c.value, std::fabs(c.value) * 1e-9 + 1e-12);
    EXPECT_NEAR(decodeValue(*type, encodeValue(*type, c.value)), c.value,
                std::fabs(c.value) * 1e-3 + type->scale);
  }
}

TEST(ObservableTypes, NoThresholdWordsAreTheRepresentableEnds) {
  // No-threshold words are each type's range ends: 0xFFFF for unsigned and F16 highs, 0x7FFF and
  // 0x8000 for S16, 0x0000 for an unsigned low.
  EXPECT_EQ(noHighThreshold(DataType::U16), 0xFFFF);
  EXPECT_EQ(noHighThreshold(DataType::F16), 0xFFFF);
  EXPECT_EQ(noHighThreshold(DataType::S16), 0x7FFF);
  EXPECT_EQ(noLowThreshold(DataType::S16), 0x8000);
  EXPECT_EQ(noLowThreshold(DataType::U16), 0x0000);
  // Values beyond a word's range store at its end.
  const ObservableType& tx = *findObservableType(143);
  // Encoding clamps instead of wrapping: ±500 for id 143 give the S16 ends, and -3 for the
  // unsigned id 139 gives 0.
  EXPECT_EQ(encodeValue(tx, 500.0), 0x7FFF);
  EXPECT_EQ(encodeValue(tx, -500.0), 0x8000);
  EXPECT_EQ(encodeValue(*findObservableType(139), -3.0), 0);
}

} // namespace
