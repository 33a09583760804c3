/*
 * Runs a device method as a state machine over its step table: a change of step updates the
 * buttons, text, progress bar, extra controls and icon. ChangeState() is the centre; it asks the
 * method's hooks before and after the screen changes and stores the new step last. The running
 * flag in the data set keeps two methods from running at once, and m_holdsFlag records whether
 * this engine is the one that set it. The engine also sends commands, matches completions to
 * groups and judges their results. Step 0 is idle: the flag is released, the icon timer is off and
 * the window may close.
 */
#include "methods/MethodEngine.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/UserInfo.h"
#include "kpm/TransactionGroup.h"
#include "services/ProgramFiles.h"
#include "services/Texts.h"
#include "services/Trace.h"
#include "ui/Controls.h"
#include "ui/Pictures.h"

#include <utility>

namespace dtm {

namespace {

constexpr int32_t iconInterval = 500; // ms between two icons while a method runs
constexpr const char* commonUse = "common_use";
constexpr const char* methods = "methods";

std::filesystem::path iconFile(int number) {
    return programFolder() / "Resources" / ("Comm" + std::to_string(number) + ".ico");
}

} // namespace

MethodEngine::MethodEngine(std::string windowName, std::vector<MethodStep> steps, Controls controls,
                           MethodSteps& method, ContextSource context)
    : m_windowName(std::move(windowName)), m_steps(std::move(steps)),
      m_controls(std::move(controls)), m_method(method), m_context(std::move(context)) {}

// Negative states are stored as 0, so -1 counts as idle.
void MethodEngine::put_MethodState(int16_t state) {
    m_MethodState = state < 0 ? int16_t{0} : state;
}

// While enteringStep() and stepEntered() run, m_MethodState normally still holds the step being
// left, because the new one is stored at the end. A step that stepEntered() set itself would be
// overwritten there.
void MethodEngine::ChangeState(int16_t NewState) {
    trace("IDDMethod_ChangeState", "NewState = " + std::to_string(NewState));
    if (NewState == 0) {
        ResetRunningFlag();
        setIdleScreen();
    } else if (NewState > 0 && NewState <= lastStep()) {
        // The method can refuse the step; the screen and the flag are then left alone and the
        // state is not stored here.
        if (!m_method.enteringStep(NewState)) {
            return;
        }
        const MethodStep& row = m_steps[static_cast<std::size_t>(NewState)];
        if (row.claimsFlag) {
            // The flag is claimed before anything is drawn, so a refused start leaves the screen
            // unchanged and the state at 0.
            if (!SetRunningFlag()) {
                put_MethodState(0);
                return;
            }
            setStepScreen(NewState);
            m_controls.PictureBox->ToolTipText(text(commonUse, "method_icon_tooltip_state_not_0"));
            m_controls.IconTimer->Interval(iconInterval);
            m_controls.IconTimer->Enabled(true);
        } else {
            setStepScreen(NewState);
        }
        m_method.stepEntered(NewState);
    }
    put_MethodState(NewState);
}

// Entering a claiming step again while this engine holds the flag succeeds, so a method can return
// to step 1. Only a flag that is set without m_holdsFlag blocks the start.
bool MethodEngine::SetRunningFlag() {
    clsDataElement& flag = flagElement();
    if (!m_holdsFlag && flag.TransientValue == vb::Variant(true)) {
        message(commonUse, "unable_to_start_method", kpm::mbExclamation);
        return false;
    }
    flag.TransientValue = vb::Variant(true);
    m_holdsFlag = true;
    return true;
}

// Does nothing unless this engine set the flag, so going idle cannot clear the flag of another
// running method.
void MethodEngine::ResetRunningFlag() {
    if (!m_holdsFlag) {
        return;
    }
    flagElement().TransientValue = vb::Variant(false);
    m_holdsFlag = false;
}

// The state is set directly first, then ChangeState(0) draws the idle screen.
void MethodEngine::start() {
    m_MethodState = 0;
    ChangeState(0);
}

// The checks stop at the first failure, so the user gets one message at most. The connection is
// looked at only when the method needs it.
bool MethodEngine::startConditionsMet(bool needsConnection) {
    kpm::DTMContext& ctx = *context();
    if (ctx.get_UserInfo().UserLevel() < ulLevel2) {
        message(commonUse, "error_user_level_too_low", kpm::mbExclamation);
        return false;
    }
    if (needsConnection && !ctx.get_CommunicationManager().IsOnline()) {
        message(commonUse, "error_during_connection", kpm::mbExclamation);
        return false;
    }
    return true;
}

bool MethodEngine::mayClose() {
    if (m_MethodState == 0) {
        return true;
    }
    message(commonUse, "err_cant_terminate_method_in_process", kpm::mbOkOnly);
    trace("ExitControls", "MethodeState > 0, ReturnValue = FALSE, Method in process");
    return false;
}

// Unlike ChangeState(0) this leaves the controls alone and shows no message.
void MethodEngine::terminate() {
    // Resetting the flag reaches the data set through the context, so it is tried only while there
    // is one.
    if (m_holdsFlag && context() != nullptr) {
        try {
            ResetRunningFlag();
        } catch (const vb::Error&) {
            // The clean-up of a window being destroyed goes on whatever the data set says.
        }
    }
    // Repeated because the reset above may have been skipped or have thrown before it cleared the
    // member.
    m_holdsFlag = false;
    m_MethodState = 0;
}

void MethodEngine::iconTick() {
    if (ignoredInIdle("IconTimer_Timer", "tick")) {
        return;
    }
    setIcon(m_iconCounter, nullptr);
    // Steps through 1, 2, 3, 4 and back to 1: 3 % 4 + 1 is 4, and 4 % 4 + 1 is 1.
    m_iconCounter = m_iconCounter % 4 + 1;
}

// For events that can still arrive after the method went idle, such as a timer tick; true tells
// the caller to drop the event.
bool MethodEngine::ignoredInIdle(const std::string& procedure, const std::string& what) {
    if (m_MethodState != 0) {
        return false;
    }
    trace(procedure, what + " ignored in step 0");
    return true;
}

bool MethodEngine::sendCommand(kpm::TransactionGroup& group, kpm::IPrivateDataElement& element,
                               const SendOptions& options, kpm::IPrivateProcess* callback,
                               const std::string& procedure) {
    if (options.traceBegin) {
        trace(procedure, "Begin");
    }
    // The request is added only when the connection opened. Execution is attempted either way, and
    // its result alone decides whether the send counts as started.
    if (group.OpenConnection() == kpm::TransactionGroup::connectionOpened) {
        group.AddDataExchangeRequest(element, options.write);
        trace(procedure, "OpenConnection succeeded");
    }
    if (group.ExecuteDataExchangeRequests(callback, options.flag1, options.flag2) != 0) {
        message(commonUse, "error_during_connection", kpm::mbOkOnly);
        trace(procedure, "ExecuteDataExchangeRequests failed");
        return false;
    }
    trace(procedure, "ExecuteDataExchangeRequests succeeded");
    // The hourglass stays after the return, since the job finishes later; restorePointer() has to
    // be called once it has.
    m_controls.window->MousePointer(ui::MousePointer::Hourglass);
    return true;
}

std::optional<std::size_t> MethodEngine::owningGroup(std::span<kpm::TransactionGroup* const> groups,
                                                     const std::string& invokeId) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Null entries are skipped but keep their place, so the index returned still fits the
        // caller's list.
        if (groups[i] != nullptr && groups[i]->IsOwnJob(invokeId)) {
            return i;
        }
    }
    trace("IPrivateProcess_OnProcessFinished", invokeId + " not found");
    return std::nullopt;
}

