// Time and date functions as scripts call them: date arithmetic tables,
// error numbers, the clocks, and the waits (short ones, their processor
// use, and a user break that ends them at once).
#include "host_fixture.h"

#include <atomic>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using DateTimeTest = HostFixture;

// Day 1 is 0000:01:01, and years follow the Gregorian leap rules. The steps across February give 1
// for 2013 and 1900 and 2 for 2012 and 2000, since a century year is a leap year only when it
// divides by 400.
TEST_F(DateTimeTest, DayNumbers) {
    ints({
        {"TimeJulianDay(\"2000:01:01\")", 730486},
        {"TimeJulianDay(\"00:01:01\")", 730486},       // two-digit years below 50 are 20xx
        {"TimeJulianDay(\"99:12:31\")", 730485},       // and from 50 on 19xx
        {"TimeJulianDay(\"1970:01:01:12:00:00\")", 719529},
        {"TimeJulianDay(\"2000:01:01:24:00:00\")", 730486},  // hour 24 is allowed here
        {"TimeJulianDay(\"0000:01:01\")", 1},
        {"TimeJulianDay(\"0049:01:01\")", 17899},      // four digits are never widened
        {"TimeJulianDay(\"2013:03:01\") - TimeJulianDay(\"2013:02:28\")", 1},
        {"TimeJulianDay(\"2012:03:01\") - TimeJulianDay(\"2012:02:28\")", 2},
        {"TimeJulianDay(\"1900:03:01\") - TimeJulianDay(\"1900:02:28\")", 1},
        {"TimeJulianDay(\"2000:03:01\") - TimeJulianDay(\"2000:02:28\")", 2},
        {"TimeJulianDay(\"9999:12:31\")", 3652425},
    });
    // The reverse direction: 730545 is 730486 + 59, which lands on 2000:02:29. In each case here
    // the time fields come back as zeros.
    strings({
        {"TimeJulToYmd(730486)", "2000:01:01:00:00:00"},
        {"TimeJulToYmd(1)", "0000:01:01:00:00:00"},
        {"TimeJulToYmd(3652425)", "9999:12:31:00:00:00"},
        {"TimeJulToYmd(730545)", "2000:02:29:00:00:00"},
        {"TimeJulToYmd(TimeJulianDay(\"1900:03:01\") - 1)", "1900:02:28:00:00:00"},
    });
}

// Years and months are added first, and a day past the month's end moves back to its last day;
// days and seconds are then counted on. For example, 2013:05:31 less 1 year 15 months is
// 2011:02:31, cut to 2011:02:28; 11 hours before 10:00 is then 23:00 the day before.
TEST_F(DateTimeTest, AddAndSubtract) {
    strings({
        {"TimeAdd(\"2013:01:31:00:00:00\", \"0000:01:00:00:00:00\")", "2013:02:28:00:00:00"},
        {"TimeAdd(\"2012:01:31:00:00:00\", \"0:1:0:0:0:0\")", "2012:02:29:00:00:00"},
        {"TimeAdd(\"2012:02:29\", \"1:0:0\")", "2013:02:28:00:00:00"},
        {"TimeAdd(\"2013:01:01:00:00:00\", \"0:0:0:0:0:90\")", "2013:01:01:00:01:30"},
        {"TimeAdd(\"2012:12:31:23:59:59\", \"0:0:0:0:0:1\")", "2013:01:01:00:00:00"},
        {"TimeAdd(\"2013:01:01\", \"0:0:0:0:0:86400\")", "2013:01:02:00:00:00"},
        {"TimeAdd(\"2013:01:01\", \"0:0:0:0:0:172861\")", "2013:01:03:00:01:01"},
        {"TimeAdd(\"2013:12:15\", \"0:25:0\")", "2016:01:15:00:00:00"},
        {"TimeAdd(\"2013:01:31\", \"0:0:30\")", "2013:03:02:00:00:00"},
        {"TimeAdd(\"2012:01:31\", \"0:0:30\")", "2012:03:01:00:00:00"},
        {"TimeAdd(\"1900:02:28\", \"0:0:1\")", "1900:03:01:00:00:00"},
        {"TimeAdd(\"2000:02:28\", \"0:0:1\")", "2000:02:29:00:00:00"},
        {"TimeAdd(\"13:01:31\", \"0:1:0\")", "2013:02:28:00:00:00"},
        {"TimeAdd(\"99:12:31:23:00:00\", \"0:0:0:1:0:0\")", "2000:01:01:00:00:00"},
        {"TimeAdd(\"2013:01:01\", \"0:0:2900000\")", "9952:12:07:00:00:00"},
        {"TimeSubtract(\"2013:03:31\", \"0:1:0\")", "2013:02:28:00:00:00"},
        {"TimeSubtract(\"2013:01:01:00:00:00\", \"0:0:0:0:0:1\")", "2012:12:31:23:59:59"},
        {"TimeSubtract(\"2000:03:01\", \"0:0:1\")", "2000:02:29:00:00:00"},
        {"TimeSubtract(\"2013:01:01\", \"0:0:0:0:0:86401\")", "2012:12:30:23:59:59"},
        {"TimeSubtract(\"2013:05:31:10:00:00\", \"1:15:0:11:0:0\")", "2011:02:27:23:00:00"},
        {"TimeSubtract(\"0001:01:01\", \"1:0:0\")", "0000:01:01:00:00:00"},
    });
}

