#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kpm {

// The unit table of one data model: for every defined HART unit code (0 to 255) its factor,
// offset, display text and key. A unit's factor is the number of the unit in one base unit of
// its quantity (cubic metre, second, cubic metre per second, kilogram, kilogram per second,
// metre, metre per second, hertz, milliampere, percent); its offset is the unit's value at the
// base unit's zero, so a value v in the unit is base x factor + offset. The table starts with
// the standard HART codes of those quantities, with English texts.
class HARTUnits {
public:
    // The code GetUnitCode answers for a text that no unit has: HART's "unknown" unit, whose
    // values are never converted.
    static constexpr int32_t unknownUnitCode = 252;
    // The code of no unit, whose text is empty.
    static constexpr int32_t noUnitCode = 0;

    HARTUnits();

    // The unit's display text; "" when the code is undefined or has no text.
    std::string GetUnitText(int32_t code) const;
    // The same text where the table holds it, valid until the table next changes.
    const std::string& UnitText(int32_t code) const;
    // The lowest code whose text is exactly text; unknownUnitCode when none has it. The empty
    // text is that of code 0, no unit.
    int32_t GetUnitCode(const std::string& text) const;
    // Defines the unit code or replaces its definition; a unit given no key gets the key
    // "unit" followed by the code in decimal. Error 5 for a code outside 0 to 255.
    void AddUnit(int32_t code, double factor, double offset, const std::string& text,
                 const std::string& key);
    // value, meant in fromCode, expressed in toCode:
    //   (value - offset(from)) x factor(to) / factor(from) + offset(to).
    // The value itself when both codes are the same defined code. Raises vb::Error 5 when a
    // code is undefined, 11 when the factor of fromCode is 0, and 6 when the result is not a
    // finite number (a value or factor that is not one, or an overflow).
    double Convert(double value, int32_t fromCode, int32_t toCode) const;
    // The unit's key; "" when the code is undefined.
    std::string GetUnitKey(int32_t code) const;
    // Whether the code is defined, with a factor that Convert can use.
    bool IsDefined(int32_t code) const { return find(code) != nullptr; }
    // Replaces the display text of a defined unit; error 5 when the code is undefined.
    void SetUnitText(int32_t code, const std::string& text);
    // The text that every new table gives the code; nullptr when a new table does not define
    // it.
    static const std::string* StandardText(int32_t code);
    // The codes whose definitions this table changed or added since it was new, in ascending
    // order: every other code is defined as in a new table, or not at all.
    std::vector<uint8_t> ChangedCodes() const;
    // A number that changes whenever a definition changes (AddUnit or SetUnitText giving a
    // code a definition it did not have); no two tables' changes share one, so two tables of
    // the same version hold the same definitions (a new table's is 0). A copy takes the version
    // of what it copies.
    uint64_t Version() const { return m_version; }

    HARTUnits(const HARTUnits&) = default;
    HARTUnits& operator=(const HARTUnits&) = default;

private:
    struct Unit {
        double factor = 1.0;
        double offset = 0.0;
        std::string text;
        std::string key;
    };
    // The standard units and, for every code, its definition among them (defined in the source).
    struct Standard;

    // The standard table: built once for the process, never changed, read by every table.
    static const Standard& standard();

    const Unit* find(int32_t code) const;
    const Unit& defined(int32_t code) const;
    // The table's own definition of code, made from the standard one (or a default unit) when
    // it has none yet.
    Unit& own(int32_t code);
    void changed();

    // A table holds only the definitions it has apart from the standard table: a handful in
    // a data model, so every instance does not carry a copy of all 256 codes.
    const Standard* m_standard = &standard();
    std::vector<Unit> m_own;               // in the order the codes got them
    std::array<uint16_t, 256> m_ownSlot{}; // a code's place in m_own plus 1; 0: standard
    uint64_t m_version = 0;
};

} // namespace kpm
