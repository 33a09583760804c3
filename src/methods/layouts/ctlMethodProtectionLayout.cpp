// The write protection method, embedded in the online window: the common method controls, the
// wanted state and the masked password.

#include "methods/layouts/MethodLayoutItems.h"
#include "methods/layouts/MethodLayouts.h"

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlMethodProtectionLayout() {
    static constexpr Place inFrame{"method_protection"};
    // The site stands first: it goes, with its links, before the controls they are bound to.
    static constexpr auto items =
        join(std::array{paramSite(),
                        methodFrame("method_protection", "method_protection", "Write protection")},
             methodControls("method_protection"),
             std::array{parameter(0, "OY811/euryhrma_control", list, inFrame),
                        masked(parameter(1, "OY811/euryhrma", edit, inFrame))});
    return heldLayout<items>();
}

} // namespace dtm
