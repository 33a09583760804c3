// Conversion of outside values to an element's own kind, and the input check.
#include "datamodel/ElementUnits.h"
#include "datamodel/Units.h"
#include "datamodel/clsDataElement.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "base/Text.h"
#include "interfaces/kpm/DTMContext.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dtm {

namespace {

// Texts with a point are read as numbers independently of the locale, so that the number
// written in a parameter document ("1.5[m/s]") reads the same everywhere.
double floatSource(const vb::Variant& aValue, const vb::Locale& locale) {
    if (aValue.type() == vb::VarType::String && aValue.asString().find('.') != std::string::npos) {
        return vb::Val(aValue.asString());
    }
    return vb::CDbl(aValue, locale);
}

vb::Variant typedValue(ElementValueType type, const vb::Variant& aValue, const vb::Locale& locale) {
    switch (type) {
    case ElementValueType::evtNone:
        return {};
    case ElementValueType::evtByteArray:
        if (aValue.type() == vb::VarType::ByteArray) {
            return aValue;
        }
        if (aValue.type() == vb::VarType::String) {
            return HexToBytes(aValue.asString());
        }
        return vb::Variant::null();
    case ElementValueType::evtUInt8:
        return vb::CByte(aValue, locale);
    case ElementValueType::evtUInt16:
    case ElementValueType::evtUInt24:
    case ElementValueType::evtInt24:
    case ElementValueType::evtInt32:
        return vb::CLng(aValue, locale);
    case ElementValueType::evtInt16:
        return vb::CInt(aValue, locale);
    case ElementValueType::evtFloat:
        return vb::CSng(vb::Variant(floatSource(aValue, locale)), locale);
    case ElementValueType::evtDouble:
        return vb::Variant(floatSource(aValue, locale));
    case ElementValueType::evtBoolean:
        return vb::CBool(aValue, locale);
    case ElementValueType::evtDate:
    case ElementValueType::evtDate2:
    case ElementValueType::evtDate3:
        return vb::CDate(aValue, locale);
    case ElementValueType::evtString:
        return vb::CStr(aValue, locale);
    case ElementValueType::evtDecimal:
        return vb::CDec(aValue, locale);
    case ElementValueType::evtUInt32:
        return vb::CDbl(aValue, locale);
    }
    return vb::Variant::null();
}

struct TypeLimits {
    double lower;
    double upper;
};

// The inclusive limits of the numeric value types; Booleans and dates have none.
bool typeLimits(ElementValueType type, TypeLimits& limits) {
    switch (type) {
    case ElementValueType::evtUInt8:
        limits = {0, 255};
        return true;
    case ElementValueType::evtUInt16:
        limits = {0, 65535};
        return true;
    case ElementValueType::evtUInt24:
        limits = {0, 16777215};
        return true;
    case ElementValueType::evtInt16:
        limits = {-32768, 32767};
        return true;
    case ElementValueType::evtInt24:
        limits = {-8388608, 8388607};
        return true;
    case ElementValueType::evtInt32:
        limits = {-2147483648.0, 2147483647.0};
        return true;
    case ElementValueType::evtFloat:
        limits = {-3.402823E+38, 3.402823E+38};
        return true;
    case ElementValueType::evtDouble:
        limits = {-1.79769313486231E+308, 1.79769313486231E+308};
        return true;
    case ElementValueType::evtDecimal:
        limits = {-7.92281625142643E+28, 7.92281625142643E+28};
        return true;
    case ElementValueType::evtUInt32:
        limits = {0, 4294967295.0};
        return true;
    default:
        return false;
    }
}

bool isCheckedAsNumber(ElementValueType type) {
    const auto code = static_cast<int32_t>(type);
    return (code >= 2 && code <= 9) || type == ElementValueType::evtDecimal ||
           type == ElementValueType::evtUInt32;
}

// The bound at index i of a list; a bound beyond its list is Empty.
const vb::Variant& boundAt(const std::vector<vb::Variant>& bounds, std::size_t i) {
    static const vb::Variant absent;
    return i < bounds.size() ? bounds[i] : absent;
}

// The ranges that judge each character of a text, in the order and with the result of
// clsDataElement::rangesAccept. A range's bounds are converted when a character first reaches
// it, and only once for the whole text (a conversion gives the same number, or fails the same
// way, every time).
class CharacterRanges {
public:
    CharacterRanges(const std::vector<vb::Variant>& minValues,
                    const std::vector<vb::Variant>& maxValues)
        : m_minValues(minValues), m_maxValues(maxValues) {}

