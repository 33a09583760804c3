// The observation window: measured values, totalizers, outputs and control inputs on five
// pages, the flow scale and the trend chart.

#include "screens/layouts/LayoutItems.h"
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

using namespace layout;

namespace {} // namespace

// Describes the observation window as one constant table: first the items of the window itself and
// the tab control with its five pages, then the contents of each page in page order. Items are
// tied together by name and page number: tab(n) puts an item on page n of SSTab1, and in(...) puts
// it inside the frame of that name. A page's frames stand directly on the page and hold most of
// its parameters, while the flow value and its two range limits lie on page 0 without a frame. The
// caller gets a view of the table, not a copy.
std::span<const LayoutItem> ctlObserveLayout() {
    // Each tab control or frame stands before the items that name it, so keep a new item below its
    // container. The first number of a parameter is its own index, not its place in the table: 0
    // to 21 each occur once, in mixed order (the first page starts 1, 0, 18). A new parameter
    // therefore needs an unused number, and moving a line does not call for renumbering.
    static constexpr std::array items{
        headline(),
        helpButton(),
        paramHelp(),
        control(Kind::CheckBox, "chkCycle", onWindow, "cyclic update"),
        tabs("SSTab1", 5, onWindow),
        page("SSTab1", 0, "page_process_variables_display", "Process Variables"),
        page("SSTab1", 1, "page_analog_outputs", "Analog Outputs"),
        page("SSTab1", 2, "page_digital_outputs", "Digital Outputs"),
        page("SSTab1", 3, "page_digital_inputs", "Digital Inputs"),
        page("SSTab1", 4, "page_trend_viewer", "Trend"),
        paramSite(),

        // Process variables, with the flow scale
        parameter(1, "observe_flow_value", automatic, tab(0)),
        parameter(0, "observe_flow_lrv", automatic, tab(0)),
        parameter(18, "observe_flow_urv", automatic, tab(0)),
        frame("group_totalizer", tab(0), "Totalizer"),
        parameter(2, "observe_positive_tot_value", edit, in("group_totalizer")),
        parameter(3, "observe_negative_tot_value", edit, in("group_totalizer")),
        parameter(4, "observe_tots_sum_value", edit, in("group_totalizer")),
        control(Kind::Scale, "Scale1", tab(0)),
        control(Kind::Line, "Line1", tab(0)),
        control(Kind::Line, "Line2", tab(0)),

        // Analog outputs
        frame("group_analog_output_AO1", tab(1), "Current Output I"),
        parameter(6, "CMD002/AO1_analog_value", edit, in("group_analog_output_AO1")),
        parameter(7, "CMD002/AO1_pct_of_range", edit, in("group_analog_output_AO1")),
        frame("group_analog_output_AO2", tab(1), "Pulse Output P"),
        parameter(12, "AO2_analog_value", automatic, in("group_analog_output_AO2")),
        frame("group_analog_output_AO3", tab(1), "Pulse Output P2"),
        parameter(5, "AO3_analog_value", automatic, in("group_analog_output_AO3")),

        // Digital outputs
        frame("group_digital_output_D1", tab(2), "Status Output D1"),
        parameter(8, "observe_function_D1", automatic, in("group_digital_output_D1")),
        parameter(9, "CMD153/status_D1_state", automatic, in("group_digital_output_D1")),
        frame("group_digital_output_D2", tab(2), "Status Output D2"),
        parameter(13, "observe_function_D2", automatic, in("group_digital_output_D2")),
        parameter(14, "CMD153/status_D2_state", automatic, in("group_digital_output_D2")),
        frame("group_digital_output_A1", tab(2), "Status Output A1"),
        parameter(15, "observe_function_A1", automatic, in("group_digital_output_A1")),
        parameter(16, "CMD153/status_A1_state", automatic, in("group_digital_output_A1")),
        frame("group_digital_output_A2", tab(2), "Status Output A2"),
        parameter(17, "observe_function_A2", automatic, in("group_digital_output_A2")),
        parameter(19, "CMD153/status_A2_state", automatic, in("group_digital_output_A2")),

        // Digital inputs
        frame("group_digital_input_C1", tab(3), "Control Input C1"),
        parameter(10, "CMD153/control_C1_state", automatic, in("group_digital_input_C1")),
        parameter(11, "observe_function_C1", automatic, in("group_digital_input_C1")),
        frame("group_digital_input_C2", tab(3), "Control Input C2"),
        parameter(20, "CMD153/control_C2_state", automatic, in("group_digital_input_C2")),
        parameter(21, "observe_function_C2", automatic, in("group_digital_input_C2")),

        // Trend: curve 0 the flow, curve 1 the current of output AO1
        hidden(control(Kind::Trend, "Trend1", tab(4))),
        hidden(control(Kind::Label, "trend_y_scale_lbl", tab(4))),
        hidden(control(Kind::Label, "lbl_I_in_mA", tab(4), "I, mA")),
    };
    // The table is a template argument here, so it has to stay a compile-time constant; an item
    // computed at run time would not compile.
    return heldLayout<items>();
}

} // namespace dtm
