// Date-time strings "year:month:day:hour:minute:second" (YmdHms), the day
// numbers behind their arithmetic, and the waits of the time functions.
// Shared with the families that read and write file and registry times.
#pragma once
#include "context.h"
#include <cstddef>
#include <cstdint>

namespace vorel {

// A parsed YmdHms: six integers in text order, 0 where a field is absent.
struct YmdHms {
    int32_t year, month, day, hour, minute, second;
};

// Parse modes.
enum YmdMode {
    kYmdDelta = 0,      // digits only, nothing validated (deltas)
    kYmdMoment = 1,     // a valid date and time of day
    kYmdDayOnly = 2,    // as kYmdMoment, but hour 24 is taken as 0
    kYmdTimeOfDay = 3,  // only the time of day is validated
};

constexpr int kYmdMaxYear = 9999;
// Largest value of one field; longer digit strings are invalid, so that
// nothing computed from a field can wrap.
constexpr int32_t kYmdMaxField = 999999999;

// Parses `text` by `mode`; `fixYear` widens a year of one or two digits
// (below 50: 2000 + year, else 1900 + year). Returns the number of fields
// (3 or 6) when the text is valid, 0 (and all fields 0) when it is not.
int ParseYmd(const char *text, YmdHms &out, int mode, bool fixYear);

bool IsLeapYear(int64_t year);
int DaysInMonth(int64_t year, int month);
// Day 1 is 0000-01-01 of the proleptic Gregorian calendar.
int64_t DayNumber(int64_t year, int month, int day);
void DateOfDayNumber(int64_t n, int64_t &year, int &month, int &day);
// The last day number with a four-digit year (9999-12-31).
int64_t MaxDayNumber();

// Date-time arithmetic; each returns false when the result falls outside
// the years 0 to 9999. TimeDiff also fails when t1 is earlier than t2.
bool YmdAdd(const YmdHms &base, const YmdHms &delta, YmdHms &out);
bool YmdSubtract(const YmdHms &base, const YmdHms &delta, YmdHms &out);
bool YmdDiff(const YmdHms &t1, const YmdHms &t2, YmdHms &out);

// "%04d:%02d:%02d:%02d:%02d:%02d", or with the year's last two digits.
// `out` holds at least 32 bytes.
void FormatYmd(const YmdHms &t, bool fourDigitYear, char *out);

// Whether date-time strings carry four-digit years (an engine setting).
bool FourDigitYears(const Context *c);

// The per-user international settings of old systems, used to write a
// date and time when the system cannot format them itself.
struct LegacyIntl {
    int dateOrder = 0;          // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char dateSep[8] = "/";
    bool fourDigitYear = false;  // the short-date picture has "yyyy"
    bool hours24 = false;
    char timeSep[8] = ":";
    char am[16] = "AM";
    char pm[16] = "PM";
};
LegacyIntl ReadLegacyIntl();
// "<date> <time>" by those settings.
void LegacyDateTime(const SYSTEMTIME &st, const LegacyIntl &intl, char *out, size_t size);

}  // namespace vorel
