// The online parameterization window: the calibration methods, the reset commands, the write
// protection method and the HART communication settings on four tabs.

#include "screens/layouts/LayoutItems.h"
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

using namespace layout;

std::span<const LayoutItem> ctlOnlineParamLayout() {
    static constexpr std::array items{
        headline(),
        tabs("SSTab1", 4, onWindow),
        page("SSTab1", 0, "menu_calibration", "Calibration"),
        page("SSTab1", 1, "menu_reset", "Reset"),
        page("SSTab1", 2, "menu_parameter_protection", "Parameter Protection"),
        page("SSTab1", 3, "menu_hart_comm", "HART Communication"),
        paramHelp(),
        helpButton(),
        paramSite(),

        // The embedded methods, in the order of their invoke ids (".1$", ".2$", ".3$")
        embedded("ctlMethodProtection", "ctlMethodProtection1", tab(2)),
        embedded("ctlMethodAppliedRerange", "ctlMethodAppliedRerange1", tab(0)),
        embedded("ctlMethodZeroTrim", "ctlMethodZeroTrim1", tab(0)),

        // Reset: the stop button lies on the page, drawn inside the totalizer's frame beside
        // the resume button.
        at(button("ExecMasterReset", tab(1), "cmdMasterReset", "surface", "cmdMasterReset"), 0, 0,
           2400, 450),
        at(frame("group_totalizer", tab(1), "Totalizer"), 0, 660, 6000, 1800),
        at(button("cmdResumeTotals", in("group_totalizer"), "Resume", "common_use",
                  "cmdResumeTotals"),
           210, 420, 1800, 450),
        at(parameter(4, "CC137", commandButton, in("group_totalizer")), 210, 1080, 5580, 510),
        at(button("cmdStopTotals", tab(1), "Stop"), 2160, 1080, 1800, 450),
        at(parameter(5, "CC038", commandButton, tab(1)), 0, 2700, 6000, 510),

        // HART communication
        frame("group_hart_comm_address", tab(3), "Address"),
        button("cmdWritePolAddress", in("group_hart_comm_address"), "Write Polling Address",
               "common_use", "cmdWritePolAddress"),
        upperCase(parameter(8, "UC000/device_id", edit, in("group_hart_comm_address"))),
        upperCase(parameter(9, "UC013/tag", edit, in("group_hart_comm_address"))),
        parameter(10, "~/Address", list, in("group_hart_comm_address")),
        frame("group_hart_comm_preambles", tab(3), "Preambles"),
        upperCase(parameter(11, "response_preambles", edit, in("group_hart_comm_preambles"))),
        upperCase(parameter(12, "UC000/request_preambles", edit, in("group_hart_comm_preambles"))),
        button("cmdDownloadChanges", tab(3), "DownloadChanges", "common_use", "cmdDownloadChanges"),
    };
    return heldLayout<items>();
}

} // namespace dtm
