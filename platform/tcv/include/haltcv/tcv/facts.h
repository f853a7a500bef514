// What a module is, decoded as the standards say: medium, lengths with what
// they measure, lanes, signalling rate, compliance names, CMIS applications
// and tunable-laser advertisement. An extension of the transceiver access
// library for programs that show modules to people (the HAL does not use it:
// hal_tcv_platform.h declares what the HAL imports).
//
// Every function takes a handle opened with tcv_create and tcv_init, answers
// from the static data tcv_init read (no bus traffic), and returns 0 or a
// negative errno: -ENODEV for a null or closed handle, -EINVAL for a null
// output, -ENOTSUP when the module's memory map or advertisement lacks the
// fact. Outputs are written only on success. Names are static strings (never
// freed), taken from the SFF-8024 table (haltcv/sff8024.h) where the codes
// are SFF-8024's.
#ifndef HALTCV_TCV_FACTS_H
#define HALTCV_TCV_FACTS_H

#include <cstddef>
#include <cstdint>

#include "hal_tcv_platform.h"

extern "C" {

/* ---- medium ------------------------------------------------------------- */

/// What the module is to a person. Independent of the `copper` flag of the
/// HAL's status record, which means "a module with an RJ45 PHY" and stays so.
typedef enum tcv_medium {
  TCV_MEDIUM_UNKNOWN = 0,
  TCV_MEDIUM_OPTICAL = 1,              // optical module with separable connector
  TCV_MEDIUM_PASSIVE_COPPER_CABLE = 2, // direct-attach copper cable
  TCV_MEDIUM_ACTIVE_COPPER_CABLE = 3,  // copper cable with active equalisers
  TCV_MEDIUM_ACTIVE_OPTICAL_CABLE = 4, // fibre cable assembly (AOC)
  TCV_MEDIUM_BASE_T = 5,               // module with a BASE-T PHY (RJ45)
} tcv_medium_t;

/// Decided in this order:
///  SFF-8472: RJ45 connector (0x22), 1000BASE-T code (A0h 6 bit 3) or a
///    BASE-T extended code (0x16, 0x1C, 0x1D, 0x1E): BASE-T. A0h 8 bit 2
///    (passive cable): passive copper; bit 3 (active cable): active optical
///    when a code names fibre (AOC), else active copper. Copper pigtail
///    (0x21): passive copper. No separable connector (0x23): active optical
///    when the codes name fibre only, passive copper when they name copper.
///  SFF-8636: RJ45: BASE-T. Byte 147 bits 7-4 0xA/0xB (copper, unequalised or
///    passive equalised): passive copper; 0xC..0xF (active equalisers):
///    active copper. Copper pigtail: passive copper. No separable connector:
///    passive copper when the codes name copper, else active optical.
///  CMIS: media type (lower 85): MMF/SMF optical (active optical cable with
///    no separable connector); passive copper; active cable, copper or
///    optical by the media technology (page 00h 212); BASE-T.
///  Then, for all: a copper connector or code: passive copper; an optical
///    connector, or an unknown one (0x00) with codes naming fibre only:
///    optical; else unknown.
int tcv_ext_get_medium(tcv_t* tcv, tcv_medium_t* medium);
/// "optical", "passive copper cable", "active copper cable", "active optical
/// cable", "BASE-T", "unknown".
const char* tcv_ext_medium_name(tcv_medium_t medium);

/* ---- vendor details ------------------------------------------------------ */

typedef struct tcv_vendor_details {
  char revision[5];  // SFF-8472 A0h 56-59; SFF-8636 184-185; CMIS page 00h 164-165
  uint8_t oui[3];    // SFF-8472 A0h 37-39; SFF-8636 165-167; CMIS page 00h 145-147
  char date_code[9]; // YYMMDD and a lot code: A0h 84-91; 212-219; page 00h 182-189
} tcv_vendor_details_t;

/// Vendor revision, OUI and date code as the module states them (texts
/// without their padding, non-printable bytes as '?').
int tcv_ext_get_vendor_details(tcv_t* tcv, tcv_vendor_details_t* details);

/* ---- firmware and hardware revisions (CMIS) ------------------------------ */

/// What a revision field says. The numbers are the vendor's own integers.
typedef enum tcv_revision_state {
  TCV_REVISION_STATED = 0,      // major.minor as the module states them
  TCV_REVISION_NO_FIRMWARE = 1, // active firmware 0.0: the module has no firmware
  TCV_REVISION_INVALID = 2,     // active firmware FFh.FFh: the active load is invalid
  TCV_REVISION_NO_INACTIVE = 3, // inactive firmware 0.0: no second firmware load
  TCV_REVISION_NO_PAGE = 4,     // flat memory: no page 01h holds the field
} tcv_revision_state_t;

typedef struct tcv_revision {
  tcv_revision_state_t state;
  uint8_t major; // as read; 0 with TCV_REVISION_NO_PAGE
  uint8_t minor;
} tcv_revision_t;

typedef struct tcv_revisions {
  tcv_revision_t active_firmware;   // lower memory 39 (major), 40 (minor)
  tcv_revision_t inactive_firmware; // page 01h 128, 129
  tcv_revision_t hardware;          // page 01h 130, 131
} tcv_revisions_t;

/// CMIS only (-ENOTSUP otherwise): the firmware the module runs, the second
/// firmware load it holds, and its hardware revision. A flat-memory module
/// may state its active firmware but has no page 01h for the other two.
int tcv_ext_get_revisions(tcv_t* tcv, tcv_revisions_t* revisions);

/* ---- lengths ------------------------------------------------------------ */

/// What a length measures.
typedef enum tcv_length_kind {
  TCV_LENGTH_SMF = 0,            // reach over single-mode fibre
  TCV_LENGTH_OM1 = 1,            // reach over 62.5 um OM1 fibre
  TCV_LENGTH_OM2 = 2,            // 50 um OM2
  TCV_LENGTH_OM3 = 3,            // 50 um OM3
  TCV_LENGTH_OM4 = 4,            // 50 um OM4
  TCV_LENGTH_OM5 = 5,            // 50 um OM5 (CMIS)
  TCV_LENGTH_CABLE_ASSEMBLY = 6, // the length of the module's own cable
  TCV_LENGTH_COPPER_LINK = 7,    // reach over copper cabling (BASE-T)
} tcv_length_kind_t;

typedef struct tcv_length {
  tcv_length_kind_t kind;
  double metres;
} tcv_length_t;

/// The lengths the module states, non-zero ones only (0 means "not
/// supported or unspecified" in every standard), in tcv_length_kind_t order.
/// Optical modules:
///  SFF-8472: SMF A0h 15 x 100 m (A0h 14 x 1 km when 15 is 0 or 255), OM2
///    16, OM1 17, OM4 18, OM3 19, each x 10 m.
///  SFF-8636: SMF 142 x 1 km, OM3 143 x 2 m, OM2 144 x 1 m, OM1 145 x 1 m,
///    OM4 146 x 2 m.
///  CMIS: SMF page 01h 132 (x 0.1 km or x 1 km), OM5 133, OM4 134, OM3 135
///    x 2 m, OM2 136 x 1 m.
/// Cable assemblies (copper or AOC): the cable length alone, SFF-8472 A0h 18
/// and SFF-8636 146 x 1 m, CMIS page 00h 202 (x 0.1, 1, 10 or 100 m).
/// BASE-T modules: the copper link, SFF-8472 A0h 18 / SFF-8636 146 x 1 m.
/// At most `capacity` entries are written; `count` receives how many the
/// module has (may exceed `capacity`).
int tcv_ext_get_lengths(tcv_t* tcv, tcv_length_t* lengths, size_t capacity, size_t* count);
/// "SMF", "OM1" .. "OM5", "cable", "copper link".
const char* tcv_ext_length_name(tcv_length_kind_t kind);

/* ---- lanes and rate ----------------------------------------------------- */

typedef struct tcv_lanes {
  uint8_t host;  // electrical lanes toward the host
  uint8_t media; // lanes on the line side; lane monitors are per media lane
} tcv_lanes_t;

/// From the module, not from the cage: SFF-8472 1/1, SFF-8636 4/4. CMIS: over
/// all advertised applications, the highest lane an instance may use (lane
/// assignment options, lower 86-117 and page 01h 176-190, 223-250), so a
/// module carrying two 4-lane instances has 8; without applications, the
/// form factor's lanes (haltcv/sff8024.h).
int tcv_ext_get_lanes(tcv_t* tcv, tcv_lanes_t* lanes);

/// Nominal signalling rate in MBd (a 1000BASE-LX module states 1300):
/// SFF-8472 A0h 12 x 100, or A0h 66 x 250 when 12 is 0xFF; SFF-8636 140 x
/// 100, or 222 x 250 when 140 is 0xFF. -ENODATA when the module leaves it
/// unspecified (0); -ENOTSUP on CMIS, which advertises applications instead.
int tcv_ext_get_signalling_rate(tcv_t* tcv, uint32_t* mbd);

/* ---- compliance ---------------------------------------------------------- */

/// Names of the compliance codes the module declares, in this order: the
/// SFF-8024 extended compliance code (table 4-4, SFF-8472 A0h 36, SFF-8636
/// 192; unlisted codes as "extended compliance 0x2a"); 10G/40G Ethernet and
/// InfiniBand bits (SFF-8472 A0h 3, SFF-8636 131 bits 6-0); gigabit Ethernet
/// bits (SFF-8472 A0h 6, SFF-8636 134); SFP+ cable technology (A0h 8 bits
/// 3-2). CMIS modules have none: see tcv_ext_get_applications. At most
/// `capacity` names are written; `count` receives how many there are.
int tcv_ext_get_compliance_names(tcv_t* tcv, const char** names, size_t capacity, size_t* count);

/// One CMIS application descriptor.
typedef struct tcv_application {
  uint8_t number;          // 1..15, as AppSel names it
  uint8_t host_interface;  // SFF-8024 host electrical interface code
  uint8_t media_interface; // code in the table of the media type
  uint8_t host_lane_count;
  uint8_t media_lane_count;
  uint8_t host_lane_assignment;     // bit n: an instance may start at host lane n+1
  uint8_t media_lane_assignment;    // the same for media lanes (0 when not advertised)
  const char* host_interface_name;  // null when SFF-8024 gives no name here
  const char* media_interface_name; // null likewise
} tcv_application_t;

/// The media type (lower 85) whose table names media_interface: 1 MMF, 2 SMF,
/// 3 passive copper, 4 active cable, 5 BASE-T (0 undefined).
int tcv_ext_get_media_type(tcv_t* tcv, uint8_t* media_type);
/// CMIS only: the applications the module advertises, up to the first host
/// interface code 0xFF or 0x00 (lower 86-117, then page 01h 223-250 on paged
/// modules). Same capacity/count contract as above.
int tcv_ext_get_applications(tcv_t* tcv, tcv_application_t* applications, size_t capacity,
                             size_t* count);

/* ---- tunable lasers (CMIS page 04h) --------------------------------------- */

typedef struct tcv_grid {
  double spacing_ghz; // 3.125 .. 300; the 33 GHz grid is 100/3
  int16_t low_channel;
  int16_t high_channel;
  // What a channel number counts: channel n lies at 193.1 THz +
  // (n + channel_offset) x channel_step_ghz, and only multiples of
  // channel_multiple are channels. 75 GHz: steps of 25 GHz, multiples of 3;
  // 150 GHz: offset 3, steps of 25 GHz, multiples of 6; 300 GHz: offset -9,
  // steps of 12.5 GHz, multiples of 24; every other grid: its spacing, 1.
  double channel_step_ghz;
  int16_t channel_offset;
  uint16_t channel_multiple;
  double low_thz; // where low_channel and high_channel lie
  double high_thz;
} tcv_grid_t;

typedef struct tcv_tunable {
  size_t grid_count;
  tcv_grid_t grids[10];        // the advertised grids, narrowest first
  bool fine_tuning;            // page 04h 129 bit 7
  double fine_tuning_step_ghz; // 190, x 0.001 GHz
  double fine_tuning_low_ghz;  // 192
  double fine_tuning_high_ghz; // 194
  bool power_programmable;     // 196 bit 7
  double min_power_dbm;        // 198, x 0.01 dBm
  double max_power_dbm;        // 200
} tcv_tunable_t;

/// The grid spacings page 04h advertises (byte 128: bit 7 75 GHz, 6 33 GHz,
/// 5 100 GHz, 4 50 GHz, 3 25 GHz, 2 12.5 GHz, 1 6.25 GHz, 0 3.125 GHz; byte
/// 129: bit 6 150 GHz from CMIS 5.3, bit 5 300 GHz from CMIS 5.4, reserved
/// and not read on older modules) with their channel ranges (130-169, the
/// lowest channel of a grid two bytes before its highest), what a channel
/// number counts and the frequencies of the range, fine tuning and output
/// power range. -ENOTSUP unless the module is tunable (page 01h 155 bit 6).
int tcv_ext_get_tunable(tcv_t* tcv, tcv_tunable_t* tunable);

} // extern "C"

#endif // HALTCV_TCV_FACTS_H
