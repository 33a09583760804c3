/*
 * Turns the container's calls into events, updating size, locale id or terminated flag first so
 * that handlers already see the new state.
 */
#include "ui/UserControl.h"

namespace ui {

void UserControl::enterFocus() {
    EnterFocus.raise();
    GotFocus.raise();
}

void UserControl::exitFocus() {
    ExitFocus.raise();
}

void UserControl::setAmbientLocaleId(int32_t localeId) {
    if (localeId == m_ambientLocaleId) {
        return;
    }
    m_ambientLocaleId = localeId;
    AmbientChanged.raise("LocaleID");
}

void UserControl::resize(int32_t width, int32_t height) {
    move(Left(), Top(), width, height);
    Resize.raise();
}

void UserControl::terminate() {
    if (m_terminated) {
        return;
    }
    // Set before the raise, so a handler that calls terminate() again returns at once.
    m_terminated = true;
    Terminate.raise();
}

} // namespace ui
