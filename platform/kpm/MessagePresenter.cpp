#include "kpm/MessagePresenter.h"

#include "interfaces/kpm/DTMContext.h"

namespace kpm {

namespace {
// The low bits of the buttons choose the button set.
constexpr int32_t buttonSetMask = 0x7;
} // namespace

bool isQuestion(int32_t buttons) {
    const int32_t buttonSet = buttons & buttonSetMask;
    return buttonSet == mbYesNo || buttonSet == mbYesNoCancel;
}

int32_t DefaultMessagePresenter::showMessage(const std::string& prompt, int32_t buttons) {
    m_messages.push_back({prompt, buttons});
    return isQuestion(buttons) ? mbAnswerNo : mbAnswerOk;
}

} // namespace kpm
