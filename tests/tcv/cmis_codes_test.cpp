// The CMIS code tables every layer shares (haltcv/cmis_codes.h): grid codes
// and spacings, the HAL's host grids, module and data-path state names.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>
#include <string>

#include "hal_tcv_ll.h"
#include "haltcv/cmis_codes.h"

namespace {

using haltcv::cmis::Grid;
using haltcv::cmis::kGrids;

TEST(GridTable, EveryRowIsFoundByItsCodeAndByItsName) {
  std::set<unsigned> codes;
  for (const Grid& grid : kGrids) {
    SCOPED_TRACE(grid.ghz);
    EXPECT_TRUE(codes.insert(grid.code).second) << "code " << int(grid.code) << " twice";
    EXPECT_EQ(haltcv::cmis::findGridByCode(grid.code), &grid);
    EXPECT_EQ(haltcv::cmis::findGridByGhz(grid.ghz), &grid);
    // The name is the spacing, but for the 33 GHz grid's third of 100 GHz.
    EXPECT_LT(std::abs(grid.spacingGhz - grid.ghz), 0.5);
  }
  EXPECT_DOUBLE_EQ(haltcv::cmis::findGridByGhz(33)->spacingGhz, 100.0 / 3.0);
}

TEST(GridTable, CodesAndNamesTheTableLacksFindNothing) {
  for (unsigned code : {10U, 15U, 255U})
    EXPECT_EQ(haltcv::cmis::findGridByCode(code), nullptr) << code;
  for (double ghz : {0.0, 3.0, 33.3, 40.0, 200.0, -50.0})
    EXPECT_EQ(haltcv::cmis::findGridByGhz(ghz), nullptr) << ghz;
}

// CMIS lists the page 04h byte 128 bits and the page 12h codes in the same
// order: bit n advertises the grid of code n. A row whose bit and code
// disagree has one of them wrong (the 33 and 75 GHz codes changed places
// between CMIS 4.0 and 5.0).
TEST(GridTable, TheAdvertisementBitOfByte128IsTheGridCode) {
  std::set<uint8_t> bits;
  for (const Grid& grid : kGrids) {
    SCOPED_TRACE(grid.ghz);
    if (grid.advertisementByte != 128)
      continue;
    EXPECT_EQ(grid.advertisementBit, 1U << grid.code);
    EXPECT_TRUE(bits.insert(grid.advertisementBit).second);
  }
  EXPECT_EQ(bits.size(), 8U) << "every bit of byte 128 names a grid";
}

// Page 04h: the grid of code c has its lowest channel at 130 + 4c and its
// highest two bytes on; byte 129 advertises the grids CMIS 5.3 and 5.4 added.
TEST(GridTable, WherePage04hAdvertisesEachGrid) {
  struct Case {
    double ghz;
    uint8_t lowByte;
    uint8_t advertisementByte;
    uint8_t advertisementBit;
    uint8_t sinceRevision;
  };
  const Case cases[] = {
      {3.125, 130, 128, 0x01, 0},  {6.25, 134, 128, 0x02, 0}, {12.5, 138, 128, 0x04, 0},
      {25, 142, 128, 0x08, 0},     {50, 146, 128, 0x10, 0},   {100, 150, 128, 0x20, 0},
      {33, 154, 128, 0x40, 0},     {75, 158, 128, 0x80, 0},   {150, 162, 129, 0x40, 0x53},
      {300, 166, 129, 0x20, 0x54},
  };
  ASSERT_EQ(std::size(cases), std::size(kGrids));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ghz);
    const Grid* grid = haltcv::cmis::findGridByGhz(c.ghz);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(haltcv::cmis::lowChannelByte(*grid), c.lowByte);
    EXPECT_EQ(haltcv::cmis::lowChannelByte(*grid) + haltcv::cmis::kHighChannelOffset,
              c.lowByte + 2);
    EXPECT_EQ(grid->advertisementByte, c.advertisementByte);
    EXPECT_EQ(grid->advertisementBit, c.advertisementBit);
    EXPECT_EQ(grid->sinceRevision, c.sinceRevision);
  }
}

