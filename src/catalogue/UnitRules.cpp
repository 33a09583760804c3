#include "catalogue/UnitRules.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "catalogue/ElementMemo.h"
#include "catalogue/RuleSupport.h"
#include "catalogue/UnitLists.h"
#include "datamodel/ElementUnits.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/HARTUnits.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dtm {

namespace {

// Texts in element values are read in the invariant form: the unit rules have no context.
const vb::Locale& unitLocale() {
    return vb::Locale::english();
}

// VB's multiplication of two floats: error 6 when the product is no finite number.
double multiply(double a, double b) {
    const double product = a * b;
    if (!std::isfinite(product)) {
        vb::raise(vb::errOverflow);
    }
    return product;
}

bool isConvertible(const vb::Variant& value) {
    return !value.isEmpty() && !IsBadFloat(value) && value.isNumeric(unitLocale());
}

// What a conversion that fails does (a factor of 0, a result that is no finite number or that
// a single float cannot hold).
enum class FailedConversion {
    raise,          // the error goes to the caller, before any value is stored
    keepUnconverted // the value stays as it is, its siblings are converted
};

// The value meant in fromCode, expressed in toCode as a single float; the value itself when it
// is not convertible.
vb::Variant convertedValue(const kpm::HARTUnits& units, const vb::Variant& value, uint8_t fromCode,
                           uint8_t toCode, FailedConversion failed) {
    if (!isConvertible(value)) {
        return value;
    }
    try {
        const double converted = units.Convert(vb::CDbl(value, unitLocale()), fromCode, toCode);
        return vb::CSng(vb::Variant(converted), unitLocale());
    } catch (const vb::Error&) {
        if (failed == FailedConversion::raise) {
            throw;
        }
        return value;
    }
}

// The device, transient and persistent values.
using ElementValues = std::array<vb::Variant, 3>;

ElementValues valuesOf(const clsDataElement& source) {
    return {source.DeviceValue, source.TransientValue, source.PersistentValue};
}

void storeValues(clsDataElement& target, const ElementValues& values) {
    target.DeviceValue = values[0];
    target.TransientValue = values[1];
    target.PersistentValue = values[2];
}

// No unit: values without a unit have no factor to convert by.
constexpr uint8_t unitNone = 0;

// Whether values can be converted between the two codes: not within one code, and never from
// or into the code that is never converted, no unit (the lower range value, for one, starts
// without a unit until the device reports the range's unit) or a code that the table does not
// define (a device or a loaded data set may name any code): such a code has no factor.
bool convertsBetween(const kpm::HARTUnits& units, uint8_t fromCode, uint8_t toCode) {
    return fromCode != toCode && fromCode != unitNeverConverted && toCode != unitNeverConverted &&
           fromCode != unitNone && toCode != unitNone && units.IsDefined(fromCode) &&
           units.IsDefined(toCode);
}

// values, meant in fromCode, in toCode; unchanged when the codes do not convert.
ElementValues convertedValues(const clsDataModel& dataModel, const ElementValues& values,
                              uint8_t fromCode, uint8_t toCode,
                              FailedConversion failed = FailedConversion::raise) {
    const kpm::HARTUnits& units = ruleUnitTable(dataModel);
    if (!convertsBetween(units, fromCode, toCode)) {
        return values;
    }
    ElementValues converted;
    for (std::size_t i = 0; i < values.size(); ++i) {
        converted[i] = convertedValue(units, values[i], fromCode, toCode, failed);
    }
    return converted;
}

// VB's byte of a whole number: error 6 outside 0 to 255.
uint8_t unitCodeByte(int32_t code) {
    if (code < 0 || code > 255) {
        vb::raise(vb::errOverflow);
    }
    return static_cast<uint8_t>(code);
}

// copy shows what source holds (see CopyDisplayValue).
void copyDisplayValue(kpm::DTMContext& context, clsDataElement& copy,
                      const clsDataElement& source) {
    const uint8_t own = copy.nUnit;
    // The copy shows what the source holds now: its device value is the source's transient one.
    // A value that the copy's unit cannot show (a device's count beyond what a single float
    // holds in it) is shown as the source holds it: a display copy never fails a device read.
    const ElementValues copied = {source.TransientValue, source.TransientValue,
                                  source.PersistentValue};
    storeValues(copy, convertedValues(ruleDataModel(context.get_DataSet()), copied, source.nUnit,
                                      own, FailedConversion::keepUnconverted));
    copy.nUnit = own;
    copy.StatusFlags(source.StatusFlags());
    copy.CmdErr = source.CmdErr;
    notifyElement(context, copy);
}

// The element of one key for a series of rules that announce other elements: it is looked up
// the first time and again only when the data set's membership changed since (an announcement's
// rules may change it); until then the data set files the same element under the key. Its
// values are read where they are used, as an announcement may change them.
class SharedElement {
public:
    // memo is the instance's memo of parameters, or nullptr where it keeps none.
    SharedElement(const char* key, const kpm::DataSet& parameters, ElementMemo* memo)
        : m_key(key), m_memo(memo), m_memoOf(&parameters) {}

