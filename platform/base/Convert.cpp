/*
 * Converts Variants to VB's basic types along two common routes, wholeNumber and CDbl. Byte,
 * Integer and Long take wholeNumber and then inRange; Single, Boolean and Date deal with their own
 * special kinds and leave the rest to CDbl, which also raises for Null and byte arrays. Text
 * becomes a number in numberFromText, read by the caller's locale. No state is kept between calls.
 */
#include "base/Convert.h"

#include <cmath>
#include <limits>

#include "base/Ascii.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/NumberText.h"

namespace vb {

namespace {

constexpr double singleOverflow = 0x1.ffffffp+127; // first double that rounds beyond FLT_MAX

detail::NumberText numberFromText(const std::string& text, const Locale& locale) {
    const auto number = detail::parseLocaleNumber(text, locale);
    if (!number) {
        raise(errTypeMismatch);
    }
    return *number;
}

// The nearest whole number, a half to the even one; error 6 when it is not a finite number
// within int64.
int64_t roundHalfEven(double value) {
    // The negated test also catches NaN, for which the comparison is false. The bound lies just
    // below 2^63, so the cast to int64_t at the end stays defined.
    if (!(std::fabs(value) < 9.2e18)) {
        raise(errOverflow);
    }
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double result = lower;
    // A half moves up only from an odd floor: 2.5 has floor 2 and stays 2, 3.5 has floor 3 and
    // gives 4, and -2.5 has floor -3 and gives -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) {
        result = lower + 1.0;
    }
    return int64_t(result);
}

// The value as a whole number on the way to Byte, Integer or Long.
int64_t wholeNumber(const Variant& value, const Locale& locale) {
    switch (value.type()) {
    case VarType::Decimal:
        return value.asDecimal().toInt64();
    case VarType::String: {
        const detail::NumberText number = numberFromText(value.asString(), locale);
        // A text with a radix already holds its whole number and needs no rounding.
        return number.radix ? number.integer : roundHalfEven(detail::toDouble(number));
    }
    default:
        return roundHalfEven(CDbl(value, locale)); // exact for the integer kinds
    }
}

// Callers cast the result to a narrower type, so the check has to come first: 256 cast to a byte
// would silently become 0.
int64_t inRange(int64_t value, int64_t lowest, int64_t highest) {
    if (value < lowest || value > highest) {
        raise(errOverflow);
    }
    return value;
}

bool isBooleanText(const std::string& text, std::string_view word) {
    return detail::equalsIgnoringAsciiCase(detail::trimBlanks(text), word);
}

// The Decimal's digits without trailing zeros after the decimal separator.
std::string decimalText(const Decimal& value, char decimalSeparator) {
    std::string text = value.toString(decimalSeparator);
    // With a scale above 0, "2.00" loses its zeros and then the bare separator and ends as "2". A
    // scale of 0 must skip this, or "100" would shrink to "1".
    if (value.scale() > 0) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == decimalSeparator) {
            text.pop_back();
        }
    }
    return text;
}

} // namespace

uint8_t CByte(const Variant& value, const Locale& locale) {
    // Handled before wholeNumber, which would give -1 for True and so fail the range check.
    if (value.type() == VarType::Boolean) {
        return value.asBool() ? 255 : 0; // VB's byte of True (-1)
    }
    return uint8_t(inRange(wholeNumber(value, locale), 0, 255));
}

int16_t CInt(const Variant& value, const Locale& locale) {
    return int16_t(inRange(wholeNumber(value, locale), std::numeric_limits<int16_t>::min(),
                           std::numeric_limits<int16_t>::max()));
}

int32_t CLng(const Variant& value, const Locale& locale) {
    return int32_t(inRange(wholeNumber(value, locale), std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max()));
}

