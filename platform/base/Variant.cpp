/*
 * Builds the values of a VB-style variant, tells whether they are numeric, compares them and
 * prints them. A constructor puts its argument straight into the std::variant member, and the
 * alternative chosen there is the kind that type() reports. The other functions branch on that
 * kind first and only then call the accessor that matches it, because an accessor of another kind
 * ends in typeMismatch().
 */
#include "base/Variant.h"

#include <cmath>
#include <iterator>
#include <ostream>
#include <sstream>
#include <utility>

#include "base/Error.h"
#include "base/Locale.h"
#include "base/NumberText.h"

namespace vb {

namespace {

// Plain == makes a NaN differ from itself, so two NaNs are matched separately; 0.0 and -0.0 still
// count as equal.
template <typename T> bool sameFloat(T a, T b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

// NullTag is private to the class, so code outside gets a Null from here or by copying one.
Variant Variant::null() {
    Variant result;
    result.m_value = NullTag{};
    return result;
}

Variant::Variant(uint8_t value) : m_value(value) {}
Variant::Variant(int16_t value) : m_value(value) {}
Variant::Variant(int32_t value) : m_value(value) {}
Variant::Variant(float value) : m_value(value) {}
Variant::Variant(double value) : m_value(value) {}
Variant::Variant(bool value) : m_value(value) {}
Variant::Variant(Date value) : m_value(value) {}
Variant::Variant(Decimal value) : m_value(value) {}
Variant::Variant(std::string value) : m_value(std::move(value)) {}
// The text must be non-null and zero-terminated. Without this overload a string literal would
// choose the bool constructor, since pointer to bool is a built-in conversion and ranks before one
// to std::string.
Variant::Variant(const char* value) : m_value(std::string(value)) {}
Variant::Variant(std::string_view value) : m_value(std::string(value)) {}
Variant::Variant(std::vector<uint8_t> value) : m_value(std::move(value)) {}

bool Variant::isNumeric() const noexcept {
    switch (type()) {
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Decimal:
        return true;
    default:
        return false;
    }
}

bool Variant::isNumeric(const Locale& locale) const {
    switch (type()) {
    case VarType::Empty:
    case VarType::Boolean:
        return true;
    case VarType::String:
        try {
            const auto number = detail::parseLocaleNumber(asString(), locale);
            if (number) {
                // Called only for its error: a text can be well formed as a number and still be
                // too large for a Double, which must give false.
                detail::toDouble(*number);
            }
            return number.has_value();
        } catch (const Error&) {
            return false; // beyond the Double range
        }
    default:
        // Date, Null and ByteArray come out false here, the number kinds true.
        return isNumeric();
    }
}

// held() has no return after this call, so raise must leave by an exception.
void Variant::typeMismatch() {
    raise(errTypeMismatch);
}

bool operator==(const Variant& a, const Variant& b) {
    // With the kinds known to be equal, the accessors called on b below cannot raise a type
    // mismatch.
    if (a.m_value.index() != b.m_value.index()) {
        return false;
    }
    switch (a.type()) {
    case VarType::Single:
        return sameFloat(a.asSingle(), b.asSingle());
    case VarType::Double:
        return sameFloat(a.asDouble(), b.asDouble());
    case VarType::Date:
        return sameFloat(a.asDate().serial, b.asDate().serial);
    default:
        return a.m_value == b.m_value;
    }
}

// The 9 and 17 digits passed for Single and Double are what it takes to tell neighbouring values
// of these types apart.
std::string describe(const Variant& value) {
    std::ostringstream out;
    switch (value.type()) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::Byte:
        // Without the cast the stream would print the byte as a character.
        out << "Byte " << int(value.asByte());
        break;
    case VarType::Integer:
        out << "Integer " << value.asInteger();
        break;
    case VarType::Long:
        out << "Long " << value.asLong();
        break;
    case VarType::Single:
        out << "Single " << detail::formatFloating(value.asSingle(), 9, '.');
        break;
    case VarType::Double:
        out << "Double " << detail::formatFloating(value.asDouble(), 17, '.');
        break;
    case VarType::Boolean:
        out << "Boolean " << (value.asBool() ? "True" : "False");
        break;
    case VarType::Date:
        out << "Date " << detail::formatFloating(value.asDate().serial, 17, '.');
        break;
    case VarType::Decimal:
        out << "Decimal " << value.asDecimal().toString('.');
        break;
    case VarType::String:
        out << "String \"" << value.asString() << '"';
        break;
    case VarType::ByteArray: {
        out << "ByteArray {";
        // Empty before the first byte only, so the bytes 1 and 2 give "ByteArray {1, 2}" and an
        // empty array gives "ByteArray {}".
        const char* separator = "";
        for (uint8_t byte : value.asBytes()) {
            out << separator << int(byte);
            separator = ", ";
        }
        out << '}';
        break;
    }
    }
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const Variant& value) {
    return out << describe(value);
}

} // namespace vb