// A difference is whole months counted from the earlier time, then days. 2012:03:20 plus 11 months
// is 2013:02:20, and 23 more days through the 28-day February reach 2013:03:15.
TEST_F(DateTimeTest, Differences) {
    strings({
        {"TimeDiff(\"2013:01:02:02:00:00\", \"2013:01:01:00:00:00\")", "0000:00:01:02:00:00"},
        {"TimeDiff(\"2013:01:01:00:00:00\", \"2012:12:31:23:59:59\")", "0000:00:00:00:00:01"},
        {"TimeDiff(\"2013:03:01\", \"2013:01:31\")", "0000:01:01:00:00:00"},
        {"TimeDiff(\"2013:03:15\", \"2012:03:20\")", "0000:11:23:00:00:00"},
        {"TimeDiff(\"2013:05:10\", \"2013:03:31\")", "0000:01:10:00:00:00"},
        {"TimeDiff(\"2013:03:01:00:00:00\", \"2013:02:28:12:00:00\")", "0000:00:00:12:00:00"},
        {"TimeDiff(\"2013:06:15\", \"2013:06:15\")", "0000:00:00:00:00:00"},
        {"TimeDiff(\"2020:02:29\", \"2000:02:29\")", "0020:00:00:00:00:00"},
        // Adding the difference to the earlier time gives the later one.
        {"TimeAdd(\"2013:03:31\", TimeDiff(\"2013:05:10\", \"2013:03:31\"))", "2013:05:10:00:00:00"},
    });
    // TimeDiffDays counts whole days and drops the rest, so 1 day 23:59:59 gives 1 and ten seconds
    // give 0; the sign follows the order of the arguments.
    ints({
        {"TimeDiffSecs(\"2013:01:01:00:00:10\", \"2013:01:01:00:00:00\")", 10},
        {"TimeDiffSecs(\"2013:01:01:00:00:00\", \"2013:01:01:00:00:10\")", -10},
        {"TimeDiffSecs(\"2013:01:02\", \"2013:01:01:23:00:00\")", 3600},
        {"TimeDiffSecs(\"2060:03:26\", \"2000:01:01\")", 22000 * 86400},
        {"TimeDiffDays(\"2013:01:01:00:00:10\", \"2013:01:01:00:00:00\")", 0},
        {"TimeDiffDays(\"2013:01:01:23:59:59\", \"2012:12:31:00:00:00\")", 1},
        {"TimeDiffDays(\"2013:03:01\", \"2012:03:01\")", 365},
        {"TimeDiffDays(\"2012:01:01\", \"2013:01:01\")", -366},
        {"TimeDiffDays(\"9999:12:31\", \"0000:01:01\")", 3652424},
    });
}