    clsDataElement& get(kpm::DTMContext& context) {
        const kpm::DataSet& parameters = context.get_DataSet();
        if (!m_element || m_dataSet != &parameters ||
            m_membership != parameters.MembershipVersion()) {
            m_element = m_memo != nullptr && m_memoOf == &parameters
                            ? &m_memo->at(parameters, m_key)
                            : &rememberedRuleElementAt(parameters, m_key);
            m_dataSet = &parameters;
            m_membership = parameters.MembershipVersion();
        }
        return *m_element;
    }

private:
    const char* m_key;
    ElementMemo* m_memo;
    const kpm::DataSet* m_memoOf;        // the data set whose memo m_memo is
    clsDataElement* m_element = nullptr; // filed in m_dataSet at its lookup
    const kpm::DataSet* m_dataSet = nullptr;
    uint64_t m_membership = 0;
};

// VB's CLng of the code a selector holds; a whole number is taken as it is, anything else is
// converted in the context's locale.
int32_t selectedCode(const vb::Variant& held, const kpm::DTMContext& context) {
    switch (held.type()) {
    case vb::VarType::Byte:
        return held.asByte();
    case vb::VarType::Integer:
        return held.asInteger();
    case vb::VarType::Long:
        return held.asLong();
    default:
        return vb::CLng(held, context.get_Locale());
    }
}

// value takes the unit code that selector holds (see PropagateUnit).
void propagateUnit(kpm::DTMContext& context, clsDataElement& value,
                   const clsDataElement& selector) {
    kpm::DataSet& parameters = context.get_DataSet();
    const int32_t code = selectedCode(selector.TransientValue, context);
    if (parameters.ChangedByUser()) {
        SetUnitConverted(ruleDataModel(parameters), value, code);
    } else {
        value.nUnit = unitCodeByte(code);
    }
    notifyElement(context, value);
}

} // namespace

namespace {

// The four fields that define the user units, of "CMD148/" or of "CMD148_observe/".
struct UserUnitKeys {
    const char* volumeFactor;
    const char* volumeText;
    const char* timeFactor;
    const char* timeText;
};

constexpr UserUnitKeys userUnitKeys = {"CMD148/user_vol_factor", "CMD148/user_vol_text",
                                       "CMD148/user_time_factor", "CMD148/user_time_text"};
constexpr UserUnitKeys observedUserUnitKeys = {
    "CMD148_observe/user_vol_factor", "CMD148_observe/user_vol_text",
    "CMD148_observe/user_time_factor", "CMD148_observe/user_time_text"};

// The inputs of the last user units defined on this thread, per set of fields, with the
// version their unit table had right after. Versions are process-wide and name one state of one
// table, so a table at that version holds those very definitions: the same inputs would define
// nothing new in it, in whichever instance it is.
struct DefinedUserUnits {
    uint64_t unitsVersion = 0;
    uint64_t volumeFactor = 0; // the factors' bits
    uint64_t timeFactor = 0;
    std::string volumeText;
    std::string timeText;
};

thread_local std::array<std::optional<DefinedUserUnits>, 2> lastDefinedUserUnits;

bool sameBits(uint64_t bits, double number) {
    return bits == std::bit_cast<uint64_t>(number);
}

// VB's CStr of value: a text as it stands, anything else converted into converted.
const std::string& textOf(const vb::Variant& value, const vb::Locale& locale,
                          std::string& converted) {
    if (value.type() == vb::VarType::String) {
        return value.asString();
    }
    converted = vb::CStr(value, locale);
    return converted;
}

} // namespace

void DefineUserUnits(kpm::DataSet& parameters, bool observe) {
    const UserUnitKeys& keys = observe ? observedUserUnitKeys : userUnitKeys;
    ElementMemo* const memo = elementMemoOf(parameters);
    const auto lookUp = [&](const char* key) -> const clsDataElement* {
        return memo != nullptr ? &memo->at(parameters, key) : element(parameters, key).get();
    };
    const auto volumeFactor = lookUp(keys.volumeFactor);
    const auto volumeText = lookUp(keys.volumeText);
    const auto timeFactor = lookUp(keys.timeFactor);
    const auto timeText = lookUp(keys.timeText);
    kpm::HARTUnits& units = ruleUnitTable(parameters);

    const vb::Locale& locale = unitLocale();
    const double vf = vb::CDbl(volumeFactor->TransientValue, locale);
    const double tf = vb::CDbl(timeFactor->TransientValue, locale);
    std::string volumeConverted;
    std::string timeConverted;
    const std::string& vt = textOf(volumeText->TransientValue, locale, volumeConverted);
    const std::string& tt = textOf(timeText->TransientValue, locale, timeConverted);
    std::optional<DefinedUserUnits>& last = lastDefinedUserUnits[observe ? 1 : 0];
    if (last && last->unitsVersion == units.Version() && sameBits(last->volumeFactor, vf) &&
        sameBits(last->timeFactor, tf) && last->volumeText == vt && last->timeText == tt) {
        return;
    }
    const double flowFactor = multiply(vf, tf);
    const double timeUnitFactor = vb::divide(1.0, tf);
    const std::string flowText = vt + "/" + tt;

    if (!observe) {
        units.AddUnit(unitUserVolumeInList, vf, 0, vt, "");
        units.AddUnit(unitUserFlowInList, flowFactor, 0, flowText, "");
    }
    units.AddUnit(observe ? unitUserVolumeObserve : unitUserVolume, vf, 0, vt, "");
    units.AddUnit(observe ? unitUserTimeObserve : unitUserTime, timeUnitFactor, 0, tt, "");
    units.AddUnit(observe ? unitUserFlowObserve : unitUserFlow, flowFactor, 0, flowText, "");
    last = DefinedUserUnits{units.Version(), std::bit_cast<uint64_t>(vf),
                            std::bit_cast<uint64_t>(tf), vt, tt};
}

