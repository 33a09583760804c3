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

template <typename T> bool sameFloat(T a, T b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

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
Variant::Variant(const char* value) : m_value(std::string(value)) {}
Variant::Variant(std::string_view value) : m_value(std::string(value)) {}
Variant::Variant(std::vector<uint8_t> value) : m_value(std::move(value)) {}

VarType Variant::type() const noexcept {
    static constexpr VarType kinds[] = {VarType::Empty,   VarType::Null,    VarType::Byte,
                                        VarType::Integer, VarType::Long,    VarType::Single,
                                        VarType::Double,  VarType::Boolean, VarType::Date,
                                        VarType::Decimal, VarType::String,  VarType::ByteArray};
    static_assert(std::size(kinds) == std::variant_size_v<Storage>);
    return kinds[m_value.index()];
}

bool Variant::isEmpty() const noexcept {
    return type() == VarType::Empty;
}

bool Variant::isNull() const noexcept {
    return type() == VarType::Null;
}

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
                detail::toDouble(*number);
            }
            return number.has_value();
        } catch (const Error&) {
            return false; // beyond the Double range
        }
    default:
        return isNumeric();
    }
}

namespace {

template <typename T, typename Storage> const T& held(const Storage& storage) {
    const T* value = std::get_if<T>(&storage);
    if (value == nullptr) {
        raise(errTypeMismatch);
    }
    return *value;
}

} // namespace

uint8_t Variant::asByte() const {
    return held<uint8_t>(m_value);
}
int16_t Variant::asInteger() const {
    return held<int16_t>(m_value);
}
int32_t Variant::asLong() const {
    return held<int32_t>(m_value);
}
float Variant::asSingle() const {
    return held<float>(m_value);
}
double Variant::asDouble() const {
    return held<double>(m_value);
}
bool Variant::asBool() const {
    return held<bool>(m_value);
}
Date Variant::asDate() const {
    return held<Date>(m_value);
}
const Decimal& Variant::asDecimal() const {
    return held<Decimal>(m_value);
}
const std::string& Variant::asString() const {
    return held<std::string>(m_value);
}
const std::vector<uint8_t>& Variant::asBytes() const {
    return held<std::vector<uint8_t>>(m_value);
}

bool operator==(const Variant& a, const Variant& b) {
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

std::string describe(const Variant& value) {
    std::ostringstream out;
    switch (value.type()) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::Byte:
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
