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
  for (unsigned code : {9U, 10U, 15U, 255U})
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
