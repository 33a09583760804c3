// The zero trim method, embedded in the online window: the common method controls, the choice of
// the kind of calibration and the timer of its waits and polls.

#include "methods/layouts/MethodLayoutItems.h"
#include "methods/layouts/MethodLayouts.h"

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlMethodZeroTrimLayout() {
    static constexpr Place inFrame{"method_zero_trim"};
    // The site stands first: it goes, with its links, before the controls they are bound to.
    static constexpr auto items =
        join(std::array{paramSite(), methodFrame("method_zero_trim", "method_zero_trim",
                                                 "Zero point calibration")},
             methodControls("method_zero_trim"),
             std::array{control(Kind::ComboBox, "cbSelectMethod", inFrame),
                        control(Kind::Timer, "Timer1", inFrame)});
    return heldLayout<items>();
}

} // namespace dtm
