// DOS time stamps to FILETIME (100 ns ticks since 1601-01-01) and onto files.
#include <errno.h>

#include "win32/host_fs.h"
#include "win32/internal.h"

namespace {

// A FILETIME counts 100 ns ticks, ten million to the second, and the 1601 epoch lies 11644473600
// seconds before the Unix one, so Unix second 0 is tick 116444736000000000.
constexpr int64_t TicksPerSecond = 10000000;
constexpr int64_t SecondsFrom1601To1970 = 11644473600LL;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Months are renumbered to start in March, so January and February count in the year before and
  // a leap day falls at the end of the counted year.
  y -= m <= 2;
  // Floors the division for negative years so that each era covers exactly 400 years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of the year counted from March 1: (153 × month index + 2) / 5 gives the days before each
  // month, e.g. 306 for January (index 10).
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  // Day of the 400-year era, with one leap day each fourth year except the hundredth.
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of the 1970 epoch in this March-based count, so the epoch itself
  // comes out as 0.
  return era * 146097 + int64_t(doe) - 719468;
}

// Month must already be 1 to 12, since it indexes the table; the caller checks that first.
unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// extraTicks carries a sub-second remainder; the 64-bit tick count is split into its low and high
// DWORDs.
FILETIME FromUnixSeconds(int64_t seconds, int64_t extraTicks = 0) {
  uint64_t ticks = uint64_t((seconds + SecondsFrom1601To1970) * TicksPerSecond + extraTicks);
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

int64_t TicksOf(const FILETIME* t) {
  return int64_t((uint64_t(t->dwHighDateTime) << 32) | t->dwLowDateTime);
}

}  // namespace

BOOL WINAPI DosDateTimeToFileTime(WORD date, WORD time, LPFILETIME result) {
  // DOS date bits: day in 0–4, month in 5–8, and the year as 1980 plus bits 9–15. Time bits:
  // seconds halved in 0–4, minutes in 5–10, hours in 11–15.
  unsigned day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
  unsigned seconds = (time & 31) * 2, minutes = (time >> 5) & 63, hours = time >> 11;
  // A seconds field of 30 or 31 (60 or 62 seconds) is rejected, and the day is checked against the
  // month's real length, leap years included.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hours > 23 || minutes > 59 ||
      seconds > 59) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The stamp is counted as if it were UTC here; LocalFileTimeToFileTime then moves it into this
  // machine's zone.
  int64_t s = DaysFromCivil(year, month, day) * 86400 + hours * 3600 + minutes * 60 + seconds;
  *result = FromUnixSeconds(s);
  return TRUE;
}

// The local wall-clock time read as a moment in this machine's time zone, daylight saving
// included, so a DOS stamp comes back as the same local time.
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
  int64_t ticks = TicksOf(local);
  int64_t seconds = ticks / TicksPerSecond - SecondsFrom1601To1970;
  // The sub-second remainder is left out of the zone lookup and added back unchanged afterwards.
  int64_t rest = ticks % TicksPerSecond;
  int64_t moment;
  if (!hostfs::MomentOfLocalTime(seconds, &moment)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *utc = FromUnixSeconds(moment, rest);
  return TRUE;
}

// The creation time argument is accepted and ignored.
BOOL WINAPI SetFileTime(HANDLE file, const FILETIME*, const FILETIME* access, const FILETIME* write) {
  standin::Handle* h = standin::AsHandle(file, standin::HandleKind::File);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Linux keeps no settable creation time; access and modification times are set.
  hostfs::FileTime times[2];
  const FILETIME* given[2] = {access, write};
  for (int i = 0; i < 2; ++i) {
    if (!given[i]) continue;
    // Rebased from the 1601 epoch to 1970, still in ticks.
    int64_t ticks = TicksOf(given[i]) - SecondsFrom1601To1970 * TicksPerSecond;
    int64_t secs = ticks / TicksPerSecond, rem = ticks % TicksPerSecond;
    // Division truncates toward zero, so a time before 1970 is normalised so that the remainder
    // lies in 0 to 9999999, e.g. −5 ticks becomes −1 second plus 9999995 ticks.
    if (rem < 0) {
      rem += TicksPerSecond;
      secs -= 1;
    }
    // Ticks of 100 ns times 100 give nanoseconds.
    times[i] = {secs, long(rem * 100), false};
  }
  if (hostfs::SetTimes(h->fd, times[0], times[1]) != 0) {
    standin::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}
