// File times as the archive stores them: DOS date and time of the local clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace pack {

// The DOS stamp (date in the high 16 bits) of `t` in the machine's local time zone. DOS time
// counts whole pairs of seconds: an odd second rounds up, so an extracted file is never
// older than its source. Times before 1980-01-01 00:00:00 and after 2107-12-31 23:59:58, which
// the format cannot hold, are clamped to those limits.
uint32_t DosTimeStamp(std::time_t t);

}  // namespace pack
