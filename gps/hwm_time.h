// The device clock as the program reads it: UTC in the time base of the
// unit conversions (seconds since 1989-12-31 00:00 UTC).
#pragma once
#include <cstdint>

// Reads the device clock (UTC) into the time base; a clock before the time
// base reads as 0, one past its end as its last second. Answers true.
bool HWM_get_system_time(uint32_t* seconds);