    bool accept(double value) {
        for (std::size_t i = 0;; ++i) {
            const Range range = rangeAt(i);
            if (range.none) {
                // No range at all accepts every value; ranges of which none held it do not.
                return i == 0;
            }
            if ((!range.hasMin || value >= range.min) && (!range.hasMax || value <= range.max)) {
                return true;
            }
        }
    }

private:
    struct Range {
        bool none = true;
        bool hasMin = false;
        bool hasMax = false;
        double min = 0;
        double max = 0;
    };
    static constexpr std::size_t kept = 8;

    Range rangeAt(std::size_t i) {
        if (i < m_converted) {
            return m_ranges[i];
        }
        const vb::Locale& locale = vb::Locale::english();
        const vb::Variant& minValue = boundAt(m_minValues, i);
        const vb::Variant& maxValue = boundAt(m_maxValues, i);
        Range range;
        range.none = minValue.isEmpty() && maxValue.isEmpty();
        if (!range.none) {
            range.hasMin = !minValue.isEmpty();
            range.min = range.hasMin ? vb::CDbl(minValue, locale) : 0;
            range.hasMax = !maxValue.isEmpty();
            range.max = range.hasMax ? vb::CDbl(maxValue, locale) : 0;
        }
        // Ranges are kept in index order: each one is reached only after all before it.
        if (i == m_converted && i < kept) {
            m_ranges[i] = range;
            ++m_converted;
        }
        return range;
    }

