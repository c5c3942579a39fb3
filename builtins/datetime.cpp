// Time and date functions: the YmdHms notation and its parser, day-number
// arithmetic, the clocks, and the waits (for seconds, until a moment, for
// rounds of the message pump). Every wait pumps messages and ends early when
// the run is stopped.
//
// Arithmetic runs on whole seconds counted from day 1 (0000-01-01) in 64
// bits, so carries across months and years come from the calendar itself
// and no field can wrap; results outside the years 0 to 9999 fail.
#include "kit.h"
#include "datetime.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "pump.h"
#include "values.h"
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vorel {

namespace {

constexpr int64_t kDaySeconds = 86400;
// 22000 days × 86400 = 1,900,800,000 seconds. Even with a day's time added this stays below
// INT32_MAX (2,147,483,647), so the TimeDiffSecs answer fits in int32.
constexpr int kDiffSecsMaxDays = 22000;
constexpr uint64_t kWaitPollMs = 100;          // how often TimeWait reads the clock
// 2^52 is exact as a double, so Delay's comparison against kMaxWaitMs / 1000 is exact.
constexpr uint64_t kMaxWaitMs = 1ull << 52;    // longer waits are clamped to this
// Three letters per day, Sunday first, in the order of SYSTEMTIME's wDayOfWeek 0..6.
constexpr char kDayNames[] = "SunMonTueWedThuFriSat";

// Day number times 86400 plus the time of day. For example, 0000-01-01 12:00:00 gives 1 × 86400 +
// 43200 = 129600.
int64_t Seconds(const YmdHms &t) {
    return DayNumber(t.year, t.month, t.day) * kDaySeconds + t.hour * 3600 + t.minute * 60 + t.second;
}

// The moment `total` seconds after the start of day 0; false outside the
// years 0 to 9999.
bool FromSeconds(int64_t total, YmdHms &out) {
    // Totals under one day would fall on day 0, before 0000-01-01, so they fail. So does anything
    // past 23:59:59 on the last day of kYmdMaxYear.
    if (total < kDaySeconds || total >= (MaxDayNumber() + 1) * kDaySeconds) return false;
    int64_t year;
    int month, day;
    DateOfDayNumber(total / kDaySeconds, year, month, day);
    // total is never negative here, so rest is 0..86399.
    int32_t rest = (int32_t)(total % kDaySeconds);
    out = {(int32_t)year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
    return true;
}

// Seconds of the date `months` months after January of year 0 with day
// `day` clamped to that month's length, plus the given days and time.
bool Compose(int64_t months, int64_t day, int64_t days, int64_t h, int64_t m, int64_t s, YmdHms &out) {
    // months counts from January of year 0. A year past kYmdMaxYear fails before any calendar
    // work.
    if (months < 0 || months / 12 > kYmdMaxYear) return false;
    int64_t year = months / 12;
    int month = (int)(months % 12) + 1;
    int dim = DaysInMonth(year, month);
    // For example, 2023-01-31 plus one month clamps day 31 to 28, giving 2023-02-28.
    if (day > dim) day = dim;
    // Hours, minutes and seconds may be negative or out of range because they are folded into the
    // total. So 10:00 minus 11 hours lands at 23:00 of the day before.
    int64_t date = DayNumber(year, month, 1) + day - 1 + days;
    return FromSeconds(date * kDaySeconds + h * 3600 + m * 60 + s, out);
}

// For example, 2024-03 gives 2024 × 12 + 2 = 24290.
int64_t MonthIndex(const YmdHms &t) { return (int64_t)t.year * 12 + t.month - 1; }

void LocalNow(YmdHms &t, SYSTEMTIME &st) {
    GetLocalTime(&st);
    t = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

// FourDigitYears reads the switch that IntControl 41 sets. 32 bytes hold a four-digit year and
// five two-digit fields with their colons.
bool SetYmdResult(Context *c, VorelValue &result, const YmdHms &t) {
    char text[32];
    FormatYmd(t, FourDigitYears(c), text);
    return ValueSetString(c, result, text, strlen(text));
}


// ---------------------------------------------------------------------------
// Built-ins

void TimeYmdHms(Call &k) {
    Context *c = k.c;
    YmdHms t;
    SYSTEMTIME st;
    LocalNow(t, st);
    SetYmdResult(c, k.result, t);
}

void TimeDate(Call &k) {
    Context *c = k.c;
    SYSTEMTIME st;
    GetLocalTime(&st);
    char date[128], time[128], text[300];
    // Locale formats are tried first. When either one fails, the older intl profile settings are
    // used.
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date) &&
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof time)) {
        // % 7 keeps the index inside kDayNames.
        snprintf(text, sizeof text, "%.3s %s %s", kDayNames + 3 * (st.wDayOfWeek % 7), date, time);
    } else {
        char both[260];
        LegacyDateTime(st, ReadLegacyIntl(), both, sizeof both);
        snprintf(text, sizeof text, "%.3s %s", kDayNames + 3 * (st.wDayOfWeek % 7), both);
    }
    ValueSetString(c, k.result, text, strlen(text));
}

void GetExactTime(Call &k) {
    Context *c = k.c;
    SYSTEMTIME st;
    GetLocalTime(&st);
    char sep[8];
    // GetLocaleInfoA counts the terminator, so 0 (failure) or 1 (empty separator) falls back to
    // ":".
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, sep, sizeof sep) <= 1) strcpy(sep, ":");
    char text[64];
    // The last field is hundredths of a second, so 345 ms prints as 34.
    snprintf(text, sizeof text, "%02d%s%02d%s%02d%s%02d", st.wHour, sep, st.wMinute, sep, st.wSecond, sep,
             st.wMilliseconds / 10);
    ValueSetString(c, k.result, text, strlen(text));
}

