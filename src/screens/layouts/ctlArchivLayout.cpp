// The archive window: the archive control of the device instance's measured values.

#include "screens/layouts/LayoutItems.h"
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlArchivLayout() {
    static constexpr std::array items{
        helpButton(),
        headline("ctlHeadline1"),
        archive("ctlDTMArchive1", 2),
        paramSite(),
    };
    return heldLayout<items>();
}

} // namespace dtm
