/*
 * Draws output current over flow as a line through calculated points, on a surface scaled to the
 * sensor limit, and marks a measured operating point on request. Focus, paint, the check box and a
 * successful measurement all lead to cmdRefresh_Click. It reads the variables, settles the check
 * box, sets the scale, calculates the points and draws, in that order, because later steps use the
 * results of earlier ones. The variables, the points and the drawable flag are the state shared
 * between these steps. A CyclicReading member runs the measurement, and the window passes the
 * process's end on to it.
 */
#include "screens/ctlCharacteristic.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "catalogue/TubeSizing.h"
#include "datamodel/Units.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/HARTUnits.h"
#include "screens/layouts/WindowLayouts.h"
#include "services/Texts.h"
#include "ui/Controls.h"
#include "ui/DrawingSurface.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace dtm {

namespace {

const WindowTraits ctlCharacteristicTraits{
    .className = "ctlCharacteristic",
    .layout = &ctlCharacteristicLayout,
    .transactionGroup = true,
};

// Colours hold red in the lowest byte and blue in the highest, so 0x0000FF is red and 0x00FFFF,
// red with green, is yellow.
constexpr int32_t green = 0x00FF00;
constexpr int32_t black = 0x000000;
constexpr int32_t yellow = 0x00FFFF;
constexpr int32_t blue = 0xFF0000;
constexpr int32_t red = 0x0000FF;

// The vertical scale runs from 0 at the bottom to this value, so the zero-flow line, ending at 22,
// stops 3 mA below the top edge.
constexpr float chartTop = 25.0f;        // mA
constexpr float zeroFlowLineTop = 22.0f; // mA
constexpr float autoRangeTextY = 2.0f;   // mA
constexpr int32_t thin = 1;
constexpr int32_t thick = 3;
constexpr int32_t circleWidth = 2;

// The reads of the measured point, in this order, and the element that judges them.
constexpr std::array<std::string_view, 3> measuredReads{"CMD148_observe/", "UC001_observe/",
                                                        "CMD002/AO1_analog_value"};
const ReadingList measuredList{measuredReads, "UC001_observe/"};

// The parameter controls beside and below the chart.
constexpr std::array<int32_t, 5> chartParameters{0, 10, 11, 12, 13};

constexpr const char* opGetMeasuredValue = "-cmdGetMeasuredValue_Click";
constexpr const char* opProcessFinished = "-IPrivateProcess_OnProcessFinished";

// The element's value as a single-precision number, when it is a finite one.
std::optional<float> singleOf(kpm::DTMContext& context, const std::string& key) {
    // The lookup stands outside the try: only a failed test or conversion counts as a missing
    // value, while an error from the lookup itself goes to the caller.
    const vb::Variant value = context.get_DataSet().Item(key)->get_TransientValue();
    try {
        if (IsBadFloat(value)) {
            return std::nullopt;
        }
        const float number = vb::CSng(value, context.get_Locale());
        // An infinity or NaN counts as missing, since no position on the chart could be worked out
        // from it.
        return std::isfinite(number) ? std::optional<float>(number) : std::nullopt;
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

// No value when the lookup or the conversion raises an error, for example for text that is no
// number, or for 40000, which does not fit 16 bits.
std::optional<int16_t> integerOf(kpm::DTMContext& context, const std::string& key) {
    try {
        return vb::CInt(context.get_DataSet().Item(key)->get_TransientValue(),
                        context.get_Locale());
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

} // namespace

ctlCharacteristic::ctlCharacteristic()
    : WindowSkeleton(ctlCharacteristicTraits), m_measuredRead(*this, *this, measuredList) {
    GotFocus.connect([this] { UserControl_GotFocus(); });
    Paint.connect([this] { UserControl_Paint(); });
    ui::controlOf<ui::CommandButton>(*this, "cmdRefresh").Click.connect([this] {
        cmdRefresh_Click();
    });
    ui::controlOf<ui::CommandButton>(*this, "cmdGetMeasuredValue").Click.connect([this] {
        cmdGetMeasuredValue_Click();
    });
    ui::controlOf<ui::CheckBox>(*this, "checkExtRangeChange").Click.connect([this] {
        checkExtRangeChange_Click();
    });
}

ctlCharacteristic::~ctlCharacteristic() = default;

ui::DrawingSurface& ctlCharacteristic::Picture1() const {
    return ui::controlOf<ui::DrawingSurface>(*this, "Picture1");
}

void ctlCharacteristic::setOwnCaptions(kpm::DTMContext& context) {
    const auto caption = [&](std::string_view name, const char* section, const char* key) {
        ui::controlOf<ui::Control>(*this, name).Caption(GetText(context, section, key, "text"));
    };
    caption("txt_info_for_output_characteristic", "surface", "txt_info_for_output_characteristic");
    caption("cmdRefresh", "surface", "lbl_refresh_button");
    caption("cmdGetMeasuredValue", "surface", "lbl_get_measured_value");
    caption("checkExtRangeChange", "surface", "check_ext_range_change");
    caption("lbl_sensor_limits", "surface", "lbl_sensor_limits");
}

bool ctlCharacteristic::cleanUp() {
    // The parameter site ends while the transaction group still exists.
    ctlParamSite1().Terminate();
    terminateTransactionGroup();
    return true;
}

void ctlCharacteristic::onTerminate() {
    // A window destroyed without its release takes its job back, so that no completion reaches
    // it.
    terminateTransactionGroup();
}

void ctlCharacteristic::UserControl_GotFocus() {
    // The redraw reads the data set through the context, so the event is dropped unless the window
    // is initialised.
    if (initialised()) {
        cmdRefresh_Click();
    }
}

void ctlCharacteristic::UserControl_Paint() {
    if (initialised()) {
        cmdRefresh_Click();
    }
}

void ctlCharacteristic::checkExtRangeChange_Click() {
    trace("-checkExtRangeChange_Click", "");
    if (initialised()) {
        cmdRefresh_Click();
    }
}

// Any check box value other than 1 counts as not ticked. The answer goes into the point
// calculation.
bool ctlCharacteristic::X() const {
    return ui::controlOf<ui::CheckBox>(*this, "checkExtRangeChange").Value() == 1;
}

void ctlCharacteristic::cmdRefresh_Click() {
    kpm::DTMContext& context = GetDTMContext();
    UpdateVarsForCalc();
    // Has to come before CalculatePoints, because hiding the box also clears it and the
    // calculation reads its tick.
    ProofCheckBoxVisibility();
    ui::DrawingSurface& picture = Picture1();
    // Runs even when nothing can be drawn, so that an undrawable configuration leaves an empty
    // chart and not the previous one.
    picture.Refresh();
    const float L = m_vars.L;
    if (m_drawable) {
        // From here on, drawing calls take flow units and mA directly. With L = 100, x runs from
        // -100 to 100 with zero flow in the middle, and y from 25 at the top down to 0.
        picture.Scale(-L, chartTop, L, 0);
    }
    // Both limit boxes are emptied for an undrawable chart, so the 0 that replaces an unreadable
    // limit is not shown as a real one.
    const auto limitText = [&](float limit) {
        return m_drawable ? vb::CStr(vb::Variant(limit), context.get_Locale()) : std::string();
    };
    ui::controlOf<ui::TextBox>(*this, "txt_sensor_limit_pos").Text(limitText(L));
    ui::controlOf<ui::TextBox>(*this, "txt_sensor_limit_neg").Text(limitText(-L));
    CalculatePoints();
    // The help lines go first, so that the characteristic lies over them.
    if (chartDrawable()) {
        DrawHelpLines();
        CombinePoints();
        AutoRangeIndication();
    }
    // Stays empty when the unit code cannot be read or the model has no unit table; both labels
    // are then cleared.
    std::string unit;
    if (const std::optional<int16_t> code = integerOf(context, "flow_vars_units")) {
        auto* model = dynamic_cast<clsDataModel*>(context.get_DataSet().DataModel());
        if (model != nullptr && model->HARTUnits() != nullptr) {
            unit = model->HARTUnits()->GetUnitText(*code);
        }
    }
    for (const int32_t index : {0, 1}) {
        ui::controlOf<ui::Label>(*this, "lbl_flow_unit", index).Caption(unit);
    }
    trace("-cmdRefresh_Click", "");
    // Repeated with each redraw, so a control that was enabled in the meantime becomes display
    // only again.
    SetCharacteristicParamsReadOnly();
}

void ctlCharacteristic::UpdateVarsForCalc() {
    kpm::DTMContext& context = GetDTMContext();
    // Gathered in a local and stored in one step, so an error raised on the way leaves the
    // variables of the last redraw intact.
    screens::CharacteristicVars vars;
    bool taken = true;
    const auto single = [&](const char* key, float& to) {
        const std::optional<float> value = singleOf(context, key);
        // One missing value makes taken false for good. Reading goes on with 0 in its place, and
        // m_drawable keeps such zeros off the chart.
        taken = taken && value.has_value();
        to = value.value_or(0.0f);
    };
    const auto integer = [&](const char* key, int16_t& to) {
        const std::optional<int16_t> value = integerOf(context, key);
        taken = taken && value.has_value();
        to = value.value_or(int16_t{0});
    };
    single("CMD140/current_zero_pct", vars.I0);
    single("CMD140/current_hundred_pct", vars.I100);
    integer("CMD156/auto_ext_range", vars.A);
    single("UC014/sensor_upper_limit", vars.L);
    single("CMD140/reverse_range", vars.R);
    single("UC015/flow_urv", vars.U);
    // The stored U is the result of characteristicUrv, which is what the calculation and vars()
    // see, not the element's raw value.
    vars.U = screens::characteristicUrv(vars.U);
    vars.AR = IsAutoRangeOnOutput(context);
    vars.ER = IsExternalRangeOnInput(context);
    integer("AO1_function", vars.F);
    integer("CMD140/rev_range_indicator", vars.RI);
    m_vars = vars;
    // A sensor limit of 0 gives a chart without width.
    m_drawable = taken && vars.L != 0.0f;
    trace("-UpdateVarsForCalc", "");
}

void ctlCharacteristic::ProofCheckBoxVisibility() {
    trace("-ProofCheckBoxVisibility", "");
    auto& check = ui::controlOf<ui::CheckBox>(*this, "checkExtRangeChange");
    if (m_vars.ER) {
        check.Visible(true);
    } else {
        check.Visible(false);
        // Without an external range the tick is taken back as well, so a hidden box cannot
        // influence the points. When the range returns, the box appears unticked.
        check.Value(0);
    }
}

void ctlCharacteristic::CalculatePoints() {
    trace("-CalculatePoints", "");
    // Also runs for an undrawable configuration; chartDrawable decides afterwards whether the
    // points are used.
    m_points = screens::calculatePoints(m_vars, X());
}

bool ctlCharacteristic::chartDrawable() const {
    // Both tests are needed: readable, finite variables can still give points that overflow.
    return m_drawable && m_points.finite();
}

void ctlCharacteristic::DrawHelpLines() {
    trace("-DrawHelpLines", "");
    kpm::DTMContext& context = GetDTMContext();
    ui::DrawingSurface& picture = Picture1();
    const float L = m_vars.L;
    picture.DrawWidth(thin);
    picture.DrawStyle(ui::DrawStyle::Dot);
    picture.Line(-L, m_vars.I0, L, m_vars.I0, yellow);
    picture.Line(-L, m_vars.I100, L, m_vars.I100, yellow);
    picture.Line(0, 0, 0, zeroFlowLineTop, yellow);
    // These two currents are not among the calculation variables, so a missing one leaves out just
    // its own line and the rest of the chart is drawn.
    const std::optional<float> Imax = singleOf(context, "CMD140/current_max");
    const std::optional<float> Ierr = singleOf(context, "CMD140/current_error");
    if (Imax) {
        picture.DrawStyle(ui::DrawStyle::Solid);
        picture.Line(-L, *Imax, L, *Imax, blue);
    }
    // With both at 22 mA the red line is dotted over the blue one. With no maximum the comparison
    // is false and the red line is solid.
    if (Ierr) {
        // On the blue line the red one is dotted, so that both show.
        picture.DrawStyle(Imax == Ierr ? ui::DrawStyle::Dot : ui::DrawStyle::Solid);
        picture.Line(-L, *Ierr, L, *Ierr, red);
    }
}

// LineTo continues from where the previous line ended, so the order of these calls forms the path
// from P2 to P9. Thick green marks the characteristic, thin dotted black the connecting steps.
void ctlCharacteristic::CombinePoints() {
    trace("-CombinePoints", "");
    ui::DrawingSurface& picture = Picture1();
    const screens::CharacteristicPoints& p = m_points;
    const float L = m_vars.L;
    const auto pen = [&](int32_t width, ui::DrawStyle style) {
        picture.DrawWidth(width);
        picture.DrawStyle(style);
    };
    const auto thinDotted = [&] { pen(thin, ui::DrawStyle::Dot); };
    const auto thickSolid = [&] { pen(thick, ui::DrawStyle::Solid); };

    thinDotted();
    picture.Line(p.P1.x, p.P1.y, p.P2.x, p.P2.y, black);
    thickSolid();
    // Starts the green path at the left edge, level with P2, and ends in P2, from where the next
    // LineTo goes on.
    picture.Line(-L, p.P2.y, p.P2.x, p.P2.y, green);
    picture.LineTo(p.P3.x, p.P3.y, green);
    // Equal heights mean that there is no step: 4 and 4 continue in green, 4 and 12 are joined by
    // a dotted black line. The comparison is exact, so the smallest difference counts as a step.
    if (p.P3.y == p.P4.y) {
        picture.LineTo(p.P4.x, p.P4.y, green);
    } else {
        thinDotted();
        picture.LineTo(p.P4.x, p.P4.y, black);
    }
    // Restores the pen after the dotted branch; after the green branch it changes nothing.
    thickSolid();
    picture.LineTo(p.P5.x, p.P5.y, green);
    picture.LineTo(p.P6.x, p.P6.y, green);
    // The same choice as between P3 and P4, here for the step from P6 to P7.
    if (p.P7.y == p.P6.y) {
        picture.LineTo(p.P7.x, p.P7.y, green);
    } else {
        thinDotted();
        picture.LineTo(p.P7.x, p.P7.y, black);
    }
    thickSolid();
    picture.LineTo(p.P8.x, p.P8.y, green);
    thinDotted();
    picture.LineTo(p.P9.x, p.P9.y, black);
    thickSolid();
    // Needs its own start point, because the path has moved on to P9 while the green line goes on
    // from P8 to the right edge.
    picture.Line(p.P8.x, p.P8.y, L, p.P8.y, green);
}

void ctlCharacteristic::AutoRangeIndication() {
    trace("-AutoRangeIndication", "");
    if (!m_vars.AR) {
        return;
    }
    ui::DrawingSurface& picture = Picture1();
    // The left edge of the chart in the scale set by cmdRefresh_Click, so the text is placed
    // correctly only after that scale is in force.
    picture.CurrentX(-m_vars.L);
    picture.CurrentY(autoRangeTextY);
    picture.ForeColor(black);
    picture.Print(GetText(GetDTMContext(), "surface", "auto_range_indicator", "text"));
}

void ctlCharacteristic::SetCharacteristicParamsReadOnly() {
    for (const int32_t index : chartParameters) {
        ui::controlOf<ui::ctlParameter>(*this, "ctlParameter", index).put_Enabled(false);
    }
}

// Only starts the read; the result arrives later in OnProcessFinished.
void ctlCharacteristic::cmdGetMeasuredValue_Click() {
    m_measuredRead.readOnce(opGetMeasuredValue);
}

void ctlCharacteristic::OnProcessProgress(const std::string& /*InvokeId*/,
                                          const vb::Variant& /*ExtraData*/) {}

void ctlCharacteristic::OnProcessFinished(const std::string& InvokeId,
                                          const vb::Variant& ExtraData) {
    // The window's state is tested first, so an end that arrives while it is not initialised is
    // not passed to the reading. Any outcome but success leaves the chart as it is.
    if (!initialised() ||
        m_measuredRead.finished(InvokeId, ExtraData) != CyclicReading::Completion::succeeded) {
        return;
    }
    kpm::DTMContext& context = GetDTMContext();
    // Has to come before the circle: a redraw afterwards would remove it, and the circle needs the
    // scale and L of this redraw.
    cmdRefresh_Click();
    const std::optional<float> flow = singleOf(context, "characteristic_flow_value");
    const std::optional<float> current = singleOf(context, "CMD002/AO1_analog_value");
    // When the flow or the current is no finite number, the fresh chart stays without a circle.
    if (chartDrawable() && flow && current) {
        ui::DrawingSurface& picture = Picture1();
        picture.DrawWidth(circleWidth);
        picture.DrawStyle(ui::DrawStyle::Solid);
        // The radius is 2 % of L, which is 1 % of the chart's width: with L = 500 it is 10 flow
        // units.
        picture.Circle(*flow, *current, 2.0f * m_vars.L / 100.0f, red);
    }
    trace(opProcessFinished, "Received data for red circle without problem");
}

} // namespace dtm
