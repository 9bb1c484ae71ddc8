#include "pack/dos_time.h"

#include "win32/host_fs.h"

namespace pack {

uint32_t DosTimeStamp(std::time_t t) {
  std::time_t rounded = t + (t & 1);
  std::tm local;
  if (!hostfs::LocalTime(int64_t(rounded), &local)) return 0x00210000;  // 1980-01-01 00:00:00
  int year = local.tm_year + 1900;
  if (year < 1980) return 0x00210000;
  if (year > 2107) return (uint32_t((127 << 9) | (12 << 5) | 31) << 16) | (23 << 11) | (59 << 5) | 29;
  uint32_t date = uint32_t(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // A leap second (tm_sec 60) has no DOS form; it stays in the minute as second 58.
  int seconds = local.tm_sec > 59 ? 58 : local.tm_sec;
  uint32_t time = uint32_t((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
  return date << 16 | time;
}

}  // namespace pack
