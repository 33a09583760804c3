// The characteristic window: the chart of the current output's characteristic, the five
// parameters behind it (display only), the sensor limits under it and its buttons.

#include "screens/layouts/LayoutItems.h"
#include "screens/layouts/WindowLayouts.h"

#include <array>

namespace dtm {

using namespace layout;

namespace {

constexpr int32_t blue = 0xFF0000;
constexpr int32_t red = 0x0000FF;
constexpr int32_t yellow = 0x00FFFF;

// A display-only parameter control of the chart: stored label and unit, no status icon,
// disabled, in the colour of its help line (-1: the default colour).
constexpr LayoutItem shown(int32_t index, std::string_view tag, std::string_view labelText,
                           std::string_view unitText, int32_t color) {
    LayoutItem item = parameter(index, tag, edit, onWindow);
    item.labelText = labelText;
    item.unitText = unitText;
    item.iconVisible = false;
    item.enabled = false;
    item.foreColor = color;
    return item;
}

// A control whose run-time caption comes from the section "surface".
constexpr LayoutItem captioned(Kind kind, std::string_view name, std::string_view caption,
                               std::string_view key, int32_t index = -1) {
    LayoutItem item = control(kind, name, onWindow, caption);
    item.captionKey = key;
    item.index = index;
    return item;
}

constexpr LayoutItem indexed(LayoutItem item, int32_t index) {
    item.index = index;
    return item;
}

} // namespace

std::span<const LayoutItem> ctlCharacteristicLayout() {
    static constexpr std::array items{
        headline(),
        // The chart with the column of its current parameters left of it, the labels of its
        // top and bottom edges, and under it the ticks of -L, zero flow and +L with their
        // values.
        at(captioned(Kind::Label, "txt_info_for_output_characteristic", "Info",
                     "txt_info_for_output_characteristic"),
           5400, 0, 8400, 300),
        at(control(Kind::DrawingSurface, "Picture1", onWindow), 5400, 360, 8400, 4800),
        at(control(Kind::Label, "Label1", onWindow, "25 mA -----"), 4110, 210, 1230, 300),
        at(control(Kind::Label, "Label2", onWindow, "0 mA -----"), 4110, 5010, 1230, 300),
        at(shown(12, "CMD140/current_max", "Max", "mA", blue), 0, 900, 4050, 450),
        at(shown(13, "CMD140/current_error", "Error", "mA", red), 0, 1530, 4050, 450),
        at(shown(11, "CMD140/current_hundred_pct", "100 %", "mA", yellow), 0, 2160, 4050, 450),
        at(shown(10, "CMD140/current_zero_pct", "0 %", "mA", yellow), 0, 2790, 4050, 450),
        at(shown(0, "UC015/flow_urv", "Label", "Unit", -1), 10200, 5940, 4950, 450),
        at(control(Kind::Line, "Line2", onWindow), 5400, 5160, 0, 180),
        at(control(Kind::Line, "Line1", onWindow), 9600, 5160, 0, 105),
        at(control(Kind::Line, "Line3", onWindow), 13800, 5160, 0, 180),
        at(captioned(Kind::Label, "lbl_sensor_limits", "Sensor limits", "lbl_sensor_limits"), 0,
           5460, 2250, 330),
        at(control(Kind::TextBox, "txt_sensor_limit_neg", onWindow), 4725, 5430, 1350, 390),
        at(indexed(control(Kind::Label, "lbl_flow_unit", onWindow), 0), 6135, 5460, 750, 330),
        at(control(Kind::Label, "Label7", onWindow, "0"), 9540, 5460, 120, 330),
        at(control(Kind::TextBox, "txt_sensor_limit_pos", onWindow), 13125, 5430, 1350, 390),
        at(indexed(control(Kind::Label, "lbl_flow_unit", onWindow), 1), 14535, 5460, 750, 330),
        captioned(Kind::CheckBox, "checkExtRangeChange", "External range change",
                  "check_ext_range_change"),
        captioned(Kind::CommandButton, "cmdGetMeasuredValue", "Get measured value",
                  "lbl_get_measured_value"),
        captioned(Kind::CommandButton, "cmdRefresh", "Refresh", "lbl_refresh_button"),
        helpButton(),
        paramSite(),
        paramHelp(),
    };
    return heldLayout<items>();
}

} // namespace dtm
