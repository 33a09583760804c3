/*
 * Reads the protection state, lets the user pick another and writes it, asking for the password
 * only when the protection is to go off. OK starts an exchange through SendCmd15 or SendCmd150,
 * and completed takes its result and chooses the next step. The device's state and the wanted
 * state live in two data elements: the read copies the first into the second, the user edits the
 * second, and cmdOk_Click compares them to decide whether a write is needed.
 */
#include "methods/ctlMethodProtection.h"

#include "methods/DeviceMethodSteps.h"
#include "methods/layouts/MethodLayouts.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "kpm/TransactionGroup.h"
#include "ui/ctlParameter.h"

#include <array>
#include <optional>

namespace dtm {

namespace {

using namespace protection;

constexpr const char* cmd15Key = "UC015/";
constexpr const char* deviceStateKey = "UC015/password_control";
constexpr const char* cmd150Key = "SC150/";
constexpr const char* wantedStateKey = "OY811/euryhrma_control";

// The number in parentheses is the index that the constructor passes to controlOf: 0 for the
// state, 1 for the password.
constexpr std::array<std::string_view, 2> extras{"ctlParameter(0)", "ctlParameter(1)"};

const MethodTraits methodTraits =
    methodWindowTraits("ctlMethodProtection", &ctlMethodProtectionLayout, "method_protection",
                       "method_protection_tooltip", extras);

// The number that a state element holds; none when it holds no number.
std::optional<int32_t> stateOf(const clsDataElement& element) {
    // The conversion throws when the value is no number. The resulting none equals neither 0 nor
    // 1, so callers can compare without a test of their own.
    try {
        return vb::CLng(element.TransientValue, vb::Locale::english());
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

} // namespace

ctlMethodProtection::ctlMethodProtection()
    : DeviceMethodWindow(methodTraits, groupCount),
      stateControl(ui::controlOf<ui::ctlParameter>(*this, "ctlParameter", 0)),
      passwordControl(ui::controlOf<ui::ctlParameter>(*this, "ctlParameter", 1)) {
    setSteps(protectionSteps(), *this);
}

void ctlMethodProtection::stepEntered(int16_t step) {
    if (step == enterPassword) {
        // The password control starts from 0 at every entry.
        clsDataElement& password = item(passwordKey);
        password.TransientValue = vb::Variant(int32_t{0});
        notifyChanged(password);
    } else if (step == writeFailed) {
        // The reason for the failure is known only after the exchange, so the command's error text
        // is shown as the step text.
        engine().showStepText(item(cmd150Key).CmdErr);
    }
}

void ctlMethodProtection::cmdOk_Click() {
    switch (get_MethodState()) {
    case idle:
        // No connection test: without one the read does not start and says so.
        if (engine().startConditionsMet(false)) {
            SendCmd15();
        }
        break;
    case chooseState: {
        const std::optional<int32_t> wanted = stateOf(item(wantedStateKey));
        // Equal states end the method without a write. With the device at 1, a wanted 0 asks for
        // the password first; with the device at 0, a wanted 1 is written at once.
        if (wanted == stateOf(item(deviceStateKey))) {
            ChangeState(idle);
        } else if (wanted == 0) {
            ChangeState(enterPassword);
        } else {
            SendCmd150();
        }
        break;
    }
    case enterPassword:
        // The password that the user typed, or nothing.
        if (entryAccepted(passwordControl, passwordKey)) {
            SendCmd150();
        }
        break;
    case switchedOn:
    case switchedOff:
    case writeFailed:
        ChangeState(idle);
        break;
    default:
        break;
    }
}

// Cancel also works while a write started from one of these steps is under way; completed then
// finds the method idle and drops the answer.
void ctlMethodProtection::cmdCancel_Click() {
    if (get_MethodState() == chooseState || get_MethodState() == enterPassword) {
        ChangeState(idle);
    }
}

// The step stays idle while this read runs; completed moves on to step 1.
void ctlMethodProtection::SendCmd15() {
    send(cmd15, cmd15Key, {.traceBegin = true}, "SendCmd15");
}

void ctlMethodProtection::SendCmd150() {
    send(cmd150, cmd150Key, {.write = true, .traceBegin = true}, "SendCmd150");
}

void ctlMethodProtection::completed(std::size_t index, const std::string& InvokeId,
                                    const vb::Variant& ExtraData) {
    // Pointer and connection are put back before any test, so that every early return below leaves
    // them restored.
    engine().restorePointer();
    group(index)->CloseConnection();
    // This branch must stay ahead of ignoredInIdle: the method is still idle when the read
    // completes, and the test would discard the answer.
    if (index == cmd15) {
        // The read that step 0 itself awaits: it claims the flag when it succeeds.
        if (!MethodEngine::succeeded(ExtraData, item(cmd15Key))) {
            engine().reportCommunicationFailure(InvokeId, "Cmd15");
            ChangeState(idle);
            return;
        }
        ChangeState(chooseState);
        clsDataElement& wanted = item(wantedStateKey);
        // Starting from the device's state means that OK without a change finds both equal and
        // writes nothing.
        wanted.TransientValue = item(deviceStateKey).TransientValue;
        notifyChanged(wanted);
        engine().trace("IPrivateProcess_OnProcessFinished", "Cmd15 successfull");
        return;
    }
    // A write that the user left with Cancel: the method is idle and may not move on.
    if (engine().ignoredInIdle("IPrivateProcess_OnProcessFinished", "completion " + InvokeId)) {
        return;
    }
    if (!MethodEngine::succeeded(ExtraData, item(cmd150Key))) {
        engine().reportCommunicationFailure(InvokeId, "Cmd150");
        // Entering writeFailed makes stepEntered show the error text of command 150.
        ChangeState(writeFailed);
        return;
    }
    // The closing step follows the wanted state: 1 reports the protection as on, any other value
    // as off.
    if (stateOf(item(wantedStateKey)) == 1) {
        ChangeState(switchedOn);
        engine().trace("IPrivateProcess_OnProcessFinished", "Password is now enabled");
    } else {
        ChangeState(switchedOff);
        engine().trace("IPrivateProcess_OnProcessFinished", "Password is now disabled");
    }
}

} // namespace dtm