void TickCount(Call &k) {
    // The millisecond count is cast to int32, so after about 24.8 days of uptime it reads
    // negative.
    k.SetInt((int32_t)GetTickCount());
}

void TimeAdd(Call &k) {
    Context *c = k.c;
    YmdHms base, delta, out;
    // The base is a moment with two-digit years widened. The delta is read raw, with no range
    // checks on its fields.
    if (!ParseYmd(k.Chars(1), base, kYmdMoment, true) || !ParseYmd(k.Chars(2), delta, kYmdDelta, false) ||
        !YmdAdd(base, delta, out)) {
        k.Fail(msg::TimeAddFailed);
        return;
    }
    SetYmdResult(c, k.result, out);
}

void TimeSubtract(Call &k) {
    Context *c = k.c;
    YmdHms base, delta, out;
    // Bad input and an out-of-range result fail with different messages.
    if (!ParseYmd(k.Chars(1), base, kYmdMoment, true) || !ParseYmd(k.Chars(2), delta, kYmdDelta, false)) {
        k.Fail(msg::SubtractBadValue);
        return;
    }
    if (!YmdSubtract(base, delta, out)) {
        k.Fail(msg::SubtractFailed);
        return;
    }
    SetYmdResult(c, k.result, out);
}

void TimeDiff(Call &k) {
    Context *c = k.c;
    YmdHms t1, t2, out;
    // YmdDiff fails when t1 is before t2.
    if (!ParseYmd(k.Chars(1), t1, kYmdMoment, true) || !ParseYmd(k.Chars(2), t2, kYmdMoment, true) ||
        !YmdDiff(t1, t2, out)) {
        k.Fail(msg::SubtractFailed);
        return;
    }
    SetYmdResult(c, k.result, out);
}

