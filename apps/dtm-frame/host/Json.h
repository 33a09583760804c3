#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace host {

// A text that is no JSON the host accepts; the text says where it went wrong.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON value as the window host's API sends and receives it: null, Boolean, number, string,
// array, or object with its members in insertion order.
class Json {
public:
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool value) : m_value(value) {}
    Json(int value) : m_value(static_cast<double>(value)) {}
    Json(long value) : m_value(static_cast<double>(value)) {}
    Json(long long value) : m_value(static_cast<double>(value)) {}
    Json(unsigned value) : m_value(static_cast<double>(value)) {}
    Json(unsigned long value) : m_value(static_cast<double>(value)) {}
    Json(double value) : m_value(value) {}
    Json(const char* value) : m_value(std::string(value)) {}
    Json(std::string value) : m_value(std::move(value)) {}
    Json(std::string_view value) : m_value(std::string(value)) {}
    Json(Array value) : m_value(std::move(value)) {}
    Json(Object value) : m_value(std::move(value)) {}

    static Json array() { return Json(Array{}); }
    static Json object() { return Json(Object{}); }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isNumber() const { return std::holds_alternative<double>(m_value); }
    bool isString() const { return std::holds_alternative<std::string>(m_value); }
    bool isArray() const { return std::holds_alternative<Array>(m_value); }
    bool isObject() const { return std::holds_alternative<Object>(m_value); }

    // The value of its kind; JsonError for another kind.
    bool asBool() const;
    double asNumber() const;
    const std::string& asString() const;
    const Array& asArray() const;
    const Object& asObject() const;

    // The number as an integer of type T when it is a whole number within T's range; nothing
    // for a fraction, a number out of that range or a value of another kind. Every integer the
    // host takes from a request goes through here (a cast of 1e308 to an integer is undefined).
    template <class T> std::optional<T> integer() const {
        static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= sizeof(int64_t));
        constexpr int64_t lowest = std::numeric_limits<T>::is_signed
                                       ? static_cast<int64_t>(std::numeric_limits<T>::min())
                                       : 0;
        constexpr int64_t highest = std::numeric_limits<T>::max() > static_cast<uint64_t>(INT64_MAX)
                                        ? INT64_MAX
                                        : static_cast<int64_t>(std::numeric_limits<T>::max());
        const std::optional<int64_t> value = integerWithin(lowest, highest);
        return value ? std::optional<T>(static_cast<T>(*value)) : std::nullopt;
    }

    // An object's member; nullptr when it has none of that name (or is no object).
    const Json* find(std::string_view name) const;
    // Sets an object's member (replacing one of the same name); the value becomes an object
    // first when it is null.
    Json& set(std::string name, Json value);
    // Appends to an array; the value becomes an array first when it is null.
    Json& push(Json value);

    // Compact JSON text; every non-ASCII character as is (UTF-8; a byte that is no UTF-8 as
    // U+FFFD), control characters escaped, and "<" escaped so that the text can stand inside an
    // HTML script element. A number that is not finite is written as null.
    std::string dump() const;

    // Reads a whole JSON text of at most maxDepth levels; JsonError when it is malformed (also
    // when a string holds bytes that are no UTF-8, or a number is too large for a double). The
    // error's text never repeats the input.
    static Json parse(std::string_view text, std::size_t maxDepth = 32);

    friend bool operator==(const Json&, const Json&) = default;

private:
    std::optional<int64_t> integerWithin(int64_t lowest, int64_t highest) const;

    std::variant<std::monostate, bool, double, std::string, Array, Object> m_value;
};

// text cut to at most most bytes (at a character's start) with "..." where it was cut: what a
// refusal may repeat of a request.
std::string excerpt(std::string_view text, std::size_t most = 60);

// text as a JSON string literal (with its quotes); a byte that is no UTF-8 becomes U+FFFD.
std::string jsonQuoted(std::string_view text);

} // namespace host
