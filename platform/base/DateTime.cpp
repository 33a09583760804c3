/*
 * Converts VB date serials to and from calendar parts and text. A serial counts days from
 * 1899-12-30 with the time of day as its fraction, and for earlier days that fraction is counted
 * away from zero. Parsing and dateFromParts therefore work in seconds that run forward and make
 * the serial last, in serialFromSeconds; dateToParts and the formatters come back through
 * splitSerial. The calendar functions count days from 1970-01-01, and serialEpoch shifts between
 * the two counts.
 */
#include "base/DateTime.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Ascii.h"
#include "base/Error.h"

namespace vb {

namespace {

constexpr int64_t secondsPerDay = 86400;

// C++ division cuts toward zero, which would put moments just before the epoch into the wrong day:
// floorDiv(-1, 86400) is -1, while -1 / 86400 is 0.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is taken to start in March, so that a leap day falls at its end; January and
    // February belong to the year before, and doy is 0 on March 1.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and
    // doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. Without the last term, day 146096, the
    // February 29 that ends an era, would give year 400 of the era instead of 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year.
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// This is -25569: 1970-01-01 has the serial 25569.
const int64_t serialEpoch = daysFromCivil(1899, 12, 30);

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// A VB serial from a count of seconds since 1899-12-30 00:00 running forward.
Date serialFromSeconds(int64_t seconds) {
    const int64_t day = floorDiv(seconds, secondsPerDay);
    const double fraction = double(seconds - day * secondsPerDay) / double(secondsPerDay);
    // Half a day before the epoch is -43200 seconds: day -1 with fraction 0.5, hence the serial
    // -1.5 and not -0.5, which splitSerial would read as noon of day 0.
    return Date{day >= 0 ? double(day) + fraction : double(day) - fraction};
}

// Day index and second of day of a serial, the time rounded to the nearest second.
void splitSerial(Date date, int64_t& day, int64_t& second) {
    // The check precedes the cast to int64_t, which is undefined for NaN and for values too large.
    if (!isDateSerialInRange(date.serial)) {
        raise(errOverflow);
    }
    day = int64_t(std::trunc(date.serial));
    second = std::llround(std::fabs(date.serial - double(day)) * double(secondsPerDay));
    // Rounding can fill the day: 1.999999 leaves 86399.91 seconds, which round to 86400 and become
    // day 2 at 0:00. Without the carry the hour would be 24.
    if (second >= secondsPerDay) {
        ++day;
        second -= secondsPerDay;
    }
}

std::string twoDigits(int value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

std::string number(int value, bool leadingZero) {
    return leadingZero ? twoDigits(value) : std::to_string(value);
}

std::string fourDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 4 ? std::string(4 - text.size(), '0') + text : text;
}

// Splits at any of the separators; nothing when a part is not 1 to 4 digits.
std::optional<std::vector<std::string>> numericParts(std::string_view text,
                                                     std::string_view separators) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (separators.find(c) != std::string_view::npos) {
            parts.emplace_back();
        } else if (c >= '0' && c <= '9') {
            parts.back() += c;
        } else {
            return std::nullopt;
        }
    }
    for (const std::string& part : parts) {
        // An empty part comes from separators side by side or at an end. The limit of four digits
        // keeps std::stoi in the callers from throwing.
        if (part.empty() || part.size() > 4) {
            return std::nullopt;
        }
    }
    return parts;
}

