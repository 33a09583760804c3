#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Locale.h"
#include "base/Variant.h"

// Date serials to and from calendar parts, and their texts. No clock here: the time sources
// are part of the operating-system layer.
namespace vb {

// VB's date range: 100-01-01 00:00:00 .. 9999-12-31 23:59:59.
constexpr double minDateSerial = -657434.0;
constexpr double maxDateSerial = 2958465.0 + 86399.0 / 86400.0;

// Whether a serial lies in the date range (a serial of the first day with a time of day is
// below minDateSerial, since the time counts away from 0).
bool isDateSerialInRange(double serial);

struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const DateParts&, const DateParts&) = default;
};

// The serial of a calendar date and time of day. As VB's DateSerial and TimeSerial, parts
// outside their ranges roll over (month 13 is January of the next year, day 0 the last day of
// the month before, second 60 the next minute). The year is taken as given. Error 5 when the
// result lies outside the date range.
Date dateFromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The calendar parts of a serial, the time rounded to the nearest second. Error 6 outside the
// date range or for a serial that is not a number.
DateParts dateToParts(Date date);

// The locale's short date ("1/2/2024", "02.01.2024").
std::string formatShortDate(Date date, const Locale& locale);
// The locale's long time ("3:04:05 PM", "15:04:05").
std::string formatLongTime(Date date, const Locale& locale);
// VB's general date: short date, " ", long time; only the date when the time of day is 0,
// only the time when the date part is 0 (1899-12-30).
std::string formatGeneralDate(Date date, const Locale& locale);

// Reads a date and/or time text as CDate does; nothing when the text is not a valid date.
std::optional<Date> parseDateText(std::string_view text, const Locale& locale);

} // namespace vb
