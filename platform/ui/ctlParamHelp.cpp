/*
 * Keeps the help text and the target's window handle, and reports new text only when it differs.
 */
#include "ui/ctlParamHelp.h"

namespace ui {

void ctlParamHelp::put_HelpText(const std::string& text) {
    if (text != m_helpText) {
        m_helpText = text;
        changed(Property::Value);
    }
}

void ctlParamHelp::ShowForControl(int32_t hWnd) {
    m_shownFor = hWnd;
    Visible(true);
    changed(Property::Other);
}

} // namespace ui
