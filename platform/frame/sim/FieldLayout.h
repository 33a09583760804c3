#pragma once

#include "frame/sim/DeviceVariables.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace frame::sim {

// How a field of a data field is coded.
enum class Coding {
    uint8,
    uint16,
    uint24,
    int32,
    float32,
    packed,   // packed text of size characters
    plain,    // text of size bytes, one byte per character
    date,     // day, month, year - 1900
    bits,     // one byte shared by several variables, each owning the bits of its mask
    reserved, // size bytes that belong to no variable: 0 in an answer, ignored in a request
};

// A closed interval of accepted values.
struct Interval {
    double low;
    double high;
};

// True when value lies in one of the intervals.
bool inIntervals(const std::vector<Interval>& intervals, double value);

// One field of a command's data field, in the order of the bytes.
struct Field {
    Coding coding = Coding::uint8;
    std::string variable; // the device variable it carries (not for bits and reserved)
    std::size_t size = 0; // characters of a text, bytes of a reserved gap
    // The variables of a shared byte with their masks; a value is held right-aligned.
    std::vector<std::pair<std::string, std::uint8_t>> bits;
    // Values a write may give; empty: every value of the coding.
    std::vector<Interval> accepted;
    // A value outside accepted is an invalid selection (2), not too large (3) or too small (4).
    bool selection = false;
};

using Layout = std::vector<Field>;

// Fields by coding, for writing the device's command tables.
Field u8(std::string variable, std::vector<Interval> accepted = {});
Field choice(std::string variable, std::vector<Interval> accepted);
Field u24(std::string variable);
Field i32(std::string variable);
Field f32(std::string variable, std::vector<Interval> accepted = {});
Field packedText(std::string variable, std::size_t characters);
Field plainText(std::string variable, std::size_t size);
Field dateField(std::string variable);
Field sharedByte(std::vector<std::pair<std::string, std::uint8_t>> bits);
Field reservedBytes(std::size_t size);

// The bytes the layout takes.
std::size_t byteLength(const Layout& layout);

// The values a write request carries, in the layout's order.
using Taken = std::vector<std::pair<std::string, Value>>;

// The data field of the layout from the variables.
void encode(const Layout& layout, const DeviceVariables& variables, DataWriter& out);
// The values of the layout from a request that holds at least byteLength(layout) bytes.
Taken decode(const Layout& layout, DataReader& in);
// The response code for the values: 0 when every value is accepted, else that of the first
// value refused (2 invalid selection, 3 too large, 4 too small, 9 no calendar day).
std::uint8_t check(const Layout& layout, const Taken& taken);
void store(const Taken& taken, DeviceVariables& variables);

// Response codes (first status byte) the device answers with.
namespace responseCode {
inline constexpr std::uint8_t success = 0;
inline constexpr std::uint8_t invalidSelection = 2;
inline constexpr std::uint8_t tooLarge = 3;
inline constexpr std::uint8_t tooSmall = 4;
inline constexpr std::uint8_t tooFewDataBytes = 5;
inline constexpr std::uint8_t deviceSpecificError = 6;
inline constexpr std::uint8_t writeProtected = 7;
// Command-specific codes of the range commands 35 and 36 and of the date of command 18.
inline constexpr std::uint8_t invalidDate = 9;
inline constexpr std::uint8_t lowerRangeTooHigh = 9;
inline constexpr std::uint8_t lowerRangeTooLow = 10;
inline constexpr std::uint8_t appliedProcessTooHigh = 9;
inline constexpr std::uint8_t appliedProcessTooLow = 10;
inline constexpr std::uint8_t upperRangeTooHigh = 11;
inline constexpr std::uint8_t upperRangeTooLow = 12;
inline constexpr std::uint8_t rangeValuesOutOfLimits = 13; // upper and lower range value
// Command-specific code of command 53: a unit code that no device variable can take.
inline constexpr std::uint8_t invalidUnitsCode = 12;
inline constexpr std::uint8_t spanTooSmall = 14; // a warning: the values are taken
inline constexpr std::uint8_t accessRestricted = 16;
inline constexpr std::uint8_t busy = 32;
inline constexpr std::uint8_t notImplemented = 64;
} // namespace responseCode

} // namespace frame::sim
