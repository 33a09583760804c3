/*
 * Turns a Variant into text by a format string, either "General Date" or a numeric pattern of
 * placeholders and literals. For a pattern, digitsOf reduces the value to a sign, decimal digits
 * and a point position, and parsePattern splits the format into tokens with counts. formatNumber
 * then rounds the digits, pads or trims both sides of the point by those counts, and walks the
 * tokens to place them. Working on decimal digits keeps binary fractions out of the rounding. Text
 * that is neither number nor date comes back unchanged.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/Ascii.h"
#include "base/Convert.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/NumberText.h"

namespace vb {

namespace {

// One piece of a numeric pattern.
struct Token {
    // Zero and Hash differ only while the pattern is parsed, where they set the minimum counts.
    enum class Kind { Zero, Hash, Point, Literal } kind;
    std::string literal;
};

// The counts sum up the tokens: "#,##0.0#" has 4 integer placeholders with minimum 1, 2 fraction
// placeholders with minimum 1, and grouping on.
struct NumericPattern {
    std::vector<Token> tokens;
    bool grouping = false;
    int integerPlaceholders = 0;
    int integerMinimum = 0; // placeholders from the first integer "0" on
    int fractionPlaceholders = 0;
    int fractionMinimum = 0; // up to the last fraction "0"
    bool point = false;
};

NumericPattern parsePattern(std::string_view format) {
    NumericPattern pattern;
    bool seenIntegerZero = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '0' || c == '#') {
            pattern.tokens.push_back({c == '0' ? Token::Kind::Zero : Token::Kind::Hash, {}});
            if (pattern.point) {
                ++pattern.fractionPlaceholders;
                if (c == '0') {
                    pattern.fractionMinimum = pattern.fractionPlaceholders;
                }
            } else {
                ++pattern.integerPlaceholders;
                seenIntegerZero = seenIntegerZero || c == '0';
                // Once a "0" has been seen, a later "#" counts as well, because a digit to the
                // right of a forced one must also show.
                pattern.integerMinimum += seenIntegerZero ? 1 : 0;
            }
        } else if (c == '.' && !pattern.point) {
            pattern.point = true;
            // Only the first point separates the parts. A second one, or a comma after the point,
            // falls through to the literals.
            pattern.tokens.push_back({Token::Kind::Point, {}});
        } else if (c == ',' && !pattern.point) {
            // The comma leaves no token: its place among the integer placeholders does not matter,
            // as grouping goes by threes.
            pattern.grouping = true;
        } else if (c == '\\' && i + 1 < format.size()) {
            pattern.tokens.push_back({Token::Kind::Literal, std::string(1, format[++i])});
        } else if (c == '"') {
            const size_t end = format.find('"', i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            const size_t stop = end == std::string_view::npos ? format.size() : end;
            pattern.tokens.push_back(
                {Token::Kind::Literal, std::string(format.substr(i + 1, stop - i - 1))});
            i = stop;
        } else {
            pattern.tokens.push_back({Token::Kind::Literal, std::string(1, c)});
        }
    }
    return pattern;
}

// Rounds to `decimals` places, a half away from zero, on the decimal digits.
void roundDigits(detail::DecimalDigits& number, int decimals) {
    // The number of leading digits that survive: 12.345 has point position 2, so 2 decimals keep 4
    // digits, and the fifth, a 5, rounds it to 12.35.
    const int keep = number.pointPosition + decimals;
    if (keep >= int(number.digits.size())) {
        return;
    }
    if (keep < 0) {
        // The first digit lies beyond the place that decides, so the value is less than a tenth of
        // a unit and becomes zero, shown by empty digits.
        number.digits.clear();
        return;
    }
    const bool up = number.digits[size_t(keep)] >= '5';
    number.digits.erase(size_t(keep));
    if (up) {
        size_t i = number.digits.size();
        while (i > 0 && number.digits[i - 1] == '9') {
            // A nine that carries would become a trailing zero, which the digit form does not
            // need, so it is removed.
            number.digits.pop_back();
            --i;
        }
        if (i == 0) {
            // The carry ran past the first digit: 9.96 at one decimal becomes "1" with the point
            // one place further right, which is 10.
            number.digits = "1";
            ++number.pointPosition;
        } else {
            ++number.digits[i - 1];
        }
    }
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
    }
}

std::string formatNumber(detail::DecimalDigits number, const NumericPattern& pattern,
                         const Locale& locale) {
    roundDigits(number, pattern.fractionPlaceholders);
    // Taken after rounding, so that -0.004 in "0.00" shows no minus sign.
    const bool zero = number.digits.empty();
    const int pointPosition = zero ? 0 : number.pointPosition;

    // Integer digits, padded to the minimum and grouped.
    std::string integer;
    if (pointPosition > 0) {
        integer = number.digits.substr(
            0, size_t(std::min<int>(pointPosition, int(number.digits.size()))));
        // Digits that end before the point are filled up with zeros: "15" with point position 4 is
        // 1500.
        integer.append(size_t(pointPosition) - integer.size(), '0');
    }
    if (int(integer.size()) < pattern.integerMinimum) {
        integer.insert(0, size_t(pattern.integerMinimum) - integer.size(), '0');
    }

    // Fraction digits, trailing zeros beyond the minimum dropped.
    std::string fraction;
    for (int i = 0; i < pattern.fractionPlaceholders; ++i) {
        // Negative for zeros between the point and the first digit: 0.05 has position -1, so its
        // first place gives '0' and its second '5'.
        const int index = pointPosition + i;
        fraction +=
            index >= 0 && index < int(number.digits.size()) ? number.digits[size_t(index)] : '0';
    }
    while (int(fraction.size()) > pattern.fractionMinimum && fraction.back() == '0') {
        fraction.pop_back();
    }

    // Writes integer digits from..to. Separators depend on the distance from the right end of the
    // whole integer, so they fall correctly even when the digits are written in several pieces.
    const auto integerText = [&](size_t from, size_t to) {
        std::string text;
        for (size_t i = from; i < to; ++i) {
            text += integer[i];
            const size_t fromRight = integer.size() - 1 - i;
            if (pattern.grouping && fromRight > 0 && fromRight % 3 == 0) {
                text += locale.thousandsSeparator();
            }
        }
        return text;
    };

    std::string text = !zero && number.negative ? "-" : "";
    int integerSeen = 0;
    int fractionSeen = 0;
    // Negative when there are fewer digits than placeholders; the leftmost placeholders then write
    // nothing.
    const int surplus = int(integer.size()) - pattern.integerPlaceholders;
    for (const Token& token : pattern.tokens) {
        switch (token.kind) {
        case Token::Kind::Literal:
            text += token.literal;
            break;
        case Token::Kind::Point:
            // Without integer placeholders nothing else would write the whole part: 12.5 in ".00"
            // gives "12.50".
            if (pattern.integerPlaceholders == 0) {
                text += integerText(0, integer.size());
            }
            // The separator appears even when no fraction digit follows: 5 in "0.##" gives "5" and
            // the separator.
            text += locale.decimalSeparator();
            break;
        case Token::Kind::Zero:
        case Token::Kind::Hash:
            // Integer placeholders all stand before the point, so once they are used up the next
            // one belongs to the fraction.
            if (fractionSeen > 0 || (pattern.point && integerSeen == pattern.integerPlaceholders)) {
                // Trimmed places write nothing, but are still counted.
                if (fractionSeen < int(fraction.size())) {
                    text += fraction[size_t(fractionSeen)];
                }
                ++fractionSeen;
            } else {
                // Placeholders take the integer digits right-aligned; the first one takes every
                // digit beyond their count.
                const int from = integerSeen == 0 ? 0 : surplus + integerSeen;
                // 12345 in "00-00" has surplus 1: the first placeholder takes "12", the second
                // "3", and the last two "4" and "5", giving "123-45".
                const int to = surplus + integerSeen + 1;
                if (to > 0) {
                    text += integerText(size_t(std::max(from, 0)), size_t(to));
                }
                ++integerSeen;
            }
            break;
        }
    }
    return text;
}

bool isGeneralDate(std::string_view format) {
    return detail::equalsIgnoringAsciiCase(format, "General Date");
}

// The value's decimal digits as Format sees them; nothing for text that is not a number.
std::optional<detail::DecimalDigits> digitsOf(const Variant& value, const Locale& locale) {
    switch (value.type()) {
    case VarType::Single:
        // Seven digits are what a Single holds reliably; more would show the binary tail of a
        // value such as 0.1.
        return detail::significantDigits(value.asSingle(), 7);
    case VarType::Double:
        return detail::significantDigits(value.asDouble(), 15);
    case VarType::Date:
        // A date under a numeric pattern is formatted as its serial number.
        return detail::significantDigits(value.asDate().serial, 15);
    case VarType::Decimal:
        return detail::decimalDigits(value.asDecimal());
    case VarType::String: {
        const auto number = detail::parseLocaleNumber(value.asString(), locale);
        if (!number) {
            return std::nullopt;
        }
        if (number->radix) {
            return detail::integerDigits(number->integer);
        }
        return detail::significantDigits(detail::toDouble(*number), 15);
    }
    default:
        return detail::integerDigits(CLng(value, locale));
    }
}

} // namespace

std::string Format(const Variant& value, std::string_view format, const Locale& locale) {
    // Settled before any conversion, so the code below never has to convert Empty or Null.
    if (value.isEmpty() || value.isNull()) {
        return "";
    }
    if (value.type() == VarType::ByteArray) {
        raise(errTypeMismatch);
    }
    if (isGeneralDate(format)) {
        if (value.type() == VarType::String) {
            const auto date = parseDateText(value.asString(), locale);
            // Text is tried as a date first, then as a number taken for a date serial; text that
            // is neither is returned as it is.
            if (!date && !value.isNumeric(locale)) {
                return value.asString();
            }
            return formatGeneralDate(date ? *date : CDate(CDbl(value, locale), locale), locale);
        }
        return formatGeneralDate(CDate(value, locale), locale);
    }
    if (format.empty()) {
        return CStr(value, locale);
    }
    const auto digits = digitsOf(value, locale);
    if (!digits) {
        return value.asString();
    }
    return formatNumber(*digits, parsePattern(format), locale);
}

} // namespace vb
