#include "kpm/HARTUnits.h"

#include "base/Error.h"

#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>

namespace kpm {

namespace {

// Sizes of the units in the base unit of their quantity, from their definitions.
namespace size {
constexpr double foot = 0.3048; // m
constexpr double inch = 0.0254; // m
constexpr double yard = 0.9144; // m
constexpr double litre = 1e-3;  // m3
constexpr double usGallon = 3.785411784e-3;
constexpr double imperialGallon = 4.54609e-3;
constexpr double cubicFoot = foot * foot * foot;
constexpr double cubicInch = inch * inch * inch;
constexpr double cubicYard = yard * yard * yard;
constexpr double barrel = 42.0 * usGallon;       // oil barrel
constexpr double liquidBarrel = 31.5 * usGallon; // US liquid barrel
constexpr double bushel = 2150.42 * cubicInch;   // US bushel
constexpr double hectolitre = 100.0 * litre;
constexpr double minute = 60.0; // s
constexpr double hour = 3600.0;
constexpr double day = 86400.0;
constexpr double pound = 0.45359237; // kg
constexpr double shortTon = 2000.0 * pound;
constexpr double longTon = 2240.0 * pound;
constexpr double ounce = pound / 16.0;
} // namespace size

// Factor of a unit that is `unitSize` base units large.
constexpr double per(double unitSize) {
    return 1.0 / unitSize;
}
// Factor of "amount per time" from the size of the amount unit and of the time unit in seconds.
constexpr double rate(double amountSize, double timeSize) {
    return timeSize / amountSize;
}

struct StandardUnit {
    uint8_t code;
    double factor;
    const char* text;
};

// The standard HART unit codes of the quantities the device deals with.
constexpr StandardUnit standardUnits[] = {
    // volume flow, per cubic metre per second
    {15, rate(size::cubicFoot, size::minute), "ft3/min"},
    {16, rate(size::usGallon, size::minute), "gal/min"},
    {17, rate(size::litre, size::minute), "L/min"},
    {18, rate(size::imperialGallon, size::minute), "impgal/min"},
    {19, rate(1.0, size::hour), "m3/h"},
    {22, rate(size::usGallon, 1.0), "gal/s"},
    {23, rate(1e6 * size::usGallon, size::day), "Mgal/d"},
    {24, rate(size::litre, 1.0), "L/s"},
    {25, rate(1e6 * size::litre, size::day), "ML/d"},
    {26, rate(size::cubicFoot, 1.0), "ft3/s"},
    {27, rate(size::cubicFoot, size::day), "ft3/d"},
    {28, 1.0, "m3/s"},
    {29, rate(1.0, size::day), "m3/d"},
    {30, rate(size::imperialGallon, size::hour), "impgal/h"},
    {31, rate(size::imperialGallon, size::day), "impgal/d"},
    {130, rate(size::cubicFoot, size::hour), "ft3/h"},
    {131, rate(1.0, size::minute), "m3/min"},
    {132, rate(size::barrel, 1.0), "bbl/s"},
    {133, rate(size::barrel, size::minute), "bbl/min"},
    {134, rate(size::barrel, size::hour), "bbl/h"},
    {135, rate(size::barrel, size::day), "bbl/d"},
    {136, rate(size::usGallon, size::hour), "gal/h"},
    {137, rate(size::imperialGallon, 1.0), "impgal/s"},
    {138, rate(size::litre, size::hour), "L/h"},
    {235, rate(size::usGallon, size::day), "gal/d"},
    // volume, per cubic metre
    {40, per(size::usGallon), "gal"},
    {41, per(size::litre), "L"},
    {42, per(size::imperialGallon), "impgal"},
    {43, 1.0, "m3"},
    {46, per(size::barrel), "bbl"},
    {110, per(size::bushel), "bu"},
    {111, per(size::cubicYard), "yd3"},
    {112, per(size::cubicFoot), "ft3"},
    {113, per(size::cubicInch), "in3"},
    {124, per(size::liquidBarrel), "bbl liq"},
    {236, per(size::hectolitre), "hL"},
    // mass flow, per kilogram per second
    {70, rate(1e-3, 1.0), "g/s"},
    {71, rate(1e-3, size::minute), "g/min"},
    {72, rate(1e-3, size::hour), "g/h"},
    {73, 1.0, "kg/s"},
    {74, rate(1.0, size::minute), "kg/min"},
    {75, rate(1.0, size::hour), "kg/h"},
    {76, rate(1.0, size::day), "kg/d"},
    {77, rate(1e3, size::minute), "t/min"},
    {78, rate(1e3, size::hour), "t/h"},
    {79, rate(1e3, size::day), "t/d"},
    {80, rate(size::pound, 1.0), "lb/s"},
    {81, rate(size::pound, size::minute), "lb/min"},
    {82, rate(size::pound, size::hour), "lb/h"},
    {83, rate(size::pound, size::day), "lb/d"},
    {84, rate(size::shortTon, size::minute), "STon/min"},
    {85, rate(size::shortTon, size::hour), "STon/h"},
    {86, rate(size::shortTon, size::day), "STon/d"},
    {87, rate(size::longTon, size::hour), "LTon/h"},
    {88, rate(size::longTon, size::day), "LTon/d"},
    // mass, per kilogram
    {60, per(1e-3), "g"},
    {61, 1.0, "kg"},
    {62, per(1e3), "t"},
    {63, per(size::pound), "lb"},
    {64, per(size::shortTon), "STon"},
    {65, per(size::longTon), "LTon"},
    {125, per(size::ounce), "oz"},
    // time, per second
    {50, per(size::minute), "min"},
    {51, 1.0, "s"},
    {52, per(size::hour), "h"},
    {53, per(size::day), "d"},
    // velocity, per metre per second
    {20, rate(size::foot, 1.0), "ft/s"},
    {21, 1.0, "m/s"},
    {114, rate(size::inch, 1.0), "in/s"},
    {115, rate(size::inch, size::minute), "in/min"},
    {116, rate(size::foot, size::minute), "ft/min"},
    {120, rate(1.0, size::hour), "m/h"},
    // length, per metre
    {44, per(size::foot), "ft"},
    {45, 1.0, "m"},
    {47, per(size::inch), "in"},
    {48, 100.0, "cm"},
    {49, 1000.0, "mm"},
    // frequency, current, percent: one unit each
    {38, 1.0, "Hz"},
    {39, 1.0, "mA"},
    {57, 1.0, "%"},
};

std::string defaultKey(int32_t code) {
    return "unit" + std::to_string(code);
}

// Whether held is the key that a unit given key gets: key itself, or the default key of code
// when key is empty (compared without making it).
bool isKeyOf(const std::string& held, const std::string& key, int32_t code) {
    if (!key.empty()) {
        return held == key;
    }
    constexpr std::string_view prefix = "unit";
    std::array<char, 4> digits{};
    char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), code).ptr;
    const std::string_view number(digits.data(), static_cast<size_t>(end - digits.data()));
    return held.size() == prefix.size() + number.size() && held.starts_with(prefix) &&
           held.ends_with(number);
}

