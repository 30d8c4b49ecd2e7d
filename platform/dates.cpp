/*
 * Converts moments between day numbers, date-times, calendar records, system time points and text,
 * and does the period arithmetic of timelines. A day number's fraction runs forward from midnight,
 * while a date-time's fraction counts away from zero, so the two differ for negative values.
 * Calendar work goes through whole day numbers and the standard library's civil calendar, with
 * years clamped to a fixed range. Period functions first move a date to the start of its period
 * and then step or subtract; text functions first build a calendar record or civil date and then
 * append its fields.
 */
#include "platform/dates.h"

#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <string>

#include "platform/files.h"

namespace phrasel {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr int64_t kMsPerDay = 86400000;
// The day number of 1970-01-01, day 0 of the standard library's civil calendar.
constexpr int64_t kUnixEpochDayNumber = 2440588;
// The calendar of the standard library reaches to the years -32767 and 32767; dates are kept well
// inside that.
constexpr int32_t kLowestYear = -30000;
constexpr int32_t kHighestYear = 30000;

// C++ division truncates toward zero, which would put values on both sides of zero into the same
// period. This rounds down instead: FloorDiv(-1, 12) is -1, where -1 / 12 is 0. The divisor must
// not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive b the result lies in 0..b-1 even when a is negative: FloorMod(-1, 12) is 11.
// Weekday and month lookups depend on that.
int64_t FloorMod(int64_t a, int64_t b) {
    return a - FloorDiv(a, b) * b;
}

int32_t ClampYear(int64_t year) {
    return static_cast<int32_t>(year < kLowestYear ? kLowestYear : year > kHighestYear ? kHighestYear : year);
}

// Days since 1970-01-01 of a (normalised) calendar date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Months and days below 1 are raised to 1, but those past the end carry over: month 14 of 2023
    // becomes February 2024.
    if (month < 1)
        month = 1;
    year += FloorDiv(month - 1, 12);
    month = FloorMod(month - 1, 12) + 1;
    if (day < 1)
        day = 1;
    int32_t y = ClampYear(year);
    sys_days first = std::chrono::year{y} / std::chrono::month{static_cast<unsigned>(month)} / 1;
    // The day is added as an offset from the first of the month, so a day past the month's end
    // runs into the next one: 30 February 2023 gives 2 March.
    return first.time_since_epoch().count() + (day - 1);
}

struct TCivil {
    int32_t year;
    int32_t month;
    int32_t day;
};

// Clamps the count to the first and last supported dates before the library converts it, because
// year_month_day can represent only a limited span of years. Dates outside come back as the
// nearest limit.
TCivil CivilFromDays(int64_t count) {
    int64_t lowest = DaysFromCivil(kLowestYear, 1, 1);
    int64_t highest = DaysFromCivil(kHighestYear, 12, 31);
    count = count < lowest ? lowest : count > highest ? highest : count;
    std::chrono::year_month_day ymd{sys_days{days{count}}};
    return {static_cast<int>(ymd.year()), static_cast<int32_t>(static_cast<unsigned>(ymd.month())),
            static_cast<int32_t>(static_cast<unsigned>(ymd.day()))};
}

// The whole day number of a day number (its midnight); 0 for values that are not numbers.
int64_t DayOf(double julian) {
    // Converting a NaN or an infinity to an integer is undefined in C++, so these values must
    // leave before the casts below.
    if (!std::isfinite(julian))
        return 0;
    // Rounding down keeps a negative day number with a time on its own day: -0.5 is noon of day
    // -1, not of day 0.
    double day = std::floor(julian);
    // Far outside any calendar date: keep the arithmetic in range.
    if (day < -1.0e12)
        return static_cast<int64_t>(-1.0e12);
    if (day > 1.0e12)
        return static_cast<int64_t>(1.0e12);
    return static_cast<int64_t>(day);
}

TCivil CivilOfDayNumber(int64_t day_number) {
    return CivilFromDays(day_number - kUnixEpochDayNumber);
}

int64_t DayNumberOfCivil(int64_t year, int64_t month, int64_t day) {
    return DaysFromCivil(year, month, day) + kUnixEpochDayNumber;
}

// Numbers months consecutively across years, so that month distances and steps become plain
// integer arithmetic. January of year 0 is 0.
int64_t MonthIndex(const TCivil& c) {
    return static_cast<int64_t>(c.year) * 12 + (c.month - 1);
}