// Each script must stop with its number. The TimeAdd cases share one number for a date that does
// not exist, a field that is not a number, and a result beyond the four-digit years.
TEST_F(DateTimeTest, ErrorNumbers) {
    fails({
        {"x = TimeAdd(\"2013:02:29\", \"0:0:1\")", 1019},
        {"x = TimeAdd(\"2013:01:01\", \"0:0:x\")", 1019},
        {"x = TimeAdd(\"2013:01:01\", \"0::1\")", 1019},
        {"x = TimeAdd(\"9999:12:31:23:59:59\", \"0:0:0:0:0:1\")", 1019},
        {"x = TimeAdd(\"2013:01:01\", \"0:0:999999999\")", 1019},   // billions of days
        {"x = TimeAdd(\"2013:01:01\", \"0:0:1000000000\")", 1019},  // a field of ten digits
        {"x = TimeAdd(\"2013:01:01\", \"0:0:4294967297\")", 1019},
        {"x = TimeAdd(\"12345:01:01\", \"0:0:1\")", 1019},
        {"x = TimeSubtract(\"2013:13:01\", \"0:0:1\")", 1463},
        {"x = TimeSubtract(\"2013:01:01\", \"0:0:1:\")", 1463},
        {"x = TimeSubtract(\"0000:01:01\", \"0:0:0:0:0:1\")", 1462},
        {"x = TimeSubtract(\"2013:01:01\", \"2014:0:0\")", 1462},
        {"x = TimeDiff(\"2013:01:01\", \"2013:01:02\")", 1462},
        {"x = TimeDiff(\"2013:01:01\", \"2013:02:30\")", 1462},
        {"x = TimeDiffDays(\"2013:01:01\", \"2013:04:31\")", 1017},
        {"x = TimeDiffSecs(\":01:01\", \"2013:01:01\")", 1017},
        {"x = TimeDiffSecs(\"2061:01:01\", \"2000:01:01\")", 1018},
        {"x = TimeDiffSecs(\"2000:01:01\", \"2061:01:01\")", 1018},
        {"x = TimeJulianDay(\"2013:02:29\")", 1020},
        {"x = TimeJulianDay(\"2013:01:01:25:00:00\")", 1020},
        {"x = TimeJulianDay(\"2013:01:01:00:60:00\")", 1020},
        {"x = TimeJulToYmd(0)", 1461},
        {"x = TimeJulToYmd(3652426)", 1461},   // the year would need five digits
        {"x = TimeJulToYmd(-5)", 1461},
        {"x = TimeWait(\"2013:01:01\")", 1022},
        {"x = TimeWait(\"0:0:0:24:00:00\")", 1022},
        {"x = TimeWait(\"2013:02:30:00:00:00\")", 1022},
        {"x = TimeWait(\"2013:01:01:00:00:0x\")", 1022},
    });
}