bool isCode(int32_t code) {
    return code >= 0 && code <= 255;
}

// The same number to the bit (0 and -0 differ, a NaN equals itself).
bool sameNumber(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

} // namespace

HARTUnits::HARTUnits() = default;

// Only the standard codes have a definition of their own: the table of all 256 codes holds
// just where each one's stands, so that building it touches a few pages instead of one
// definition a code.
struct HARTUnits::Standard {
    Standard() {
        for (size_t i = 0; i < std::size(standardUnits); ++i) {
            const StandardUnit& unit = standardUnits[i];
            units[i] = Unit{unit.factor, 0.0, unit.text, defaultKey(unit.code)};
            // A code listed twice takes its last definition.
            at[unit.code] = &units[i];
        }
    }
    Standard(const Standard&) = delete;
    Standard& operator=(const Standard&) = delete;

    std::array<Unit, std::size(standardUnits)> units;
    std::array<const Unit*, 256> at{}; // a code's definition among units; nullptr: not standard
};

const HARTUnits::Standard& HARTUnits::standard() {
    static const Standard table;
    return table;
}

const HARTUnits::Unit* HARTUnits::find(int32_t code) const {
    if (!isCode(code)) {
        return nullptr;
    }
    const auto at = static_cast<size_t>(code);
    if (const uint16_t slot = m_ownSlot[at]; slot != 0) {
        return &m_own[slot - 1U];
    }
    return m_standard->at[at];
}

