#pragma once

#include "methods/IDDMethod.h"
#include "methods/MethodEngine.h"

#include "interfaces/kpm/IPrivateGUI.h"
#include "ui/UserControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class CommandButton;
class Frame;
class Label;
class PictureBox;
class ProgressBar;
class Timer;
class ctlParamSite;
} // namespace ui

namespace dtm {

// The base of a method window: its common controls inside the method's frame (txt_window,
// cmdOk, cmdCancel, ProgBar, lblProgBar, PictureBox, IconTimer, ctlParamSite1), the step
// machine of MethodEngine behind IDDMethod, and the window's life: registered with the
// GuiManager from Init to its release, refusing to close while a step runs, and freeing the
// flag it holds when it is destroyed.
class MethodWindow : public ui::UserControl, public IDDMethod, public kpm::IPrivateGUI {
public:
    ~MethodWindow() override;

    // Registers the window under invokeId (top-level unless the id ends in "$"), initialises its
    // controls and enters step 0 without releasing any flag. False, with nothing registered,
    // for an empty id or without a context.
    bool Init(const std::string& invokeId, kpm::DTMContext* context);
    // Closes the window: False while a step runs (the window stays registered and shown); else
    // unregistered and hidden.
    bool PrepareToRelease();

    // IDDMethod
    int16_t get_MethodState() const override { return m_engine->get_MethodState(); }
    void put_MethodState(int16_t state) override { m_engine->put_MethodState(state); }
    bool IsMethodRunning() const override { return m_engine->IsMethodRunning(); }
    void ChangeState(int16_t NewState) override { m_engine->ChangeState(NewState); }
    bool SetRunningFlag() override { return m_engine->SetRunningFlag(); }
    void ResetRunningFlag() override { m_engine->ResetRunningFlag(); }
    // IsMethodRunning as the window's own member, for containers.
    bool IDDMethod_IsMethodRunning() const { return IsMethodRunning(); }

    // IPrivateGUI
    bool CloseGUI() override { return PrepareToRelease(); }
    void LockStateChanged(bool bLockState) override;
    void ParameterChanged(kpm::IPrivateDataElement& pda) override;
    void ParameterSetChanged() override;
    void ValidateParameters() override;
    void SetLanguage(int32_t languageId) override;

    const std::string& invokeId() const { return m_InvokeId; }
    MethodEngine& engine() { return *m_engine; }

    ui::Frame& methodFrame;
    ui::Control& txt_window;
    ui::CommandButton& cmdOk;
    ui::CommandButton& cmdCancel;
    ui::ProgressBar& ProgBar;
    ui::Label& lblProgBar;
    ui::PictureBox& PictureBox;
    ui::Timer& IconTimer;
    ui::ctlParamSite& ctlParamSite1;

protected:
    // name: the window's class name; frameName: its method frame ("method_Analysis");
    // txtWindow: the step text control, a label or a text box, named "txt_window".
    MethodWindow(std::string name, const std::string& frameName,
                 std::unique_ptr<ui::Control> txtWindow);

    // Completes the window once the derived window has added its extra controls.
    void setSteps(std::vector<MethodStep> steps, std::vector<ui::Control*> extras,
                  MethodSteps& method);

    virtual void cmdOk_Click() = 0;
    virtual void cmdCancel_Click() = 0;
    // The frame's caption (and tool tip) of the method, in the current language.
    virtual void InitLanguageDependedControls(int32_t languageId);
    virtual bool ExitControls();

    kpm::DTMContext* GetDTMContext() const { return m_context; }
    void trace(const std::string& procedure, const std::string& message) const;

private:
    void InitControls();
    void onTerminate();

    std::unique_ptr<MethodEngine> m_engine;
    kpm::DTMContext* m_context = nullptr;
    std::string m_InvokeId;
};

} // namespace dtm
