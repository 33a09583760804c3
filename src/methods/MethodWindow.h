#pragma once

#include "methods/MethodEngine.h"
#include "screens/IDDMethod.h"
#include "screens/WindowSkeleton.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace ui {
class CommandButton;
class Frame;
class Label;
class PictureBox;
class ProgressBar;
class Timer;
} // namespace ui

namespace dtm {

// The traits of a method window's class: its window traits (an embedded window's are its class
// name and layout), the frame that encloses the method and the extra controls whose visibility
// the step table sets.
struct MethodTraits {
    WindowTraits window;
    std::string_view frameName;
    // The "methods" key of the frame's tool tip; "" for none.
    std::string_view frameToolTipKey = {};
    // The extra controls, by name or, in a control array, by name and index
    // ("ctlParameter(1)"), as the step table names them.
    std::span<const std::string_view> extras = {};
};

// The traits of a method window's class, each method window being an embedded window of its
// class name and layout.
constexpr MethodTraits methodWindowTraits(std::string_view className,
                                          std::span<const LayoutItem> (*layout)(),
                                          std::string_view frameName,
                                          std::string_view frameToolTipKey = {},
                                          std::span<const std::string_view> extras = {}) {
    return MethodTraits{.window = {.className = className, .layout = layout},
                        .frameName = frameName,
                        .frameToolTipKey = frameToolTipKey,
                        .extras = extras};
}

// The base of the six method windows: a window of the common frame (WindowSkeleton) with the
// common method controls of its layout (txt_window, cmdOk, cmdCancel, ProgBar, lblProgBar,
// PictureBox, IconTimer inside the method's frame) and the step machine of MethodEngine behind
// IDDMethod. Where a method window departs from the frame: Init ends in the idle step without
// releasing any flag; ExitControls, and so PrepareToRelease and CloseGUI, refuse while a step
// runs ("err_cant_terminate_method_in_process"), and CanRelease answers False then, so that a
// container keeps every embedded window open; Terminate frees the flag that the window holds
// and sends nothing to the device.
class MethodWindow : public WindowSkeleton, public IDDMethod {
public:
    ~MethodWindow() override;

    // IDDMethod
    int16_t get_MethodState() const override { return m_engine->get_MethodState(); }
    void put_MethodState(int16_t state) override { m_engine->put_MethodState(state); }
    bool IsMethodRunning() const override { return m_engine->IsMethodRunning(); }
    void ChangeState(int16_t NewState) override { m_engine->ChangeState(NewState); }
    bool SetRunningFlag() override { return m_engine->SetRunningFlag(); }
    void ResetRunningFlag() override { m_engine->ResetRunningFlag(); }

    bool CanRelease() const override { return get_MethodState() == 0; }

    MethodEngine& engine() { return *m_engine; }

    ui::Frame& methodFrame;
    ui::Control& txt_window;
    ui::CommandButton& cmdOk;
    ui::CommandButton& cmdCancel;
    ui::ProgressBar& ProgBar;
    ui::Label& lblProgBar;
    ui::PictureBox& PictureBox;
    ui::Timer& IconTimer;

protected:
    // method must outlive the window (a constant of the window's class).
    explicit MethodWindow(const MethodTraits& method);

    // Completes the window with its step table (row i is step i) once the derived window lives.
    void setSteps(std::vector<MethodStep> steps, MethodSteps& method);

    virtual void cmdOk_Click() = 0;
    virtual void cmdCancel_Click() = 0;
    // ExitControls, after the parameter site: the Terminate of the method's transaction groups.
    virtual void terminateGroups() {}

    // The frame's caption keys of the layout and the frame's tool tip.
    void setOwnCaptions(kpm::DTMContext& context) override;
    // Refuses while a step runs; else the parameter site's and the groups' Terminate.
    bool cleanUp() override;
    // The extra controls as the step on screen shows them, whatever the parameter links'
    // refresh made of their visibility.
    void afterParameterChanged(kpm::IPrivateDataElement& element) override;
    void afterParameterSetChanged() override;
    // The idle step, without releasing any flag.
    void afterInit() override;
    // Frees the flag that this window holds; nothing is sent to the device.
    void onTerminate() override;

    // The window's context while it holds its DTM; nullptr else.
    kpm::DTMContext* contextOrNull() const;

private:
    const MethodTraits& m_method;
    std::unique_ptr<MethodEngine> m_engine;
};

} // namespace dtm