    const std::vector<vb::Variant>& m_minValues;
    const std::vector<vb::Variant>& m_maxValues;
    Range m_ranges[kept];
    std::size_t m_converted = 0;
};

// The number of a value that every locale reads the same (Empty, a Boolean or a number of the
// kinds held in a machine word), as CDbl gives it; False for any other kind of value.
bool plainNumber(const vb::Variant& aValue, double& value) {
    switch (aValue.type()) {
    case vb::VarType::Empty:
        value = 0;
        return true;
    case vb::VarType::Boolean:
        value = aValue.asBool() ? -1.0 : 0.0;
        return true;
    case vb::VarType::Byte:
        value = aValue.asByte();
        return true;
    case vb::VarType::Integer:
        value = aValue.asInteger();
        return true;
    case vb::VarType::Long:
        value = aValue.asLong();
        return true;
    case vb::VarType::Single:
        value = aValue.asSingle();
        return true;
    case vb::VarType::Double:
        value = aValue.asDouble();
        return true;
    default:
        return false;
    }
}

// True when every byte is below 0x80: such a text is its own Windows-1252 codes.
bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

vb::Variant clsDataElement::GetTypedValue(const vb::Variant& aValue,
                                          const vb::Locale& locale) const {
    try {
        return typedValue(ValueType, aValue, locale);
    } catch (const vb::Error&) {
        return vb::Variant::null();
    }
}

bool clsDataElement::Ranges::numbersAccept(double value) const {
    if (numbers.empty()) {
        return true;
    }
    for (const Numbers& range : numbers) {
        if ((!range.hasMin || value >= range.min) && (!range.hasMax || value <= range.max)) {
            return true;
        }
    }
    return false;
}

bool clsDataElement::rangesAccept(double value) const {
    // The ranges as GetRange gives them, read in place: range i is there while one of its
    // bounds is (a bound beyond its list is Empty).
    const Ranges& bounds = ranges();
    if (bounds.numeric) {
        return bounds.numbersAccept(value);
    }
    const vb::Locale& locale = vb::Locale::english();
    for (std::size_t i = 0;; ++i) {
        const vb::Variant& minValue = boundAt(bounds.minValues, i);
        const vb::Variant& maxValue = boundAt(bounds.maxValues, i);
        if (minValue.isEmpty() && maxValue.isEmpty()) {
            // No range at all accepts every value; ranges of which none held it do not.
            return i == 0;
        }
        const bool aboveMin = minValue.isEmpty() || value >= vb::CDbl(minValue, locale);
        const bool belowMax = maxValue.isEmpty() || value <= vb::CDbl(maxValue, locale);
        if (aboveMin && belowMax) {
            return true;
        }
    }
}

ElementStatusFlag clsDataElement::CalcParamErrorFlags(kpm::DTMContext& context,
                                                      const vb::Variant& aValue) const {
    if (ValueType == ElementValueType::evtNone) {
        return 0;
    }
    if (aValue.isNull()) {
        return sfInvalidValue;
    }
    if (ValueType == ElementValueType::evtString) {
        // One Windows-1252 code per character, as Asc gives it. A text of ASCII characters
        // alone is its own codes and is judged in place.
        std::string converted;
        std::string_view codes;
        if (aValue.type() == vb::VarType::String && isAscii(aValue.asString())) {
            codes = aValue.asString();
        } else {
            converted = vb::toAnsi(vb::CStr(aValue, context.get_Locale()));
            codes = converted;
        }
        if (ValueTypeLength > 0 && codes.size() > static_cast<std::size_t>(ValueTypeLength)) {
            return sfTooLong;
        }
        const Ranges& bounds = ranges();
        if (bounds.numeric) {
            if (!bounds.numbers.empty()) {
                for (const char code : codes) {
                    if (!bounds.numbersAccept(static_cast<unsigned char>(code))) {
                        return sfInvalidChar;
                    }
                }
            }
            return 0;
        }
        CharacterRanges accepted(bounds.minValues, bounds.maxValues);
        for (const char code : codes) {
            if (!accepted.accept(static_cast<unsigned char>(code))) {
                return sfInvalidChar;
            }
        }
        return 0;
    }
    if (ValueType == ElementValueType::evtByteArray) {
        return 0;
    }
    double value = 0;
    if (plainNumber(aValue, value)) {
        // Numeric whatever the locale; a Single or Double that is no finite number is a bad
        // float, which no check judges (IsBadFloat).
        if (!std::isfinite(value)) {
            return 0;
        }
    } else {
        const vb::Locale& locale = context.get_Locale();
        if (isCheckedAsNumber(ValueType) && !aValue.isNumeric(locale)) {
            return sfInvalidValue;
        }
        if (IsBadFloat(aValue)) {
            return 0;
        }
        value = vb::CDbl(aValue, locale);
    }
    double tested = value;
    // Code 0 is no unit: a value or ranges without unit have no quantity to convert between
    // (an element such as the lower range value gets its unit from the device only). The
    // conversion only serves the ranges: an element without ranges is never converted, so that
    // a unit the table does not know (a pulse value's unit is an index into the pulse units,
    // not a unit code) cannot fail a value that no range judges. A code the table does not
    // define has no factor either: as with the unit rules, such a value is judged as it stands.
    const Ranges& bounds = ranges();
    const bool hasRanges = bounds.numeric ? !bounds.numbers.empty()
                                          : !boundAt(bounds.minValues, 0).isEmpty() ||
                                                !boundAt(bounds.maxValues, 0).isEmpty();
    if (nUnit != nInitUnit && nUnit != unitNeverConverted && nInitUnit != unitNeverConverted &&
        nUnit != 0 && nInitUnit != 0 && hasRanges && unitDefined(context, nUnit) &&
        unitDefined(context, nInitUnit)) {
        tested = convertUnit(context, value, nUnit, nInitUnit);
    }
    // The bounds read above, judged as rangesAccept judges them: no range accepts every value.
    if (hasRanges && !(bounds.numeric ? bounds.numbersAccept(tested) : rangesAccept(tested))) {
        return sfRangeError;
    }
    TypeLimits limits{};
    if (typeLimits(ValueType, limits) && (value < limits.lower || value > limits.upper)) {
        return sfRangeError;
    }
    return 0;
}

} // namespace dtm
