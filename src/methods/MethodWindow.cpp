#include "methods/MethodWindow.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/GuiManager.h"
#include "services/Trace.h"
#include "ui/Controls.h"
#include "ui/ctlParamSite.h"

#include <utility>

namespace dtm {

namespace {

template <class T> T& addTo(ui::Control& parent, std::unique_ptr<T> control) {
    return parent.add(std::move(control));
}

} // namespace

MethodWindow::MethodWindow(std::string name, const std::string& frameName,
                           std::unique_ptr<ui::Control> txtWindow)
    : ui::UserControl(std::move(name)), methodFrame(add<ui::Frame>(frameName)),
      txt_window(addTo(methodFrame, std::move(txtWindow))),
      cmdOk(methodFrame.add<ui::CommandButton>("cmdOk")),
      cmdCancel(methodFrame.add<ui::CommandButton>("cmdCancel")),
      ProgBar(methodFrame.add<ui::ProgressBar>("ProgBar")),
      lblProgBar(methodFrame.add<ui::Label>("lblProgBar")),
      PictureBox(methodFrame.add<ui::PictureBox>("PictureBox")),
      IconTimer(methodFrame.add<ui::Timer>("IconTimer")),
      ctlParamSite1(add<ui::ctlParamSite>("ctlParamSite1")) {
    cmdOk.Click.connect([this] {
        trace("cmdOk_Click", "");
        cmdOk_Click();
    });
    cmdCancel.Click.connect([this] {
        trace("cmdCancel_Click", "");
        cmdCancel_Click();
    });
    IconTimer.TimerEvent.connect([this] { m_engine->iconTick(); });
    Terminate.connect([this] { onTerminate(); });
}

MethodWindow::~MethodWindow() = default;

void MethodWindow::setSteps(std::vector<MethodStep> steps, std::vector<ui::Control*> extras,
                            MethodSteps& method) {
    MethodEngine::Controls controls;
    controls.window = this;
    controls.txt_window = &txt_window;
    controls.cmdOk = &cmdOk;
    controls.cmdCancel = &cmdCancel;
    controls.ProgBar = &ProgBar;
    controls.lblProgBar = &lblProgBar;
    controls.PictureBox = &PictureBox;
    controls.IconTimer = &IconTimer;
    controls.extras = std::move(extras);
    m_engine = std::make_unique<MethodEngine>(name(), std::move(steps), std::move(controls), method,
                                              [this] { return m_context; });
}

bool MethodWindow::Init(const std::string& invokeId, kpm::DTMContext* context) {
    if (invokeId.empty() || context == nullptr || m_context != nullptr) {
        trace("IDtmActiveXControl_Init", "ReturnValue = FALSE");
        return false;
    }
    m_context = context;
    m_InvokeId = invokeId;
    m_context->get_GuiManager().RegisterGUI(m_InvokeId, this, invokeId.back() != '$');
    InitControls();
    m_engine->start();
    trace("IDtmActiveXControl_Init", "ReturnValue = TRUE");
    return true;
}

bool MethodWindow::PrepareToRelease() {
    if (m_context == nullptr) {
        return true;
    }
    if (!ExitControls()) {
        trace("IDtmActiveXControl_PrepareToRelease", "ReturnValue = FALSE");
        return false;
    }
    m_context->get_GuiManager().UnregisterGUI(m_InvokeId);
    hide();
    trace("IDtmActiveXControl_PrepareToRelease", "ReturnValue = TRUE");
    m_context = nullptr;
    m_InvokeId.clear();
    return true;
}

void MethodWindow::InitControls() {
    trace("InitControls", "");
    PictureBox.ToolTipText("");
    bool enable = !m_context->get_GuiManager().IsLocked();
    if (!enable) {
        ctlParamSite1.Enable(enable);
    }
    InitLanguageDependedControls(m_context->get_GuiManager().get_LanguageId());
    ctlParamSite1.ParameterSetChanged();
}

void MethodWindow::InitLanguageDependedControls(int32_t languageId) {
    trace("InitLanguageDependedControls", "");
    ctlParamSite1.SetLanguage(languageId);
    m_engine->setLanguage();
}

bool MethodWindow::ExitControls() {
    if (!m_engine->mayClose()) {
        return false;
    }
    ctlParamSite1.Terminate();
    trace("ExitControls", "MethodeState = 0, ReturnValue = TRUE");
    return true;
}

void MethodWindow::LockStateChanged(bool bLockState) {
    bool enable = !bLockState;
    ctlParamSite1.Enable(enable);
}

void MethodWindow::ParameterChanged(kpm::IPrivateDataElement& pda) {
    ctlParamSite1.ParameterChanged(pda);
}

void MethodWindow::ParameterSetChanged() {
    ctlParamSite1.ParameterSetChanged();
}

void MethodWindow::ValidateParameters() {
    ctlParamSite1.ValidateParameters();
}

void MethodWindow::SetLanguage(int32_t languageId) {
    InitLanguageDependedControls(languageId);
}

void MethodWindow::trace(const std::string& procedure, const std::string& message) const {
    Trace(name() + "-" + procedure, message, m_context);
}

void MethodWindow::onTerminate() {
    Trace(name() + "-UserControl_Terminate", "", nullptr);
    if (m_InvokeId.empty()) {
        return;
    }
    m_engine->terminate();
    m_context->get_GuiManager().UnregisterGUI(m_InvokeId);
    m_context = nullptr;
    m_InvokeId.clear();
}

} // namespace dtm
