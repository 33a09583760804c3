#include "catalogue/UserChangeRules.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "catalogue/ChangeDispatch.h"
#include "catalogue/DeviceReadRules.h"
#include "catalogue/OutputOrder.h"
#include "catalogue/PulseOutputs.h"
#include "catalogue/RangeRules.h"
#include "catalogue/RuleSupport.h"
#include "catalogue/TubeSizing.h"
#include "catalogue/UnitLists.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "services/Texts.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace dtm {

namespace {

constexpr const char* zeroCurrentKey = "CMD140/current_zero_pct";
constexpr const char* hundredCurrentKey = "CMD140/current_hundred_pct";
constexpr const char* maxCurrentKey = "CMD140/current_max";
constexpr const char* errorCurrentKey = "CMD140/current_error";

constexpr int16_t currentSpan = 4;        // mA between the 0 % and the 100 % current at least
constexpr double currentStep = 0.1;       // mA by which a current is moved off its neighbour
constexpr double exemptErrorCurrent = 22; // an error current above every other current
constexpr int16_t cutoffStep = 1;         // percent

struct UserRule {
    std::vector<std::string_view> keys;
    UserChangeAction action;
};

double numberOf(kpm::DTMContext& context, const clsDataElement& source) {
    return ruleNumber(source.TransientValue, context.get_Locale());
}

double numberOf(kpm::DTMContext& context, const char* key) {
    return numberOf(context, *ruleElement(context, key));
}

// current plus step in the kind VB's arithmetic with a 16-bit integer gives: an integer, a
// long, a single, a decimal stays what it is, a text or a double becomes a double. vb::Error 6
// when the result does not fit its kind.
vb::Variant offsetBy(kpm::DTMContext& context, const vb::Variant& current, int16_t step) {
    const vb::Locale& locale = context.get_Locale();
    switch (current.type()) {
    case vb::VarType::Empty:
    case vb::VarType::Boolean:
    case vb::VarType::Byte:
    case vb::VarType::Integer:
        return vb::CInt(vb::Variant(static_cast<int32_t>(vb::CInt(current, locale)) + step),
                        locale);
    case vb::VarType::Long: {
        const int64_t sum = static_cast<int64_t>(current.asLong()) + step;
        if (sum < std::numeric_limits<int32_t>::min() ||
            sum > std::numeric_limits<int32_t>::max()) {
            vb::raise(vb::errOverflow);
        }
        return static_cast<int32_t>(sum);
    }
    case vb::VarType::Single:
        return vb::CSng(vb::Variant(static_cast<double>(current.asSingle()) + step), locale);
    case vb::VarType::Decimal:
        return vb::CDec(vb::Variant(current.asDecimal().toDouble() + step), locale);
    default: {
        const double sum = vb::CDbl(current, locale) + step;
        if (!std::isfinite(sum)) {
            vb::raise(vb::errOverflow);
        }
        return sum;
    }
    }
}

// The user is told what was corrected: an information box with a text of section "surface".
void tell(kpm::DTMContext& context, const char* hintKey) {
    context.MsgBox(GetText(context, "surface", hintKey, "text"), kpm::mbInformation);
}

// Writes the correction, announces the corrected element, then tells the user.
void correct(kpm::DTMContext& context, clsDataElement& target, vb::Variant value,
             const char* hintKey) {
    target.TransientValue = std::move(value);
    notifyElement(context, target);
    tell(context, hintKey);
}

// The pulse value of P and then of P2 brought within its limits; each one moved is announced.
void checkBothPulseValues(kpm::DTMContext& context) {
    for (const PulseOutputKeys* output : {&pulseOutputP, &pulseOutputP2}) {
        if (CheckPulseValueRange(context, output->value)) {
            NotifyChanged(context, output->value);
        }
    }
}

// The cutoff value as a whole number, a half to the even neighbour. Not announced: the change
// being processed is its own.
void roundCutoff(kpm::DTMContext& context, clsDataElement& cutoff) {
    cutoff.TransientValue = vb::CInt(cutoff.TransientValue, context.get_Locale());
}

void onTerminalType(kpm::DTMContext& context, clsDataElement&) {
    ResetTerminalFunctions(context);
    ClearToleratedCommandErrors(context, "AO3_function");
}

void onStatusFunction(kpm::DTMContext& context, clsDataElement&) {
    CorrectTripPointOrder(context);
    ReinsertOutputFunctions(context.get_DataSet());
}

void onCutoffOn(kpm::DTMContext& context, clsDataElement& cutoffOn) {
    roundCutoff(context, cutoffOn);
    const auto cutoffOff = ruleElement(context, "CMD134/cutoff_off");
    if (numberOf(context, cutoffOn) >= numberOf(context, *cutoffOff)) {
        correct(context, cutoffOn, offsetBy(context, cutoffOff->TransientValue, -cutoffStep),
                "cutoff_on_corrected");
    }
}

void onCutoffOff(kpm::DTMContext& context, clsDataElement& cutoffOff) {
    roundCutoff(context, cutoffOff);
    const auto cutoffOn = ruleElement(context, "CMD134/cutoff_on");
    if (numberOf(context, cutoffOff) <= numberOf(context, *cutoffOn)) {
        correct(context, cutoffOff, offsetBy(context, cutoffOn->TransientValue, cutoffStep),
                "cutoff_off_corrected");
    }
}

void onTubeDiameter(kpm::DTMContext& context, clsDataElement& diameter) {
    SizeSensorFromDiameter(vb::CInt(diameter.TransientValue, context.get_Locale()), context);
    checkBothPulseValues(context);
}

// The second step may undo the first: an I0 raised above the error current can come closer
// than 4 mA to I100 again.
void onZeroCurrent(kpm::DTMContext& context, clsDataElement& zero) {
    const auto hundred = ruleElement(context, hundredCurrentKey);
    if (numberOf(context, *hundred) - numberOf(context, zero) < currentSpan) {
        correct(context, zero, offsetBy(context, hundred->TransientValue, -currentSpan),
                "hint_I_zero_adapted");
    }
    const double error = numberOf(context, errorCurrentKey);
    if (error != exemptErrorCurrent && error >= numberOf(context, zero)) {
        correct(context, zero, error + currentStep, "hint_I_zero_bigger_then_I_error");
    }
}

// Likewise, an I100 lowered below Imax can come closer than 4 mA to I0 again.
void onHundredCurrent(kpm::DTMContext& context, clsDataElement& hundred) {
    const auto zero = ruleElement(context, zeroCurrentKey);
    if (numberOf(context, hundred) - numberOf(context, *zero) < currentSpan) {
        correct(context, hundred, offsetBy(context, zero->TransientValue, currentSpan),
                "hint_I_hundred_bigger_then_I_zero");
    }
    const double highest = numberOf(context, maxCurrentKey);
    if (numberOf(context, hundred) >= highest) {
        correct(context, hundred, highest - currentStep, "hint_I_hundred_bigger_then_I_max");
    }
}

void onMaxCurrent(kpm::DTMContext& context, clsDataElement& highest) {
    const double hundred = numberOf(context, hundredCurrentKey);
    if (numberOf(context, highest) <= hundred) {
        correct(context, highest, hundred + currentStep, "hint_I_max_corrected");
    }
}

void onErrorCurrent(kpm::DTMContext& context, clsDataElement& error) {
    const double errorCurrent = numberOf(context, error);
    if (errorCurrent == exemptErrorCurrent) {
        return;
    }
    const double zero = numberOf(context, zeroCurrentKey);
    if (zero <= errorCurrent) {
        correct(context, error, zero - currentStep, "hint_I_error_corrected");
    }
}

void onPulseValue(kpm::DTMContext& context, clsDataElement& value) {
    if (CheckPulseValueRange(context, value.Name)) {
        notifyElement(context, value);
    }
}

void onPulseWidth(kpm::DTMContext& context, clsDataElement& width) {
    if (CheckPulseWidthRange(context, width.Name)) {
        notifyElement(context, width);
    }
}

void onPulseType(kpm::DTMContext& context, const PulseOutputKeys& output) {
    OnPulseTypeChanged(context, output.type, output.value, output.unit);
    BuildPulseUnitList(context, output.unit, output.type);
    NotifyChanged(context, output.value);
    NotifyChanged(context, output.unit);
}

void onPulseControl(kpm::DTMContext& context, const PulseOutputKeys& output) {
    ResetPulseWidth(context, output.width);
    NotifyChanged(context, output.width);
    if (CheckPulseValueRange(context, output.value)) {
        NotifyChanged(context, output.value);
    }
}

void onRangeEnd(kpm::DTMContext& context, clsDataElement&) {
    // Not announced again: the change being processed is the range end's own.
    ClampToRange(context, "UC015/flow_urv", vb::Variant("UC014/sensor_min_span"),
                 vb::Variant("UC014/sensor_upper_limit"), "");
    checkBothPulseValues(context);
}

// Every element shown with a fixed number of decimal places is announced, so that the windows
// show it again with the new number.
void onDecimalPlaces(kpm::DTMContext& context, clsDataElement&) {
    kpm::DataSet& parameters = context.get_DataSet();
    for (const kpm::DataSet::ElementPtr& item : parameters.Elements()) {
        clsDataElement& shown = element(*item);
        if (shown.FixedDecimalPlaces) {
            parameters.NotifyParameterChanged(shown, "");
        }
    }
}

const std::vector<UserRule>& userRules() {
    static const std::vector<UserRule> rules = {
        {{"CMD132/type_of_terminal_A1"}, onTerminalType},
        {{"function_A1", "function_A2", "function_D1", "function_D2"}, onStatusFunction},
        {{"CMD134/cutoff_on"}, onCutoffOn},
        {{"CMD134/cutoff_off"}, onCutoffOff},
        {{"CMD130/tube_diameter"}, onTubeDiameter},
        {{zeroCurrentKey}, onZeroCurrent},
        {{hundredCurrentKey}, onHundredCurrent},
        {{maxCurrentKey}, onMaxCurrent},
        {{errorCurrentKey}, onErrorCurrent},
        {{pulseOutputP.value, pulseOutputP2.value}, onPulseValue},
        {{pulseOutputP.width, pulseOutputP2.width}, onPulseWidth},
        {{pulseOutputP.type},
         [](kpm::DTMContext& context, clsDataElement&) { onPulseType(context, pulseOutputP); }},
        {{pulseOutputP2.type},
         [](kpm::DTMContext& context, clsDataElement&) { onPulseType(context, pulseOutputP2); }},
        {{pulseOutputP.ctrl},
         [](kpm::DTMContext& context, clsDataElement&) { onPulseControl(context, pulseOutputP); }},
        {{pulseOutputP2.ctrl},
         [](kpm::DTMContext& context, clsDataElement&) { onPulseControl(context, pulseOutputP2); }},
        {{"UC015/flow_urv"}, onRangeEnd},
        {{"DecPlacesCount"}, onDecimalPlaces},
    };
    return rules;
}

} // namespace

void OnUserChange(kpm::DTMContext& context, clsDataElement& element) {
    if (const UserChangeAction action = UserChangeActionOf(element.Name); action != nullptr) {
        action(context, element);
    }
}

std::vector<std::string_view> UserChangeKeys() {
    return ruleKeysOf(userRules());
}

UserChangeAction UserChangeActionOf(std::string_view key) {
    const UserRule* rule = findRuleRow(userRules(), key);
    return rule != nullptr ? rule->action : nullptr;
}

} // namespace dtm
