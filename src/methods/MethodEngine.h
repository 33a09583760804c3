#pragma once

#include "interfaces/kpm/Forward.h"

#include "base/Variant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kpm {
class TransactionGroup;
class IPrivateProcess;
} // namespace kpm

namespace ui {
class CommandButton;
class Control;
class Frame;
class Label;
class PictureBox;
class ProgressBar;
class Timer;
} // namespace ui

namespace dtm {

class clsDataElement;

// How a method sends a command element: read or written, the two flags that the transaction
// group's execution records, and whether a trace line "Begin" comes first.
struct SendOptions {
    bool write = false;
    bool flag1 = true;
    bool flag2 = true;
    bool traceBegin = false;
};

// Text colours of the step text.
constexpr int32_t stepTextBlack = 0;
constexpr int32_t stepTextRed = 255;
// A row whose colour is keepColor leaves the colour as the step before set it.
constexpr int32_t keepColor = -1;
// A row whose progress is keepProgress leaves the progress bar as the step before set it.
constexpr float keepProgress = -1;

// One row of a method's step table: what the screen shows in the step.
struct MethodStep {
    // "methods" key of the step text; nullptr: entering the step leaves the text as it is (the
    // method or a completion sets it).
    const char* textKey = "";
    bool cancelEnabled = false;
    bool okEnabled = true;
    int32_t color = keepColor;
    float progress = 0;
    // The method's extra controls shown in this step, by name ("cbSelectMethod") or, in a
    // control array, by name and index ("ctlParameter(1)"); its other extra controls are
    // hidden.
    std::vector<const char*> shown = {};
    // Entering the step claims the one-method-at-a-time flag.
    bool claimsFlag = false;
};

// What a method adds to the engine's step machine.
class MethodSteps {
public:
    virtual ~MethodSteps() = default;

    // Runs first when a step of the table is entered (not step 0); False keeps the method in
    // the step it is in, with nothing changed (an action that failed and said so).
    virtual bool enteringStep(int16_t /*step*/) { return true; }
    // The step text from the dictionary, with the method's values put in.
    virtual std::string stepText(int16_t /*step*/, std::string text) { return text; }
    // Runs after the step's screen is set, before the step is stored.
    virtual void stepEntered(int16_t /*step*/) {}
};

// The step machine and the services that the six method windows share: the step table and its
// screen (step text, buttons, colour, extra controls, progress, communication icon), the one-
// method-at-a-time flag, the start conditions, sending a command through a transaction group
// and judging its completion, and the refusal to close while a step runs.
//
// The flag is held per window: a window claims it (also again, while it already holds it) and
// only the window that holds it releases it, on the return to step 0 and when it is destroyed.
// So a method that re-enters its claiming step goes on, and a window never frees the flag of
// another method of the device instance.
class MethodEngine {
public:
    // The common controls of a method window, all owned by the window.
    struct Controls {
        ui::Control* window = nullptr;     // whose mouse pointer shows the hourglass
        ui::Control* txt_window = nullptr; // a label (Caption) or a text box (Text)
        ui::CommandButton* cmdOk = nullptr;
        ui::CommandButton* cmdCancel = nullptr;
        ui::ProgressBar* ProgBar = nullptr;
        ui::Label* lblProgBar = nullptr;
        ui::PictureBox* PictureBox = nullptr;
        ui::Timer* IconTimer = nullptr;
        // The extra controls whose visibility the step table sets.
        std::vector<ui::Control*> extras;
    };
    using ContextSource = std::function<kpm::DTMContext*()>;

    // windowName is the source of the trace lines; the table's row i is step i.
    MethodEngine(std::string windowName, std::vector<MethodStep> steps, Controls controls,
                 MethodSteps& method, ContextSource context);
    MethodEngine(const MethodEngine&) = delete;
    MethodEngine& operator=(const MethodEngine&) = delete;

    // IDDMethod
    int16_t get_MethodState() const { return m_MethodState; }
    void put_MethodState(int16_t state);
    bool IsMethodRunning() const { return m_MethodState >= 1; }
    void ChangeState(int16_t NewState);
    bool SetRunningFlag();
    void ResetRunningFlag();

