#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vb {

class Locale;

// VB's VarType numbers of the kinds a Variant can hold.
enum class VarType : int {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Date = 7,
    String = 8,
    Boolean = 11,
    Decimal = 14,
    Byte = 17,
    ByteArray = 8209 // vbArray Or vbByte
};

// A VB date: days since 1899-12-30, the fraction being the time of day. For days before
// 1899-12-30 the serial is negative and its fraction still counts forward from midnight
// (-1.25 is 1899-12-29 06:00), as in VB.
struct Date {
    double serial = 0.0;

    friend bool operator==(const Date&, const Date&) = default;
};

// VB's Decimal: a 96-bit unsigned mantissa, a sign and a scale 0..28 (value = mantissa / 10^scale).
// Largest magnitude 79228162514264337593543950335.
class Decimal {
public:
    static constexpr int maxScale = 28;

    Decimal() = default; // 0
    explicit Decimal(int64_t value);

    // From the stored parts; error 6 when scale exceeds 28.
    static Decimal fromParts(bool negative, int scale, uint32_t hi, uint32_t mid, uint32_t lo);
    // VB's conversion from a double: the double's 15 significant digits (so 0.1 gives 0.1);
    // error 6 when its magnitude exceeds the Decimal range or it is not finite.
    static Decimal fromDouble(double value);
    // Reads "[-+]digits[.digits][E[-+]digits]" with "." as the decimal point and nothing else
    // around it; error 13 for any other text, error 6 beyond the range. Digits beyond 28
    // decimal places (or beyond the 96-bit mantissa) are rounded half to even.
    static Decimal parse(std::string_view text);

    bool isNegative() const noexcept { return m_negative; }
    bool isZero() const noexcept { return m_hi == 0 && m_mid == 0 && m_lo == 0; }
    int scale() const noexcept { return m_scale; }
    uint32_t hi() const noexcept { return m_hi; }
    uint32_t mid() const noexcept { return m_mid; }
    uint32_t lo() const noexcept { return m_lo; }

    double toDouble() const;
    // The value rounded to a whole number, a half to the even neighbour; error 6 outside int64.
    int64_t toInt64() const;
    // All digits of the scale, with the given decimal separator and a leading "-" when
    // negative ("-12.50" for scale 2); zero never carries a sign.
    std::string toString(char decimalSeparator = '.') const;
    // Rounded to at most `decimals` places (0..28), a half to the even neighbour.
    Decimal rounded(int decimals) const;
    Decimal negated() const;

    // Compare by value: 1.5 and 1.50 are equal.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    uint32_t m_hi = 0;
    uint32_t m_mid = 0;
    uint32_t m_lo = 0;
    uint8_t m_scale = 0;
    bool m_negative = false;
};

// VB's Variant. The kind is fixed by the constructor and survives copies, so code can branch on
// type() as VB code branches on VarType. Texts are UTF-8.
class Variant {
public:
    Variant() = default; // Empty
    static Variant null();

    Variant(uint8_t value);              // Byte
    Variant(int16_t value);              // Integer
    Variant(int32_t value);              // Long
    Variant(float value);                // Single
    Variant(double value);               // Double
    Variant(bool value);                 // Boolean
    Variant(Date value);                 // Date
    Variant(Decimal value);              // Decimal
    Variant(std::string value);          // String
    Variant(const char* value);          // String
    Variant(std::string_view value);     // String
    Variant(std::vector<uint8_t> value); // ByteArray
    Variant(char) = delete;              // a character is not a number: pass a string

    VarType type() const noexcept;
    bool isEmpty() const noexcept { return m_value.index() == 0; }
    bool isNull() const noexcept { return m_value.index() == 1; }
    // Holds a number: Byte, Integer, Long, Single, Double or Decimal.
    bool isNumeric() const noexcept;
    // VB's IsNumeric: a number, Empty, a Boolean, or a text that the locale's number reading
    // accepts. Dates, Null and byte arrays are not numeric.
    bool isNumeric(const Locale& locale) const;

    // The held value of exactly that kind; error 13 for any other kind (no conversion; for
    // VB's conversions use CByte, CInt, ... of "base/Convert.h").
    uint8_t asByte() const { return held<uint8_t>(); }
    int16_t asInteger() const { return held<int16_t>(); }
    int32_t asLong() const { return held<int32_t>(); }
    float asSingle() const { return held<float>(); }
    double asDouble() const { return held<double>(); }
    bool asBool() const { return held<bool>(); }
    Date asDate() const { return held<Date>(); }
    const Decimal& asDecimal() const { return held<Decimal>(); }
    const std::string& asString() const { return held<std::string>(); }
    const std::vector<uint8_t>& asBytes() const { return held<std::vector<uint8_t>>(); }

    // Strict equality: same kind and same value (Long 1 differs from Integer 1). Two NaNs of
    // the same kind are equal, so that reading the same bad float twice is no change.
    // VB's loose comparison is vb::compare of "base/Compare.h".
    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) = default;
    };
    using Storage = std::variant<std::monostate, NullTag, uint8_t, int16_t, int32_t, float, double,
                                 bool, Date, Decimal, std::string, std::vector<uint8_t>>;

    // The rules and conversions ask for a value's kind and read it at nearly every step: both
    // are told here, and only a wrong kind leaves for the error.
    template <typename T> const T& held() const {
        if (const T* value = std::get_if<T>(&m_value)) {
            return *value;
        }
        typeMismatch();
    }
    [[noreturn]] static void typeMismatch();

    Storage m_value;
};

inline VarType Variant::type() const noexcept {
    static constexpr VarType kinds[] = {VarType::Empty,   VarType::Null,    VarType::Byte,
                                        VarType::Integer, VarType::Long,    VarType::Single,
                                        VarType::Double,  VarType::Boolean, VarType::Date,
                                        VarType::Decimal, VarType::String,  VarType::ByteArray};
    static_assert(std::size(kinds) == std::variant_size_v<Storage>);
    return kinds[m_value.index()];
}

// A readable form for test messages and traces: the kind and the value ("Long 5", "String \"a\"").
std::ostream& operator<<(std::ostream& out, const Variant& value);
std::string describe(const Variant& value);

} // namespace vb
