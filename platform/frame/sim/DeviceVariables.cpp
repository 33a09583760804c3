/*
 * Keeps named values in one map and hands them out by kind. The typed readers go through get(),
 * which refuses an unknown name, and then through as(), which refuses a value of another kind. A
 * variable must be added before it can be set, and set() keeps the kind that add() gave it.
 */
#include "frame/sim/DeviceVariables.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace frame::sim {

namespace {

template <typename T> const T& as(const Value& value, std::string_view name) {
    const T* held = std::get_if<T>(&value);
    if (held == nullptr) {
        throw std::invalid_argument("device variable \"" + std::string(name) +
                                    "\" holds another kind of value");
    }
    return *held;
}

} // namespace

void DeviceVariables::add(std::string name, Value value) {
    // Tested first because emplace would keep the old value without raising an error.
    if (contains(name)) {
        throw std::invalid_argument("device variable \"" + name + "\" exists already");
    }
    m_values.emplace(std::move(name), std::move(value));
}

bool DeviceVariables::contains(std::string_view name) const {
    return m_values.find(name) != m_values.end();
}

const Value& DeviceVariables::get(std::string_view name) const {
    const auto found = m_values.find(name);
    if (found == m_values.end()) {
        throw std::out_of_range("the device has no variable \"" + std::string(name) + "\"");
    }
    return found->second;
}

void DeviceVariables::set(std::string_view name, Value value) {
    // get() throws for an unknown name, so the find() below cannot miss.
    const Value& old = get(name);
    if (old.index() != value.index()) {
        throw std::invalid_argument("device variable \"" + std::string(name) +
                                    "\" holds another kind of value");
    }
    m_values.find(name)->second = std::move(value);
}

double DeviceVariables::number(std::string_view name) const {
    return as<double>(get(name), name);
}

const std::string& DeviceVariables::text(std::string_view name) const {
    return as<std::string>(get(name), name);
}

HartDate DeviceVariables::date(std::string_view name) const {
    return as<HartDate>(get(name), name);
}

const std::vector<std::uint8_t>& DeviceVariables::bytes(std::string_view name) const {
    return as<std::vector<std::uint8_t>>(get(name), name);
}

std::uint8_t DeviceVariables::byte(std::string_view name) const {
    const double value = number(name);
    // NaN has no integer value to cast to, so it becomes 0; otherwise 3.6 gives 4, 300 gives 255
    // and -2 gives 0.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

} // namespace frame::sim
