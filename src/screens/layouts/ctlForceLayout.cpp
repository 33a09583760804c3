// The force window: the headline, the help button, the loop test embedded as
// ctlMethodTestRange1 and a parameter site without parameter controls of its own.

#include "screens/layouts/LayoutItems.h"
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlForceLayout() {
    static constexpr std::array items{
        helpButton(),
        embedded("ctlMethodTestRange", "ctlMethodTestRange1", onWindow),
        headline(),
        paramSite(),
    };
    return heldLayout<items>();
}

} // namespace dtm
