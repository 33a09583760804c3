#pragma once

#include <cstdint>
#include <optional>

namespace frame::sim {

// The user-defined units of the device (command 148): how many of the user's volume unit
// make one cubic metre, and how many seconds make one of the user's time unit.
struct UserUnits {
    double volumePerCubicMetre = 1000;
    double secondsPerTimeUnit = 3600;
};

// Cubic metres per hour in one of the HART volume-flow unit code; none for a code that is no
// volume-flow unit of the device.
std::optional<double> cubicMetresPerHour(std::uint8_t code, const UserUnits& user);
// Cubic metres in one of the HART volume unit code; none for a code that is no volume unit of
// the device.
std::optional<double> cubicMetres(std::uint8_t code, const UserUnits& user);

// HART unit codes the device answers with.
namespace unitCode {
inline constexpr std::uint8_t hertz = 38;
inline constexpr std::uint8_t milliampere = 39;
inline constexpr std::uint8_t percent = 57;
} // namespace unitCode

} // namespace frame::sim