void DefineUserUnitsOrKeep(kpm::DataSet& parameters, bool observe) {
    try {
        DefineUserUnits(parameters, observe);
    } catch (const vb::Error&) {
        // DefineUserUnits computes every factor before it defines the first code.
    }
}

void SetUnitConverted(const clsDataModel& dataModel, clsDataElement& element, int32_t newCode) {
    const uint8_t code = unitCodeByte(newCode);
    const uint8_t old = element.nUnit;
    if (code == old) {
        return;
    }
    storeValues(element, convertedValues(dataModel, valuesOf(element), old, code));
    element.nUnit = code;
}

void PropagateUnit(kpm::DTMContext& context, const std::string& valueKey,
                   const std::string& selectorKey) {
    const auto value = ruleElement(context, valueKey);
    const auto selector = ruleElement(context, selectorKey);
    propagateUnit(context, *value, *selector);
}

void CopyDisplayValue(kpm::DTMContext& context, const std::string& copyKey,
                      const std::string& sourceKey) {
    const auto copy = ruleElement(context, copyKey);
    const auto source = ruleElement(context, sourceKey);
    copyDisplayValue(context, *copy, *source);
}

void RebuildUnitLists(kpm::DTMContext& context) {
    const auto flowUnits = ruleElement(context, "flow_vars_units");
    BuildFlowUnitList(context, flowUnits->Name, unitUserFlowInList);
    notifyElement(context, *flowUnits);
    const auto volumeUnits = ruleElement(context, "total_vars_units");
    BuildVolumeUnitList(context, volumeUnits->Name, unitUserVolumeInList);
    notifyElement(context, *volumeUnits);
    const auto pulseUnits = ruleElement(context, "CMD142/pulse_unit_P");
    BuildPulseUnitList(context, pulseUnits->Name, "CMD142/pulse_type_P");
    notifyElement(context, *pulseUnits);
    const auto pulseUnits2 = ruleElement(context, "CMD142_P2/pulse_unit_P2");
    BuildPulseUnitList(context, pulseUnits2->Name, "CMD142_P2/pulse_type_P2");
    notifyElement(context, *pulseUnits2);
}

void RebuildUnitLists(kpm::DTMContext& context, UnitListMemo& memo) {
    static const std::string flowUnits = "flow_vars_units";
    static const std::string volumeUnits = "total_vars_units";
    static const std::string pulseUnits = "CMD142/pulse_unit_P";
    static const std::string pulseType = "CMD142/pulse_type_P";
    static const std::string pulseUnits2 = "CMD142_P2/pulse_unit_P2";
    static const std::string pulseType2 = "CMD142_P2/pulse_type_P2";
    // Each list is taken care of right before its selector is announced: the rules that an
    // announcement runs may change what the next list is built from.
    notifyElement(context, *BuildFlowUnitList(context, flowUnits,
                                              static_cast<uint8_t>(unitUserFlowInList), memo));
    notifyElement(context, *BuildVolumeUnitList(context, volumeUnits,
                                                static_cast<uint8_t>(unitUserVolumeInList), memo));
    notifyElement(context, *BuildPulseUnitList(context, pulseUnits, pulseType, memo));
    notifyElement(context, *BuildPulseUnitList(context, pulseUnits2, pulseType2, memo));
}

void propagateUnitTo(kpm::DTMContext& context, const char* selectorKey,
                     std::initializer_list<const char*> valueKeys) {
    const kpm::DataSet& parameters = context.get_DataSet();
    ElementMemo* const memo = elementMemoOf(parameters);
    SharedElement selector(selectorKey, parameters, memo);
    for (const char* valueKey : valueKeys) {
        clsDataElement& value =
            memo != nullptr ? memo->at(parameters, valueKey) : *ruleElement(context, valueKey);
        propagateUnit(context, value, selector.get(context));
    }
}

void copyDisplayValueTo(kpm::DTMContext& context, const char* sourceKey,
                        std::initializer_list<const char*> copyKeys) {
    const kpm::DataSet& parameters = context.get_DataSet();
    ElementMemo* const memo = elementMemoOf(parameters);
    SharedElement source(sourceKey, parameters, memo);
    for (const char* copyKey : copyKeys) {
        clsDataElement& copy =
            memo != nullptr ? memo->at(parameters, copyKey) : *ruleElement(context, copyKey);
        copyDisplayValue(context, copy, source.get(context));
    }
}

} // namespace dtm