// With ErrorMode(@OFF) the same errors leave the script running: LastError answers the numbers
// that ErrorNumbers expects, and goon is still set.
TEST_F(DateTimeTest, ErrorsAreMinor) {
    run("ErrorMode(@OFF)\nx = TimeDiffDays('x', 'y')\na = LastError()\nx = TimeJulToYmd(0)\nb = LastError()\n"
        "x = TimeSubtract('2013:01:01', '0:x')\nc = LastError()\nx = TimeWait('x')\nd = LastError()\ngoon = 1\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), 1017);
    EXPECT_EQ(intVar("b"), 1461);
    EXPECT_EQ(intVar("c"), 1463);
    EXPECT_EQ(intVar("d"), 1022);
    EXPECT_EQ(intVar("goon"), 1);
}

TEST_F(DateTimeTest, Clocks) {
    // The day's English name and short date as the system writes them,
    // read before and after the run, which may span midnight.
    auto today = [] {
        char name[16] = {}, date[128] = {};
        // The invariant locale gives the English day abbreviation, which matches the three-letter
        // names the regex below accepts.
        GetDateFormatA(LOCALE_INVARIANT, 0, nullptr, "ddd", name, sizeof name);
        // The user's short date format, which the script's date text is expected to contain after
        // the day name.
        GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
        return std::string(name) + " " + date + " ";
    };
    std::string before = today();
    run("a = TimeYmdHms()\nb = TimeDate()\nc = DateTime()\nd = GetExactTime()\ne = GetTickCount()\n"
        "f = TimeDiffSecs(TimeYmdHms(), a)\n");
    std::string after = today();
    ASSERT_TRUE(last().ok()) << last().finalError;
    ASSERT_GT(before.size(), 6u) << "the system wrote no date";
    // Each text must start with the day and date read either before or after the run, so a run
    // across midnight still passes.
    for (const char *name : {"b", "c"}) {
        std::string text = strVar(name);
        EXPECT_TRUE(text.rfind(before, 0) == 0 || text.rfind(after, 0) == 0) << text << " / " << before;
    }
    EXPECT_TRUE(std::regex_match(strVar("a"), std::regex(R"(\d{4}(:\d\d){5})"))) << strVar("a");
    EXPECT_TRUE(std::regex_match(strVar("b"), std::regex(R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat) \S+ .+)"))) << strVar("b");
    // TimeDate and DateTime must name the same day.
    EXPECT_EQ(strVar("b").substr(0, 3), strVar("c").substr(0, 3));
    EXPECT_TRUE(std::regex_match(strVar("d"), std::regex(R"(\d\d(\D+\d\d){3})"))) << strVar("d");
    EXPECT_NE(intVar("e"), 0);
    // f is the seconds that pass within one script, so it must be small and not negative.
    EXPECT_GE(intVar("f"), 0);
    EXPECT_LE(intVar("f"), 60);
}

TEST_F(DateTimeTest, ShortWaitsReturnAndUseNoProcessor) {
    FILETIME created, ended, kernel0, user0, kernel1, user1;
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel0, &user0));
    // Wall time and process times are both taken around the run, so the check below compares
    // processor use with elapsed time.
    ULONGLONG start = GetTickCount64();
    // All five calls must answer 1; the TimeWait target is a time already past.
    run("a = Delay(0.3)\nb = TimeDelay(-0.2)\nc = Delay(0)\nd = Yields(3)\nyield\n"
        "e = TimeWait(\"2000:01:01:00:00:00\")\n");
    double took = (GetTickCount64() - start) / 1000.0;
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel1, &user1));
    ASSERT_TRUE(last().ok()) << last().finalError;
    for (const char *name : {"a", "b", "c", "d", "e"}) EXPECT_EQ(intVar(name), 1) << name;
    // FILETIME counts 100-nanosecond units, so dividing the sum by 1e7 gives seconds.
    auto ticks = [](const FILETIME &f) { return (ULARGE_INTEGER{{f.dwLowDateTime, f.dwHighDateTime}}).QuadPart; };
    double cpu = (ticks(kernel1) + ticks(user1) - ticks(kernel0) - ticks(user0)) / 1e7;
    // Sanity bounds only: the waits took place, and mostly asleep.
    EXPECT_GE(took, 0.45);
    // Processor time must stay under half the elapsed time, meaning the process slept through most
    // of the waits.
    EXPECT_LT(cpu, took * 0.5) << "processor " << cpu << " s in " << took << " s";
}

TEST_F(DateTimeTest, UserBreakEndsWaitsAtOnce) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    // Each wait would last five seconds without the break; the time of day
    // is five seconds from now, so the wait takes today's date.
    SYSTEMTIME st;
    GetLocalTime(&st);
    // Seconds since midnight plus five, wrapped at 86400. At 23:59:58 this is 86403 % 86400 = 3,
    // written as 0:0:0:00:00:03.
    int secs = (st.wHour * 3600 + st.wMinute * 60 + st.wSecond + 5) % 86400;
    char timeOfDay[32];
    snprintf(timeOfDay, sizeof timeOfDay, "0:0:0:%02d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
    // Four waits of about five seconds each when no break comes: a delay, a wait for a time of
    // day, a wait for a full date five seconds ahead, and a long run of yields.
    for (std::string script : {std::string("x = Delay(5)"), std::string("x = TimeWait(\"") + timeOfDay + "\")",
                               std::string("x = TimeWait(TimeAdd(TimeYmdHms(), \"0:0:0:0:0:5\"))"),
                               std::string("x = Yields(100000)")}) {
        SCOPED_TRACE(script);
        // runWithBreak answers the elapsed seconds, which are checked against 3, below the five
        // that each wait would need.
        double took = runWithBreak(script + "\n", 150);
        EXPECT_EQ(last().finalError, 194);
        EXPECT_LT(took, 3.0);
    }
}

}  // namespace
