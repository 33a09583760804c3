// The applied rerange method, embedded in the online window: the common method controls, the three choices of its step 3 and the timer of the read-back.

#include "methods/layouts/MethodLayoutItems.h"
#include "methods/layouts/MethodLayouts.h"

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlMethodAppliedRerangeLayout() {
    static constexpr Place inFrame{"method_applied_rerange"};
    static constexpr auto items =
        join(std::array{methodFrame("method_applied_rerange", "method_applied_rerange", "Range from the applied flow")}, methodControls("method_applied_rerange"),
             std::array{control(Kind::ComboBox, "cbapplied_rerange", inFrame), control(Kind::Timer, "Timer1", inFrame), paramSite()});
    return items;
}

} // namespace dtm
