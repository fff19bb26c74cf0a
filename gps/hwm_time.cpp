// Reading the device clock into the program's time base.
#include "gps/hwm_time.h"

#include "platform/plat_clock.h"
#include "text/utl_cnv_time.h"

// The platform's clock counts Unix seconds; the time base starts
// UTL_UNIX_OFFSET seconds later. A clock set outside the time base's range
// is held to it rather than wrapped into a wrong date.
bool HWM_get_system_time(uint32_t* seconds) {
  const int64_t t = plat::unix_time() - static_cast<int64_t>(UTL_UNIX_OFFSET);
  *seconds = t < 0 ? 0u : t > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
  return true;
}
