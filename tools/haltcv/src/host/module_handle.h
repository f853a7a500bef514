// The tool's own access-library handle on a module the library holds open.
// The library's records were made for a host and cannot say everything a
// person must see: what the module is (medium, lengths with what they
// measure, lanes, signalling rate, compliance names, applications, the tuning
// range), which monitors it implements at all, and values beyond the 16-bit
// words of the record. The extensions of the access library answer those
// (haltcv/tcv/facts.h, readings.h); they need a handle, and the library's is
// its own. So the session opens one handle per module insertion, reads the
// static facts once (tcv_init: a few block reads, the same the library made),
// and drops it when the cage's presence changes.
//
// The handle goes through the same host functions as the library's, and the
// access library knows the two share one module (its state per i2c path):
// a page either selects is known to both, and latched flags either reads
// (the library's polls sweep the module's monitor flags while IntL is
// asserted) reach the other's getters once. So flags() shows what the module
// latched since the last look, including before this handle opened.
#ifndef HALTCV_TOOL_MODULE_HANDLE_H
#define HALTCV_TOOL_MODULE_HANDLE_H

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "haltcv/tcv/cdb.h"
#include "haltcv/tcv/facts.h"
#include "haltcv/tcv/flags.h"
#include "haltcv/tcv/memory.h"
#include "haltcv/tcv/module_status.h"
#include "haltcv/tcv/readings.h"
#include "haltcv/tcv/vdm.h"

namespace haltcv::tool {

/// A value the module gave, or why there is none.
struct Reading {
  std::optional<double> value;
  int error = 0; // without a value: -ENOTSUP not implemented ("n/a"), -ENODATA not in the
                 // replayed file, else a read error
};

constexpr std::size_t kMonitorCount = 5;   // tcv_monitor_t
constexpr std::size_t kThresholdCount = 4; // tcv_threshold_t
constexpr unsigned kMaxLanes = 8;

/// What a module is, from its static data: read once per insertion.
struct ModuleFacts {
  tcv_medium_t medium = TCV_MEDIUM_UNKNOWN;
  /// Nominal wavelength of an optical module; 0 when the module states none,
  /// or is a cable whose bytes there mean something else (SFF-8472 cable
  /// compliance, SFF-8636 copper attenuation).
  double wavelength_nm = 0;
  std::vector<tcv_length_t> lengths;
  tcv_lanes_t lanes{1, 1};
  bool lanes_known = false;
  std::optional<uint32_t> signalling_rate_mbd;
  int signalling_rate_error = 0; // -ENODATA unspecified, -ENOTSUP CMIS
  std::vector<std::string> compliance;
  std::optional<uint8_t> media_type;
  std::vector<tcv_application_t> applications;
  std::optional<tcv_tunable_t> tunable;
  int tunable_error = 0; // -ENOTSUP not tunable, -ENODATA its pages not in the replayed file
  /// VDM: what the descriptor pages hold, read once per insertion.
  tcv_vdm_info_t vdm{};
  int vdm_error = -ENOTSUP;                   // -ENOTSUP no VDM, else a read error
  std::optional<tcv_vendor_details_t> vendor; // revision, OUI, date code
  int vendor_error = 0;
  std::optional<tcv_revisions_t> revisions;        // CMIS firmware and hardware revisions
  int revisions_error = 0;                         // -ENOTSUP: not a CMIS module
  uint32_t module_monitors = 0;                    // TCV_MONITOR_MASK_* of temperature, Vcc
  std::array<uint32_t, kMaxLanes> lane_monitors{}; // per media lane
  /// thresholds[monitor][threshold], in the monitor's unit (mW for powers).
  std::array<std::array<Reading, kThresholdCount>, kMonitorCount> thresholds;

  /// Media lanes, at least 1 and at most kMaxLanes.
  unsigned laneCount() const;
  bool implements(tcv_monitor_t monitor, unsigned lane) const;
  /// True when the module implements any monitor at all.
  bool hasDiagnostics() const;
};

/// What the module says of its firmware management; each part with the
/// error that kept it from being read (-ENOTSUP: no CDB).
struct FirmwareFacts {
  int cdb_error = 0;
  tcv_cdb_advertisement_t cdb{};
  int features_error = 0;
  tcv_fw_features_t features{};
  int info_error = 0;
  tcv_fw_info_t info{};
  tcv_cdb_outcome_t info_outcome{}; // the command that failed, when one did
};

class ModuleHandle {
public:
  /// Opens the module on `i2c_path`. Null when it does not open; `error`
  /// then holds tcv_init's result.
  static std::unique_ptr<ModuleHandle> open(const std::string& i2c_path, bool multi_lane,
                                            int& error);
  ~ModuleHandle();
  ModuleHandle(const ModuleHandle&) = delete;
  ModuleHandle& operator=(const ModuleHandle&) = delete;

