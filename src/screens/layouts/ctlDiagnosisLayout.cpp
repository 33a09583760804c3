// The diagnosis window: the device's status bits of command 48 on three pages, the identity and
// status of its four modules, and the device's revision; the self test's button and icon.

#include "screens/layouts/LayoutItems.h"
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

using namespace layout;

namespace {

// A frame whose run-time caption has a key other than its name.
constexpr LayoutItem frameWithKey(std::string_view name, std::string_view key, Place place,
                                  std::string_view caption) {
    // The false leaves the caption key empty here, so the frame's own name is not taken as the
    // key.
    LayoutItem item = frame(name, place, caption, false);
    // Name and key serve different uses. For the IO module, "group_hw_info_io" finds the run-time
    // caption, while parameters 4 and 1 name their container as in("LblFrameIOModule"). Changing
    // the frame's name therefore means changing those in() calls too, but not the key.
    item.captionKey = key;
    return item;
}
// Fixes the control type to boolean (2) and leaves the array at its default, so status(9, ...)
// becomes element 9 of "ctlParameter". The bits share that array with the edit fields and command
// buttons of this window, so a new bit needs an index that none of them uses.
constexpr LayoutItem status(int32_t index, std::string_view tag, Place place) {
    return parameter(index, tag, boolean, place);
}

} // namespace

std::span<const LayoutItem> ctlDiagnosisLayout() {
    // Every container stands before the items that name it as parent: SSTab1 before its pages,
    // each frame before its status bits. The 5 given to tabs() has to agree with the page()
    // entries 0 to 4, and tab(n) takes the same zero-based numbers.
    static constexpr std::array items{
        headline(),
        helpButton(),
        paramHelp(),
        [] {
            // A lambda called on the spot builds this entry, since button() is the helper that
            // takes a caption section and it makes a command button, not a check box. Lambdas can
            // run in constant expressions, so the table stays constexpr.
            LayoutItem item = control(Kind::CheckBox, "chkCycle", onWindow, "cyclic update");
            item.captionSection = "common_use";
            item.captionKey = "cyclic_update";
            return item;
        }(),
        tabs("SSTab1", 5, onWindow),
        page("SSTab1", 0, "page_device_status_overview", "Overview"),
        page("SSTab1", 1, "page_device_status_fatal_errors", "Fatal Errors"),
        page("SSTab1", 2, "page_device_status_warnings", "Warnings"),
        page("SSTab1", 3, "page_hardware_info", "Hardware Info"),
        page("SSTab1", 4, "page_about", "About"),
        parameter(11, "SC152", commandButton, onWindow),
        paramSite(),

        // Overview
        parameter(12, "CC038", commandButton, tab(0)),
        parameter(0, "DevState", bitList, tab(0)),

        // Fatal errors, with the self test
        [] {
            // The number field depends on the kind of item: tabs() stores a page count in it and
            // archive() a curve count, while here it carries the timer's own value. No helper sets
            // it for a timer, hence the lambda.
            LayoutItem item = control(Kind::Timer, "IconTimer", tab(1));
            item.number = 500;
            return item;
        }(),
        hidden(control(Kind::PictureBox, "Picture2", tab(1))),
        button("cmdStartSelftest", tab(1), "Start Selftest", "surface", "btnStartSelftest"),
        status(9, "CC048/device_fatal_error", tab(1)),
        status(13, "CC048/adc_hardware_error", tab(1)),
        status(14, "CC048/adc_parameter_error", tab(1)),
        status(15, "CC048/adc_gain_error", tab(1)),
        status(16, "CC048/adc_field_error", tab(1)),
        status(17, "CC048/epipe_parameter_error", tab(1)),

        // Warnings
        frame("group_warnings_selftest", tab(2), "Selftest"),
        status(25, "CC048/i_open", in("group_warnings_selftest")),
        status(26, "CC048/i_short", in("group_warnings_selftest")),
        frame("group_warnings_fixed", tab(2), "Output Fixed"),
        status(21, "CC048/current_output_fixed", in("group_warnings_fixed")),
        status(22, "CC048/pulse_output_P_fixed", in("group_warnings_fixed")),
        status(23, "CC048/pulse_output_P2_fixed", in("group_warnings_fixed")),
        frame("group_warnings_overranged", tab(2), "Overflow"),
        status(32, "CC048/adc_overranged", in("group_warnings_overranged")),
        status(10, "CC048/counter_overflow", in("group_warnings_overranged")),
        status(18, "CC048/current_output_overranged", in("group_warnings_overranged")),
        status(19, "CC048/pulse_output_P_overranged", in("group_warnings_overranged")),
        status(20, "CC048/pulse_output_P2_overranged", in("group_warnings_overranged")),
        status(30, "CC048/power_fail_detected", tab(2)),
        status(33, "CC048/empty_pipe_detected", tab(2)),
        status(24, "CC048/local_user", tab(2)),

        // Hardware info
        frameWithKey("LblFrameIOModule", "group_hw_info_io", tab(3), "IO Module"),
        parameter(4, "IO1/Ident", edit, in("LblFrameIOModule")),
        parameter(1, "IO1/Status", edit, in("LblFrameIOModule")),
        frameWithKey("LblFrameDisplay", "group_hw_info_disp", tab(3), "Display Module"),
        parameter(2, "DIS1/Ident", edit, in("LblFrameDisplay")),
        parameter(3, "DIS1/Status", edit, in("LblFrameDisplay")),
        frameWithKey("LblFrameRSModule", "group_hw_info_rs", tab(3), "RS Module"),
        parameter(5, "RS/Ident", edit, in("LblFrameRSModule")),
        parameter(6, "RS/Status", edit, in("LblFrameRSModule")),
        frameWithKey("LblFrameADC", "group_hw_info_adc", tab(3), "ADC Module"),
        parameter(7, "ADC/Ident", edit, in("LblFrameADC")),
        parameter(8, "ADC/Status", edit, in("LblFrameADC")),

        // About
        control(Kind::PictureBox, "Picture1", tab(4)),
        parameter(51, "UC000/transmitter_revision", edit, tab(4)),
        control(Kind::Label, "about_info_lbl", tab(4)),
    };
    // The table goes in as a template argument, not as a function argument, which is why it must
    // be a constant with static storage.
    return heldLayout<items>();
}

} // namespace dtm
