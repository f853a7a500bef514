// Extension of the transceiver access library (libhaltcv_tcv): a module that
// reset itself, as its host must hear of it. A reset (a supply dip, the
// module's own watchdog, a reset pin or bit) puts every volatile control back
// to its power-on value: a tunable laser's grid, channel and output power,
// the lanes' transmitter controls. The module then comes up again on its
// own, untuned, while the cage's presence never changes and the HAL, which
// sees its ports through presence, keeps reporting the configuration it
// applied. hal_tcv_platform.h (UpdateTcvStatus) says what a host does with it.
//
// The library notices a reset in bytes its reads take anyway, whichever
// handle on the module's i2c path reads them (the HAL's or a tool's beside
// it); nothing is read for it while the module is quiet:
//   CMIS: the module state (lower byte 3 bits 3-1) found at ModuleLowPwr,
//     ModulePwrUp or a reserved code after it was ModuleReady or ModuleFault,
//     or back at ModuleReady with ModuleStateChangedFlag (lower byte 8 bit 0)
//     latched once the flag of its entry into Ready had been read. The state
//     comes with the module flags where IntL has the library read them all;
//     a read of the module flags alone that finds the flag latched reads the
//     state after it (one transaction, then only); and a getter of the state
//     (tcv_get_module_state) tells it too.
//   SFF-8636: Data_Not_Ready (byte 2 bit 0) set on a module that was open,
//     read with the latched flags when IntL calls for them; or the one-shot
//     initialization-complete flag (byte 6 bit 0) after an earlier read of
//     byte 6 found the one of the module's power-up.
// So the flags must be read now and then: the HAL's status poll does it
// (tcv_get_tx_fault on four- and eight-lane ports), the more promptly with an
// IntL source (haltcv/tcv/intl.h). A CMIS module taken to low power by its
// host (LPMode) passes the same states: the host, which drove the signal,
// tells its own request from a reset. SFF-8472 modules give no such sign.
#ifndef HALTCV_TCV_MODULE_RESET_H
#define HALTCV_TCV_MODULE_RESET_H

#ifdef __cplusplus
extern "C" {
#endif

/// 1 when the module on `i2c_path` (the path given to tcv_create) was seen to
/// reset since the last call for that path, and the notice is taken: one
/// reset is answered once, several between two calls once. 0 when not, also
/// for a path no handle is open on (a reset seen by handles all closed since
/// is forgotten with them). -EINVAL for a null path. Safe to call from
/// another thread than the one using the handles.
int tcv_ext_take_module_reset(const char* i2c_path);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // HALTCV_TCV_MODULE_RESET_H
