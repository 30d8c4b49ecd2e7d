#pragma once
// Dates. Two forms are in use:
//  - the date-time (TDateTime): days since 1899-12-30 in local time, the fraction the time of
//    day. Before that day the whole part is negative and the fraction still counts forward from
//    midnight: -1.25 is 1899-12-29 06:00.
//  - the day number ("Julian" form, with its constant added): the chronological Julian day
//    number, days counted from midnight of 24 November 4714 BC in the proleptic Gregorian
//    calendar, plus the time of day as the fraction. It increases steadily with time, so day
//    numbers compare and subtract directly, and 0 means "no date" (no text is that old).
// Periods of a timeline are counted in a unit (TTimeLinePlotbase).

#include <chrono>
#include <cstdint>

#include "platform/types.h"

namespace phrasel {

// The day number of 1899-12-30, day 0 of the date-time form.
inline constexpr double kJulianDateConst = 2415019.0;

// A calendar date and time of day. A field that is 0 or below where a calendar value must be 1
// or more (month, day) counts as 1; a month above 12 or a day past the end of its month carries
// over into the next year or month.
struct TYearMonthDayRec {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
    bool operator==(const TYearMonthDayRec&) const = default;
};

// The unit of the periods of a timeline, as stored in settings and timeline records.
enum TTimeLinePlotbase : uint8_t {
    tlpb_undefined = 0,
    tlpb_day = 1,
    tlpb_week = 2, // weeks begin on Monday
    tlpb_month = 3,
    tlpb_year = 4,
    tlpb_decade = 5,
    tlpb_century = 6,
};

// The local date and time now, and today at midnight.
TDateTime Now();
TDateTime Today();

TDateTime EncodeDateTime(const TYearMonthDayRec& when);
TYearMonthDayRec DecodeDateTime(TDateTime when);

// Between local time points and date-times.
TDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point when);
std::chrono::system_clock::time_point TimePointFromDateTime(TDateTime when);

// The last-write time of a file as a local date-time; false when the file can't be examined.
bool FileModificationDateTime(UnicodeStringView name, TDateTime& when);

// Between date-times and day numbers.
double DateTimeToJulianAddingConst(TDateTime when);
TDateTime JulianToDateTimeRemovingConst(double julian);
// Between day numbers and calendar dates.
TYearMonthDayRec JulianDateToYearMonthDayRemovingConst(double julian);
double YearMonthDayToJulianAddingConst(const TYearMonthDayRec& when);
// -1, 0 or 1 as a is earlier than, the same moment as, or later than b.
int32_t CompareJulianDates(double a, double b);

// A day number written for a date column or a timeline label of the given unit: day and week
// "2024-03-15", month "2024-03", year "2024", decade "2020s", century "1900s"; with no unit the
// date, and the time ("2024-03-15 09:30") when it is not midnight. 0, infinite or undefined
// values give "??".
UnicodeString JulianToStringRemovingConst(uint8_t basis, double julian);

// Period arithmetic over day numbers. StartOfPeriod and EndOfPeriod give the day numbers of the
// first and of the last day of the period that holds the date; PeriodNumberFor the 0-based
// period of date counted from the period of first (negative before it); PeriodsBetween the
// number of periods from the period of first to that of last, both counted, 0 when last comes
// before first. An undefined unit counts in days.
double StartOfPeriod(double julian, uint8_t unit);
double EndOfPeriod(double julian, uint8_t unit);
int32_t PeriodNumberFor(double first, double date, uint8_t unit);
int32_t PeriodsBetween(double first, double last, uint8_t unit);
// The label of period k of a timeline whose first period starts on start_date.
UnicodeString JulianDateStrFromTimelineData(int32_t period, double start_date, uint8_t unit);

// The user's default forms: "2024-03-15 09:30:05", "2024-03-15", "09:30:05".
UnicodeString DateTimeToStr(TDateTime when);
UnicodeString DateToStr(TDateTime when);
UnicodeString TimeToStr(TDateTime when);
// A date-time by a pattern: yyyy yy (year), mmmm mmm mm m (month name, short name, number),
// dd d (day), hh h (hour), nn n (minute; "m" right after an hour also means minute), ss s
// (second), zzz (millisecond); text in '...' or "..." is copied as it stands, as is every other
// character. Month names are English.
UnicodeString FormatDateTime(UnicodeStringView pattern, TDateTime when);

} // namespace phrasel
