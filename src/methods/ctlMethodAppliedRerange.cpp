/*
 * Measures the applied flow, lets the user accept it, and writes it to the device with command 36.
 * OK in applyFlow sends command 1, whose completion opens the choice; accepting sends command 36,
 * and its success starts a one-second timer that sends command 15 as the read-back. Sending does
 * not change the step: completed() does that when the answer arrives. The paths through choose and
 * Cancel meet in the step end, from which OK returns to idle.
 */
#include "methods/ctlMethodAppliedRerange.h"

#include "methods/DeviceMethodSteps.h"
#include "methods/layouts/MethodLayouts.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/GuiManager.h"
#include "kpm/TransactionGroup.h"
#include "ui/Controls.h"

#include <array>

namespace dtm {

namespace {

using namespace rerange;

constexpr const char* cmd1Key = "UC001_observe/";
constexpr const char* flowKey = "UC001_observe/flow_value";
constexpr const char* currentKey = "CMD140/current_hundred_pct";
constexpr const char* cmd36Key = "CC036";
constexpr const char* cmd15Key = "UC015/";
constexpr int32_t readBackDelay = 1000; // ms from command 36 to the read-back
constexpr const char* completion = "IPrivateProcess_OnProcessFinished";

constexpr std::array<std::string_view, 1> extras{"cbapplied_rerange"};

const MethodTraits methodTraits =
    methodWindowTraits("ctlMethodAppliedRerange", &ctlMethodAppliedRerangeLayout,
                       "method_applied_rerange", "method_applied_rerange_tooltip", extras);

} // namespace

ctlMethodAppliedRerange::ctlMethodAppliedRerange()
    : DeviceMethodWindow(methodTraits, groupCount),
      cbapplied_rerange(ui::controlOf<ui::ComboBox>(*this, "cbapplied_rerange")),
      Timer1(ui::controlOf<ui::Timer>(*this, "Timer1")) {
    // The timer stays idle until a successful command 36 gives it an interval and enables it.
    Timer1.Interval(0);
    Timer1.TimerEvent.connect([this] { Timer1_Timer(); });
    setSteps(appliedRerangeSteps(), *this);
}

void ctlMethodAppliedRerange::afterInit() {
    InitLanguageDependedControls(GetDTMContext().get_GuiManager().get_LanguageId());
    DeviceMethodWindow::afterInit();
}

std::string ctlMethodAppliedRerange::valueText(const vb::Variant& value) const {
    // A value that cannot be converted gives "", so that the error does not break off a step
    // change or a completion halfway.
    try {
        return vb::CStr(value, GetDTMContext().get_Locale());
    } catch (const vb::Error&) {
        return {};
    }
}

std::string ctlMethodAppliedRerange::stepText(int16_t step, std::string text) {
    if (step == applyFlow) {
        return replaceAll(std::move(text), "<RESERVED>",
                          valueText(item(currentKey).TransientValue));
    }
    return text;
}

void ctlMethodAppliedRerange::stepEntered(int16_t step) {
    if (step == choose) {
        // Emptied first because measuring again enters this step again and would otherwise add the
        // three entries a second time. Their order matters: cmdOk_Click compares the ListIndex
        // with acceptFlow, measureAgain and endWithoutWriting.
        cbapplied_rerange.Clear();
        for (const char* key : {"cb_text_applied_rerange_0", "cb_text_applied_rerange_1",
                                "cb_text_applied_rerange_2"}) {
            cbapplied_rerange.AddItem(engine().text("methods", key));
        }
        cbapplied_rerange.ListIndex(0);
    } else if (step == cmd36Failed) {
        // Replaces the step text with the error text held by the command's own element, which
        // tells more than the general communication message.
        engine().showStepText(item(cmd36Key).CmdErr);
    }
}

void ctlMethodAppliedRerange::cmdOk_Click() {
    switch (get_MethodState()) {
    case idle:
        if (engine().startConditionsMet(true)) {
            ChangeState(started);
        }
        break;
    case started:
    // After a failed command 36 the method goes back to applying the flow, so the value is
    // measured anew before it can be written again.
    case cmd36Failed:
        ChangeState(applyFlow);
        break;
    case applyFlow:
        SendCmd1();
        break;
    case choose:
        switch (cbapplied_rerange.ListIndex()) {
        case acceptFlow:
            SendCmd36();
            break;
        case measureAgain:
            // The step stays at choose while the new measurement runs; its completion enters
            // choose again with fresh values.
            SendCmd1();
            break;
        case endWithoutWriting:
            ChangeState(end);
            break;
        default:
            break;
        }
        break;
    case end:
        ChangeState(idle);
        break;
    default:
        break;
    }
}

void ctlMethodAppliedRerange::cmdCancel_Click() {
    if (get_MethodState() == applyFlow || get_MethodState() == choose) {
        // Cancel goes to end and not straight to idle, so the closing step is still shown and the
        // flag is kept until OK is pressed there.
        ChangeState(end);
    }
}

void ctlMethodAppliedRerange::SendCmd1() {
    send(cmd1, cmd1Key, {.traceBegin = true}, "SendCmd1");
}

void ctlMethodAppliedRerange::SendCmd15() {
    send(cmd15, cmd15Key, {.traceBegin = true}, "SendCmd15");
}

void ctlMethodAppliedRerange::SendCmd36() {
    // The one command of this method sent as a write; commands 1 and 15 keep the default and read.
    send(cmd36, cmd36Key, {.write = true, .traceBegin = true}, "SendCmd36");
}

void ctlMethodAppliedRerange::Timer1_Timer() {
    // Stopped before the idle check, so that each start gives one tick and a late tick also leaves
    // the timer off.
    Timer1.Enabled(false);
    Timer1.Interval(0);
    if (engine().ignoredInIdle("Timer1_Timer", "tick")) {
        return;
    }
    SendCmd15();
}

void ctlMethodAppliedRerange::completed(std::size_t index, const std::string& InvokeId,
                                        const vb::Variant& ExtraData) {
    // Pointer, job and connection are put back before the idle check, because a completion that
    // arrives too late for its step still has to release them. It also leaves the connection
    // closed before a later step sends the next command.
    engine().restorePointer();
    group(index)->DeleteJob();
    group(index)->CloseConnection();
    if (engine().ignoredInIdle(completion, "completion " + InvokeId)) {
        return;
    }
    switch (index) {
    case cmd1:
        if (!MethodEngine::succeeded(ExtraData, item(flowKey))) {
            engine().reportCommunicationFailure(InvokeId, "Cmd1");
            ChangeState(end);
            return;
        }
        // The step is entered before the text is composed, so that the measured values shown below
        // are not replaced by anything the step change puts on the screen.
        ChangeState(choose);
        engine().trace(completion, "Cmd1 successfull");
        {
            clsDataElement& flow = item(flowKey);
            std::string text = engine().text("methods", "txt_applied_rerange_state3");
            // The three places take the measured flow, its unit and the present value of
            // currentKey, so the user can compare them before choosing.
            text = replaceAll(std::move(text), "<RESERVED1>", valueText(flow.TransientValue));
            text = replaceAll(std::move(text), "<RESERVED2>", flow.UnitString(GetDTMContext()));
            text = replaceAll(std::move(text), "<RESERVED3>",
                              valueText(item(currentKey).TransientValue));
            engine().showStepText(text);
        }
        break;
    case cmd15:
        if (!MethodEngine::succeeded(ExtraData, item(cmd15Key))) {
            engine().reportCommunicationFailure(InvokeId, "Cmd15");
        } else {
            engine().trace(completion, "Cmd15 successfull");
        }
        // Both outcomes lead to end: command 36 has already succeeded by now, so a failed
        // read-back is reported but does not undo or repeat the write.
        ChangeState(end);
        break;
    default:
        // This is the completion of command 36, the group left over by the two cases above. On
        // failure the step change comes after the message and shows the element's error text.
        if (!MethodEngine::succeeded(ExtraData, item(cmd36Key))) {
            engine().reportCommunicationFailure(InvokeId, "CMD 36");
            ChangeState(cmd36Failed);
            return;
        }
        engine().trace(completion, "CMD 36 successfull");
        // No step change here: the method waits readBackDelay, 1000 ms, then Timer1_Timer sends
        // command 15 and that completion enters end.
        Timer1.Interval(readBackDelay);
        Timer1.Enabled(true);
        break;
    }
}

} // namespace dtm