// Success needs both a result code of 0 and no error bit in the judged element: code 0 with one
// bit of sfErrorMask set is a failure.
bool MethodEngine::succeeded(const vb::Variant& extraData, const clsDataElement& judged) {
    bool ok = false;
    try {
        // The fixed English locale keeps the conversion independent of the user's settings; a code
        // that does not convert counts as a failure.
        ok = vb::CLng(extraData, vb::Locale::english()) == 0;
    } catch (const vb::Error&) {
        ok = false;
    }
    return ok && (judged.StatusFlags() & sfErrorMask) == 0;
}

void MethodEngine::reportCommunicationFailure(const std::string& invokeId,
                                              const std::string& command) {
    message(commonUse, "error_during_communication", kpm::mbOkOnly);
    trace("IPrivateProcess_OnProcessFinished", invokeId + " Communication error during " + command);
}

void MethodEngine::restorePointer() {
    m_controls.window->MousePointer(ui::MousePointer::Default);
}

// Without a context the lookup path itself is returned, for example
// "methods/entry_not_taken.text".
std::string MethodEngine::text(const std::string& section, const std::string& key) const {
    kpm::DTMContext* ctx = context();
    return ctx != nullptr ? GetText(*ctx, section, key, "text") : section + "/" + key + ".text";
}

