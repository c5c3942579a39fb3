// Day numbers, the YmdHms parser and date arithmetic, tested on the
// engine's own functions.
#include "datetime.h"
#include "dispatch.h"
#include "engine_fixture.h"
#include "keyword_table.h"
#include <cmath>
#include <limits>

namespace vorel::test {

namespace {

// Compares all six fields one by one, so the parser and difference tests can check a whole moment
// in one expectation and print it on failure.
bool Same(const YmdHms &a, const YmdHms &b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

}  // namespace

// Day 1 is 0-01-01, so day numbers count from year 0. The two modern anchors are 10957 days apart:
// 30 years of 365 days plus 7 leap days (1972 to 1996).
TEST(CalendarTest, DayNumberAnchors) {
    EXPECT_EQ(DayNumber(0, 1, 1), 1);
    EXPECT_EQ(DayNumber(1970, 1, 1), 719529);
    EXPECT_EQ(DayNumber(2000, 1, 1), 730486);
    // The largest day number is the last day of year 9999, which bounds the walk in the next test.
    EXPECT_EQ(MaxDayNumber(), DayNumber(9999, 12, 31));
}

// Century years are leap only when divisible by 400 (1900 and 2100 are not, 2000 and 2400 are),
// and year 0 counts as leap. The February length must follow IsLeapYear for each year.
TEST(CalendarTest, LeapYears) {
    struct Case { int year; bool leap; } cases[] = {
        {1900, false}, {2000, true}, {2012, true}, {2013, false}, {0, true}, {2100, false}, {2400, true},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(IsLeapYear(k.year), k.leap) << k.year;
        EXPECT_EQ(DaysInMonth(k.year, 2), k.leap ? 29 : 28) << k.year;
    }
    // April and December are spot checks of the 30- and 31-day months outside February.
    EXPECT_EQ(DaysInMonth(2013, 4), 30);
    EXPECT_EQ(DaysInMonth(2013, 12), 31);
}

// Every day of the years 0 to 9999: the inverse gives back the date, and
// consecutive numbers are consecutive dates.
TEST(CalendarTest, DayNumbersAndTheirInverseAgreeOnEveryDay) {
    // A calendar walked separately with DaysInMonth, so each day number is checked against a date
    // that was counted, not against DayNumber alone.
    int64_t year = 0;
    int month = 1, day = 1;
    // This covers about 3.65 million days, so ASSERT is used to stop at the first mismatch instead
    // of flooding the output.
    for (int64_t n = 1; n <= MaxDayNumber(); ++n) {
        int64_t y;
        int m, d;
        DateOfDayNumber(n, y, m, d);
        ASSERT_TRUE(y == year && m == month && d == day) << n << ": " << y << "-" << m << "-" << d;
        ASSERT_EQ(DayNumber(y, m, d), n);
        // When the day passes the end of its month it rolls to the 1st of the next month, and
        // December rolls into January of the next year.
        if (++day > DaysInMonth(year, month)) {
            day = 1;
            if (++month > 12) month = 1, ++year;
        }
    }
    // After 9999-12-31 the walk has rolled to 10000-01-01, which shows the loop covered exactly
    // the years 0 to 9999.
    EXPECT_EQ(year, 10000);
}

// With fix set, two-digit years 0–49 become 20xx and 50–99 become 19xx. Three-digit years stay as
// written, and five digits are rejected. Only 3 or 6 fields are accepted. Empty fields, trailing
// text, a non-digit or a trailing space make the text invalid.
TEST(CalendarTest, Parser) {
    struct Case {
        const char *text;
        // Mode decides the range checks. The moment mode rejects 24:00:00. The day-only mode
        // accepts 24:00:00 and gives hour 0. The time-of-day mode allows a zero date. The delta
        // mode only caps each field below 1000000000, and leading zeros do not count towards that
        // cap.
        int mode;
        bool fix;
        int fields;  // 0: invalid
        // For invalid cases this is all zeros, so a failed parse must clear every field.
        YmdHms t;
    } cases[] = {
        {"2013:06:15:14:05:09", kYmdMoment, true, 6, {2013, 6, 15, 14, 5, 9}},
        {"2013:06:15", kYmdMoment, true, 3, {2013, 6, 15, 0, 0, 0}},
        {"49:01:01", kYmdMoment, true, 3, {2049, 1, 1, 0, 0, 0}},
        {"50:01:01", kYmdMoment, true, 3, {1950, 1, 1, 0, 0, 0}},
        {"0:01:01", kYmdMoment, true, 3, {2000, 1, 1, 0, 0, 0}},
        {"99:12:31", kYmdMoment, true, 3, {1999, 12, 31, 0, 0, 0}},
        {"49:01:01", kYmdMoment, false, 3, {49, 1, 1, 0, 0, 0}},
        {"013:01:01", kYmdMoment, true, 3, {13, 1, 1, 0, 0, 0}},      // three digits: as written
        {"12345:01:01", kYmdMoment, true, 0, {}},                     // five digits
        {"2000:02:29", kYmdMoment, true, 3, {2000, 2, 29, 0, 0, 0}},
        {"2012:02:29", kYmdMoment, true, 3, {2012, 2, 29, 0, 0, 0}},
        {"2013:02:29", kYmdMoment, true, 0, {}},
        {"1900:02:29", kYmdMoment, true, 0, {}},
        {"2013:04:31", kYmdMoment, true, 0, {}},
        {"2013:13:01", kYmdMoment, true, 0, {}},
        {"2013:00:01", kYmdMoment, true, 0, {}},
        {"2013:01:00", kYmdMoment, true, 0, {}},
        {"2013::01", kYmdMoment, true, 0, {}},
        {":01:01", kYmdMoment, true, 0, {}},
        {"2013:01:", kYmdMoment, true, 0, {}},
        {"2013:01", kYmdMoment, true, 0, {}},
        {"2013:01:01:00", kYmdMoment, true, 0, {}},
        {"1:2:3:4:5:6:7", kYmdDelta, false, 0, {}},
        {"2013:01:01:00:00:0a", kYmdMoment, true, 0, {}},
        {"2013:01:01 ", kYmdMoment, true, 0, {}},
        {"", kYmdDelta, false, 0, {}},
        {"2013:01:01:24:00:00", kYmdMoment, true, 0, {}},
        {"2013:01:01:24:00:00", kYmdDayOnly, true, 6, {2013, 1, 1, 0, 0, 0}},
        {"2013:01:01:23:60:00", kYmdMoment, true, 0, {}},
        {"2013:01:01:23:59:60", kYmdMoment, true, 0, {}},
        {"0:0:0:23:59:59", kYmdTimeOfDay, false, 6, {0, 0, 0, 23, 59, 59}},
        {"0:0:0:24:00:00", kYmdTimeOfDay, false, 0, {}},
        {"0:99:99:99:99:99", kYmdDelta, false, 6, {0, 99, 99, 99, 99, 99}},
        {"0:0:999999999", kYmdDelta, false, 3, {0, 0, 999999999, 0, 0, 0}},
        {"0:0:1000000000", kYmdDelta, false, 0, {}},                  // fields are bounded
        {"0:0:0000000000001", kYmdDelta, false, 3, {0, 0, 1, 0, 0, 0}},
    };
    for (const Case &k : cases) {
        // Starting from all 9s makes the zeroing on failure, and the zero padding of three-field
        // dates, visible instead of being left over.
        YmdHms t{9, 9, 9, 9, 9, 9};
        // The return value is the number of fields read, 3 or 6, or 0 when the text is invalid.
        EXPECT_EQ(ParseYmd(k.text, t, k.mode, k.fix), k.fields) << k.text << " mode " << k.mode;
        EXPECT_TRUE(Same(t, k.t)) << k.text << " mode " << k.mode << " gave " << t.year << ":" << t.month << ":"
                                  << t.day << ":" << t.hour << ":" << t.minute << ":" << t.second;
    }
}

// The exported form fills an int[6] and returns 1 or 0. With mode 1 and the fix flag, 13 becomes
// 2013; without the flag it stays 13. With mode 2, 24:00:00 is accepted with hour 0, as in the
// day-only case above. Mode 3 accepts a zero date that mode 1 rejects.
TEST(CalendarTest, ExportedParser) {
    // Filled with 7s so the clearing to zero after the failed 2013:02:29 can be seen.
    int f[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(ParseYMDHMS("13:06:15:14:05:09", f, 1, 1), 1);
    const int expect[6] = {2013, 6, 15, 14, 5, 9};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], expect[i]);
    EXPECT_EQ(ParseYMDHMS("13:06:15:14:05:09", f, 1, 0), 1);
    EXPECT_EQ(f[0], 13);
    EXPECT_EQ(ParseYMDHMS("2013:02:29", f, 1, 1), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], 0);
    EXPECT_EQ(ParseYMDHMS("2013:01:01:24:00:00", f, 2, 1), 1);
    EXPECT_EQ(f[3], 0);
    EXPECT_EQ(ParseYMDHMS("0:0:0:12:30:00", f, 3, 0), 1);
    EXPECT_EQ(ParseYMDHMS("0:0:0:12:30:00", f, 1, 0), 0);
}

