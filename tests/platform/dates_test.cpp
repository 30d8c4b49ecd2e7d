/*
 * Checks the conversions between three forms of a date: a TDateTime counted from 1899-12-30, a day
 * number that is larger by 2415019, and a record of calendar fields. Most tests walk a table of
 * cases, and the conversions that have an inverse are run in both directions. The period tests
 * build on the day numbers, grouping them into days, weeks, months and longer units and numbering
 * those groups. Only the last test depends on the clock, the time zone and the file system, so it
 * fixes the zone to UTC and works in its own temporary directory.
 */
#include "platform/dates.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "platform/files.h"

namespace phrasel {
namespace {

// Cuts each UTF-16 unit down to one char, which is right only for ASCII text such as the dates and
// patterns used here.
std::string Narrow(UnicodeStringView text) {
    return std::string(text.begin(), text.end());
}

TYearMonthDayRec Ymd(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t n = 0, int32_t s = 0,
                     int32_t ms = 0) {
    return TYearMonthDayRec{y, m, d, h, n, s, ms};
}

// Gives the number of the day at midnight, without a fraction. Month and day may be 0, as the
// tests below use for cleared fields.
double Day(int32_t y, int32_t m, int32_t d) {
    return YearMonthDayToJulianAddingConst(Ymd(y, m, d));
}

// Local time is that of the zone named by TZ; tests that depend on it fix it to UTC.
class UtcZone {
public:
    // The old value is copied into a string because the pointer from getenv may no longer be valid
    // after setenv. tzset makes the C library take up the new zone.
    UtcZone() {
        const char* tz = std::getenv("TZ");
        if (tz)
            fSaved = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcZone() {
        if (fSaved)
            ::setenv("TZ", fSaved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty means that TZ was not set at all, which the destructor must restore by unsetting it;
    // an empty TZ value is a different setting.
    std::optional<std::string> fSaved;
};

TEST(DatesTest, DateTimesAndDayNumbers) {
    struct TCase {
        TDateTime when;
        double julian;
    };
    // For negative values the whole part and the fraction are handled apart: -1.25 is day -1 plus
    // a quarter day, so 2415019 - 1 + 0.25 = 2415018.25. Simply adding the constant would give
    // 2415017.75.
    const TCase cases[] = {
        {0.0, 2415019.0},       // 1899-12-30
        {36526.0, 2451545.0},   // 2000-01-01
        {36526.75, 2451545.75}, // 18:00
        {-1.0, 2415018.0},      // 1899-12-29
        {-1.25, 2415018.25},    // 1899-12-29 06:00: the fraction counts forward from midnight
        {-700000.5, 1715019.5},
    };
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeToJulianAddingConst(c.when), c.julian) << c.when;
        EXPECT_DOUBLE_EQ(JulianToDateTimeRemovingConst(c.julian), c.when) << c.julian;
    }
    EXPECT_EQ(DecodeDateTime(-1.25), Ymd(1899, 12, 29, 6));
    EXPECT_DOUBLE_EQ(EncodeDateTime(Ymd(1899, 12, 29, 6)), -1.25);
    EXPECT_DOUBLE_EQ(EncodeDateTime(Ymd(2024, 3, 15, 9, 30)), 45366.0 + 9.5 / 24);
}

TEST(DatesTest, CalendarDatesAndDayNumbers) {
    struct TCase {
        TYearMonthDayRec date;
        double julian;
    };
    // Days begin at midnight here, so noon on 2000-01-01 is 2451545.5. The last case, one
    // millisecond before midnight, must decode to the same day and not round up into the next.
    const TCase cases[] = {
        {Ymd(1970, 1, 1), 2440588.0},
        {Ymd(2000, 1, 1), 2451545.0},
        {Ymd(2024, 2, 29), 2460370.0},
        {Ymd(-4713, 11, 24), 0.0}, // the first day of the count (4714 BC)
        {Ymd(1582, 10, 15), 2299161.0},
        {Ymd(2000, 1, 1, 12), 2451545.5},
        {Ymd(2000, 1, 1, 23, 59, 59, 999), 2451545.0 + 86399999.0 / 86400000.0},
    };
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(YearMonthDayToJulianAddingConst(c.date), c.julian) << c.date.year;
        EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(c.julian), c.date) << c.julian;
    }
    // Cleared fields count as the first month or day; overflowing ones carry over.
    EXPECT_DOUBLE_EQ(YearMonthDayToJulianAddingConst(Ymd(4000, 0, 0)), Day(4000, 1, 1));
    EXPECT_DOUBLE_EQ(YearMonthDayToJulianAddingConst(Ymd(2023, 13, 1)), Day(2024, 1, 1));
    EXPECT_DOUBLE_EQ(YearMonthDayToJulianAddingConst(Ymd(2023, 2, 29)), Day(2023, 3, 1));
    // The day numbers of years -4000 and 4000 with cleared month and day serve in the Periods test
    // as the latest and earliest dates when nothing is dated.
    EXPECT_LT(Day(-4000, 0, 0), Day(4000, 0, 0));

