// The counts behind haltcv/tcv/handles.h: tcv_create, tcv_init and
// tcv_destroy report each handle's changes here.
#ifndef HALTCV_TCV_HANDLE_COUNT_H
#define HALTCV_TCV_HANDLE_COUNT_H

#include <cstdint>

namespace haltcv::tcv::handles {

void created();
/// `was_open`, `now_open`: whether the handle's module was open before and
/// after a tcv_init.
void initialised(bool was_open, bool now_open);
void destroyed(bool was_open);

uint64_t live();
uint64_t open();

} // namespace haltcv::tcv::handles

#endif // HALTCV_TCV_HANDLE_COUNT_H
