/*
 * Rules that correct element values: one clamps a number between two limits, one moves a status
 * output from trip point 2 to trip point 1, and one switches off two terminal functions. Each
 * looks its elements up by key and writes TransientValue directly. The last two announce what they
 * change, while the clamp only returns True, so its caller has to announce the element.
 */
#include "catalogue/RangeRules.h"

#include "base/Convert.h"
#include "catalogue/RuleSupport.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "services/Texts.h"

#include <array>
#include <cstdint>

namespace dtm {

namespace {

constexpr const char* surfaceSection = "surface";
constexpr uint8_t tripPoint1 = 1;
constexpr uint8_t tripPoint2 = 2;
constexpr uint8_t statusOutputOff = 191;
constexpr uint8_t outputFunctionNone = 0;

std::string surfaceText(kpm::DTMContext& context, const char* key) {
    return GetText(context, surfaceSection, key, "text");
}

std::string parameterLabel(kpm::DTMContext& context, const std::string& key) {
    return GetText(context, "parameters", key, "label");
}

// A limit given as a number, or as the key of the element that holds it.
float limitValue(kpm::DTMContext& context, const vb::Variant& limit) {
    const vb::Locale& locale = context.get_Locale();
    // A text is taken as an element key and is not parsed, so "10" would be looked up as an
    // element.
    if (limit.type() == vb::VarType::String) {
        return vb::CSng(ruleElement(context, limit.asString())->TransientValue, locale);
    }
    return vb::CSng(limit, locale);
}

// Sets the element to code (as a byte) and announces it when it held another value.
void switchTo(kpm::DTMContext& context, const char* key, uint8_t code) {
    const auto target = ruleElement(context, key);
    // Announcing runs the rule engine, so an element that already holds the code is left alone and
    // starts no further rules.
    if (!holds(*target, code, context.get_Locale())) {
        target->TransientValue = code;
        notifyElement(context, *target);
    }
}

} // namespace

bool ClampToRange(kpm::DTMContext& context, const std::string& key, const vb::Variant& minimum,
                  const vb::Variant& maximum, const std::string& unitText) {
    const auto target = ruleElement(context, key);
    const float lower = limitValue(context, minimum);
    const float upper = limitValue(context, maximum);
    const vb::Locale& locale = context.get_Locale();

    std::string message = "<" + parameterLabel(context, target->Name) + "> - ";
    const double value = ruleNumber(target->TransientValue, locale);
    // Only values strictly outside move: with limits 2 and 10, 1.5 becomes 2 and 10 itself passes.
    // The lower limit is tested first, so it decides for a value that lies outside both.
    if (value < lower) {
        target->TransientValue = lower;
        message += "  " + surfaceText(context, "hint_parameter_less");
    } else if (value > upper) {
        target->TransientValue = upper;
        message += "  " + surfaceText(context, "hint_parameter_more");
    } else {
        return false;
    }
    const std::string unit = unitText.empty() ? target->UnitString(context) : unitText;
    // The text reads the value back from the element, so the user sees the limit that was stored,
    // not the rejected input.
    message += vb::CStr(target->TransientValue, locale) + " [" + unit + "]\r\n" +
               surfaceText(context, "hint_nearest_value");
    context.MsgBox(message, kpm::mbInformation);
    return true;
}

void CorrectTripPointOrder(kpm::DTMContext& context) {
    const vb::Locale& locale = context.get_Locale();
    const std::array outputs = {
        ruleElement(context, "function_A1"), ruleElement(context, "function_A2"),
        ruleElement(context, "function_D1"), ruleElement(context, "function_D2")};
    // This pass finishes before anything is written: one output on trip point 1 anywhere, even the
    // last, ends the rule.
    for (const auto& output : outputs) {
        if (holds(*output, tripPoint1, locale)) {
            return;
        }
    }
    for (const auto& output : outputs) {
        // With A1 = 0, A2 = 2 and D1 = 2, A2 becomes 1 and D1 keeps 2, because the loop returns
        // after its first correction.
        if (holds(*output, tripPoint2, locale)) {
            output->TransientValue = tripPoint1;
            notifyElement(context, *output);
            context.MsgBox(surfaceText(context, "hint_status_corrected") +
                               parameterLabel(context, output->Name),
                           kpm::mbInformation);
            return;
        }
    }
}

void ResetTerminalFunctions(kpm::DTMContext& context) {
    // The rules started by this change have run before "AO3_function" is looked up and tested.
    switchTo(context, "function_A1", statusOutputOff);
    switchTo(context, "AO3_function", outputFunctionNone);
}

} // namespace dtm