  const ModuleFacts& facts() const { return facts_; }
  /// Read now: degC, V, mA, mW.
  Reading monitor(tcv_monitor_t monitor, unsigned lane);
  /// The tuning of a tunable module, read now; -ENOTSUP otherwise.
  int tuning(tcv_tuning_t& tuning);
  /// CMIS module state (1 ModuleLowPwr .. 5 ModuleFault), read now.
  int moduleState(uint8_t& state);
  /// CMIS data-path state of `lane` (1 DPDeactivated .. 7 DPInitialized), read now.
  int dataPathState(unsigned lane, uint8_t& state);
  /// The module's own alarm and warning flags and CMIS status flags
  /// (haltcv/tcv/flags.h): latched ones since the last call, or since
  /// insertion for the first.
  int flags(tcv_monitor_flags_t& flags);
  /// What the last flags() call answered, without reading: a second display
  /// of the same look (watch's live table beside its events). -ENODATA
  /// before the first call.
  int lastFlags(tcv_monitor_flags_t& flags) const;
  /// The module's own state (haltcv/tcv/module_status.h), read now.
  int moduleStatus(tcv_module_status_t& status);
  /// The module's identifier (byte 0), as tcv_init read it.
  uint8_t identifier();
  /// Any bytes of the module as they are (haltcv/tcv/memory.h): the access
  /// library selects the page and bank and keeps its bookkeeping right.
  int readMemory(const tcv_memory_place_t& place, uint8_t offset, uint8_t* out, std::size_t len);
  int writeMemory(const tcv_memory_place_t& place, uint8_t offset, const uint8_t* in,
                  std::size_t len);
  /// Banks the module advertises (1 without banks), or a negative errno.
  int memoryBanks();
  /// One VDM look (haltcv/tcv/vdm.h): every observable, its flags latched
  /// since the last look. -ENOTSUP for a module without VDM.
  int vdm(std::vector<tcv_vdm_observable_t>& observables);

  /// True while a call on one of the tool's handles runs: what the access
  /// library reports then is that handle saying again what the library's
  /// handle said when it opened the module, not news.
  static bool calling();

  /// The module's CDB and firmware banks (haltcv/tcv/cdb.h), read on first
  /// use and kept until a firmware operation on this handle.
  const FirmwareFacts& firmware();
  /// The firmware operations (module_firmware.cpp); 0 or a negative errno,
  /// `outcome` names the last command sent and its status.
  int downloadFirmware(const std::vector<uint8_t>& file, tcv_fw_mechanism_t mechanism,
                       const std::function<void(size_t done, size_t total)>& progress,
                       tcv_cdb_outcome_t& outcome);
  /// The module resets: the handle must be opened again afterwards.
  int runFirmware(uint16_t delay_ms, tcv_cdb_outcome_t& outcome);
  int commitFirmware(tcv_cdb_outcome_t& outcome);
  int abortFirmware(tcv_cdb_outcome_t& outcome);

private:
  /// Marks a call on one of the tool's handles (calling()).
  class OwnCall {
  public:
    OwnCall();
    ~OwnCall();
    OwnCall(const OwnCall&) = delete;
    OwnCall& operator=(const OwnCall&) = delete;
  };

  explicit ModuleHandle(tcv_t* tcv) : tcv_(tcv) {}
  void readFacts();

  tcv_t* tcv_ = nullptr;
  ModuleFacts facts_;
  std::optional<FirmwareFacts> firmware_;
  int last_flags_error_ = -ENODATA;
  tcv_monitor_flags_t last_flags_{};
};

/// "n/a" for a monitor the module does not implement, "not in the file" for
/// bytes a replayed dump file lacks (-ENODATA), "read error" otherwise.
const char* unavailableText(int error);
/// True for a missing value that stays missing however often it is read: not
/// implemented (-ENOTSUP), or not in the replayed file (-ENODATA).
bool missingForGood(int error);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_MODULE_HANDLE_H