void TimeDiffDaysSecs(Call &k) {
    YmdHms t1, t2;
    if (!ParseYmd(k.Chars(1), t1, kYmdMoment, true) || !ParseYmd(k.Chars(2), t2, kYmdMoment, true)) {
        k.Fail(msg::TimeDiffBadValue);
        return;
    }
    // Whole days only: for TimeDiffDays the time of day is ignored.
    int64_t days = DayNumber(t1.year, t1.month, t1.day) - DayNumber(t2.year, t2.month, t2.day);
    // One handler serves both keywords, and the id picks the unit.
    if (k.id == kw::timediffdays) {
        k.SetInt((int32_t)days);
        return;
    }
    // Keeps the seconds inside int32; see kDiffSecsMaxDays.
    if (days > kDiffSecsMaxDays || days < -kDiffSecsMaxDays) {
        k.Fail(msg::TimeDiffOutOfRange);
        return;
    }
    k.SetInt((int32_t)(Seconds(t1) - Seconds(t2)));
}

void TimeJulianDay(Call &k) {
    YmdHms t;
    if (!ParseYmd(k.Chars(1), t, kYmdDayOnly, true)) {
        k.Fail(msg::TimeBadValue);
        return;
    }
    // Day numbers count from 1 for 0000-01-01.
    k.SetInt((int32_t)DayNumber(t.year, t.month, t.day));
}

void TimeJulToYmd(Call &k) {
    Context *c = k.c;
    int32_t n = k.Int(1);
    // The same range FromSeconds accepts: day 1 up to the last day of kYmdMaxYear.
    if (n < 1 || n > MaxDayNumber()) {
        k.Fail(msg::JulianInvalid);
        return;
    }
    // Zeroed so the time part prints as 00:00:00.
    YmdHms t{};
    int64_t year;
    DateOfDayNumber(n, year, t.month, t.day);
    t.year = (int32_t)year;
    SetYmdResult(c, k.result, t);
}

void TimeWait(Call &k) {
    Context *c = k.c;
    const char *text = k.Chars(1);
    YmdHms t;
    // Read as a delta first only to learn the shape. Six fields are required, and a date part of
    // 0:0:0 marks a time of day.
    if (ParseYmd(text, t, kYmdDelta, false) != 6) {
        k.Fail(msg::WaitBadFormat);
        return;
    }
    if (t.year == 0 && t.month == 0 && t.day == 0) {
        // A time of day: today, or tomorrow when it has passed already.
        if (!ParseYmd(text, t, kYmdTimeOfDay, false)) {
            k.Fail(msg::WaitBadFormat);
            return;
        }
        YmdHms now;
        SYSTEMTIME st;
        LocalNow(now, st);
        YmdHms today{now.year, now.month, now.day, t.hour, t.minute, t.second};
        t = today;
        // A time already passed moves to tomorrow. A time equal to now is not moved, and the wait
        // ends at once.
        if (Seconds(today) < Seconds(now) && !YmdAdd(today, YmdHms{0, 0, 1, 0, 0, 0}, t)) {
            k.Fail(msg::WaitBadFormat);
            return;
        }
    } else if (!ParseYmd(text, t, kYmdMoment, true)) {
        k.Fail(msg::WaitBadFormat);
        return;
    }
    // The target moment in milliseconds. The loop reads the clock each round, so setting the clock
    // shortens or lengthens this wait.
    int64_t targetMs = Seconds(t) * 1000;
    for (;;) {
        if (c->stopRequested) break;
        YmdHms now;
        SYSTEMTIME st;
        LocalNow(now, st);
        int64_t nowMs = Seconds(now) * 1000 + st.wMilliseconds;
        if (nowMs >= targetMs) break;
        uint64_t left = (uint64_t)(targetMs - nowMs);
        // Sleeps at most 100 ms between reads, so a stop request or a clock change is seen within
        // that time.
        WaitWithPump64(c, left < kWaitPollMs ? left : kWaitPollMs);
    }
    k.SetInt(1);
}

