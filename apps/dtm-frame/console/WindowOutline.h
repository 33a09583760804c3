#pragma once

#include <string>

namespace ui {
class Control;
}

namespace vb {
class Locale;
}

namespace dtmframe {

// The outline of a window's control tree as the frame program prints it: the tab sets with
// their pages, the frames, each parameter control's label, value, unit and status picture,
// the buttons, texts and pictures, in design order, indented by container, each marked when
// it is hidden, disabled or locked. The pages of a tab set are all listed, the one shown
// marked; the window's invisible parameter site is left out. Numbers are written in locale.
std::string windowOutline(ui::Control& window, const vb::Locale& locale);

} // namespace dtmframe