double CDbl(const Variant& value, const Locale& locale) {
    switch (value.type()) {
    case VarType::Empty:
        return 0.0;
    case VarType::Null:
        raise(errInvalidUseOfNull);
    case VarType::Byte:
        return value.asByte();
    case VarType::Integer:
        return value.asInteger();
    case VarType::Long:
        return value.asLong();
    case VarType::Boolean:
        return value.asBool() ? -1.0 : 0.0;
    case VarType::Single:
        return value.asSingle();
    case VarType::Double:
        return value.asDouble();
    case VarType::Date:
        return value.asDate().serial;
    case VarType::Decimal:
        return value.asDecimal().toDouble();
    case VarType::String:
        return detail::toDouble(numberFromText(value.asString(), locale));
    case VarType::ByteArray:
        // The switch has no default label, so a compiler can point out a kind that is not handled;
        // a byte array leaves here for the error below.
        break;
    }
    raise(errTypeMismatch);
}

float CSng(const Variant& value, const Locale& locale) {
    if (value.type() == VarType::Single) {
        return value.asSingle();
    }
    const double number = CDbl(value, locale);
    // The bound is the midpoint between FLT_MAX and 2^128. From there on rounding to the nearest
    // float would give infinity, while anything smaller still rounds to FLT_MAX or less.
    if (std::fabs(number) >= singleOverflow) {
        raise(errOverflow);
    }
    return float(number);
}

bool CBool(const Variant& value, const Locale& locale) {
    switch (value.type()) {
    case VarType::Boolean:
        return value.asBool();
    case VarType::Decimal:
        return !value.asDecimal().isZero();
    case VarType::String:
        if (isBooleanText(value.asString(), "true")) {
            return true;
        }
        if (isBooleanText(value.asString(), "false")) {
            return false;
        }
        // Any other text has to be a number: "0" gives False, "2" gives True, and "yes" raises the
        // type mismatch in CDbl.
        break;
    default:
        break;
    }
    return CDbl(value, locale) != 0.0;
}

Date CDate(const Variant& value, const Locale& locale) {
    switch (value.type()) {
    case VarType::Date:
        return value.asDate();
    case VarType::String:
        if (const auto date = parseDateText(value.asString(), locale)) {
            return *date;
        }
        // A text that is no date is not tried again as a number: "45000" raises here, although the
        // number 45000 is a valid serial.
        raise(errTypeMismatch);
    default:
        break;
    }
    const double serial = CDbl(value, locale);
    // A NaN counts as out of range too, so it raises instead of ending up in a Date.
    if (!isDateSerialInRange(serial)) {
        raise(errOverflow);
    }
    return Date{serial};
}

std::string CStr(const Variant& value, const Locale& locale) {
    switch (value.type()) {
    case VarType::Empty:
        return "";
    case VarType::Null:
        raise(errInvalidUseOfNull);
    case VarType::Byte:
        return std::to_string(value.asByte());
    case VarType::Integer:
        return std::to_string(value.asInteger());
    case VarType::Long:
        return std::to_string(value.asLong());
    case VarType::Boolean:
        return value.asBool() ? "True" : "False";
    case VarType::Single:
        // A Single holds 0.1 as about 0.1000000015; seven significant digits hide that error and
        // give "0.1".
        return detail::formatFloating(value.asSingle(), 7, locale.decimalSeparator());
    case VarType::Double:
        return detail::formatFloating(value.asDouble(), 15, locale.decimalSeparator());
    case VarType::Date:
        return formatGeneralDate(value.asDate(), locale);
    case VarType::Decimal:
        return decimalText(value.asDecimal(), locale.decimalSeparator());
    case VarType::String:
        return value.asString();
    case VarType::ByteArray:
        break;
    }
    raise(errTypeMismatch);
}

Decimal CDec(const Variant& value, const Locale& locale) {
    switch (value.type()) {
    case VarType::Decimal:
        return value.asDecimal();
    case VarType::Single:
        // The Single's own 7 digits, so that CDec(CSng(0.1)) is 0.1.
        return detail::decimalFromFloating(value.asSingle(), 7);
    case VarType::Double:
    case VarType::Date:
        return Decimal::fromDouble(CDbl(value, locale));
    case VarType::String:
        return detail::toDecimal(numberFromText(value.asString(), locale));
    default:
        // What is left are whole numbers, with Empty as 0 and True as -1, so nothing is lost on
        // this route; Null and byte arrays raise on it.
        return Decimal(wholeNumber(value, locale));
    }
}

double Val(std::string_view text) {
    return detail::toDouble(detail::parseValNumber(text));
}

} // namespace vb