std::optional<int64_t> parseDatePart(std::string_view text, const Locale& locale) {
    // The three usual separators count beside the locale's own, so "2024-01-02" can be read
    // whatever the locale's separator is.
    const std::string separators = std::string("/-.") + locale.dateSeparator();
    const auto parts = numericParts(text, separators);
    if (!parts || parts->size() != 3) {
        return std::nullopt;
    }
    int values[3] = {std::stoi((*parts)[0]), std::stoi((*parts)[1]), std::stoi((*parts)[2])};
    int year = 0;
    int month = 0;
    int day = 0;
    size_t yearDigits = 0;
    // A first part of three or four digits can only be the year and overrides the locale's order.
    if ((*parts)[0].size() > 2 || locale.dateOrder() == DateOrder::YMD) {
        year = values[0], month = values[1], day = values[2], yearDigits = (*parts)[0].size();
    } else if (locale.dateOrder() == DateOrder::DMY) {
        day = values[0], month = values[1], year = values[2], yearDigits = (*parts)[2].size();
    } else {
        month = values[0], day = values[1], year = values[2], yearDigits = (*parts)[2].size();
    }
    // The digits written decide, not the value: "29" is 2029 and "30" is 1930, but "0029" stays 29
    // and is refused below.
    if (yearDigits <= 2) {
        year += year < 30 ? 2000 : 1900;
    }
    // The month must be tested before daysInMonth, which uses it as a table index.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    return daysFromCivil(year, month, day) - serialEpoch;
}