void MethodEngine::message(const std::string& section, const std::string& key, int32_t buttons) {
    // Without a context the message is dropped silently.
    if (kpm::DTMContext* ctx = context()) {
        ctx->MsgBox(text(section, key), buttons);
    }
}

void MethodEngine::trace(const std::string& procedure, const std::string& message) const {
    Trace(m_windowName + "-" + procedure, message, context());
}

// Uses the step on the screen, not m_MethodState, which lags behind while a step is being entered.
void MethodEngine::showStepExtras() {
    showExtras(m_steps[static_cast<std::size_t>(m_shownStep)]);
}

// Row 0 supplies only the text and the extra controls; buttons, colour and progress are fixed
// here. The table therefore needs at least one row.
void MethodEngine::setIdleScreen() {
    m_shownStep = 0;
    m_controls.cmdCancel->Enabled(false);
    m_controls.cmdOk->Enabled(true);
    setStepText(0, stepTextBlack);
    showExtras(m_steps.front());
    setIcon(0, "method_icon_tooltip_state_0");
    m_controls.IconTimer->Enabled(false);
    m_controls.IconTimer->Interval(0);
    m_controls.ProgBar->Value(0);
}

void MethodEngine::setStepScreen(int16_t step) {
    const MethodStep& row = m_steps[static_cast<std::size_t>(step)];
    // Set before the extras and the text, so that a method hook called from here on already finds
    // the new step as the shown one.
    m_shownStep = step;
    m_controls.cmdCancel->Enabled(row.cancelEnabled);
    m_controls.cmdOk->Enabled(row.okEnabled);
    showExtras(row);
    setStepText(step, row.color);
    if (row.progress != keepProgress) {
        m_controls.ProgBar->Value(row.progress);
    }
}

void MethodEngine::showExtras(const MethodStep& row) {
    for (ui::Control* extra : m_controls.extras) {
        // A negative index marks a control outside an array, which goes by its plain name; element
        // 1 of ctlParameter becomes "ctlParameter(1)".
        const std::string name = extra->index() < 0
                                     ? extra->name()
                                     : extra->name() + "(" + std::to_string(extra->index()) + ")";
        bool shown = false;
        for (const char* listed : row.shown) {
            shown = shown || name == listed;
        }
        // Controls that the row does not list are hidden, so nothing remains from the step before.
        extra->Visible(shown);
    }
}

void MethodEngine::setStepText(int16_t step, int32_t color) {
    if (color != keepColor) {
        m_controls.txt_window->ForeColor(color);
    }
    const char* key = m_steps[static_cast<std::size_t>(step)].textKey;
    // A row without a key still gets its colour above. With a key, the method may alter the text
    // in stepText() before it is shown, for instance to fill in a value.
    if (key != nullptr) {
        showStepText(m_method.stepText(step, text(methods, key)));
    }
}

void MethodEngine::showStepText(const std::string& stepText) {
    // The text area may be a text box or another control; a text box shows its Text, the others
    // their Caption. shownStepText() must read the same property.
    if (auto* box = dynamic_cast<ui::TextBox*>(m_controls.txt_window)) {
        box->Text(stepText);
    } else {
        m_controls.txt_window->Caption(stepText);
    }
}

std::string MethodEngine::shownStepText() const {
    if (const auto* box = dynamic_cast<const ui::TextBox*>(m_controls.txt_window)) {
        return box->Text();
    }
    return m_controls.txt_window->Caption();
}

void MethodEngine::setIcon(int number, const char* tooltipKey) {
    m_controls.PictureBox->Picture(ui::LoadPicture(iconFile(number)));
    // A null key keeps the current tooltip, so the ticks change only the picture.
    if (tooltipKey != nullptr) {
        m_controls.PictureBox->ToolTipText(text(commonUse, tooltipKey));
    }
}

// Needs a context and a data set that contains the flag element, as neither pointer is checked.
clsDataElement& MethodEngine::flagElement() const {
    return *element(context()->get_DataSet(), methodRunningKey);
}

} // namespace dtm
