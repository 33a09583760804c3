/*
 * Builds, converts, rounds and compares decimal numbers held as a sign, a 96-bit whole mantissa in
 * three 32-bit parts and a scale that counts the decimal places. For calculation the parts are
 * joined into a 128-bit integer, and makeDecimal splits a result again. Parsed text and
 * floating-point values first become decimal digits with an exponent, which toDecimal then fits to
 * the format. Decimal places that do not fit are rounded half to even, while a whole part that
 * does not fit raises error 6.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "base/Error.h"
#include "base/NumberText.h"
#include "base/Variant.h"

namespace vb {

namespace {

__extension__ typedef unsigned __int128 uint128;

constexpr uint128 mantissaLimit = uint128(1) << 96; // first value beyond 96 bits

// Callers here pass at most the largest scale, 28. The 128-bit result itself would wrap beyond
// 10^38.
uint128 powerOfTen(int exponent) {
    uint128 result = 1;
    for (int i = 0; i < exponent; ++i) {
        result *= 10;
    }
    return result;
}

uint128 mantissaOf(const Decimal& value) {
    return (uint128(value.hi()) << 64) | (uint128(value.mid()) << 32) | uint128(value.lo());
}

// Calculated results come through here so that a value rounded to nothing loses its sign: -0.4 at
// 0 decimals becomes plain 0.
Decimal makeDecimal(bool negative, int scale, uint128 mantissa) {
    return Decimal::fromParts(negative && mantissa != 0, scale, uint32_t(mantissa >> 64),
                              uint32_t(mantissa >> 32), uint32_t(mantissa));
}

std::string mantissaDigits(uint128 mantissa) {
    std::string digits;
    // The loop runs at least once, so a mantissa of 0 gives "0" and not an empty string.
    do {
        digits.insert(digits.begin(), char('0' + int(mantissa % 10)));
        mantissa /= 10;
    } while (mantissa != 0);
    return digits;
}

// The digits with the last `drop` removed, rounded half to even.
std::string dropDigitsHalfEven(const std::string& digits, size_t drop) {
    if (drop == 0) {
        return digits;
    }
    // More digits dropped than there are means the value is below a tenth of the last kept place,
    // so it cannot round up.
    if (drop > digits.size()) {
        return "0";
    }
    std::string kept = digits.substr(0, digits.size() - drop);
    const std::string rest = digits.substr(digits.size() - drop);
    const char first = rest[0];
    // Tells an exact half from more than a half: "125" less one digit is a tie and gives the even
    // "12", "1251" less two is beyond the half and gives "13".
    const bool beyondHalf = rest.find_first_not_of('0', 1) != std::string::npos;
    const bool lastOdd = !kept.empty() && (kept.back() - '0') % 2 == 1;
    const bool roundUp = first > '5' || (first == '5' && (beyondHalf || lastOdd));
    // With every digit dropped, "0" stands in so that a round-up has a digit to raise: "7" less
    // one digit gives "1".
    if (kept.empty()) {
        kept = "0";
    }
    if (roundUp) {
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') {
            kept[--i] = '0';
        }
        // All nines carry into a new digit, so the result can be one longer than the kept part:
        // "995" less one digit gives "100".
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    return kept;
}

// The digit string as a mantissa, or nothing when it needs more than 96 bits.
std::optional<uint128> toMantissa(const std::string& digits) {
    // The largest 96-bit value has 29 digits, and any 29 digits fit into 128 bits, so the loop
    // below cannot wrap before the limit is tested.
    if (digits.size() > 29) {
        return std::nullopt;
    }
    uint128 mantissa = 0;
    for (char c : digits) {
        mantissa = mantissa * 10 + uint128(c - '0');
    }
    if (mantissa >= mantissaLimit) {
        return std::nullopt;
    }
    return mantissa;
}

} // namespace

Decimal::Decimal(int64_t value) {
    // Negating in unsigned arithmetic also handles the smallest int64_t, whose magnitude has no
    // signed counterpart.
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    m_mid = uint32_t(magnitude >> 32);
    m_lo = uint32_t(magnitude);
    m_negative = value < 0;
}

Decimal Decimal::fromParts(bool negative, int scale, uint32_t hi, uint32_t mid, uint32_t lo) {
    if (scale < 0 || scale > maxScale) {
        raise(errOverflow);
    }
    Decimal result;
    result.m_hi = hi;
    result.m_mid = mid;
    result.m_lo = lo;
    result.m_scale = uint8_t(scale);
    // Zero is never negative. The comparison relies on this, as it decides by the signs alone when
    // they differ.
    result.m_negative = negative && !result.isZero();
    return result;
}

Decimal Decimal::fromDouble(double value) {
    // Keeping 15 significant digits turns the double nearest to 0.1 into exactly 0.1, without its
    // binary tail.
    return detail::decimalFromFloating(value, 15);
}

Decimal Decimal::parse(std::string_view text) {
    size_t pos = 0;
    detail::NumberText number;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        number.negative = text[pos++] == '-';
    }
    // The digits must reach the end of the text; anything left over is error 13, just like text
    // without a readable number.
    if (!detail::readDecimalDigits(text, pos, number, '.', std::nullopt) || pos != text.size()) {
        raise(errTypeMismatch);
    }
    return detail::toDecimal(number);
}

double Decimal::toDouble() const {
    // Going through the text lets from_chars pick the nearest double in one rounding. Dividing the
    // mantissa by a power of ten could round more than once. The point is fixed to '.', the only
    // one from_chars reads.
    const std::string text = toString('.');
    double result = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

int64_t Decimal::toInt64() const {
    // Fractions round half to even first, so 2.5 gives 2 and 3.5 gives 4.
    const uint128 mantissa = mantissaOf(rounded(0));
    // The negative range reaches one further than the positive one, so -2^63 is still accepted.
    const uint128 limit = m_negative ? uint128(std::numeric_limits<int64_t>::max()) + 1
                                     : uint128(std::numeric_limits<int64_t>::max());
    if (mantissa > limit) {
        raise(errOverflow);
    }
    return m_negative ? int64_t(0 - uint64_t(mantissa)) : int64_t(uint64_t(mantissa));
}

std::string Decimal::toString(char decimalSeparator) const {
    std::string digits = mantissaDigits(mantissaOf(*this));
    // Puts enough zeros in front to leave one digit before the separator: mantissa 5 with scale 3
    // becomes "0005", then "0.005".
    if (digits.size() <= m_scale) {
        digits.insert(0, m_scale + 1 - digits.size(), '0');
    }
    if (m_scale > 0) {
        digits.insert(digits.size() - m_scale, 1, decimalSeparator);
    }
    return m_negative ? "-" + digits : digits;
}

Decimal Decimal::rounded(int decimals) const {
    if (decimals < 0 || decimals > maxScale) {
        raise(errInvalidProcedureCall);
    }
    // Places are only removed, never added: 1.5 rounded to 4 decimals keeps scale 1.
    if (m_scale <= decimals) {
        return *this;
    }
    const uint128 divisor = powerOfTen(m_scale - decimals);
    const uint128 mantissa = mantissaOf(*this);
    uint128 quotient = mantissa / divisor;
    const uint128 remainder = mantissa % divisor;
    // The divisor is a power of ten from 10 up and therefore even, so this half is exact and a tie
    // can be recognised by equality.
    const uint128 half = divisor / 2;
    if (remainder > half || (remainder == half && quotient % 2 == 1)) {
        ++quotient;
    }
    return makeDecimal(m_negative, decimals, quotient);
}

Decimal Decimal::negated() const {
    Decimal result = *this;
    result.m_negative = !m_negative && !isZero();
    return result;
}

bool operator==(const Decimal& a, const Decimal& b) {
    // Compares values, not representations: 1.5 and 1.50 are equal although their mantissas and
    // scales differ.
    return (a <=> b) == 0;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    if (a.m_negative != b.m_negative) {
        return a.m_negative ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Magnitudes at the larger scale; a mantissa that would grow beyond 128 bits there is
    // certainly the larger one, since the other stays below 2^96.
    uint128 ma = mantissaOf(a);
    uint128 mb = mantissaOf(b);
    std::strong_ordering magnitude = std::strong_ordering::equal;
    const auto scaleUp = [](uint128& m, int by) {
        const uint128 factor = powerOfTen(by);
        // Tested by division before multiplying, since the product itself would wrap unnoticed. On
        // failure m is left as it was.
        if (m > std::numeric_limits<uint128>::max() / factor) {
            return false;
        }
        m *= factor;
        return true;
    };
    if (a.m_scale > b.m_scale && !scaleUp(mb, a.m_scale - b.m_scale)) {
        magnitude = std::strong_ordering::less;
    } else if (b.m_scale > a.m_scale && !scaleUp(ma, b.m_scale - a.m_scale)) {
        magnitude = std::strong_ordering::greater;
    } else {
        magnitude = ma <=> mb;
    }
    if (a.m_negative) {
        // Between two negative numbers the larger magnitude is the smaller value, so the ordering
        // is turned round.
        return 0 <=> magnitude;
    }
    return magnitude;
}

namespace detail {

Decimal toDecimal(const NumberText& number) {
    if (number.radix) {
        return Decimal(number.integer);
    }
    if (number.digits.empty()) {
        // A zero keeps its decimal places as far as the scale allows: exponent -2 gives scale 2, a
        // positive exponent gives scale 0.
        return Decimal::fromParts(false, int(std::clamp<int64_t>(-number.exponent, 0, 28)), 0, 0,
                                  0);
    }
    // Keeps a huge exponent from appending a huge run of zeros below.
    if (number.exponent > 40) {
        raise(errOverflow);
    }
    std::string digits = number.digits;
    int64_t scale = -number.exponent;
    if (scale < 0) {
        // A positive exponent is written out as zeros, since a scale cannot be negative: "12" with
        // exponent 3 becomes "12000".
        digits.append(size_t(-scale), '0');
        scale = 0;
    }
    // Drop digits beyond the largest scale, then as long as the mantissa needs more than 96 bits.
    if (scale - int64_t(digits.size()) > Decimal::maxScale + 1) {
        // Here the value is below 10^-29, less than half of the smallest step 10^-28, so it is
        // zero.
        return Decimal();
    }
    size_t drop = scale > Decimal::maxScale ? size_t(scale - Decimal::maxScale) : 0;
    for (;;) {
        // Each pass rounds the original digits again, not the result of the pass before, which
        // would round twice.
        const std::string kept = dropDigitsHalfEven(digits, drop);
        if (const auto mantissa = toMantissa(kept)) {
            return makeDecimal(number.negative, int(scale - int64_t(drop)), *mantissa);
        }
        // No decimal place is left to give up, so the whole part is too large.
        // 79228162514264337593543950335.5 ends here: dropping the 5 is a tie that rounds up to
        // 2^96, one too many.
        if (int64_t(drop) >= scale) {
            raise(errOverflow);
        }
        ++drop;
    }
}

Decimal decimalFromFloating(double value, int significant) {
    if (!std::isfinite(value)) {
        raise(errOverflow);
    }
    const DecimalDigits digits = significantDigits(value, significant);
    // The exponent counts from the last digit, pointPosition from the first: 12.5 has digits "125"
    // and point position 2, hence exponent -1.
    return toDecimal(NumberText{.negative = digits.negative,
                                .digits = digits.digits,
                                .exponent = digits.pointPosition - int64_t(digits.digits.size())});
}

DecimalDigits decimalDigits(const Decimal& value) {
    if (value.isZero()) {
        return {};
    }
    std::string digits = mantissaDigits(mantissaOf(value));
    // Becomes negative for zeros right after the point: 0.05 has digits "5" and position -1.
    // Trailing zeros stay, so 1.50 gives "150" and 1.
    const int pointPosition = int(digits.size()) - value.scale();
    return {value.isNegative(), std::move(digits), pointPosition};
}

} // namespace detail

} // namespace vb
