// The headline's constituent controls, with the design positions in twips.

#include "screens/layouts/LayoutItems.h"
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

using namespace layout;

// The four numbers of at() are left, top, width and height. Image1 runs from 150 to 1335 (150 +
// 1185), so the labels starting at 1455 keep 120 twips clear of it.
std::span<const LayoutItem> ctlHeadlineLayout() {
    static constexpr std::array items{
        at(picture(Kind::Image, "Image1", "Device_small.bmp", onWindow), 150, 0, 1185, 930),
        at(control(Kind::Label, "lblTitle", onWindow, "Device Name"), 1455, 75, 1155, 195),
        at(control(Kind::Label, "lblTag", onWindow, "Tag"), 1455, 390, 375, 195),
        at(picture(Kind::Image, "imgLogo", "manufacturer_logo.bmp", onWindow), 4650, 120, 1890,
           750),
    };
    return heldLayout<items>();
}

} // namespace dtm