// Waits the given seconds by the tick count, so that changes of the clock
// or the time zone never change the length of a wait. A negative number of
// seconds waits its absolute value; 0 only yields.
void Delay(Call &k) {
    Context *c = k.c;
    double s = k.Float(1);
    if (!std::isfinite(s)) {
        k.Fail(msg::DelayFailed);
        return;
    }
    // For example, s = -1.5 gives a = 1.5, whole = 1, and ms = 1000 + 500 = 1500.
    double a = std::fabs(s), whole = std::floor(a);
    uint64_t ms = kMaxWaitMs;
    // Whole seconds at or above 2^52 / 1000 keep the clamp.
    if (whole < (double)(kMaxWaitMs / 1000)) ms = (uint64_t)whole * 1000 + (uint64_t)((a - whole) * 1000.0);
    WaitWithPump64(c, ms);
    k.SetInt(1);
}

void Yields(Call &k) {
    Context *c = k.c;
    // A count of 0 or less pumps nothing, and a stop request ends the rounds early.
    for (int32_t i = 0; i < k.Int(1) && !c->stopRequested; ++i) PumpMessages(c);
    k.SetInt(1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Calendar

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returns 0 for a month outside 1..12, so every day check made against it fails.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Counts days with March as the first month of the year. For 0000-01-01: a = 10, b = 0, c = 399,
// and 306 − 3 + 99 + 1 + 145635 + 0 − 146037 = 1.
int64_t DayNumber(int64_t y, int m, int d) {
    int64_t a = m + 9, b = a / 12, c = y + b + 399;
    return (a % 12 * 153 + 2) / 5 - c / 100 + c / 4 + d + 365 * c + c / 400 - 146037;
}

void DateOfDayNumber(int64_t n, int64_t &year, int &month, int &day) {
    // Days since 0000-03-01, counted in 400-year eras of 146097 days, with
    // years that start in March so that February's leap day comes last.
    int64_t z = n - 61;
    // Floor division, also for days before 0000-03-01. Tracing day 1: z = −60, era = −1, doe =
    // 146037, yoe = 399, doy = 306, mp = 10, which gives day 1, month 1 and year 399 − 400 + 1 =
    // 0.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = (int)(doy - (153 * mp + 2) / 5 + 1);
    month = (int)(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// The highest valid day number: 31 December of kYmdMaxYear.
int64_t MaxDayNumber() { return DayNumber(kYmdMaxYear, 12, 31); }

int ParseYmd(const char *text, YmdHms &out, int mode, bool fixYear) {
    // Cleared first so a failed parse leaves all fields zero.
    out = {};
    // An empty field between two colons fails at once.
    if (!text || strstr(text, "::")) return 0;
    int32_t f[6] = {};
    int digits[6] = {};
    int field = 0;
    for (const char *p = text; *p; ++p) {
        if (*p == ':') {
            // A colon after an empty field, or a sixth colon, fails.
            if (!digits[field] || field == 5) return 0;
            ++field;
            continue;
        }
        if (*p < '0' || *p > '9') return 0;
        int d = *p - '0';
        // Stops a field before it passes kYmdMaxField, so no field can overflow.
        if (f[field] > (kYmdMaxField - d) / 10) return 0;
        f[field] = f[field] * 10 + d;
        ++digits[field];
    }
    // Only three fields (a date) or six (date and time) are accepted. A trailing colon leaves the
    // last field empty and fails.
    if (!digits[field] || (field != 2 && field != 5)) return 0;
    YmdHms t{f[0], f[1], f[2], f[3], f[4], f[5]};
    if (mode != kYmdDelta) {
        // In day-only mode, hour 24 reads as 0.
        if (mode == kYmdDayOnly && t.hour == 24) t.hour = 0;
        if (t.hour > 23 || t.minute > 59 || t.second > 59) return 0;
        if (mode != kYmdTimeOfDay) {
            // Years of five or more digits fail.
            if (digits[0] > 4) return 0;
            // One- and two-digit years are widened: 07 gives 2007, 49 gives 2049 and 50 gives
            // 1950. Three digits are kept as written, so 007 is year 7.
            if (fixYear && digits[0] <= 2) t.year += t.year < 50 ? 2000 : 1900;
            if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return 0;
        }
    }
    out = t;
    // Returns 3 or 6, the number of fields read.
    return field + 1;
}

bool YmdAdd(const YmdHms &base, const YmdHms &delta, YmdHms &out) {
    // Delta seconds of a day or more become whole days, so 90000 s is 1 day and 3600 s.
    int64_t days = delta.day + delta.second / kDaySeconds, secs = delta.second % kDaySeconds;
    return Compose(MonthIndex(base) + (int64_t)delta.year * 12 + delta.month, base.day, days,
                   (int64_t)base.hour + delta.hour, (int64_t)base.minute + delta.minute, base.second + secs, out);
}

bool YmdSubtract(const YmdHms &base, const YmdHms &delta, YmdHms &out) {
    // Mirrors YmdAdd with every delta part negated. The clamp applies to the month reached, so
    // 2023-03-31 minus one month gives 2023-02-28.
    int64_t days = delta.day + delta.second / kDaySeconds, secs = delta.second % kDaySeconds;
    return Compose(MonthIndex(base) - (int64_t)delta.year * 12 - delta.month, base.day, -days,
                   (int64_t)base.hour - delta.hour, (int64_t)base.minute - delta.minute, base.second - secs, out);
}

// The whole months that can be added to t2 (as YmdAdd adds them, with the
// day clamped) without passing t1, then the rest as days and time, so that
// adding the difference to t2 gives t1 again.
bool YmdDiff(const YmdHms &t1, const YmdHms &t2, YmdHms &out) {
    int64_t s1 = Seconds(t1), s2 = Seconds(t2);
    if (s1 < s2) return false;
    // Starts at the plain month difference and steps down until adding the months to t2 no longer
    // passes t1. For t1 = 2024-03-01 and t2 = 2024-01-31: two months give 03-31, which is too far;
    // one month gives 02-29 with 1 day left over, so the result is 0:01:01:00:00:00.
    int64_t months = MonthIndex(t1) - MonthIndex(t2);
    YmdHms step;
    for (;;) {
        if (!YmdAdd(t2, YmdHms{0, (int32_t)months, 0, 0, 0, 0}, step)) return false;
        // months == 0 always stops the loop, and since s1 >= s2, adding 0 months never passes t1.
        if (Seconds(step) <= s1 || months == 0) break;
        --months;
    }
    int64_t rest = s1 - Seconds(step);
    out = {(int32_t)(months / 12), (int32_t)(months % 12), (int32_t)(rest / kDaySeconds),
           (int32_t)(rest % kDaySeconds / 3600), (int32_t)(rest % 3600 / 60), (int32_t)(rest % 60)};
    return true;
}

void FormatYmd(const YmdHms &t, bool fourDigitYear, char *out) {
    // out must hold 32 bytes. Two-digit years print as the year mod 100, so 2007 gives 07.
    if (fourDigitYear) snprintf(out, 32, "%04d", (int)t.year);
    else snprintf(out, 32, "%02d", (int)(t.year % 100));
    size_t n = strlen(out);
    snprintf(out + n, 32 - n, ":%02d:%02d:%02d:%02d:%02d", (int)t.month, (int)t.day, (int)t.hour, (int)t.minute,
             (int)t.second);
}

bool FourDigitYears(const Context *c) { return !c->twoDigitYears; }

// Reads the [intl] section through the profile API. Absent keys get defaults: month-day-year
// order, "/" and ":" separators, 12-hour time, AM and PM.
LegacyIntl ReadLegacyIntl() {
    LegacyIntl intl;
    char picture[80];
    intl.dateOrder = (int)GetProfileIntA("intl", "iDate", 0);
    GetProfileStringA("intl", "sDate", "/", intl.dateSep, sizeof intl.dateSep);
    GetProfileStringA("intl", "sShortDate", "M/d/yy", picture, sizeof picture);
    // Four-digit years are used only when the short-date picture contains yyyy.
    intl.fourDigitYear = strstr(picture, "yyyy") != nullptr;
    intl.hours24 = GetProfileIntA("intl", "iTime", 0) != 0;
    GetProfileStringA("intl", "sTime", ":", intl.timeSep, sizeof intl.timeSep);
    GetProfileStringA("intl", "s1159", "AM", intl.am, sizeof intl.am);
    GetProfileStringA("intl", "s2359", "PM", intl.pm, sizeof intl.pm);
    return intl;
}

void LegacyDateTime(const SYSTEMTIME &st, const LegacyIntl &intl, char *out, size_t size) {
    char year[8];
    if (intl.fourDigitYear) snprintf(year, sizeof year, "%04d", st.wYear);
    else snprintf(year, sizeof year, "%02d", st.wYear % 100);
    char month[4], day[4];
    snprintf(month, sizeof month, "%d", st.wMonth);
    snprintf(day, sizeof day, "%d", st.wDay);
    // dateOrder 0 is month-day-year, 1 is day-month-year and 2 is year-month-day; any other value
    // keeps month first.
    const char *parts[3] = {month, day, year};
    if (intl.dateOrder == 1) parts[0] = day, parts[1] = month;
    else if (intl.dateOrder == 2) parts[0] = year, parts[1] = month, parts[2] = day;
    const char *sep = intl.dateSep, *tsep = intl.timeSep;
    if (intl.hours24) {
        snprintf(out, size, "%s%s%s%s%s %02d%s%02d%s%02d", parts[0], sep, parts[1], sep, parts[2], st.wHour, tsep,
                 st.wMinute, tsep, st.wSecond);
    } else {
        // In 12-hour form, midnight and noon both show as 12.
        int h = st.wHour % 12 ? st.wHour % 12 : 12;
        snprintf(out, size, "%s%s%s%s%s %d%s%02d%s%02d %s", parts[0], sep, parts[1], sep, parts[2], h, tsep,
                 st.wMinute, tsep, st.wSecond, st.wHour < 12 ? intl.am : intl.pm);
    }
}

const FamilyRow kTimeFunctions[] = {
    {kw::timeymdhms, TimeYmdHms},
    {kw::timedate, TimeDate},
    {kw::datetime, TimeDate},
    {kw::getexacttime, GetExactTime},
    {kw::gettickcount, TickCount},
    {kw::timeadd, TimeAdd},
    {kw::timesubtract, TimeSubtract},
    {kw::timediff, TimeDiff},
    {kw::timediffdays, TimeDiffDaysSecs},
    {kw::timediffsecs, TimeDiffDaysSecs},
    {kw::timejulianday, TimeJulianDay},
    {kw::timejultoymd, TimeJulToYmd},
    {kw::timewait, TimeWait},
    {kw::timedelay, Delay},
    {kw::delay, Delay},
    {kw::yields, Yields},
};

// Registers these functions as the "time" family.
VOREL_FAMILY(time, FamilyDef("time").Rows(kTimeFunctions));

}  // namespace vorel

// Exported for extenders: parses a YmdHms into six integers (see ParseYmd);
// 1 when the text is valid, 0 when not.
// No C++ exception may leave an exported entry point (the caller cannot
// unwind it).
extern "C" int __stdcall ParseYMDHMS(const char *text, int *fields, int mode, int fixYear) try {
    // ParseYmd clears t first, so on failure all six fields come out zero.
    vorel::YmdHms t;
    int n = vorel::ParseYmd(text, t, mode, fixYear != 0);
    if (fields) {
        const int32_t parts[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
        for (int i = 0; i < 6; ++i) fields[i] = parts[i];
    }
    // n is 3 or 6 on success and 0 on failure.
    return n ? 1 : 0;
} catch (...) {
    return 0;
}