// Seconds of the day of "h:mm[:ss]" with an optional AM/PM designator (-1: none, 0: AM, 1: PM).
std::optional<int64_t> parseTimePart(std::string_view text, int designator, const Locale& locale) {
    const std::string separators(1, locale.timeSeparator());
    const auto parts = numericParts(text, separators);
    if (!parts || parts->size() < 2 || parts->size() > 3) {
        return std::nullopt;
    }
    int hour = std::stoi((*parts)[0]);
    const int minute = std::stoi((*parts)[1]);
    const int second = parts->size() == 3 ? std::stoi((*parts)[2]) : 0;
    if (designator >= 0) {
        if (hour > 12) {
            return std::nullopt;
        }
        // The remainder turns 12 into 0 first, so 12 AM is hour 0, 12 PM is hour 12 and 3 PM is
        // hour 15.
        hour = hour % 12 + (designator == 1 ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return int64_t(hour) * 3600 + minute * 60 + second;
}

// 0 for an AM and 1 for a PM designator (the locale's or the English one), else -1.
int designatorOf(std::string_view word, const Locale& locale) {
    if (detail::equalsIgnoringAsciiCase(word, "AM") ||
        (!locale.amDesignator().empty() &&
         detail::equalsIgnoringAsciiCase(word, locale.amDesignator()))) {
        return 0;
    }
    if (detail::equalsIgnoringAsciiCase(word, "PM") ||
        (!locale.pmDesignator().empty() &&
         detail::equalsIgnoringAsciiCase(word, locale.pmDesignator()))) {
        return 1;
    }
    return -1;
}

} // namespace

// Both bounds are exclusive, and NaN fails them. The half second above maxDateSerial admits values
// that splitSerial still rounds down to that moment.
bool isDateSerialInRange(double serial) {
    // The time of day of the first day counts backwards from its serial (-657434.5 is noon).
    return serial > minDateSerial - 1.0 && serial < maxDateSerial + 0.5 / double(secondsPerDay);
}

Date dateFromParts(int year, int month, int day, int hour, int minute, int second) {
    // Parts beyond their usual range carry over: month 13 of 2023 gives index 24288, which is year
    // 2024, month 1. Day 0 is likewise the last day of the month before, and hours, minutes and
    // seconds carry in the sum below.
    const int64_t monthIndex = int64_t(year) * 12 + (month - 1);
    const int64_t y = floorDiv(monthIndex, 12);
    const int64_t m = monthIndex - y * 12 + 1;
    const int64_t days = daysFromCivil(y, m, 1) + (day - 1) - serialEpoch;
    const int64_t seconds =
        days * secondsPerDay + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    // Compared in forward seconds, because serials before the epoch do not rise with the time
    // within a day.
    if (seconds < int64_t(minDateSerial) * secondsPerDay ||
        seconds > (int64_t(maxDateSerial) + 1) * secondsPerDay - 1) {
        raise(errInvalidProcedureCall);
    }
    return serialFromSeconds(seconds);
}

DateParts dateToParts(Date date) {
    int64_t day = 0;
    int64_t second = 0;
    splitSerial(date, day, second);
    DateParts parts;
    civilFromDays(day + serialEpoch, parts.year, parts.month, parts.day);
    parts.hour = int(second / 3600);
    parts.minute = int(second / 60 % 60);
    parts.second = int(second % 60);
    return parts;
}

std::string formatShortDate(Date date, const Locale& locale) {
    const DateParts parts = dateToParts(date);
    const std::string day = number(parts.day, locale.leadingZeroDate());
    const std::string month = number(parts.month, locale.leadingZeroDate());
    const std::string year = fourDigits(parts.year);
    const std::string separator(1, locale.dateSeparator());
    switch (locale.dateOrder()) {
    case DateOrder::DMY:
        return day + separator + month + separator + year;
    case DateOrder::YMD:
        return year + separator + month + separator + day;
    case DateOrder::MDY:
        break;
    }
    return month + separator + day + separator + year;
}

std::string formatLongTime(Date date, const Locale& locale) {
    const DateParts parts = dateToParts(date);
    const std::string separator(1, locale.timeSeparator());
    int hour = parts.hour;
    if (locale.hour12()) {
        // Hours 0 and 12 both show as 12, and 15 shows as 3; the designator below therefore has to
        // look at parts.hour.
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }
    std::string text = number(hour, locale.leadingZeroHour()) + separator +
                       twoDigits(parts.minute) + separator + twoDigits(parts.second);
    if (locale.hour12()) {
        text += ' ';
        text += parts.hour < 12 ? locale.amDesignator() : locale.pmDesignator();
    }
    return text;
}

std::string formatGeneralDate(Date date, const Locale& locale) {
    int64_t day = 0;
    int64_t second = 0;
    splitSerial(date, day, second);
    // Day 0 means that there is no date. It is tested before midnight, so the serial 0 shows as a
    // time and not as 1899-12-30.
    if (day == 0) {
        return formatLongTime(date, locale);
    }
    if (second == 0) {
        return formatShortDate(date, locale);
    }
    return formatShortDate(date, locale) + " " + formatLongTime(date, locale);
}

std::optional<Date> parseDateText(std::string_view text, const Locale& locale) {
    std::vector<std::string> words(1);
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!words.back().empty()) {
                words.emplace_back();
            }
        } else {
            words.back() += c;
        }
    }
    // A new word starts only after a filled one, so only the last can be empty, from trailing
    // blanks or a text without words.
    if (words.back().empty()) {
        words.pop_back();
    }
    // A designator written right after the time ("3:04PM") counts as its own word.
    for (size_t i = 0; i < words.size(); ++i) {
        // "3:04PM" becomes "3:04" and "PM". The inserted word starts with its letter, so the next
        // turn does not split it again.
        const size_t letters = words[i].find_first_of("AaPp");
        if (letters != std::string::npos && letters > 0 &&
            words[i].find(locale.timeSeparator()) != std::string::npos) {
            std::string designator = words[i].substr(letters);
            words[i].erase(letters);
            words.insert(words.begin() + std::ptrdiff_t(i) + 1, std::move(designator));
        }
    }
    std::optional<int64_t> days;
    std::optional<int64_t> seconds;
    std::string timeWord;
    int designator = -1;
    for (const std::string& word : words) {
        // Date, time and designator may come in any order. A second designator falls through to
        // the date branch, which takes only digits and separators, and so the text is refused.
        if (const int d = designatorOf(word, locale); d >= 0 && designator < 0) {
            designator = d;
        } else if (word.find(locale.timeSeparator()) != std::string::npos && timeWord.empty()) {
            timeWord = word;
        } else if (!days) {
            days = parseDatePart(word, locale);
            if (!days) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (!timeWord.empty()) {
        // The time is read only after the loop, since its designator may follow it.
        seconds = parseTimePart(timeWord, designator, locale);
        if (!seconds) {
            return std::nullopt;
        }
    } else if (designator >= 0) {
        // A designator needs a time: "1/2/2024 PM" is refused.
        return std::nullopt;
    }
    if (!days && !seconds) {
        return std::nullopt;
    }
    // A missing date counts as day 0 and a missing time as midnight: "3:04 PM" is 54240 seconds, a
    // serial of about 0.628.
    return serialFromSeconds(days.value_or(0) * secondsPerDay + seconds.value_or(0));
}

} // namespace vb
