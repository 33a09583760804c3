// The offline parameterization window: three nested tab sets of frames and parameter controls.

#include "screens/layouts/LayoutItems.h"
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

using namespace layout;

namespace {

// The three tab helpers differ only in the tab control they name. This one yields the same place
// as the shared tab(), and the digit keeps it apart from the two nested levels below. For example,
// tab1(3) is page 3 of "SSTab1", the construction page, because pages count from 0.
constexpr Place tab1(int32_t page) {
    // The values fill Place in the order of its fields, parent and then page. The parent index
    // keeps its default of -1, as the tab controls are not elements of a control array.
    return {"SSTab1", page};
}
// SSTab2 is itself placed at tab1(2), so its contents lie inside the inputs and outputs page of
// SSTab1. A place names just the direct parent; the outer level follows from SSTab2's own entry.
// Moving that one entry moves the whole nested set, and the items inside it need no change.
constexpr Place tab2(int32_t page) {
    // SSTab2 is declared with two pages, so 0 and 1 are the page numbers that fit it.
    return {"SSTab2", page};
}
// The innermost level: SSTab3 sits at tab2(1). Parameter 24, for example, is in the frame
// "group_pulse_output_P", which is on page 1 of SSTab3, which is on page 1 of SSTab2, which is on
// page 2 of SSTab1, which is on the window.
constexpr Place tab3(int32_t page) {
    // SSTab3 is declared with four pages, so the argument runs from 0 to 3. The helper does not
    // compare it with that count.
    return {"SSTab3", page};
}

} // namespace