// Channel n counts from 193.1 THz: whole spacings, but 25 GHz steps on the
// 75 GHz grid (n a multiple of 3) and on the 150 GHz grid, three steps up (n
// a multiple of 6), and 12.5 GHz steps on the 300 GHz grid, nine steps down
// (n a multiple of 24).
TEST(GridTable, WhereEachGridsChannelsLie) {
  struct Case {
    double ghz;
    long n;
    double thz; // 0: n is no channel of the grid
  };
  const Case cases[] = {
      {3.125, 1, 193.103125}, {6.25, -2, 193.0875},  {12.5, 4, 193.15}, {25, -3, 193.025},
      {33, 3, 193.2},         {33, 1, 193.13333333}, {50, -36, 191.3},  {100, 30, 196.1},
      {75, 3, 193.175},       {75, -72, 191.3},      {75, 4, 0},        {150, 0, 193.175},
      {150, 6, 193.325},      {150, -6, 193.025},    {150, 3, 0},       {300, 0, 192.9875},
      {300, 24, 193.2875},    {300, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ghz) + " GHz, channel " + std::to_string(c.n));
    const Grid* grid = haltcv::cmis::findGridByGhz(c.ghz);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(haltcv::cmis::isChannel(*grid, c.n), c.thz != 0);
    if (c.thz != 0) {
      EXPECT_NEAR(haltcv::cmis::channelThz(*grid, c.n), c.thz, 1e-8);
    }
  }
}

TEST(GridTable, NarrowestFirst) {
  for (std::size_t i = 1; i < std::size(kGrids); ++i)
    EXPECT_LT(kGrids[i - 1].spacingGhz, kGrids[i].spacingGhz) << kGrids[i].ghz;
}

// The HAL's Dwdm_grid_t: 0 is 50 GHz, 1 is 100 GHz, every other value none
// (get_int_grid then answers -1 and the channel goes out on 50 GHz).
TEST(GridTable, HostGridsAreTheHalsTwo) {
  struct Case {
    int32_t hostGrid;
    double ghz; // 0: none
    const char* shown;
  };
  const Case cases[] = {
      {GRID_50GHz, 50, "50 GHz grid"}, {GRID_100GHz, 100, "100 GHz grid"},
      {2, 0, "unknown grid 2"},        {7, 0, "unknown grid 7"},
      {-1, 0, "unknown grid -1"},      {haltcv::cmis::kNoHostGrid, 0, "unknown grid -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostGrid);
    const Grid* grid = haltcv::cmis::findHostGrid(c.hostGrid);
    if (c.ghz == 0) {
      EXPECT_EQ(grid, nullptr);
    } else {
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(grid->ghz, c.ghz);
      EXPECT_EQ(grid->hostGrid, c.hostGrid) << "round trip";
    }
    EXPECT_EQ(haltcv::cmis::hostGridText(c.hostGrid), c.shown);
  }
  std::size_t hostGrids = 0;
  for (const Grid& grid : kGrids)
    hostGrids += grid.hostGrid != haltcv::cmis::kNoHostGrid ? 1 : 0;
  EXPECT_EQ(hostGrids, 2U);
}

TEST(StateNames, EveryCodeRoundTripsAndReservedCodesShowTheirNumber) {
  struct Case {
    const char* table;
    const haltcv::cmis::StateName* begin;
    const haltcv::cmis::StateName* end;
    const char* (*name)(unsigned);
    std::string (*text)(unsigned);
    unsigned highest; // codes above, and 0, are reserved
  };
  const Case cases[] = {
      {"module", std::begin(haltcv::cmis::kModuleStates), std::end(haltcv::cmis::kModuleStates),
       haltcv::cmis::moduleStateName, haltcv::cmis::moduleStateText, 5},
      {"data path", std::begin(haltcv::cmis::kDataPathStates),
       std::end(haltcv::cmis::kDataPathStates), haltcv::cmis::dataPathStateName,
       haltcv::cmis::dataPathStateText, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    std::set<std::string> names;
    for (const haltcv::cmis::StateName* row = c.begin; row != c.end; ++row) {
      EXPECT_TRUE(names.insert(row->name).second) << row->name << " twice";
      EXPECT_EQ(c.name(row->code), row->name);
      EXPECT_EQ(c.text(row->code), row->name);
    }
    for (unsigned code = 1; code <= c.highest; ++code)
      EXPECT_NE(c.name(code), nullptr) << code;
    for (unsigned code : {0U, c.highest + 1, 15U}) {
      EXPECT_EQ(c.name(code), nullptr) << code;
      EXPECT_EQ(c.text(code), "reserved state " + std::to_string(code));
    }
  }
  // The codes the HAL's state machine and the simulator wait for.
  EXPECT_STREQ(haltcv::cmis::moduleStateName(1), "ModuleLowPwr");
  EXPECT_STREQ(haltcv::cmis::moduleStateName(3), "ModuleReady");
  EXPECT_STREQ(haltcv::cmis::dataPathStateName(1), "DPDeactivated");
  EXPECT_STREQ(haltcv::cmis::dataPathStateName(4), "DPActivated");
}

} // namespace
