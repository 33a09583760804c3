#include "base/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "base/Error.h"
#include "base/Hex.h"

namespace vb::detail {

namespace {

constexpr int64_t exponentCap = 100000; // keeps absurd exponents from overflowing the sum

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of a digit of the given base, or -1 for any other character.
int digitValue(char c, int base) {
    const int value = hexDigitValue(c);
    return value < base ? value : -1;
}

// Reads "&H"/"&O" and its digits from text[pos]; sets pos behind the last digit. Nothing when
// the text does not start with such a prefix there.
std::optional<NumberText> readRadix(std::string_view text, size_t& pos) {
    // pos stays where it was when there is no prefix, so parseLocaleNumber can go on to read a
    // decimal number from the same place.
    if (pos + 1 >= text.size() || text[pos] != '&') {
        return std::nullopt;
    }
    const char kind = text[pos + 1];
    int base = 0;
    if (kind == 'h' || kind == 'H') {
        base = 16;
    } else if (kind == 'o' || kind == 'O') {
        base = 8;
    } else {
        return std::nullopt;
    }
    pos += 2;
    uint64_t magnitude = 0;
    for (; pos < text.size() && digitValue(text[pos], base) >= 0; ++pos) {
        magnitude = magnitude * uint64_t(base) + uint64_t(digitValue(text[pos], base));
        // Checked after each digit, so magnitude is at most 0xFFFFFFFF before the next
        // multiplication and cannot wrap in 64 bits.
        if (magnitude > 0xFFFFFFFFu) {
            raise(errOverflow);
        }
    }
    NumberText number;
    number.radix = true;
    number.integer = radixValue(magnitude);
    return number;
}

// A leading zero is not stored, but behind the point it still lowers the exponent: "0.05" gives
// digits "5" and exponent -2, "1.50" gives "150" and -2.
void appendDigit(NumberText& number, char c, bool fraction) {
    if (!number.digits.empty() || c != '0') {
        number.digits += c;
    }
    if (fraction) {
        --number.exponent;
    }
}

// Adds to the exponent instead of setting it, because fraction digits have already lowered it:
// "1.5E3" goes from -1 to 2, which is 15 * 10^2.
void addExponent(NumberText& number, int64_t exponent, bool negative) {
    number.exponent += negative ? -exponent : exponent;
}

} // namespace

int64_t radixValue(uint64_t magnitude) {
    // The size of the value decides the width, not the number of digits written: &HFFFF and
    // &H0000FFFF are both -1, &H8000 is -32768, and &H10000 no longer fits 16 bits and stays
    // 65536.
    if (magnitude <= 0xFFFFu) {
        return int16_t(uint16_t(magnitude));
    }
    if (magnitude <= 0xFFFFFFFFu) {
        return int32_t(uint32_t(magnitude));
    }
    raise(errOverflow);
}

bool readDecimalDigits(std::string_view text, size_t& pos, NumberText& number,
                       char decimalSeparator, std::optional<char> thousandsSeparator) {
    bool anyDigit = false;
    bool fraction = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isDigit(c)) {
            anyDigit = true;
            appendDigit(number, c, fraction);
        } else if (c == decimalSeparator && !fraction) {
            fraction = true;
        } else if (c == thousandsSeparator && !fraction && anyDigit) {
            // Group sizes are not checked, so "1,2,34" reads as 1234 with a comma as separator. In
            // front of the first digit or behind the decimal separator it ends the number instead.
            // An empty optional equals no character, which turns separators off.
            continue;
        } else {
            break;
        }
    }
    // A flag of its own is needed because number.digits also stays empty for a plain "0", which is
    // a number.
    if (!anyDigit) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos++] == '-';
        }
        const size_t start = pos;
        int64_t exponent = 0;
        for (; pos < text.size() && isDigit(text[pos]); ++pos) {
            // Capping at each step keeps the sum at 1000009 or less before the cap, however many
            // digits follow.
            exponent = std::min(exponent * 10 + (text[pos] - '0'), exponentCap);
        }
        // Once the "E" is read, digits must follow: "1E" and "1E+" fail here, while parseValNumber
        // keeps the 1 and ignores such a tail.
        if (pos == start) {
            return false;
        }
        addExponent(number, exponent, negativeExponent);
    }
    return true;
}

std::optional<NumberText> parseLocaleNumber(std::string_view text, const Locale& locale) {
    size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && isBlank(text[pos])) {
            ++pos;
        }
    };
    skipBlanks();
    std::optional<NumberText> number = readRadix(text, pos);
    if (!number) {
        number.emplace();
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            number->negative = text[pos++] == '-';
            // Blanks may stand between the sign and the digits, as in "- 5".
            skipBlanks();
        }
        if (!readDecimalDigits(text, pos, *number, locale.decimalSeparator(),
                               locale.thousandsSeparator())) {
            return std::nullopt;
        }
    }
    skipBlanks();
    // Leftover characters disqualify the text as a whole, so "12abc" gives nothing.
    if (pos != text.size()) {
        return std::nullopt;
    }
    return number;
}

