#include "catalogue/PulseOutputs.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "catalogue/ElementMemo.h"
#include "catalogue/RangeRules.h"
#include "catalogue/RuleSupport.h"
#include "catalogue/UnitRules.h"
#include "datamodel/ElementUnits.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"

#include <array>
#include <cmath>

namespace dtm {

namespace {

// HART unit codes of the base units the limits are computed in.
constexpr uint8_t unitCubicMetre = 43;
constexpr uint8_t unitSecond = 51;
constexpr uint8_t unitCubicMetresPerSecond = 28;

// The HART code of each pulse-unit index.
constexpr std::array<uint8_t, 17> pulseUnitCodes = {
    40, 41, 42, 43, 46,  110, 111, 112, 113, 124, 236, 242, // per volume, indexes 0 to 11
    51, 50, 52, 53, 244,                                    // per time, indexes 12 to 16
};
constexpr uint8_t lastPerVolumeIndex = 11;
constexpr uint8_t lastPerTimeIndex = 16;
constexpr uint8_t indexCubicMetre = 3;
constexpr uint8_t indexHertz = 12;

constexpr double typePerVolume = 1;
constexpr double controlWithWidth = 250; // the control under which the pulse width applies
constexpr double controlOff = 0;
constexpr double controlOn = 255;

constexpr float lowestFrequency = static_cast<float>(10.0 / 3600.0); // ten pulses per hour
constexpr float shortestWidth = 0.01f;
constexpr float longestWidth = 1.0f;
// The same limits as doubles, in which a width is stored.
constexpr double shortestWidthSeconds = 0.01;
constexpr double longestWidthSeconds = 1.0;

// The elements of one pulse output, and its highest frequency in Hz.
struct PulseOutput {
    PulseOutputKeys keys;
    float highestFrequency;
};

constexpr PulseOutput outputP = {pulseOutputP, 10000.0f};
constexpr PulseOutput outputP2 = {pulseOutputP2, 50.0f};

const PulseOutput& outputOfValue(const std::string& valueKey) {
    return valueKey == outputP.keys.value ? outputP : outputP2;
}

const PulseOutput& outputOfWidth(const std::string& widthKey) {
    return widthKey == outputP.keys.width ? outputP : outputP2;
}

// A result held as a single float; vb::Error 6 when it is none (not a number, infinite or
// beyond the single range), so that no such value reaches an element.
float finiteSingle(double value) {
    if (!std::isfinite(value)) {
        vb::raise(vb::errOverflow);
    }
    return vb::CSng(vb::Variant(value), vb::Locale::english());
}

// The full-scale flow in cubic metres per second.
float fullScaleFlow(kpm::DTMContext& context) {
    const auto rangeEnd = ruleElement(context, "UC015/flow_urv");
    const double flow = ruleNumber(rangeEnd->TransientValue, context.get_Locale());
    return finiteSingle(convertUnit(context, flow, rangeEnd->nUnit, unitCubicMetresPerSecond));
}

bool isPerVolume(kpm::DTMContext& context, const char* typeKey) {
    return holds(*ruleElement(context, typeKey), typePerVolume, context.get_Locale());
}

bool isPerVolumeIndex(uint8_t index) {
    return index <= lastPerVolumeIndex;
}

bool isPerTimeIndex(uint8_t index) {
    return index > lastPerVolumeIndex && index <= lastPerTimeIndex;
}

} // namespace

uint8_t PulseUnitToHartUnit(uint8_t index) {
    return index < pulseUnitCodes.size() ? pulseUnitCodes[index] : index;
}

void GetPulseValueLimits(kpm::DTMContext& context, const clsDataElement& valueElement,
                         float& minValue, float& maxValue) {
    const vb::Locale& locale = context.get_Locale();
    const float q = fullScaleFlow(context);
    const PulseOutput& output = outputOfValue(valueElement.Name);
    float highest = output.highestFrequency;
    if (holds(*ruleElement(context, output.keys.ctrl), controlWithWidth, locale)) {
        const double width =
            ruleNumber(ruleElement(context, output.keys.width)->TransientValue, locale);
        highest = finiteSingle(vb::divide(0.5, width));
    }
    const uint8_t unit = PulseUnitToHartUnit(valueElement.nUnit);
    if (isPerVolume(context, output.keys.type)) {
        // Pulses per cubic metre at full-scale flow, turned into pulses per unit.
        const float lower = finiteSingle(
            convertUnit(context, vb::divide(lowestFrequency, q), unit, unitCubicMetre));
        const float upper =
            finiteSingle(convertUnit(context, vb::divide(highest, q), unit, unitCubicMetre));
        minValue = lower;
        maxValue = upper;
    } else {
        // Pulses per second turned into pulses per time unit.
        const float lower = finiteSingle(convertUnit(context, lowestFrequency, unit, unitSecond));
        const float upper = finiteSingle(convertUnit(context, highest, unit, unitSecond));
        minValue = lower;
        maxValue = upper;
    }
}

bool CheckPulseValueRange(kpm::DTMContext& context, const std::string& valueKey) {
    const char* unitKey = valueKey == pulseOutputP2.value ? pulseOutputP2.unit : pulseOutputP.unit;
    const auto unit = ruleElement(context, unitKey);
    float minValue = 0;
    float maxValue = 0;
    GetPulseValueLimits(context, *ruleElement(context, valueKey), minValue, maxValue);
    const std::string unitText =
        unit->GetStrValueFromIdxList(vb::CLng(unit->TransientValue, context.get_Locale()));
    return ClampToRange(context, valueKey, vb::Variant(minValue), vb::Variant(maxValue), unitText);
}

void OnPulseTypeChanged(kpm::DTMContext& context, const std::string& typeKey,
                        const std::string& valueKey, const std::string& unitKey) {
    const vb::Locale& locale = context.get_Locale();
    const bool perVolume = isPerVolume(context, typeKey.c_str());
    const auto value = ruleElement(context, valueKey);
    const auto unit = ruleElement(context, unitKey);
    // A value already expressed in a unit of the new type has been converted before (a
    // repeated or replayed change of the type): converting it again would change the rate.
    if (perVolume ? isPerVolumeIndex(value->nUnit) : isPerTimeIndex(value->nUnit)) {
        return;
    }

    const float q = fullScaleFlow(context);
    const float pulseValue = vb::CSng(value->TransientValue, locale);
    const uint8_t oldUnit = PulseUnitToHartUnit(value->nUnit);
    float converted = 0;
    uint8_t newIndex = 0;
    if (perVolume) {
        // A frequency becomes pulses per cubic metre.
        converted =
            finiteSingle(vb::divide(convertUnit(context, pulseValue, unitSecond, oldUnit), q));
        newIndex = indexCubicMetre;
    } else {
        // Pulses per volume become a frequency.
        converted = finiteSingle(static_cast<double>(q) *
                                 convertUnit(context, pulseValue, unitCubicMetre, oldUnit));
        newIndex = indexHertz;
    }
    unit->TransientValue = newIndex;
    value->TransientValue = converted;
    value->nUnit = vb::CByte(unit->TransientValue, locale);
}

void GetPulseWidthLimits(kpm::DTMContext& context, const clsDataElement& widthElement,
                         float& minValue, float& maxValue) {
    const vb::Locale& locale = context.get_Locale();
    const float q = fullScaleFlow(context);
    const PulseOutput& output = outputOfWidth(widthElement.Name);
    const double control =
        ruleNumber(ruleElement(context, output.keys.ctrl)->TransientValue, locale);
    const bool perVolume = isPerVolume(context, output.keys.type);
    const auto value = ruleElement(context, output.keys.value);

    const uint8_t unit = PulseUnitToHartUnit(value->nUnit);
    const double pulseValue = ruleNumber(value->TransientValue, locale);
    const float frequency =
        perVolume ? finiteSingle(static_cast<double>(q) *
                                 convertUnit(context, pulseValue, unitCubicMetre, unit))
                  : finiteSingle(convertUnit(context, pulseValue, unitSecond, unit));

    float upper = maxValue;
    if (control == controlOff || control == controlOn) {
        upper = longestWidth;
    } else if (control == controlWithWidth) {
        upper = finiteSingle(vb::divide(0.5, frequency)); // half the period at full scale
    }
    if (upper > longestWidth) {
        upper = longestWidth;
    }
    if (upper < shortestWidth) {
        upper = shortestWidth;
    }
    minValue = shortestWidth;
    maxValue = upper;
}

bool CheckPulseWidthRange(kpm::DTMContext& context, const std::string& widthKey) {
    float minValue = 0;
    float maxValue = 0; // a control without a width limit of its own allows 0.01 s only
    GetPulseWidthLimits(context, *ruleElement(context, widthKey), minValue, maxValue);
    return ClampToRange(context, widthKey, vb::Variant(minValue), vb::Variant(maxValue), "");
}

void ResetPulseWidth(kpm::DTMContext& context, const std::string& widthKey) {
    ruleElement(context, widthKey)->TransientValue = shortestWidthSeconds;
}

namespace {

// ConvertPulseValue of the elements value and unit.
void convertPulseValue(kpm::DTMContext& context, clsDataElement& value,
                       const clsDataElement& unit) {
    kpm::DataSet& parameters = context.get_DataSet();
    // A selection mostly holds its byte: taken as it is, which is what CByte gives it.
    const uint8_t newIndex = unit.TransientValue.type() == vb::VarType::Byte
                                 ? unit.TransientValue.asByte()
                                 : vb::CByte(unit.TransientValue, context.get_Locale());
    if (parameters.ChangedByUser()) {
        // A value per unit converts opposite to a quantity: converting from the new unit's
        // code into the old one's gives the number of pulses per new unit.
        const uint8_t oldIndex = value.nUnit;
        value.nUnit = PulseUnitToHartUnit(newIndex);
        try {
            SetUnitConverted(ruleDataModel(parameters), value, PulseUnitToHartUnit(oldIndex));
        } catch (...) {
            value.nUnit = oldIndex; // a failed conversion leaves the value as it was
            throw;
        }
    }
    value.nUnit = newIndex;
    notifyElement(context, value);
}

} // namespace

void ConvertPulseValue(kpm::DTMContext& context, const std::string& valueKey,
                       const std::string& unitKey) {
    const auto value = ruleElement(context, valueKey);
    const auto unit = ruleElement(context, unitKey);
    convertPulseValue(context, *value, *unit);
}

void ConvertPulseValue(kpm::DTMContext& context, const char* valueKey, const char* unitKey) {
    const kpm::DataSet& parameters = context.get_DataSet();
    ElementMemo* const memo = elementMemoOf(parameters);
    if (memo == nullptr) {
        convertPulseValue(context, *element(parameters, valueKey), *element(parameters, unitKey));
        return;
    }
    clsDataElement& value = memo->at(parameters, valueKey);
    convertPulseValue(context, value, memo->at(parameters, unitKey));
}

void OnPulseCtrlChanged(kpm::DTMContext& context, const std::string& widthKey,
                        const std::string& ctrlKey) {
    const vb::Locale& locale = context.get_Locale();
    const auto width = ruleElement(context, widthKey);
    if (holds(*ruleElement(context, ctrlKey), controlWithWidth, locale)) {
        return;
    }
    const double seconds = ruleNumber(width->TransientValue, locale);
    if (seconds < shortestWidthSeconds) {
        width->TransientValue = shortestWidthSeconds;
    } else if (seconds > longestWidthSeconds) {
        width->TransientValue = longestWidthSeconds;
    }
}

} // namespace dtm