// Moves a whole day number back to the first day of the period that holds it; a unit without its
// own case counts as single days. Decades and centuries start at years divisible by 10 and 100, so
// 1987 belongs to 1980 and 1900, and the floored division puts year -5 in the decade starting at
// -10.
int64_t StartDay(int64_t d, uint8_t unit) {
    switch (unit) {
    case tlpb_week:
        // For example, day 2440588 leaves remainder 3, so its week starts on Monday, day 2440585.
        return d - FloorMod(d, 7); // day number 0 was a Monday
    case tlpb_month: {
        TCivil c = CivilOfDayNumber(d);
        return DayNumberOfCivil(c.year, c.month, 1);
    }
    case tlpb_year:
        return DayNumberOfCivil(CivilOfDayNumber(d).year, 1, 1);
    case tlpb_decade:
        return DayNumberOfCivil(FloorDiv(CivilOfDayNumber(d).year, 10) * 10, 1, 1);
    case tlpb_century:
        return DayNumberOfCivil(FloorDiv(CivilOfDayNumber(d).year, 100) * 100, 1, 1);
    default:
        return d;
    }
}

// The first day of the period k periods after the one that starts on start (a period start).
int64_t AddPeriods(int64_t start, uint8_t unit, int64_t k) {
    switch (unit) {
    case tlpb_week:
        return start + 7 * k;
    case tlpb_month: {
        // November 2023 has index 24286; three months on is 24289, which splits into year 2024 and
        // remainder 1, February.
        int64_t index = MonthIndex(CivilOfDayNumber(start)) + k;
        return DayNumberOfCivil(FloorDiv(index, 12), FloorMod(index, 12) + 1, 1);
    }
    case tlpb_year:
        return DayNumberOfCivil(CivilOfDayNumber(start).year + k, 1, 1);
    case tlpb_decade:
        return DayNumberOfCivil(CivilOfDayNumber(start).year + 10 * k, 1, 1);
    case tlpb_century:
        return DayNumberOfCivil(CivilOfDayNumber(start).year + 100 * k, 1, 1);
    default:
        return start + k;
    }
}

// DayOf lets through values up to a million million either way, so a difference in days can exceed
// 32 bits. It saturates here instead of wrapping.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// The sign isn't counted in min_digits: -5 with a width of 4 gives "-0005". Longer numbers are
// written in full, never cut.
void AppendNumber(UnicodeString& out, int64_t value, int min_digits) {
    if (value < 0) {
        out.push_back(u'-');
        value = -value;
    }
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < min_digits)
        digits.insert(0, static_cast<size_t>(min_digits) - digits.size(), '0');
    for (char c : digits)
        out.push_back(static_cast<char16_t>(c));
}

void AppendDate(UnicodeString& out, const TYearMonthDayRec& r) {
    AppendNumber(out, r.year, 4);
    out.push_back(u'-');
    AppendNumber(out, r.month, 2);
    out.push_back(u'-');
    AppendNumber(out, r.day, 2);
}

void AppendTime(UnicodeString& out, const TYearMonthDayRec& r, bool seconds) {
    AppendNumber(out, r.hour, 2);
    out.push_back(u':');
    AppendNumber(out, r.minute, 2);
    if (seconds) {
        out.push_back(u':');
        AppendNumber(out, r.second, 2);
    }
}

constexpr const char16_t* kMonthNames[12] = {u"January",   u"February", u"March",    u"April",
                                             u"May",       u"June",     u"July",     u"August",
                                             u"September", u"October",  u"November", u"December"};
constexpr const char16_t* kDayNames[7] = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                          u"Friday", u"Saturday", u"Sunday"};