HARTUnits::Unit& HARTUnits::own(int32_t code) {
    const auto at = static_cast<size_t>(code);
    if (const uint16_t slot = m_ownSlot[at]; slot != 0) {
        return m_own[slot - 1U];
    }
    if (m_own.empty()) {
        // A data model defines a dozen units of its own: room for them at once.
        m_own.reserve(16);
    }
    const Unit* unit = m_standard->at[at];
    m_own.push_back(unit != nullptr ? *unit : Unit{});
    m_ownSlot[at] = static_cast<uint16_t>(m_own.size());
    return m_own.back();
}

const HARTUnits::Unit& HARTUnits::defined(int32_t code) const {
    const Unit* unit = find(code);
    if (unit == nullptr) {
        vb::raise(vb::errInvalidProcedureCall,
                  "The unit table has no unit code " + std::to_string(code) + ".");
    }
    return *unit;
}

std::string HARTUnits::GetUnitText(int32_t code) const {
    return UnitText(code);
}

const std::string& HARTUnits::UnitText(int32_t code) const {
    static const std::string none;
    const Unit* unit = find(code);
    return unit != nullptr ? unit->text : none;
}

int32_t HARTUnits::GetUnitCode(const std::string& text) const {
    if (text.empty()) {
        return noUnitCode;
    }
    for (int32_t code = 0; code <= 255; ++code) {
        const Unit* unit = find(code);
        if (unit != nullptr && unit->text == text) {
            return code;
        }
    }
    return unknownUnitCode;
}

void HARTUnits::AddUnit(int32_t code, double factor, double offset, const std::string& text,
                        const std::string& key) {
    if (!isCode(code)) {
        vb::raise(vb::errInvalidProcedureCall,
                  "A HART unit code is 0 to 255, not " + std::to_string(code) + ".");
    }
    const Unit* unit = find(code);
    if (unit != nullptr && sameNumber(unit->factor, factor) && sameNumber(unit->offset, offset) &&
        unit->text == text && isKeyOf(unit->key, key, code)) {
        return;
    }
    // Made before the table grows: text and key may be texts of the table's own.
    Unit definition{factor, offset, text,
                    unit != nullptr && isKeyOf(unit->key, key, code) ? unit->key
                    : key.empty()                                    ? defaultKey(code)
                                                                     : key};
    own(code) = std::move(definition);
    changed();
}

double HARTUnits::Convert(double value, int32_t fromCode, int32_t toCode) const {
    const Unit& from = defined(fromCode);
    const Unit& to = defined(toCode);
    if (fromCode == toCode) {
        return value;
    }
    const double result = vb::divide((value - from.offset) * to.factor, from.factor) + to.offset;
    if (!std::isfinite(result)) {
        vb::raise(vb::errOverflow);
    }
    return result;
}

std::string HARTUnits::GetUnitKey(int32_t code) const {
    const Unit* unit = find(code);
    return unit != nullptr ? unit->key : std::string();
}

void HARTUnits::SetUnitText(int32_t code, const std::string& text) {
    if (defined(code).text != text) {
        own(code).text = text;
        changed();
    }
}

const std::string* HARTUnits::StandardText(int32_t code) {
    if (!isCode(code)) {
        return nullptr;
    }
    const Unit* unit = standard().at[static_cast<size_t>(code)];
    return unit != nullptr ? &unit->text : nullptr;
}

std::vector<uint8_t> HARTUnits::ChangedCodes() const {
    std::vector<uint8_t> codes;
    codes.reserve(m_own.size());
    for (size_t code = 0; code < m_ownSlot.size(); ++code) {
        if (m_ownSlot[code] != 0) {
            codes.push_back(static_cast<uint8_t>(code));
        }
    }
    return codes;
}

void HARTUnits::changed() {
    // Process-wide, so that a version names one state of one table.
    static std::atomic<uint64_t> lastVersion{0};
    m_version = ++lastVersion;
}

} // namespace kpm
