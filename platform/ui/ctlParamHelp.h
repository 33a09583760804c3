#pragma once

#include "interfaces/kpm/ParameterControls.h"
#include "ui/Control.h"

#include <cstdint>
#include <string>

namespace ui {

// A window's help pane: shows the help text of one parameter control.
class ctlParamHelp final : public Control, public kpm::IParamHelp {
public:
    explicit ctlParamHelp(std::string name = "ctlParamHelp1", int32_t index = -1)
        : Control(ControlKind::ParamHelp, std::move(name), index) {}

    void put_HelpText(const std::string& text) override;
    std::string get_HelpText() const override { return m_helpText; }
    // Shows the pane for that control; a host places it beside the control.
    void ShowForControl(int32_t hWnd) override;
    // The window handle of the control the pane was last shown for; 0 before.
    int32_t shownFor() const { return m_shownFor; }

    vb::Variant value() const override { return vb::Variant(m_helpText); }

private:
    std::string m_helpText;
    int32_t m_shownFor = 0;
};

} // namespace ui
