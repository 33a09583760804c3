#pragma once

#include "frame/sim/DataField.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace frame::sim {

// The value of one device variable: a number (codes, counts, integers and floats alike), a
// text, a date or raw bytes.
using Value = std::variant<double, std::string, HartDate, std::vector<std::uint8_t>>;

// The device's own table of variables by name. The kind of a variable's value is fixed by the
// value it was added with; a later value of another kind is refused.
class DeviceVariables {
public:
    // Adds a variable; std::invalid_argument when the name is taken.
    void add(std::string name, Value value);

    bool contains(std::string_view name) const;
    // std::out_of_range for a name the device does not have.
    const Value& get(std::string_view name) const;
    // std::out_of_range for an unknown name, std::invalid_argument for a value of another kind.
    void set(std::string_view name, Value value);

    // The value as its kind; std::out_of_range for an unknown name, std::invalid_argument when
    // the variable holds another kind.
    double number(std::string_view name) const;
    const std::string& text(std::string_view name) const;
    HartDate date(std::string_view name) const;
    const std::vector<std::uint8_t>& bytes(std::string_view name) const;

    // Every variable by name.
    const std::map<std::string, Value, std::less<>>& values() const { return m_values; }

    // A number variable as an unsigned byte (0 to 255, rounded and limited).
    std::uint8_t byte(std::string_view name) const;
    // True when the number variable is not 0.
    bool flag(std::string_view name) const { return number(name) != 0; }

private:
    std::map<std::string, Value, std::less<>> m_values;
};

} // namespace frame::sim
