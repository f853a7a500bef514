// Where modules come from: YAML profiles, raw EEPROM dumps, and the data
// directories they are looked up in.
//
// Profiles describe a module in engineering terms (identity, lengths, live
// values and thresholds in degC/V/mA/dBm, calibration, timing codes, tunable
// capabilities); the simulator encodes them into page images and computes
// the checksums. See sim/profiles/README.md for the format.
//
// Dumps hold raw pages with linear addressing, as the optoe driver exposes
// them:
//   SFF-8472         A0h at 0-255, A2h at 256-511, A2h page p at 384 + 128 p
//   SFF-8636, CMIS   lower memory at 0-127, page p at 128 + 128 p (bank 0)
// A .bin file holds those bytes; a .hex file holds lines "OFFSET: HH HH ..."
// (offset in hex, optional 0x prefix, '#' comments, missing rows read as zero)
// or rows "HH HH ..." without an offset, which continue where the previous row
// ended (from 0 at the top). A comment "# page XX" sends the rows after it to
// upper page XX (bytes 128..255, bank 0) of an SFF-8636 or CMIS memory; this
// is the layout of published module images ("# padding" rows are zero fill).
// Pages the memory does not advertise are dropped when loading; pages it
// advertises that the file does not hold are the file's absent pages, which a
// replay refuses to read (see ModuleDefinition::absent_pages). A page is held
// when the file gives any of its bytes, or names it in a "# 0x51 page 00h"
// comment as `haltcv dump` writes before each page (all-zero rows omitted).
#ifndef HALTCV_SIM_PROFILE_H
#define HALTCV_SIM_PROFILE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "haltcv/sim/image.h"
#include "haltcv/sim/module.h"

namespace haltcv::sim {

/// Parses a profile. Throws std::invalid_argument naming the line and the
/// offending key ("profile 'NAME': line 7: lengths.smf_m: ...").
ModuleDefinition parseProfile(std::string_view yaml_text, const std::string& name);
/// As parseProfile, the fault placed as "PATH:7: ...". Only a regular file of
/// at most 256 KiB is read.
ModuleDefinition loadProfile(const std::filesystem::path& path);

/// Dumps. Throws std::invalid_argument for malformed content or an identifier
/// of no supported interface.
/// `absent`, when given, receives the pages the memory advertises that the
/// file does not hold.
ModuleImage imageFromBinaryDump(const std::vector<uint8_t>& bytes,
                                std::vector<PageKey>* absent = nullptr);
ModuleImage imageFromHexDump(std::string_view text, std::vector<PageKey>* absent = nullptr);
/// A definition with default timing and quirks; copper 1000BASE-T SFPs get a PHY.
/// Only a regular file is read: a .bin of at most 64 KiB (all the memory a
/// dump addresses), a .hex of at most 1 MiB.
ModuleDefinition loadDump(const std::filesystem::path& path);

std::vector<uint8_t> toBinaryDump(const ModuleImage& image);
/// All-zero rows are left out; `comment` lines go first, each prefixed "# ".
std::string toHexDump(const ModuleImage& image, std::string_view comment = {});

/// Data directories searched by name, in order: the HALTCV_SIM_DATA_PATH
/// environment variable (':'-separated), then either directories set with
/// setDataDirs() or the built-in ones: the source tree's sim/profiles and
/// sim/dumps while the library runs from its build folder, else
/// share/haltcv/profiles and share/haltcv/dumps of the prefix it is installed in.
/// Each folder once, at its first place.
std::vector<std::filesystem::path> dataDirs();
/// Replaces the directories searched after the environment variable.
void setDataDirs(std::vector<std::filesystem::path> dirs);
/// Restores the built-in directories.
void resetDataDirs();

/// Names (file stems) of the profiles (*.yaml) in `dir`, sorted.
std::vector<std::string> profileNames(const std::filesystem::path& dir);
/// A path (containing '/' or an extension) is taken as it is; a bare name is
/// looked up as NAME.yaml, NAME.hex, NAME.bin in the data directories.
/// Throws std::invalid_argument when nothing is found.
std::filesystem::path findModuleFile(std::string_view name_or_path);
/// Profile or dump, by extension.
ModuleDefinition loadModuleFile(std::string_view name_or_path);

} // namespace haltcv::sim

#endif // HALTCV_SIM_PROFILE_H
