// The data-set files method: a window of its own with the headline, the common method controls
// and the three controls of its steps.

#include "methods/layouts/MethodLayoutItems.h"
#include "methods/layouts/MethodLayouts.h"

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlMethodDefaultDataLayout() {
    static constexpr Place inFrame{"method_Default_Data"};
    static constexpr auto items = join(
        std::array{headline(), methodFrame("method_Default_Data", "method_save_load_data_sets",
                                           "Save and load data sets")},
        methodControls("method_Default_Data"),
        std::array{control(Kind::ComboBox, "cbChooseAction", inFrame),
                   control(Kind::FileListBox, "FileBox", inFrame),
                   control(Kind::TextBox, "txtEnterFile", inFrame), helpButton(), paramSite()});
    return heldLayout<items>();
}

} // namespace dtm
