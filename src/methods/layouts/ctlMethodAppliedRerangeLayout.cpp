// The applied rerange method, embedded in the online window: the common method controls, the three
// choices of its step 3 and the timer of the read-back.

#include "methods/layouts/MethodLayoutItems.h"
#include "methods/layouts/MethodLayouts.h"

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlMethodAppliedRerangeLayout() {
    static constexpr Place inFrame{"method_applied_rerange"};
    // The site stands first: it goes, with its links, before the controls they are bound to.
    static constexpr auto items =
        join(std::array{paramSite(), methodFrame("method_applied_rerange", "method_applied_rerange",
                                                 "Range from the applied flow")},
             methodControls("method_applied_rerange"),
             std::array{control(Kind::ComboBox, "cbapplied_rerange", inFrame),
                        control(Kind::Timer, "Timer1", inFrame)});
    return heldLayout<items>();
}

} // namespace dtm