// The calendar record of a whole day number and the milliseconds since its midnight.
TYearMonthDayRec RecordOf(int64_t day_number, int64_t ms) {
    TCivil c = CivilOfDayNumber(day_number);
    TYearMonthDayRec r;
    r.year = c.year;
    r.month = c.month;
    r.day = c.day;
    r.hour = static_cast<int32_t>(ms / 3600000);
    r.minute = static_cast<int32_t>(ms / 60000 % 60);
    r.second = static_cast<int32_t>(ms / 1000 % 60);
    r.millisecond = static_cast<int32_t>(ms % 1000);
    return r;
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

double DateTimeToJulianAddingConst(TDateTime when) {
    if (!std::isfinite(when))
        return 0;
    // Splits by truncation because a date-time's fraction is a time of day whatever the sign:
    // -1.25 is 06:00 on day -1, which gives the constant - 1 + 0.25.
    double whole = std::trunc(when);
    double fraction = std::fabs(when - whole);
    return kJulianDateConst + whole + fraction;
}

TDateTime JulianToDateTimeRemovingConst(double julian) {
    if (!std::isfinite(julian))
        return 0;
    double x = julian - kJulianDateConst;
    // The reverse split: rounding down finds the day, and for days before 0 the fraction is
    // subtracted. An offset of -0.75 has whole -1 and fraction 0.25, giving -1.25.
    double whole = std::floor(x);
    double fraction = x - whole;
    return whole >= 0 ? whole + fraction : whole - fraction;
}

TYearMonthDayRec JulianDateToYearMonthDayRemovingConst(double julian) {
    int64_t day = DayOf(julian);
    int64_t ms = 0;
    if (std::isfinite(julian)) {
        // Rounding to the nearest millisecond absorbs floating-point error, but a time just before
        // midnight can round up to 86400000. That full day must move into the day, or the hour
        // would read 24.
        ms = std::llround((julian - std::floor(julian)) * static_cast<double>(kMsPerDay));
        if (ms >= kMsPerDay) {
            ms -= kMsPerDay;
            ++day;
        }
    }
    return RecordOf(day, ms);
}

double YearMonthDayToJulianAddingConst(const TYearMonthDayRec& when) {
    int64_t day = DayNumberOfCivil(when.year, when.month, when.day);
    int64_t ms = static_cast<int64_t>(when.hour) * 3600000 + static_cast<int64_t>(when.minute) * 60000 +
                 static_cast<int64_t>(when.second) * 1000 + when.millisecond;
    return static_cast<double>(day) + static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

// Date-times are built and taken apart directly rather than through day numbers, whose larger
// whole part would cost the time of day some of its precision.
TDateTime EncodeDateTime(const TYearMonthDayRec& when) {
    int64_t day = DayNumberOfCivil(when.year, when.month, when.day) - static_cast<int64_t>(kJulianDateConst);
    int64_t ms = static_cast<int64_t>(when.hour) * 3600000 + static_cast<int64_t>(when.minute) * 60000 +
                 static_cast<int64_t>(when.second) * 1000 + when.millisecond;
    // A time outside 0:00 to 24:00 moves the date: hour 25 becomes 01:00 of the next day, and hour
    // -1 becomes 23:00 of the day before.
    day += FloorDiv(ms, kMsPerDay);
    double fraction = static_cast<double>(FloorMod(ms, kMsPerDay)) / static_cast<double>(kMsPerDay);
    // Days before 0 take the fraction away from zero, the form DecodeDateTime undoes with fabs:
    // day -1 at 06:00 is stored as -1.25.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

TYearMonthDayRec DecodeDateTime(TDateTime when) {
    if (!std::isfinite(when))
        when = 0;
    double whole = std::trunc(when);
    int64_t ms = std::llround(std::fabs(when - whole) * static_cast<double>(kMsPerDay));
    // The truncated part is already whole, so DayOf serves here for its range limits. A rounded-up
    // full day below still moves forward in time, even for negative values.
    int64_t day = DayOf(whole);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++day;
    }
    return RecordOf(day + static_cast<int64_t>(kJulianDateConst), ms);
}

int32_t CompareJulianDates(double a, double b) {
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    return 0;
}

TDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point when) {
    // Rounding down rather than truncating keeps the milliseconds in 0..999 for moments before
    // 1970.
    auto seconds = std::chrono::floor<std::chrono::seconds>(when);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - seconds).count();
    std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return 0;
    TYearMonthDayRec r;
    r.year = local.tm_year + 1900;
    r.month = local.tm_mon + 1;
    r.day = local.tm_mday;
    r.hour = local.tm_hour;
    r.minute = local.tm_min;
    r.second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second stays in its minute
    r.millisecond = static_cast<int32_t>(ms);
    return EncodeDateTime(r);
}

// Reads the date-time as local time. The milliseconds are added after mktime because std::tm has
// no field for them.
std::chrono::system_clock::time_point TimePointFromDateTime(TDateTime when) {
    TYearMonthDayRec r = DecodeDateTime(when);
    std::tm local{};
    local.tm_year = r.year - 1900;
    local.tm_mon = r.month - 1;
    local.tm_mday = r.day;
    local.tm_hour = r.hour;
    local.tm_min = r.minute;
    local.tm_sec = r.second;
    // A negative value makes mktime work out for itself whether daylight saving time applies at
    // that moment.
    local.tm_isdst = -1;
    std::time_t t = std::mktime(&local);
    return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(r.millisecond);
}

