/*
 * Runs a loop of entering a value, fixing the output at it and entering the next, until Cancel
 * releases the output. OK moves through the steps and sends the fix command, Cancel sends the
 * release, and completed takes the answers to both. The value sits in a data element and in its
 * entry control, which resetValue sets back together before the first entry and before each later
 * one.
 */
#include "methods/ctlMethodTestRange.h"

#include "methods/DeviceMethodSteps.h"
#include "methods/layouts/MethodLayouts.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "kpm/TransactionGroup.h"
#include "ui/ctlParameter.h"

#include <array>

namespace dtm {

namespace {

using namespace looptest;

// Fixing and releasing have separate command elements, so completed can judge each answer by its
// own element.
constexpr const char* fixKey = "CC066/";
constexpr const char* unfixKey = "CC066_unfix/";
constexpr const char* valueKey = "CC066/value";
constexpr const char* completion = "IPrivateProcess_OnProcessFinished";

constexpr std::array<std::string_view, 1> extras{"ctlParameter(0)"};

const MethodTraits methodTraits =
    methodWindowTraits("ctlMethodTestRange", &ctlMethodTestRangeLayout, "method_test_range",
                       "method_test_range_hlp", extras);

} // namespace

ctlMethodTestRange::ctlMethodTestRange()
    : DeviceMethodWindow(methodTraits, groupCount),
      valueControl(ui::controlOf<ui::ctlParameter>(*this, "ctlParameter", 0)) {
    setSteps(testRangeSteps(), *this);
}

void ctlMethodTestRange::resetValue() {
    item(valueKey).TransientValue = vb::Variant(0.0f);
    valueControl.put_Value(vb::Variant(0.0f));
}

void ctlMethodTestRange::cmdOk_Click() {
    switch (get_MethodState()) {
    case idle:
        resetValue();
        if (engine().startConditionsMet(true)) {
            ChangeState(started);
        }
        break;
    case started:
        ChangeState(enterValue);
        break;
    case enterValue:
        // A fixed loop current drives the plant: it is the value the user typed or nothing.
        if (entryAccepted(valueControl, valueKey)) {
            ChangeState(outputFixed);
            FixOutputs();
        }
        break;
    case outputFixed:
        // No release is sent here: the output stays at the former value while the user types the
        // next one.
        resetValue();
        ChangeState(enterValue);
        break;
    case released:
        ChangeState(idle);
        break;
    default:
        break;
    }
}

// In step started nothing has been fixed yet, so Cancel may go idle directly. Entering a value
// does need the release, because that step is also reached from outputFixed with the output still
// held.
void ctlMethodTestRange::cmdCancel_Click() {
    switch (get_MethodState()) {
    case started:
        ChangeState(idle);
        break;
    case enterValue:
    case outputFixed:
        release();
        break;
    default:
        break;
    }
}

void ctlMethodTestRange::release() {
    // Step and text are saved before ChangeState replaces them. The text is needed too, since
    // completed may have put the fixed value into it, which the step's own text does not hold.
    const int16_t from = get_MethodState();
    const std::string text = engine().shownStepText();
    ChangeState(releasing);
    if (!UnfixOutputs()) {
        ChangeState(from);
        engine().showStepText(text);
    }
}

void ctlMethodTestRange::FixOutputs() {
    send(fix, fixKey, {.write = true, .flag1 = false}, "FixOutputs");
}

// The result tells release() whether a completion can be expected; on false it has to restore the
// former step itself.
bool ctlMethodTestRange::UnfixOutputs() {
    return send(unfix, unfixKey, {.write = true, .flag1 = false}, "UnfixOutputs");
}

void ctlMethodTestRange::completed(std::size_t index, const std::string& InvokeId,
                                   const vb::Variant& ExtraData) {
    // The job is deleted and the connection closed whatever the outcome, ahead of the returns
    // below.
    engine().restorePointer();
    group(index)->DeleteJob();
    group(index)->CloseConnection();
    if (engine().ignoredInIdle(completion, "completion " + InvokeId)) {
        return;
    }
    if (index == unfix) {
        if (!MethodEngine::succeeded(ExtraData, item(unfixKey))) {
            engine().reportCommunicationFailure(InvokeId, "UnfixOutputs");
            ChangeState(idle);
            return;
        }
        engine().trace(completion, "UnfixOutouts successfull");
        ChangeState(released);
        return;
    }
    if (!MethodEngine::succeeded(ExtraData, item(fixKey))) {
        engine().reportCommunicationFailure(InvokeId, "FixOutputs");
        ChangeState(idle);
        return;
    }
    ChangeState(outputFixed);
    std::string shown;
    // A value that cannot be converted leaves a gap in the text and does not stop the step. With
    // 50 in the entry, the placeholder becomes 50, written in the user's locale.
    try {
        shown = vb::CStr(valueControl.get_Value(), GetDTMContext().get_Locale());
    } catch (const vb::Error&) {
        shown.clear();
    }
    // This has to follow ChangeState, which would otherwise put the step's plain text over the one
    // with the value.
    engine().showStepText(
        replaceAll(engine().text("methods", "txt_test_range_State3"), "<RESERVED>", shown));
}

} // namespace dtm