    // Whether this window holds the flag.
    bool holdsFlag() const { return m_holdsFlag; }
    int16_t lastStep() const { return static_cast<int16_t>(m_steps.size() - 1); }
    // The step table, row i being step i.
    std::span<const MethodStep> steps() const { return m_steps; }

    // The method's start after its window was initialised: step 0 without releasing any flag.
    void start();
    // The start conditions at OK in step 0: user level 2 ("error_user_level_too_low"), then,
    // when the method needs the device, a connection ("error_during_connection"). False (the
    // message shown) when the method may not start.
    bool startConditionsMet(bool needsConnection);
    // ExitControls' question: True in step 0; in a running step False, with the message
    // "err_cant_terminate_method_in_process" and its trace line.
    bool mayClose();
    // The window is destroyed: a flag that it holds is freed and the method is idle. Nothing is
    // sent to the device.
    void terminate();
    // Shows a step text that the method composed (a value, a command error) in the step text
    // control.
    void showStepText(const std::string& stepText);
    // Shows and hides the extra controls again as the row of the step on screen says, after
    // something else (a parameter link's refresh) changed their visibility.
    void showStepExtras();
    // The step text as shown now.
    std::string shownStepText() const;
    // A tick of IconTimer: the next of the four icons.
    void iconTick();
    // Whether an event that a running step armed (a completion, a timer tick) arrived after
    // the method went back to step 0: then it is traced and must be ignored, since acting on it
    // would enter a running step without the flag.
    bool ignoredInIdle(const std::string& procedure, const std::string& what);

    // Sends the method's command element through the group: opens the group's connection and
    // adds the request when it opened, then executes; on success the hourglass. When the
    // execution does not start: "error_during_connection" and False; the step stays.
    bool sendCommand(kpm::TransactionGroup& group, kpm::IPrivateDataElement& element,
                     const SendOptions& options, kpm::IPrivateProcess* callback,
                     const std::string& procedure);
    // The index of the group among groups (asked in that order) that owns the job; nullopt,
    // with the trace line "<id> not found", when none does.
    std::optional<std::size_t> owningGroup(std::span<kpm::TransactionGroup* const> groups,
                                           const std::string& invokeId);
    // A completion succeeded: its result is 0 and the judged element carries no error bit
    // (&HFF0000).
    static bool succeeded(const vb::Variant& extraData, const clsDataElement& judged);
    // The failure of a completion: "error_during_communication" and the trace line
    // "<id> Communication error during <command>".
    void reportCommunicationFailure(const std::string& invokeId, const std::string& command);
    // The mouse pointer back to the default after a completion.
    void restorePointer();

    // The context of the window's DTM; nullptr while it has none.
    kpm::DTMContext* context() const { return m_context(); }
    // A text of the window's dictionary ("section/key.text" while it has no DTM).
    std::string text(const std::string& section, const std::string& key) const;
    // A message box of the window's DTM.
    void message(const std::string& section, const std::string& key, int32_t buttons);
    void trace(const std::string& procedure, const std::string& message) const;
    const std::string& windowName() const { return m_windowName; }

private:
    void setIdleScreen();
    void setStepScreen(int16_t step);
    // The extra controls of the row shown, the others hidden.
    void showExtras(const MethodStep& row);
    void setStepText(int16_t step, int32_t color);
    void setIcon(int number, const char* tooltipKey);
    clsDataElement& flagElement() const;

    std::string m_windowName;
    std::vector<MethodStep> m_steps;
    Controls m_controls;
    MethodSteps& m_method;
    ContextSource m_context;
    int16_t m_MethodState = 0;
    bool m_holdsFlag = false;
    // The step whose screen is shown (set before the step is stored).
    int16_t m_shownStep = 0;
    // The icon that the next tick shows, 1 to 4; kept between runs.
    int m_iconCounter = 1;
};

} // namespace dtm