// A parameter control is identified by its array name and index together, not by its tag.
// "CMD130/tube_diameter" appears twice with index 0, once in "ctlParameter1" among the device
// hardware and once in "ctlParameter" under construction. "CMD156/auto_ext_range" appears as 3 on
// the status outputs page and as 4 on the control inputs page. Within "ctlParameter" no index
// repeats, and the numbers do not follow the order of the table, so a new control needs a number
// not found anywhere in it.
std::span<const LayoutItem> ctlOPLayout() {
    // Containers come before their contents, and each tabs() count matches its page() entries: 5,
    // 2 and 4. A frame's name is also its caption key, so a rename affects the caption as well as
    // each in() that refers to it; the two range frames pass false and so have no key. Wrappers
    // such as upperCase() and labelStyle() take an item by value, set one field and return the
    // copy, so they can be nested around parameter(). The array's size is deduced, so adding an
    // entry needs no count elsewhere.
    static constexpr std::array items{
        headline(),
        tabs("SSTab1", 5, onWindow),
        page("SSTab1", 0, "page_identification", "Identification"),
        page("SSTab1", 1, "page_process_input", "Process Input"),
        page("SSTab1", 2, "page_offline_IO", "In/Outputs"),
        page("SSTab1", 3, "page_construct", "Construction"),
        page("SSTab1", 4, "page_interface", "Human Interface"),
        paramHelp(),
        helpButton(),
        paramSite(),

        // Identification
        frame("group_ident_device", tab1(0), "Device"),
        upperCase(parameter(47, "UC000/manufacturer_id", edit, in("group_ident_device"))),
        upperCase(parameter(48, "UC000/device_type", edit, in("group_ident_device"))),
        upperCase(parameter(49, "UC000/device_id", edit, in("group_ident_device"))),
        upperCase(parameter(50, "UC000/universal_revision", edit, in("group_ident_device"))),
        upperCase(parameter(51, "UC000/transmitter_revision", edit, in("group_ident_device"))),
        upperCase(parameter(52, "UC000/software_revision", edit, in("group_ident_device"))),
        upperCase(parameter(53, "UC000/hardware_revision", edit, in("group_ident_device"))),
        upperCase(parameter(54, "UC014/sensor_serial_number", edit, in("group_ident_device"))),
        upperCase(parameter(55, "UC013/date", edit, in("group_ident_device"))),
        upperCase(parameter(56, "final_assembly_number", edit, in("group_ident_device"))),
        frame("group_ident_device_hardware", in("group_ident_device"), "Device HW"),
        parameter(0, "CMD130/tube_diameter", list, in("group_ident_device_hardware"),
                  "ctlParameter1"),
        upperCase(parameter(44, "CMD130/ac_dc_mode", list, in("group_ident_device_hardware"))),
        upperCase(parameter(45, "CMD130/empty_pipe_mode", list, in("group_ident_device_hardware"))),
        frame("group_ident_opunit", tab1(0), "Operation Unit"),
        button("cmdWritePolAddress", in("group_ident_opunit"), "Write Polling Address",
               "common_use", "cmdWritePolAddress"),
        parameter(57, "UC013/descriptor", edit, in("group_ident_opunit")),
        upperCase(parameter(58, "UC013/tag", edit, in("group_ident_opunit"))),
        parameter(59, "~/Address", list, in("group_ident_opunit")),
        parameter(60, "message", edit, in("group_ident_opunit")),

        // Process input
        parameter(43, "CMD146/sign_of_measurements", list, tab1(1)),
        frame("group_input_measrange", tab1(1), "Measuring Limits"),
        parameter(38, "UC014/sensor_upper_limit", edit, in("group_input_measrange")),
        parameter(39, "UC014/sensor_min_span", edit, in("group_input_measrange")),
        frame("group_input_measwindow", tab1(1), "Process value scale"),
        parameter(40, "UC015/flow_urv", edit, in("group_input_measwindow")),
        frame("group_input_control_parameter", tab1(1), "Operation Parameter"),
        parameter(41, "CMD146/application", list, in("group_input_control_parameter")),
        parameter(42, "CMD146/empty_pipe_fct", list, in("group_input_control_parameter")),
        parameter(5, "CMD146/adc_gain", list, in("group_input_control_parameter")),
        frame("group_special_filter", in("group_input_control_parameter"), "Special Filter"),
        parameter(46, "CMD146/special_filter_mode", list, in("group_special_filter")),
        parameter(65, "CMD146/filter_limit_val", edit, in("group_special_filter")),
        parameter(66, "CMD146/filter_counter_val", edit, in("group_special_filter")),

        // Inputs and outputs
        tabs("SSTab2", 2, tab1(2)),
        page("SSTab2", 0, "page_IO_general", "General"),
        page("SSTab2", 1, "page_IO_outputs", "Outputs / Control Inputs"),
        frame("group_output_hardware", tab2(0), "Hardware"),
        parameter(37, "CMD132/type_of_terminal_A1", list, in("group_output_hardware")),
        frame("group_damping", tab2(0), "Damping"),
        parameter(7, "UC015/smoothed_flow_damping", edit, in("group_damping")),
        parameter(8, "CMD050/secondary_variable_code", list, in("group_damping")),
        frame("group_low_flow_cutoff", tab2(0), "Low Flow Cutoff"),
        parameter(14, "CMD134/cutoff_control", list, in("group_low_flow_cutoff")),
        parameter(15, "CMD134/cutoff_on", edit, in("group_low_flow_cutoff")),
        parameter(16, "CMD134/cutoff_off", edit, in("group_low_flow_cutoff")),

        tabs("SSTab3", 4, tab2(1)),
        page("SSTab3", 0, "page_current_outputs", "Current Output"),
        page("SSTab3", 1, "page_pulse_outputs", "Pulse Output"),
        page("SSTab3", 2, "page_status_outputs", "Status Outputs"),
        page("SSTab3", 3, "page_control_inputs", "Control Inputs"),
        frame("group_current_output", tab3(0), "Current Output I"),
        parameter(17, "AO1_function", list, in("group_current_output")),
        parameter(18, "CMD140/rev_range_indicator", list, in("group_current_output")),
        parameter(19, "CMD140/reverse_range", edit, in("group_current_output")),
        parameter(20, "CMD140/current_zero_pct", edit, in("group_current_output")),
        parameter(21, "CMD140/current_hundred_pct", edit, in("group_current_output")),
        parameter(22, "CMD140/current_max", edit, in("group_current_output")),
        parameter(23, "CMD140/current_error", edit, in("group_current_output")),
        frame("group_pulse_output_P", tab3(1), "Pulse Output P"),
        parameter(24, "AO2_function", list, in("group_pulse_output_P")),
        parameter(25, "CMD142/pulse_type_P", list, in("group_pulse_output_P")),
        parameter(26, "CMD142/pulse_ctrl_P", list, in("group_pulse_output_P")),
        parameter(27, "CMD142/pulse_width_P", edit, in("group_pulse_output_P")),
        labelStyle(parameter(28, "CMD159/pulse_value_P", edit, in("group_pulse_output_P")), 2),
        labelStyle(parameter(63, "CMD142/pulse_unit_P", list, in("group_pulse_output_P")), 2),
        frame("group_pulse_output_P2", tab3(1), "Pulse Output P2"),
        parameter(77, "AO3_function", list, in("group_pulse_output_P2")),
        parameter(78, "CMD142_P2/pulse_type_P2", list, in("group_pulse_output_P2")),
        parameter(79, "CMD142_P2/pulse_ctrl_P2", list, in("group_pulse_output_P2")),
        parameter(80, "CMD142_P2/pulse_width_P2", edit, in("group_pulse_output_P2")),
        labelStyle(parameter(81, "CMD159/pulse_value_P2", edit, in("group_pulse_output_P2")), 2),
        labelStyle(parameter(82, "CMD142_P2/pulse_unit_P2", list, in("group_pulse_output_P2")), 2),
        frame("group_status_outputs_function", tab3(2), "Function"),
        parameter(32, "function_D1", list, in("group_status_outputs_function")),
        parameter(67, "function_D2", list, in("group_status_outputs_function")),
        parameter(68, "function_A1", list, in("group_status_outputs_function")),
        parameter(69, "function_A2", list, in("group_status_outputs_function")),
        frame("group_trip_point_1", tab3(2), "Trip Point 1"),
        parameter(30, "CMD156/trip_point_low_1", edit, in("group_trip_point_1")),
        parameter(31, "CMD156/trip_point_high_1", edit, in("group_trip_point_1")),
        parameter(29, "CMD156/trip_point_1_fct", list, in("group_trip_point_1")),
        frame("group_trip_point_2", tab3(2), "Trip Point 2"),
        parameter(70, "CMD156/trip_point_low_2", edit, in("group_trip_point_2")),
        parameter(71, "CMD156/trip_point_high_2", edit, in("group_trip_point_2")),
        parameter(72, "CMD156/trip_point_2_fct", list, in("group_trip_point_2")),
        frame("StatusRangeFrame", tab3(2), "", false),
        parameter(3, "CMD156/auto_ext_range", edit, in("StatusRangeFrame")),
        frame("group_control_C1", tab3(3), "Control Input C1"),
        parameter(33, "function_C1", list, in("group_control_C1")),
        frame("group_control_C2", tab3(3), "Control Input C2"),
        parameter(35, "function_C2", list, in("group_control_C2")),
        frame("ControlRangeFrame", tab3(3), "", false),
        parameter(4, "CMD156/auto_ext_range", edit, in("ControlRangeFrame")),

        // Construction
        frame("group_const_design_sensor", tab1(3), "Sensor"),
        parameter(0, "CMD130/tube_diameter", list, in("group_const_design_sensor")),
        parameter(1, "CMD146/primary_head_value", edit, in("group_const_design_sensor")),
        parameter(2, "CMD146/field_frequency", list, in("group_const_design_sensor")),
        parameter(73, "CMD146/line_frequency", list, in("group_const_design_sensor")),
        parameter(74, "CMD146/field_current", list, in("group_const_design_sensor")),

        // Human interface
        parameter(6, "DecPlacesCount", list, tab1(4)),
        frame("group_interface_local_display", tab1(4), "Local Display"),
        parameter(9, "CMD148/language", list, in("group_interface_local_display")),
        parameter(10, "CMD148/user_vol_text", edit, in("group_interface_local_display")),
        parameter(11, "CMD148/user_vol_factor", edit, in("group_interface_local_display")),
        parameter(12, "CMD148/user_time_text", edit, in("group_interface_local_display")),
        parameter(13, "CMD148/user_time_factor", edit, in("group_interface_local_display")),
        parameter(76, "CMD146/display_message", list, in("group_interface_local_display")),
        frame("group_interface_comm_units", tab1(4), "Communication and Surface Units"),
        parameter(61, "flow_vars_units", list, in("group_interface_comm_units")),
        parameter(62, "total_vars_units", list, in("group_interface_comm_units")),
    };
    // As a template argument the table has to be known at compile time. Every helper used in an
    // entry must therefore be constexpr, and an entry cannot depend on anything read while the
    // program runs, such as the connected device or the chosen language.
    return heldLayout<items>();
}

} // namespace dtm
