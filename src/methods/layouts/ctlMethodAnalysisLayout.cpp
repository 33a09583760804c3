// The analysis method: a window of its own with the headline, the common method controls (the
// step text in a multi-line text box) and the help pane.

#include "methods/layouts/MethodLayoutItems.h"
#include "methods/layouts/MethodLayouts.h"

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlMethodAnalysisLayout() {
    static constexpr auto items =
        join(std::array{headline(), methodFrame("method_Analysis", "method_analysis", "Analysis")},
             methodControls("method_Analysis", Kind::TextBox),
             std::array{paramHelp(), helpButton(), paramSite()});
    return heldLayout<items>();
}

} // namespace dtm