    EXPECT_EQ(CompareJulianDates(Day(2020, 1, 1), Day(2020, 1, 2)), -1);
    EXPECT_EQ(CompareJulianDates(Day(2020, 1, 2), Day(2020, 1, 1)), 1);
    EXPECT_EQ(CompareJulianDates(Day(2020, 1, 1), Day(2020, 1, 1)), 0);
}

TEST(DatesTest, DayNumbersAsText) {
    const double when = YearMonthDayToJulianAddingConst(Ymd(2024, 3, 15, 9, 30));
    struct TCase {
        uint8_t basis;
        double julian;
        const char* text;
    };
    const TCase cases[] = {
        {tlpb_undefined, when, "2024-03-15 09:30"},
        {tlpb_undefined, Day(2024, 3, 15), "2024-03-15"},
        {tlpb_undefined, YearMonthDayToJulianAddingConst(Ymd(2024, 3, 15, 9, 30, 5)), "2024-03-15 09:30:05"},
        {tlpb_day, when, "2024-03-15"},
        {tlpb_week, when, "2024-03-15"},
        {tlpb_month, when, "2024-03"},
        {tlpb_year, when, "2024"},
        {tlpb_decade, when, "2020s"},
        {tlpb_century, when, "2000s"},
        {tlpb_year, Day(-44, 3, 15), "-0044"},
        {tlpb_decade, Day(-44, 3, 15), "-0050s"},
        {tlpb_day, 0.0, "??"},
        {tlpb_day, std::numeric_limits<double>::quiet_NaN(), "??"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Narrow(JulianToStringRemovingConst(c.basis, c.julian)), c.text) << int(c.basis);
}

TEST(DatesTest, Periods) {
    // The hour is set to 18:00 so that the cases also show the time of day being dropped from both
    // ends of a period.
    const double friday = YearMonthDayToJulianAddingConst(Ymd(2024, 3, 15, 18));
    struct TCase {
        uint8_t unit;
        double start;
        double end;
    };
    // An end is the midnight that begins the last day of the period, so March ends at the number
    // of the 31st. The undefined unit behaves like a day.
    const TCase cases[] = {
        {tlpb_undefined, Day(2024, 3, 15), Day(2024, 3, 15)},
        {tlpb_day, Day(2024, 3, 15), Day(2024, 3, 15)},
        {tlpb_week, Day(2024, 3, 11), Day(2024, 3, 17)}, // Monday to Sunday
        {tlpb_month, Day(2024, 3, 1), Day(2024, 3, 31)},
        {tlpb_year, Day(2024, 1, 1), Day(2024, 12, 31)},
        {tlpb_decade, Day(2020, 1, 1), Day(2029, 12, 31)},
        {tlpb_century, Day(2000, 1, 1), Day(2099, 12, 31)},
    };
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(StartOfPeriod(friday, c.unit), c.start) << int(c.unit);
        EXPECT_DOUBLE_EQ(EndOfPeriod(friday, c.unit), c.end) << int(c.unit);
        // Periods are numbered from the one holding the first date: its last day is still 0, the
        // next day is 1 and the day before the start is -1. PeriodsBetween counts both end
        // periods, hence 1 for a single period.
        EXPECT_EQ(PeriodNumberFor(c.start, c.end, c.unit), 0) << int(c.unit);
        EXPECT_EQ(PeriodNumberFor(c.start, c.end + 1, c.unit), 1) << int(c.unit);
        EXPECT_EQ(PeriodNumberFor(c.start, c.start - 1, c.unit), -1) << int(c.unit);
        EXPECT_EQ(PeriodsBetween(c.start, c.end, c.unit), 1) << int(c.unit);
    }
    // 2023 is not a leap year, so February ends on the 28th. The line below checks rounding down
    // again: year -5 lies in the decade that starts at -10.
    EXPECT_DOUBLE_EQ(EndOfPeriod(Day(2023, 2, 10), tlpb_month), Day(2023, 2, 28));
    EXPECT_DOUBLE_EQ(StartOfPeriod(Day(-5, 6, 1), tlpb_decade), Day(-10, 1, 1));

    // December 2023 to January 2024: two months, two years, one decade.
    EXPECT_EQ(PeriodsBetween(Day(2023, 12, 1), Day(2024, 1, 31), tlpb_month), 2);
    EXPECT_EQ(PeriodsBetween(Day(2023, 12, 1), Day(2024, 1, 31), tlpb_year), 2);
    EXPECT_EQ(PeriodsBetween(Day(2023, 12, 1), Day(2024, 1, 31), tlpb_decade), 1);
    EXPECT_EQ(PeriodsBetween(Day(2024, 1, 1), Day(2024, 1, 1), tlpb_day), 1);
    // 2024 starts on a Monday and has 366 days. 52 weeks cover 364 of them, and 30 and 31 December
    // fall in a 53rd week.
    EXPECT_EQ(PeriodsBetween(Day(2024, 1, 1), Day(2024, 12, 31), tlpb_week), 53);
    // Months are counted from year and month alone: 2 * 12 + (2 - 12) = 14, whatever the day of
    // the month.
    EXPECT_EQ(PeriodNumberFor(Day(2023, 12, 1), Day(2025, 2, 14), tlpb_month), 14);
    // With no dated text the earliest stays after the latest: no periods at all.
    EXPECT_EQ(PeriodsBetween(StartOfPeriod(Day(4000, 0, 0), tlpb_year),
                             EndOfPeriod(Day(-4000, 0, 0), tlpb_year), tlpb_year),
              0);

    // The reverse of PeriodNumberFor: two months after December 2023 is February 2024. In the next
    // line, period 0 of a Wednesday is shown by the Monday of its week.
    EXPECT_EQ(Narrow(JulianDateStrFromTimelineData(2, Day(2023, 12, 1), tlpb_month)), "2024-02");
    EXPECT_EQ(Narrow(JulianDateStrFromTimelineData(0, Day(2024, 3, 13), tlpb_week)), "2024-03-11");
    EXPECT_EQ(Narrow(JulianDateStrFromTimelineData(3, Day(1990, 1, 1), tlpb_decade)), "2020s");
}

TEST(DatesTest, TextForms) {
    // Month 3 and minute 7 differ, so a pattern that confuses the two shows up, and the single
    // digits make the zero padding visible.
    const TDateTime when = EncodeDateTime(Ymd(2024, 3, 5, 9, 7, 3, 45));
    EXPECT_EQ(Narrow(DateTimeToStr(when)), "2024-03-05 09:07:03");
    EXPECT_EQ(Narrow(DateToStr(when)), "2024-03-05");
    EXPECT_EQ(Narrow(TimeToStr(when)), "09:07:03");
    struct TCase {
        const char16_t* pattern;
        const char* text;
    };
    // The number of letters sets the form: d gives 5, dd gives 05, ddd and dddd give names. Here
    // mm is the month, except after hh, where it means minutes, so hh:mm gives 09:07. Text in
    // single or double quotes is copied as it is, and capitals work like small letters.
    const TCase cases[] = {
        {u"ddmmhhnn", "05030907"},
        {u"yyyy_mmm_dd'_at_'hh_nn", "2024_Mar_05_at_09_07"},
        {u"hh:mm:ss.zzz", "09:07:03.045"},
        {u"d/m/yy", "5/3/24"},
        {u"dddd d mmmm yyyy", "Tuesday 5 March 2024"},
        {u"ddd \"dd\" h:n", "Tue dd 9:7"},
        {u"YYYY-MM-DD", "2024-03-05"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Narrow(FormatDateTime(c.pattern, when)), c.text) << Narrow(c.pattern);
}

TEST(DatesTest, LocalTimeAndFiles) {
    // Must stay alive for the whole test, because the expected hours below are UTC hours.
    UtcZone utc;
    const auto point = std::chrono::sys_days{std::chrono::year{2021} / 6 / 30} + std::chrono::hours{13} +
                       std::chrono::minutes{5} + std::chrono::milliseconds{250};
    const TDateTime when = DateTimeFromTimePoint(point);
    EXPECT_EQ(DecodeDateTime(when), Ymd(2021, 6, 30, 13, 5, 0, 250));
    // The double holds only a fraction of a day, yet the way back must give exactly the same time
    // point, milliseconds included.
    EXPECT_EQ(TimePointFromDateTime(when), point);

    const TDateTime before = Now();
    EXPECT_GT(before, 44000.0);
    EXPECT_DOUBLE_EQ(Today(), std::floor(before));

    // mkdtemp replaces the X characters in place, so this has to be a writable array. Afterwards
    // it holds the directory's path, which the cleanup uses.
    char pattern[] = "/tmp/phrasel_dates_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "text.txt";
    // The temporary stream is closed at the end of this statement, so no later write can change
    // the modification time set below.
    std::ofstream(file) << "x";
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(point));
    // The first entry is the access time and the second the modification time. The 250
    // milliseconds go in as 250000000 nanoseconds, because the seconds were rounded down.
    const timespec times[2] = {{seconds, 0}, {seconds, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    TDateTime modified = 0;
    ASSERT_TRUE(FileModificationDateTime(UnicodeFromPath(file), modified));
    EXPECT_EQ(DecodeDateTime(modified), Ymd(2021, 6, 30, 13, 5, 0, 250));
    EXPECT_FALSE(FileModificationDateTime(UnicodeFromPath(file) + u".missing", modified));
    std::filesystem::remove_all(pattern);
}

} // namespace
} // namespace phrasel
