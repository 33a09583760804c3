/*
 * Connects the controls of a method window to its MethodEngine and fits that engine into the life
 * of the window. The constructor binds the controls and wires the clicks and the icon timer;
 * setSteps then creates the engine, which the handlers and the IDDMethod calls dereference
 * unchecked, so a derived constructor has to call it before any of them can run. After that the
 * window's hooks for init, parameter refresh, closing and termination hand over to the engine.
 */
#include "methods/MethodWindow.h"

#include "services/Texts.h"
#include "ui/Controls.h"
#include "ui/ctlParamSite.h"

#include <string>
#include <utility>

namespace dtm {

MethodWindow::MethodWindow(const MethodTraits& method)
    : WindowSkeleton(method.window), methodFrame(ui::controlOf<ui::Frame>(*this, method.frameName)),
      txt_window(ui::controlOf<ui::Control>(*this, "txt_window")),
      cmdOk(ui::controlOf<ui::CommandButton>(*this, "cmdOk")),
      cmdCancel(ui::controlOf<ui::CommandButton>(*this, "cmdCancel")),
      ProgBar(ui::controlOf<ui::ProgressBar>(*this, "ProgBar")),
      lblProgBar(ui::controlOf<ui::Label>(*this, "lblProgBar")),
      PictureBox(ui::controlOf<ui::PictureBox>(*this, "PictureBox")),
      IconTimer(ui::controlOf<ui::Timer>(*this, "IconTimer")), m_method(method) {
    cmdOk.Click.connect([this] {
        m_engine->trace("cmdOk_Click", "");
        cmdOk_Click();
    });
    cmdCancel.Click.connect([this] {
        m_engine->trace("cmdCancel_Click", "");
        cmdCancel_Click();
    });
    IconTimer.TimerEvent.connect([this] { m_engine->iconTick(); });
}

// The derived window is already destroyed when this body runs, so a virtual call made from here
// reaches the version of MethodWindow or of a base, not an override of the derived class.
MethodWindow::~MethodWindow() {
    // Terminate while the engine still lives, so that a running method frees its flag.
    if (!terminated()) {
        terminate();
    }
}

void MethodWindow::setSteps(std::vector<MethodStep> steps, MethodSteps& method) {
    MethodEngine::Controls controls;
    controls.window = this;
    controls.txt_window = &txt_window;
    controls.cmdOk = &cmdOk;
    controls.cmdCancel = &cmdCancel;
    controls.ProgBar = &ProgBar;
    controls.lblProgBar = &lblProgBar;
    controls.PictureBox = &PictureBox;
    controls.IconTimer = &IconTimer;
    for (const std::string_view extra : m_method.extras) {
        // "ctlParameter(1)": the control of index 1 of the array "ctlParameter".
        const std::size_t open = extra.find('(');
        if (open == std::string_view::npos) {
            controls.extras.push_back(&ui::controlOf<ui::Control>(*this, extra));
        } else {
            // The length leaves out both parentheses: in "ctlParameter(1)" open is 12 and the size
            // 15, so one character is taken from position 13, "1".
            const std::string index(extra.substr(open + 1, extra.size() - open - 2));
            controls.extras.push_back(
                &ui::controlOf<ui::Control>(*this, extra.substr(0, open), std::stoi(index)));
        }
    }
    // The engine gets a function instead of a pointer because it is built before the window has
    // its DTM; each call looks the context up afresh.
    m_engine = std::make_unique<MethodEngine>(std::string(traits().className), std::move(steps),
                                              std::move(controls), method,
                                              [this] { return contextOrNull(); });
}

kpm::DTMContext* MethodWindow::contextOrNull() const {
    return initialised() ? &GetDTMContext() : nullptr;
}

void MethodWindow::setOwnCaptions(kpm::DTMContext& context) {
    WindowSkeleton::setOwnCaptions(context);
    if (!m_method.frameToolTipKey.empty()) {
        methodFrame.ToolTipText(
            GetText(context, "methods", std::string(m_method.frameToolTipKey), "text"));
    }
}

bool MethodWindow::cleanUp() {
    // Asked before anything is torn down, so that a refused close leaves the parameter site and
    // the groups of the running step working.
    if (!m_engine->mayClose()) {
        return false;
    }
    ctlParamSite1().Terminate();
    terminateGroups();
    m_engine->trace("ExitControls", "MethodeState = 0, ReturnValue = TRUE");
    return true;
}

void MethodWindow::afterParameterChanged(kpm::IPrivateDataElement& /*element*/) {
    m_engine->showStepExtras();
}

void MethodWindow::afterParameterSetChanged() {
    m_engine->showStepExtras();
}

void MethodWindow::afterInit() {
    m_engine->start();
}

void MethodWindow::onTerminate() {
    // There is no engine when a derived constructor throws before setSteps, and the destructor of
    // this base still runs then.
    if (m_engine) {
        m_engine->terminate();
    }
}

} // namespace dtm