// The difference of two moments, added to the earlier one, gives the later
// one; subtracting it from the later one gives the earlier one unless a
// month-end clamp stands between them.
TEST(CalendarTest, DifferenceAddsBack) {
    // Month ends, a leap day, the century turn and both ends of the range are included, so the
    // differences cross short months and clamps.
    const YmdHms moments[] = {
        {2013, 1, 31, 0, 0, 0},  {2013, 3, 1, 0, 0, 0},   {2013, 3, 31, 12, 0, 0}, {2012, 2, 29, 23, 59, 59},
        {2013, 5, 10, 0, 0, 0},  {2000, 1, 1, 0, 0, 0},   {1999, 12, 31, 23, 0, 0}, {2013, 2, 28, 6, 30, 0},
        {0, 1, 1, 0, 0, 0},      {9999, 12, 31, 23, 59, 59},
    };
    for (const YmdHms &a : moments) {
        for (const YmdHms &b : moments) {
            YmdHms diff, back;
            // Seconds counted from day 1 are used only to order the pair. 9999-12-31 gives about
            // 3.2e11, which fits easily in int64_t.
            int64_t sa = DayNumber(a.year, a.month, a.day) * 86400 + a.hour * 3600 + a.minute * 60 + a.second;
            int64_t sb = DayNumber(b.year, b.month, b.day) * 86400 + b.hour * 3600 + b.minute * 60 + b.second;
            // YmdDiff refuses when the first moment is earlier than the second.
            if (sa < sb) {
                EXPECT_FALSE(YmdDiff(a, b, diff));
                continue;
            }
            ASSERT_TRUE(YmdDiff(a, b, diff));
            // The difference comes back normalized: fewer than 12 months and each time field below
            // its unit.
            EXPECT_TRUE(diff.month < 12 && diff.hour < 24 && diff.minute < 60 && diff.second < 60);
            // Adding the difference to the earlier moment must give back the later one exactly.
            ASSERT_TRUE(YmdAdd(b, diff, back));
            EXPECT_TRUE(Same(back, a)) << a.year << "-" << a.month << "-" << a.day << " minus " << b.year << "-"
                                       << b.month << "-" << b.day;
        }
    }
}

