/*
 * Turns a unit code into the factor that brings a value in that unit to m3/h or m3, or into
 * nothing for an unknown code. The user's codes are computed from UserUnits on each call, while
 * other codes are looked up in a constant table. No state is kept, so changed user units count
 * from the next call.
 */
#include "frame/sim/Units.h"

#include <array>
#include <utility>

namespace frame::sim {

namespace {

constexpr double usGallon = 0.003785411784;     // m3
constexpr double imperialGallon = 0.00454609;   // m3
constexpr double cubicFoot = 0.028316846592;    // m3
constexpr double barrel = 0.158987294928;       // m3, 42 US gallons
constexpr double liquidBarrel = 0.119240471196; // m3, 31.5 US gallons
// Times are in hours, so dividing a volume by one gives m3/h: code 17 is 0.001 / (1 / 60) = 0.06.
constexpr double minute = 1.0 / 60;             // h
constexpr double second = 1.0 / 3600;           // h
constexpr double day = 24;                      // h

// The volume-flow units in m3/h.
constexpr std::array<std::pair<std::uint8_t, double>, 25> flowUnits{{
    {15, cubicFoot / minute},
    {16, usGallon / minute},
    {17, 0.001 / minute},
    {18, imperialGallon / minute},
    {19, 1},
    {22, usGallon / second},
    {23, 1e6 * usGallon / day},
    {24, 0.001 / second},
    {25, 1e6 * 0.001 / day},
    {26, cubicFoot / second},
    {27, cubicFoot / day},
    {28, 1 / second},
    {29, 1 / day},
    {30, imperialGallon},
    {31, imperialGallon / day},
    {130, cubicFoot},
    {131, 1 / minute},
    {132, barrel / second},
    {133, barrel / minute},
    {134, barrel},
    {135, barrel / day},
    {136, usGallon},
    {137, imperialGallon / second},
    {138, 0.001},
    {235, usGallon / day},
}};

// The volume units in m3.
constexpr std::array<std::pair<std::uint8_t, double>, 11> volumeUnits{{
    {40, usGallon},
    {41, 0.001},
    {42, imperialGallon},
    {43, 1},
    {46, barrel},
    {110, 0.03523907016688},
    {111, 0.764554857984},
    {112, cubicFoot},
    {113, 0.000016387064},
    {124, liquidBarrel},
    {236, 0.1},
}};

// The codes of the user's units.
constexpr std::uint8_t userFlow = 240;
constexpr std::uint8_t userFlowListed = 248;
constexpr std::uint8_t userVolume = 242;
constexpr std::uint8_t userVolumeListed = 247;

// The first match wins, so a code listed twice in a table would hide its second factor.
template <std::size_t N>
std::optional<double> factorOf(const std::array<std::pair<std::uint8_t, double>, N>& table,
                               std::uint8_t code) {
    for (const auto& [unit, factor] : table) {
        if (unit == code) {
            return factor;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<double> cubicMetresPerHour(std::uint8_t code, const UserUnits& user) {
    if (code == userFlow || code == userFlowListed) {
        // Both are divisors below: zero or a negative number would give no usable factor.
        if (user.volumePerCubicMetre <= 0 || user.secondsPerTimeUnit <= 0) {
            return std::nullopt;
        }
        // 3600 turns the user's time unit from seconds into hours: the defaults give 3600 / (1000
        // * 3600) = 0.001 m3/h.
        return 3600 / (user.volumePerCubicMetre * user.secondsPerTimeUnit);
    }
    return factorOf(flowUnits, code);
}

std::optional<double> cubicMetres(std::uint8_t code, const UserUnits& user) {
    if (code == userVolume || code == userVolumeListed) {
        // The time unit plays no part here, so a bad one blocks only the flow codes.
        if (user.volumePerCubicMetre <= 0) {
            return std::nullopt;
        }
        return 1 / user.volumePerCubicMetre;
    }
    return factorOf(volumeUnits, code);
}

} // namespace frame::sim
