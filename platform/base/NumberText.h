#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Locale.h"
#include "base/Variant.h"

// Reading and writing numbers as text, shared by the conversions, Val, Format and Decimal.
// Internal to the library: the conversions in "base/Convert.h" are the public form.
namespace vb::detail {

// A number read from text: sign, decimal digits and a power of ten (value = digits * 10^exponent),
// or an integer written in hexadecimal/octal.
struct NumberText {
    bool negative = false;
    std::string digits;   // decimal digits without leading zeros; "" is zero
    int64_t exponent = 0; // power of ten applied to digits
    bool radix = false;   // written with "&H" or "&O": the value is `integer`
    int64_t integer = 0;
};

// Reads digits with the decimal separator (and the thousands separator among the integer
// digits, when given) and an optional exponent "E[-+]digits" from text[pos] into number, and
// sets pos behind them. False when there is no digit or an exponent has no digits.
bool readDecimalDigits(std::string_view text, size_t& pos, NumberText& number,
                       char decimalSeparator, std::optional<char> thousandsSeparator);
// The whole text as a number through the locale (blanks around, sign, thousands separators
// among the integer digits, decimal separator, exponent, "&H"/"&O"); nothing when it is none.
std::optional<NumberText> parseLocaleNumber(std::string_view text, const Locale& locale);
// The longest leading number, VB's Val rules.
NumberText parseValNumber(std::string_view text);
// "&H"/"&O" digits to VB's integer: up to 16 bits as Integer, up to 32 bits as Long, two's
// complement; error 6 beyond 32 bits.
int64_t radixValue(uint64_t magnitude);

// The value as a double; error 6 beyond the Double range.
double toDouble(const NumberText& number);
Decimal toDecimal(const NumberText& number);

// A value as decimal digits: value = 0.digits * 10^pointPosition, so that `pointPosition`
// digits stand before the decimal point (123.4: "1234", 3; 0.05: "5", -1).
struct DecimalDigits {
    bool negative = false;
    std::string digits;    // no leading zeros; "" is zero
    int pointPosition = 0; // digits before the decimal point (may be negative or beyond the end)
};
// A finite double rounded to `significant` digits.
DecimalDigits significantDigits(double value, int significant);
DecimalDigits decimalDigits(const Decimal& value);
// A finite floating value at `significant` digits as a Decimal; error 6 when not finite or
// beyond the Decimal range.
Decimal decimalFromFloating(double value, int significant);
DecimalDigits integerDigits(int64_t value);

// VB's CStr of a floating value with `significant` digits (7 Single, 15 Double).
std::string formatFloating(double value, int significant, char decimalSeparator);

} // namespace vb::detail
