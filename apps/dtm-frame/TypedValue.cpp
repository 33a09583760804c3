/*
 * Turns what a person types at the command line into a Variant of an element's value type, and
 * turns numbers, date forms and accepted ranges into text for that person. A typed text passes the
 * refusal check first, number types are then brought to a neutral form, and the conversion for the
 * value type comes last. Ranges are found by probing a predicate, since no bounds are handed in.
 * The functions share no state.
 */
#include "TypedValue.h"

#include "ParameterTable.h"
#include "base/Convert.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Hex.h"
#include "frame/NumberField.h"
#include "interfaces/kpm/ElementCodes.h"
#include "kpm/HartCommunicationDocuments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace dtmframe {

namespace {

using kpm::ElementValueType;

// The ValueType code that an element reports for type.
constexpr int32_t code(ElementValueType type) {
    return static_cast<int32_t>(type);
}

// Two hexadecimal digits a byte, at least one byte.
vb::Variant bytesOf(const std::string& text) {
    std::optional<std::vector<uint8_t>> bytes = vb::bytesFromHex(text);
    if (text.empty() || !bytes) {
        return vb::Variant::null();
    }
    return vb::Variant(*std::move(bytes));
}

// A date as list and get print it: "2000-01-31T00:00:00", or the date alone.
std::optional<vb::Date> isoDate(const std::string& text) {
    int parts[6] = {0, 0, 0, 0, 0, 0};
    const bool withTime = text.size() == 19;
    if (text.size() != 10 && !withTime) {
        return std::nullopt;
    }
    constexpr const char* form = "dddd-dd-ddTdd:dd:dd";
    // A date alone is checked against the first ten characters of the form, so one form serves
    // both lengths. A d stands for a digit; the hyphens, the T and the colons must match as they
    // are.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = form[i] == 'd';
        if (digit ? std::isdigit(static_cast<unsigned char>(text[i])) == 0 : text[i] != form[i]) {
            return std::nullopt;
        }
    }
    const std::size_t starts[6] = {0, 5, 8, 11, 14, 17};
    const std::size_t lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < (withTime ? 6 : 3); ++i) {
        parts[i] = std::stoi(text.substr(starts[i], lengths[i]));
    }
    try {
        const vb::Date date =
            vb::dateFromParts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
        // No rolling over: "2000-02-30" is no date.
        const vb::DateParts back = vb::dateToParts(date);
        if (back != vb::DateParts{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]}) {
            return std::nullopt;
        }
        return date;
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

} // namespace

std::string commandLineRefusal(int32_t valueType, const std::string& text,
                               const vb::Locale& locale) {
    if (valueType == code(ElementValueType::evtString)) {
        const std::string control = firstControlCharacter(text);
        return control.empty() ? std::string()
                               : "holds the control character " + control +
                                     ", which no text of the device takes";
    }
    std::string refusal = frame::numberFieldRefusal(valueType, text, locale);
    // The hint extends a refusal and is no reason of its own: it appears when the language writes
    // a decimal comma and the text holds a point, as in "4.5" typed in German.
    if (!refusal.empty() && locale.decimalSeparator() == ',' &&
        text.find('.') != std::string::npos) {
        refusal += "; or use --language en";
    }
    return refusal;
}

// Null answers a refused text, a number without a neutral form, a conversion that raises vb::Error
// and a value type without a case. Other exceptions pass through to the caller.
vb::Variant typedValueOf(int32_t valueType, const std::string& text, const vb::Locale& locale) {
    if (!commandLineRefusal(valueType, text, locale).empty()) {
        return vb::Variant::null();
    }
    std::optional<std::string> number;
    if (frame::isNumberType(valueType)) {
        number = frame::plainNumber(text, locale);
        if (!number) {
            return vb::Variant::null();
        }
    }
    // Numbers are converted from their neutral form.
    const vb::Locale& neutral = vb::Locale::english();
    const vb::Variant typed(number ? *number : text);
    // A number typed as "4,5" is "4.5" by now, and the comma locale would misread its point. Texts
    // that are no numbers keep the locale they were typed in.
    const vb::Locale& numberLocale = number ? neutral : locale;
    try {
        switch (static_cast<ElementValueType>(valueType)) {
        case ElementValueType::evtNone:
            return vb::Variant();
        case ElementValueType::evtByteArray:
            return bytesOf(text);
        case ElementValueType::evtUInt8:
            return vb::Variant(vb::CByte(typed, numberLocale));
        // These types share the 32-bit CLng; an unsigned 16-bit value such as 40000 would overflow
        // CInt, which ends at 32767.
        case ElementValueType::evtUInt16:
        case ElementValueType::evtUInt24:
        case ElementValueType::evtInt24:
        case ElementValueType::evtInt32:
            return vb::Variant(vb::CLng(typed, numberLocale));
        case ElementValueType::evtInt16:
            return vb::Variant(vb::CInt(typed, numberLocale));
        case ElementValueType::evtFloat:
            return vb::Variant(vb::CSng(typed, numberLocale));
        case ElementValueType::evtDouble:
            return vb::Variant(vb::CDbl(typed, numberLocale));
        case ElementValueType::evtBoolean:
            return vb::Variant(vb::CBool(typed, locale));
        case ElementValueType::evtString:
            return typed;
        case ElementValueType::evtDecimal:
            return vb::Variant(vb::CDec(typed, numberLocale));
        // Values above 2147483647 do not fit CLng, while a double holds each 32-bit whole number
        // exactly.
        case ElementValueType::evtUInt32:
            return vb::Variant(vb::CDbl(typed, numberLocale));
        case ElementValueType::evtDate:
        case ElementValueType::evtDate2:
        case ElementValueType::evtDate3:
            // The printed form is tried before the language's own, so a date copied from list or
            // get reads the same in each language.
            if (const auto iso = isoDate(text)) {
                return vb::Variant(*iso);
            }
            return vb::Variant(vb::CDate(typed, locale));
        default:
            return vb::Variant::null();
        }
    } catch (const vb::Error&) {
        return vb::Variant::null();
    }
}