NumberText parseValNumber(std::string_view raw) {
    std::string text;
    // Blanks and line feeds are removed wherever they stand, so "1 2 3" reads as 123.
    for (char c : raw) {
        if (c != ' ' && c != '\t' && c != '\n') {
            text += c;
        }
    }
    size_t pos = 0;
    if (text.size() >= 2 && text[0] == '&') {
        if (auto number = readRadix(text, pos)) {
            return *number;
        }
        // An "&" with neither H nor O behind it counts as zero, which is what a default NumberText
        // means.
        return {};
    }
    NumberText number;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        number.negative = text[pos++] == '-';
    }
    bool fraction = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isDigit(c)) {
            appendDigit(number, c, fraction);
        } else if (c == '.' && !fraction) {
            fraction = true;
        } else {
            break;
        }
    }
    // The check of pos + 1 also guarantees that text[at] can be read below when looking for a
    // sign.
    if (pos + 1 < text.size() &&
        (text[pos] == 'e' || text[pos] == 'E' || text[pos] == 'd' || text[pos] == 'D')) {
        size_t at = pos + 1;
        bool negativeExponent = false;
        if (text[at] == '+' || text[at] == '-') {
            negativeExponent = text[at++] == '-';
        }
        int64_t exponent = 0;
        const size_t start = at;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            exponent = std::min(exponent * 10 + (text[at] - '0'), exponentCap);
        }
        // The exponent counts only if it has digits; "5E+" stays 5.
        if (at > start) {
            addExponent(number, exponent, negativeExponent);
        }
    }
    return number;
}

double toDouble(const NumberText& number) {
    if (number.radix) {
        return double(number.integer);
    }
    if (number.digits.empty()) {
        return 0.0;
    }
    // With no leading zeros the value is at least 10^(magnitude - 1) and below 10^magnitude.
    // Beyond 310 it exceeds the Double range, and below -330 it is smaller than the least
    // denormal, so both cases are settled without a conversion.
    const int64_t magnitude = int64_t(number.digits.size()) + number.exponent;
    if (magnitude > 310) {
        raise(errOverflow);
    }
    if (magnitude < -330) {
        return number.negative ? -0.0 : 0.0;
    }
    // The point is expressed by the exponent alone: 12.5 becomes "125e-1".
    const std::string text = number.digits + "e" + std::to_string(number.exponent);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports too large and too small with the same code, and magnitude tells them
    // apart: 1E309 has 310 and raises, 1E-326 has -325 and becomes zero.
    if (ec == std::errc::result_out_of_range) {
        if (magnitude > 0) {
            raise(errOverflow);
        }
        value = 0.0;
    }
    if (!std::isfinite(value)) {
        raise(errOverflow);
    }
    return number.negative ? -value : value;
}

DecimalDigits significantDigits(double value, int significant) {
    DecimalDigits result;
    if (value == 0.0 || !std::isfinite(value)) {
        return result;
    }
    result.negative = value < 0;
    std::array<char, 64> buffer{};
    // Scientific form puts one digit before the point, hence a precision of significant - 1: 123.4
    // at 7 digits is written "1.234000e+02".
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                      std::chars_format::scientific, significant - 1);
    const std::string_view text(buffer.data(), size_t(end - buffer.data()));
    const size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (isDigit(c)) {
            result.digits += c;
        }
    }
    const std::string_view exponentText = text.substr(e + 1);
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a "+" is stepped over.
    std::from_chars(exponentText.data() + (exponentText[0] == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);
    // One more than the exponent, since DecimalDigits puts the point before the first digit: 123.4
    // has exponent 2 and pointPosition 3.
    result.pointPosition = exponent + 1;
    while (!result.digits.empty() && result.digits.back() == '0') {
        result.digits.pop_back();
    }
    return result;
}

DecimalDigits integerDigits(int64_t value) {
    DecimalDigits result;
    if (value == 0) {
        return result;
    }
    result.negative = value < 0;
    // Negating as unsigned also works for the smallest int64_t, whose magnitude
    // 9223372036854775808 does not fit the signed type.
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    result.digits = std::to_string(magnitude);
    result.pointPosition = int(result.digits.size());
    return result;
}

std::string formatFloating(double value, int significant, char decimalSeparator) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    const DecimalDigits number = significantDigits(value, significant);
    if (number.digits.empty()) {
        return "0";
    }
    std::string text = number.negative ? "-" : "";
    const int exponent = number.pointPosition - 1;
    // Plain notation covers exponents from -4 to significant - 1. At 15 digits, 1E14 is written
    // out in full while 1E15 becomes "1E+15"; 0.0001 stays plain and 0.00001 becomes "1E-05".
    if (exponent >= -4 && exponent < significant) {
        if (number.pointPosition <= 0) {
            text += '0';
            text += decimalSeparator;
            // 0.05 has digits "5" and pointPosition -1, so one zero goes between the separator and
            // the 5.
            text.append(size_t(-number.pointPosition), '0');
            text += number.digits;
        } else if (size_t(number.pointPosition) >= number.digits.size()) {
            text += number.digits;
            // Puts back the trailing zeros that significantDigits removed: 1200 arrives as "12"
            // with pointPosition 4 and gets two.
            text.append(size_t(number.pointPosition) - number.digits.size(), '0');
        } else {
            text += number.digits.substr(0, size_t(number.pointPosition));
            text += decimalSeparator;
            text += number.digits.substr(size_t(number.pointPosition));
        }
        return text;
    }
    text += number.digits[0];
    if (number.digits.size() > 1) {
        text += decimalSeparator;
        text += number.digits.substr(1);
    }
    text += exponent < 0 ? "E-" : "E+";
    const std::string exponentDigits = std::to_string(std::abs(exponent));
    // The exponent has at least two digits; a three-digit one such as 100 is left as it is.
    if (exponentDigits.size() < 2) {
        text += '0';
    }
    text += exponentDigits;
    return text;
}

} // namespace vb::detail
