/*
 * Trims the zero point along one of two paths that part at the user's choice in cbSelectMethod.
 * One waits on Timer1 and sends command 43 once; the other sends command 151 again and again, each
 * time with an action code that completed reads back to see what was answered. Entering a step can
 * itself start work: stepEntered arms the timer or starts the calibration. From then on completed
 * and Timer1_Timer take turns, answer and next poll, until the device reports the end or the user
 * cancels.
 */
#include "methods/ctlMethodZeroTrim.h"

#include "methods/DeviceMethodSteps.h"
#include "methods/layouts/MethodLayouts.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "kpm/TransactionGroup.h"
#include "ui/Controls.h"

#include <array>

namespace dtm {

namespace {

using namespace zerotrim;

constexpr const char* cmd43Key = "CC043";
constexpr const char* cmd151Key = "CC151";
constexpr int32_t cmd43Delay = 3000;  // ms from the confirmation to command 43
constexpr int32_t pollInterval = 500; // ms from an answer to the next poll
constexpr const char* completion = "IPrivateProcess_OnProcessFinished";

constexpr std::array<std::string_view, 1> extras{"cbSelectMethod"};

const MethodTraits methodTraits =
    methodWindowTraits("ctlMethodZeroTrim", &ctlMethodZeroTrimLayout, "method_zero_trim",
                       "method_zero_trim_tooltip", extras);

} // namespace

ctlMethodZeroTrim::ctlMethodZeroTrim()
    : DeviceMethodWindow(methodTraits, groupCount),
      cbSelectMethod(ui::controlOf<ui::ComboBox>(*this, "cbSelectMethod")),
      Timer1(ui::controlOf<ui::Timer>(*this, "Timer1")) {
    // The timer is connected once here; what a tick does depends on the step in which it arrives.
    Timer1.TimerEvent.connect([this] { Timer1_Timer(); });
    setSteps(zeroTrimSteps(), *this);
}

// The timer is off before the base class does its part, so no tick comes before the first arm().
void ctlMethodZeroTrim::afterInit() {
    stopTimer();
    DeviceMethodWindow::afterInit();
}

// The calibration step opens with 0 as its state, which completed replaces with the number from
// each answer. The error step adds the error text of the command named by m_failedKey, or of
// command 151 while none has been noted.
std::string ctlMethodZeroTrim::stepText(int16_t step, std::string text) {
    if (step == calibrating) {
        return text + "0";
    }
    if (step == communicationError) {
        return text + "  " + item(m_failedKey.empty() ? cmd151Key : m_failedKey).CmdErr;
    }
    return text;
}

void ctlMethodZeroTrim::stepEntered(int16_t step) {
    switch (step) {
    case chooseKind:
        cbSelectMethod.Clear();
        cbSelectMethod.AddItem(engine().text("methods", "cb_text_kind_of_calibration_1"));
        cbSelectMethod.AddItem(engine().text("methods", "cb_text_kind_of_calibration_2"));
        cbSelectMethod.ListIndex(0);
        break;
    case waitingForCmd43:
        arm(cmd43Delay);
        break;
    case calibrating:
        // The first command goes out on entry, so choosing this kind needs no further OK.
        SendCmd151(pciStartCalib);
        break;
    default:
        break;
    }
}

void ctlMethodZeroTrim::cmdOk_Click() {
    switch (get_MethodState()) {
    case idle:
        if (engine().startConditionsMet(true)) {
            ChangeState(started);
        }
        break;
    case started:
        ChangeState(chooseKind);
        break;
    case chooseKind:
        // Entry 0 leads to a confirmation before command 43; any other index starts the
        // calibration at once.
        ChangeState(cbSelectMethod.ListIndex() == 0 ? cmd43Chosen : calibrating);
        break;
    case cmd43Chosen:
        ChangeState(waitingForCmd43);
        break;
    case cmd43Done:
        ChangeState(ended);
        break;
    case calibrationFinished:
        // The step does not change here: completed ends the method when the store has been
        // answered.
        SendCmd151(pciStoreCalibValue);
        break;
    case ended:
    case communicationError:
        ChangeState(idle);
        break;
    default:
        break;
    }
}

// Cancel leaves Timer1 alone. A tick that is still due looks at the step first and sends nothing
// in step ended.
void ctlMethodZeroTrim::cmdCancel_Click() {
    switch (get_MethodState()) {
    case started:
    case chooseKind:
    case cmd43Chosen:
    case waitingForCmd43:
        ChangeState(ended);
        break;
    case calibrating:
        // While calibrating, the method ends without waiting for the answer to the exit command.
        // If the user has gone idle by then, completed only restores the pointer and closes the
        // connection.
        SendCmd151(pciExitCalib);
        ChangeState(ended);
        break;
    case calibrationFinished:
        SendCmd151(pciExitCalib);
        break;
    default:
        break;
    }
}

void ctlMethodZeroTrim::SendCmd43() {
    send(cmd43, cmd43Key, {.write = true}, "SendCmd43");
}

void ctlMethodZeroTrim::SendCmd151(uint8_t action) {
    clsDataElement& command = item(cmd151Key);
    // The action code must be set and notified before the send. It stays in the element, where
    // completed uses it to tell the answers apart.
    command.nParamIndex = action;
    notifyChanged(command);
    send(cmd151, cmd151Key, {.write = true}, "SendCmd151");
}

void ctlMethodZeroTrim::Timer1_Timer() {
    // Stopping makes the timer one-shot. It comes before the send because the answer arms the
    // timer again, and a later stop could undo that.
    stopTimer();
    if (get_MethodState() == waitingForCmd43) {
        SendCmd43();
    } else if (get_MethodState() == calibrating) {
        SendCmd151(pciGetCalibState);
    }
}

void ctlMethodZeroTrim::arm(int32_t milliseconds) {
    Timer1.Interval(milliseconds);
    Timer1.Enabled(true);
}

void ctlMethodZeroTrim::stopTimer() {
    Timer1.Interval(0);
    Timer1.Enabled(false);
}

void ctlMethodZeroTrim::completed(std::size_t index, const std::string& InvokeId,
                                  const vb::Variant& ExtraData) {
    // Unlike the branches for finished work, a poll's answer must not close the connection, so
    // each branch below restores and closes for itself.
    if (engine().ignoredInIdle(completion, "completion " + InvokeId)) {
        engine().restorePointer();
        group(index)->CloseConnection();
        return;
    }
    if (index == cmd43) {
        engine().restorePointer();
        group(cmd43)->CloseConnection();
        if (MethodEngine::succeeded(ExtraData, item(cmd43Key))) {
            engine().trace(completion, "Cmd43 successfull");
            ChangeState(cmd43Done);
        } else {
            engine().reportCommunicationFailure(InvokeId, "Cmd 43");
            // The key is noted before the step changes, because stepText reads it while the error
            // step is being entered.
            m_failedKey = cmd43Key;
            ChangeState(communicationError);
        }
        return;
    }
    clsDataElement& command = item(cmd151Key);
    if (!MethodEngine::succeeded(ExtraData, command)) {
        // The group stays open, as between two polls.
        engine().reportCommunicationFailure(InvokeId, "Cmd151");
        engine().restorePointer();
        m_failedKey = cmd151Key;
        ChangeState(communicationError);
        return;
    }
    switch (command.nParamIndex) {
    case pciStartCalib:
    case pciGetCalibState: {
        engine().trace(completion, "Return Code is pciStartCalib or pciGetCalibState");
        int32_t state = 0;
        try {
            // A value that is no number counts as 0, that is, as not finished, and the polling
            // goes on.
            state = vb::CLng(command.TransientValue, vb::Locale::english());
        } catch (const vb::Error&) {
            state = 0;
        }
        // A state of 40 is shown as the step text followed by 40, and the next poll goes out 500
        // ms later; 255 ends the polling. The connection stays open even then, since a store or
        // exit command still follows.
        if (state == CalibFinishedValue) {
            engine().restorePointer();
            ChangeState(calibrationFinished);
        } else {
            engine().showStepText(engine().text("methods", "txt_zero_trim_State6") +
                                  std::to_string(state));
            arm(pollInterval);
        }
        break;
    }
    case pciStoreCalibValue:
        engine().restorePointer();
        engine().trace(completion, "Return Code is pciStoreCalibValue");
        // Storing and exiting are the last exchanges of a run, so the connection is closed only in
        // these two cases. After a Cancel during calibration the method may already be in step
        // ended and enters it again.
        ChangeState(ended);
        group(cmd151)->CloseConnection();
        break;
    case pciExitCalib:
        engine().restorePointer();
        engine().trace(completion, "Return Code is pciExitCalib");
        ChangeState(ended);
        group(cmd151)->CloseConnection();
        break;
    default:
        break;
    }
}

} // namespace dtm