bool isCodeType(int32_t valueType) {
    return frame::isWholeNumberType(valueType);
}

// The texts are predicates for a sentence whose subject the caller writes. An unknown code gets a
// text too, so "" means no error.
std::string inputErrorText(int32_t inputError) {
    switch (inputError) {
    case 0:
        return "";
    case kpm::sfInvalidValue:
        return "is not a valid value";
    case kpm::sfRangeError:
        return "is out of range";
    case kpm::sfTooLong:
        return "is too long";
    case kpm::sfInvalidChar:
        return "holds a character the device does not take";
    default:
        return "is not accepted";
    }
}

// The text is changed only when it consists of the characters of a plain number: "4.5" becomes
// "4,5" with a comma locale, while a text with other letters than E stays as it is.
std::string shownNumber(int32_t valueType, const std::string& value, const vb::Locale& locale) {
    if (!frame::isNumberType(valueType) || locale.decimalSeparator() == '.' ||
        value.find_first_not_of("0123456789.-+Ee") != std::string::npos) {
        return value;
    }
    std::string shown = value;
    std::replace(shown.begin(), shown.end(), '.', locale.decimalSeparator());
    return shown;
}

bool isDateType(int32_t valueType) {
    return valueType == code(ElementValueType::evtDate) ||
           valueType == code(ElementValueType::evtDate2) ||
           valueType == code(ElementValueType::evtDate3);
}

std::string dateForm(const vb::Locale& locale) {
    // The day 31 cannot be taken for a month, so the example shows the order of the parts. The
    // text below spells out the same date; change both together.
    const vb::Date example = vb::dateFromParts(2026, 12, 31);
    return "write a date as the language of --language writes it (" +
           vb::formatShortDate(example, locale) +
           ") or as list and get show it (2026-12-31T00:00:00)";
}

namespace {

// A bound as the language writes it: six significant digits at most.
std::string boundText(double value, const vb::Locale& locale) {
    char text[32];
    // Comparing with 0 catches negative zero too, which would print as "-0"; rounding a lower
    // bound up can produce it.
    std::snprintf(text, sizeof text, "%.6g", value == 0 ? 0.0 : value);
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '.', locale.decimalSeparator());
    return shown;
}

// The last value from inside (taken) towards outside (not taken), by halving the interval;
// none when outside is taken too (no bound on that side).
std::optional<double> boundTowards(const std::function<bool(double)>& accepts, double inside,
                                   double outside) {
    // From here on inside is taken and outside is not, and the halving keeps it so. The caller
    // must have checked inside. Where the taken values have gaps, the result is the edge of one
    // stretch of them.
    if (accepts(outside)) {
        return std::nullopt;
    }
    // Down to a billionth of the value (of 1 near zero), far finer than a bound is written.
    for (int i = 0; i < 2200; ++i) {
        if (std::fabs(outside - inside) <= 1e-9 * std::max(1.0, std::fabs(inside))) {
            break;
        }
        const double middle = inside + (outside - inside) / 2;
        (accepts(middle) ? inside : outside) = middle;
    }
    // A bound at 0 searched from 50 can end a tiny fraction above it; this gives 0 instead of
    // something like 5e-10.
    return std::fabs(inside) < 1e-9 ? 0.0 : inside;
}

} // namespace

std::string acceptedRange(const std::function<bool(double)>& accepts, double start, bool whole,
                          const vb::Locale& locale) {
    if (!std::isfinite(start) || !accepts(start)) {
        return "";
    }
    constexpr double far = 1e300;
    std::optional<double> lower = boundTowards(accepts, start, -far);
    std::optional<double> upper = boundTowards(accepts, start, far);
    if (whole) {
        // The bound itself is a value, rounded into the interval (the slack covers what the
        // halving leaves, a billionth of the value).
        const auto slack = [](double value) { return 1e-6 * std::max(1.0, std::fabs(value)); };
        // An upper bound found as 254.9999999 becomes 255 with the slack, where floor alone would
        // give 254. A lower bound of 0 becomes ceil(-0.000001), a negative zero that boundText
        // prints as 0.
        lower = lower ? std::optional(std::ceil(*lower - slack(*lower))) : std::nullopt;
        upper = upper ? std::optional(std::floor(*upper + slack(*upper))) : std::nullopt;
    }
    if (lower && upper) {
        return boundText(*lower, locale) + " to " + boundText(*upper, locale);
    }
    if (lower) {
        return "from " + boundText(*lower, locale);
    }
    if (upper) {
        return "up to " + boundText(*upper, locale);
    }
    return "";
}

} // namespace dtmframe
