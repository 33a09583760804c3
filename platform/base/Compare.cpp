/*
 * Orders two Variants by first putting each on a number side or a text side. Two texts compare as
 * strings and two numbers go to compareNumbers; for a mixed pair the text is put first, and
 * textFirst turns the sign back to the caller's order.
 */
#include "base/Compare.h"

#include <string>

#include "base/Convert.h"
#include "base/Error.h"

namespace vb {

namespace {

enum class Side { Number, Text };

Side sideOf(const Variant& value) {
    switch (value.type()) {
    case VarType::Null:
        raise(errInvalidUseOfNull);
    case VarType::ByteArray:
        raise(errTypeMismatch);
    case VarType::String:
        return Side::Text;
    default:
        return Side::Number;
    }
}

template <typename T> int sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool isExact(const Variant& value) {
    switch (value.type()) {
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::String:
        return false;
    default:
        return true;
    }
}

int compareNumbers(const Variant& a, const Variant& b, const Locale& locale) {
    // Integers and Decimals compare exactly as Decimals; with a floating value on either side
    // as doubles.
    if (isExact(a) && isExact(b) &&
        (a.type() == VarType::Decimal || b.type() == VarType::Decimal)) {
        return sign(CDec(a, locale), CDec(b, locale));
    }
    // The exact kinds other than Decimal have at most 32 bits, which a double holds without loss.
    return sign(CDbl(a, locale), CDbl(b, locale));
}

} // namespace

int compare(const Variant& a, const Variant& b, const Locale& locale) {
    // Both sides are classified before anything is compared, so Null or a byte array raises on
    // either side, even against a text.
    const Side sideA = sideOf(a);
    const Side sideB = sideOf(b);
    if (sideA == Side::Text && sideB == Side::Text) {
        return sign(a.asString(), b.asString());
    }
    if (sideA == Side::Number && sideB == Side::Number) {
        if (a.isEmpty() && b.isEmpty()) {
            return 0;
        }
        return compareNumbers(a, b, locale);
    }
    const Variant& text = sideA == Side::Text ? a : b;
    const Variant& other = sideA == Side::Text ? b : a;
    // For compare(5, "7") the text is b and textFirst is -1: 7 against 5 gives 1, and the result
    // is -1.
    const int textFirst = sideA == Side::Text ? 1 : -1;
    if (other.isEmpty()) {
        return textFirst * sign(text.asString(), std::string());
    }
    if (!text.isNumeric(locale)) {
        return textFirst; // a number is smaller than any text that is not a number
    }
    return textFirst * compareNumbers(Variant(CDbl(text, locale)), other, locale);
}

bool isNumeric(const Variant& value, const Locale& locale) {
    return value.isNumeric(locale);
}

} // namespace vb
