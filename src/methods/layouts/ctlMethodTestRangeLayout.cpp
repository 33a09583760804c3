// The loop test, embedded in the force window: the common method controls and the entry of the
// value.

#include "methods/layouts/MethodLayoutItems.h"
#include "methods/layouts/MethodLayouts.h"

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlMethodTestRangeLayout() {
    static constexpr Place inFrame{"method_test_range"};
    // The site stands first: it goes, with its links, before the controls they are bound to.
    static constexpr auto items = join(
        std::array{paramSite(), methodFrame("method_test_range", "method_test_range", "Loop test")},
        methodControls("method_test_range"),
        std::array{parameter(0, "CC066/value", edit, inFrame)});
    return heldLayout<items>();
}

} // namespace dtm