TDateTime Now() {
    return DateTimeFromTimePoint(std::chrono::system_clock::now());
}

TDateTime Today() {
    return std::floor(Now());
}

// Answers False for an empty name or when stat fails, and then leaves when untouched. The
// modification time comes out in local time.
bool FileModificationDateTime(UnicodeStringView name, TDateTime& when) {
    struct stat info {};
    if (name.empty() || ::stat(PathFromUnicode(name).c_str(), &info) != 0)
        return false;
    auto point = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                 std::chrono::duration_cast<std::chrono::system_clock::duration>(
                     std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    when = DateTimeFromTimePoint(point);
    return true;
}

UnicodeString JulianToStringRemovingConst(uint8_t basis, double julian) {
    if (julian == 0 || !std::isfinite(julian))
        return u"??";
    UnicodeString out;
    switch (basis) {
    case tlpb_day:
    case tlpb_week: {
        // A week prints the day it was given, not the week's Monday, so a caller that wants the
        // period's start must pass it. Going through DayOf drops the time.
        AppendDate(out, JulianDateToYearMonthDayRemovingConst(static_cast<double>(DayOf(julian))));
        break;
    }
    case tlpb_month: {
        TCivil c = CivilOfDayNumber(DayOf(julian));
        AppendNumber(out, c.year, 4);
        out.push_back(u'-');
        AppendNumber(out, c.month, 2);
        break;
    }
    case tlpb_year:
        AppendNumber(out, CivilOfDayNumber(DayOf(julian)).year, 4);
        break;
    case tlpb_decade:
        AppendNumber(out, FloorDiv(CivilOfDayNumber(DayOf(julian)).year, 10) * 10, 4);
        out.push_back(u's');
        break;
    case tlpb_century:
        AppendNumber(out, FloorDiv(CivilOfDayNumber(DayOf(julian)).year, 100) * 100, 4);
        out.push_back(u's');
        break;
    default: {
        TYearMonthDayRec r = JulianDateToYearMonthDayRemovingConst(julian);
        AppendDate(out, r);
        // Midnight is shown as the date alone, and seconds appear only when they aren't zero.
        // Milliseconds by themselves don't bring the time out.
        if (r.hour != 0 || r.minute != 0 || r.second != 0) {
            out.push_back(u' ');
            AppendTime(out, r, r.second != 0);
        }
        break;
    }
    }
    return out;
}

double StartOfPeriod(double julian, uint8_t unit) {
    return static_cast<double>(StartDay(DayOf(julian), unit));
}

double EndOfPeriod(double julian, uint8_t unit) {
    int64_t start = StartDay(DayOf(julian), unit);
    // The last day is found as the day before the next period's start, which takes care of month
    // lengths and leap years: for February 2024 it is 1 March less one, the 29th. The result is
    // that day's midnight.
    return static_cast<double>(AddPeriods(start, unit, 1) - 1);
}

// Counts the period boundaries between the two dates, not elapsed time: from 31 January to 1
// February is one month. The result is negative when date lies in an earlier period than first.
int32_t PeriodNumberFor(double first, double date, uint8_t unit) {
    int64_t a = DayOf(first);
    int64_t b = DayOf(date);
    switch (unit) {
    case tlpb_week:
        // Both starts are Mondays, so the division by 7 is exact for either sign.
        return ClampToInt32((StartDay(b, unit) - StartDay(a, unit)) / 7);
    case tlpb_month:
        return ClampToInt32(MonthIndex(CivilOfDayNumber(b)) - MonthIndex(CivilOfDayNumber(a)));
    case tlpb_year:
        return ClampToInt32(static_cast<int64_t>(CivilOfDayNumber(b).year) - CivilOfDayNumber(a).year);
    case tlpb_decade:
        return ClampToInt32(FloorDiv(CivilOfDayNumber(b).year, 10) - FloorDiv(CivilOfDayNumber(a).year, 10));
    case tlpb_century:
        return ClampToInt32(FloorDiv(CivilOfDayNumber(b).year, 100) -
                            FloorDiv(CivilOfDayNumber(a).year, 100));
    default:
        return ClampToInt32(b - a);
    }
}

// Counts both end periods, so two dates in the same month give 1. A last period before the first
// gives 0, and a saturated count isn't increased, since adding 1 would overflow.
int32_t PeriodsBetween(double first, double last, uint8_t unit) {
    int32_t n = PeriodNumberFor(first, last, unit);
    if (n < 0)
        return 0;
    return n == INT32_MAX ? n : n + 1;
}

// Labels a timeline period by its index from the one holding start_date, which is index 0. With
// months and a start of 15 November 2023, period 3 reads "2024-02".
UnicodeString JulianDateStrFromTimelineData(int32_t period, double start_date, uint8_t unit) {
    int64_t start = StartDay(DayOf(start_date), unit);
    return JulianToStringRemovingConst(unit, static_cast<double>(AddPeriods(start, unit, period)));
}

UnicodeString DateTimeToStr(TDateTime when) {
    TYearMonthDayRec r = DecodeDateTime(when);
    UnicodeString out;
    AppendDate(out, r);
    out.push_back(u' ');
    AppendTime(out, r, true);
    return out;
}

UnicodeString DateToStr(TDateTime when) {
    UnicodeString out;
    AppendDate(out, DecodeDateTime(when));
    return out;
}

UnicodeString TimeToStr(TDateTime when) {
    UnicodeString out;
    AppendTime(out, DecodeDateTime(when), true);
    return out;
}

UnicodeString FormatDateTime(UnicodeStringView pattern, TDateTime when) {
    TYearMonthDayRec r = DecodeDateTime(when);
    UnicodeString out;
    // Tells the two meanings of m apart: the first m field after an hour field gives minutes,
    // otherwise m gives the month. Literal characters leave the flag alone, so "hh:mm" works
    // across its colon; other fields clear it.
    bool after_hour = false;
    size_t i = 0;
    while (i < pattern.size()) {
        char16_t c = pattern[i];
        if (c == u'\'' || c == u'"') {
            // Text in quotes is copied without the quotes and ends at the same kind of quote that
            // opened it. Without a closing one, the rest of the pattern is literal.
            size_t end = pattern.find(c, i + 1);
            if (end == UnicodeStringView::npos)
                end = pattern.size();
            out += pattern.substr(i + 1, end - i - 1);
            i = end < pattern.size() ? end + 1 : end;
            continue;
        }
        char16_t lower = Lower(c);
        if (lower != u'y' && lower != u'm' && lower != u'd' && lower != u'h' && lower != u'n' &&
            lower != u's' && lower != u'z') {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t run = 1;
        // Runs ignore case, so "Yyyy" is one field of four.
        while (i + run < pattern.size() && Lower(pattern[i + run]) == lower)
            ++run;
        i += run;
        switch (lower) {
        case u'y':
            if (run >= 3)
                AppendNumber(out, r.year, 4);
            else
                AppendNumber(out, FloorMod(r.year, 100), 2);
            after_hour = false;
            break;
        case u'm':
            if (after_hour) {
                AppendNumber(out, r.minute, run >= 2 ? 2 : 1);
            } else if (run >= 4) {
                out += kMonthNames[r.month - 1];
            } else if (run == 3) {
                out += UnicodeStringView(kMonthNames[r.month - 1]).substr(0, 3);
            } else {
                AppendNumber(out, r.month, static_cast<int>(run));
            }
            after_hour = false;
            break;
        case u'd': {
            // The remainder indexes kDayNames directly, so that table must start with Monday, the
            // weekday of day number 0.
            int64_t weekday = FloorMod(DayOf(DateTimeToJulianAddingConst(when)), 7);
            if (run >= 5)
                AppendDate(out, r);
            else if (run == 4)
                out += kDayNames[weekday];
            else if (run == 3)
                out += UnicodeStringView(kDayNames[weekday]).substr(0, 3);
            else
                AppendNumber(out, r.day, static_cast<int>(run));
            after_hour = false;
            break;
        }
        case u'h':
            AppendNumber(out, r.hour, run >= 2 ? 2 : 1);
            after_hour = true;
            break;
        case u'n':
            AppendNumber(out, r.minute, run >= 2 ? 2 : 1);
            after_hour = false;
            break;
        case u's':
            AppendNumber(out, r.second, run >= 2 ? 2 : 1);
            after_hour = false;
            break;
        default: // z
            // Fewer than three letters write the milliseconds without padding: 7 comes out as "7"
            // for z and "007" for zzz.
            AppendNumber(out, r.millisecond, run >= 3 ? 3 : 1);
            after_hour = false;
            break;
        }
    }
    return out;
}

} // namespace phrasel