// With true the year is written with four digits; with false only its last two digits are kept.
// Every other field is zero-padded to two digits, so 2000 prints as "00".
TEST(CalendarTest, TwoDigitYearOutput) {
    char text[32];
    FormatYmd({2013, 6, 5, 4, 3, 2}, true, text);
    EXPECT_STREQ(text, "2013:06:05:04:03:02");
    FormatYmd({2013, 6, 5, 4, 3, 2}, false, text);
    EXPECT_STREQ(text, "13:06:05:04:03:02");
    FormatYmd({2000, 1, 1, 0, 0, 0}, false, text);
    EXPECT_STREQ(text, "00:01:01:00:00:00");
}

TEST(CalendarTest, LegacyDateAndTime) {
    // A default LegacyIntl gives month/day/two-digit year with '/', and a 12-hour clock with an
    // unpadded hour and AM/PM. The second one puts the year first, with four digits, '-' as
    // separator and a zero-padded 24-hour clock. Month and day are never padded in either.
    LegacyIntl us;
    LegacyIntl iso;
    iso.dateOrder = 2;
    strcpy(iso.dateSep, "-");
    iso.fourDigitYear = true;
    iso.hours24 = true;
    struct Case {
        const LegacyIntl *intl;
        WORD hour, minute, second;
        const char *text;
    } cases[] = {
        {&us, 14, 5, 9, "6/5/13 2:05:09 PM"},
        {&us, 12, 0, 0, "6/5/13 12:00:00 PM"},  // noon
        {&us, 0, 0, 0, "6/5/13 12:00:00 AM"},   // midnight
        {&us, 11, 59, 59, "6/5/13 11:59:59 AM"},
        {&us, 23, 59, 59, "6/5/13 11:59:59 PM"},
        {&iso, 14, 5, 9, "2013-6-5 14:05:09"},
        {&iso, 0, 0, 0, "2013-6-5 00:00:00"},
        {&iso, 12, 0, 0, "2013-6-5 12:00:00"},
    };
    for (const Case &k : cases) {
        // Zero-initialized, so the SYSTEMTIME fields the test does not set are 0.
        SYSTEMTIME st = {};
        st.wYear = 2013, st.wMonth = 6, st.wDay = 5, st.wHour = k.hour, st.wMinute = k.minute, st.wSecond = k.second;
        char text[100];
        LegacyDateTime(st, *k.intl, text, sizeof text);
        EXPECT_STREQ(text, k.text);
    }
}

using WaitTest = EngineTest;

// The delay's argument is a number of seconds; no wait can be computed for
// one that is not finite (scripts cannot make such a number, extenders and
// binary buffers can).
TEST_F(WaitTest, DelayOfANumberThatIsNotFiniteFails) {
    // Guards the call below so a missing built-in fails here rather than inside CallBuiltin.
    ASSERT_TRUE(BuiltinExists(kw::delay));
    for (double s : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")}) {
        // Arguments are placed from slot 1; every slot and the result start cleared.
        VorelValue args[kArgSlots], result;
        for (auto &a : args) ValueClear(a);
        ValueClear(result);
        ValueSetFloat(c, args[1], s);
        // The error is reset for each value, so each of infinity, minus infinity and NaN must
        // raise 1021 on its own.
        c->error = 0;
        CallBuiltin(c, kw::delay, args, 1, result, false);
        EXPECT_EQ(c->error, 1021) << s;
    }
    c->error = 0;
}

}  // namespace vorel::test
