/*
 * Reads the measured values cyclically and draws them over time. OnProcessFinished gives each
 * completion to the reading, then addTrendPoint takes the present values from the data set, adds a
 * point to both curves and moves the scale. The time axis is set once in setUpControls, whereas
 * the flow range and the axis captions are renewed with each point, so that a changed range or
 * unit shows while the window is open. The two frames of terminal A1 follow parameter changes
 * through a cached element.
 */
#include "screens/ctlObserve.h"

#include "base/Convert.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "screens/layouts/WindowLayouts.h"
#include "services/Texts.h"
#include "services/Trace.h"
#include "ui/Controls.h"
#include "ui/Trend.h"
#include "ui/ctlParamSite.h"

#include <array>
#include <string_view>

namespace dtm {

namespace {

constexpr std::array<std::string_view, 1> tabSets{"SSTab1"};

const WindowTraits ctlObserveTraits{
    .className = "ctlObserve",
    .layout = &ctlObserveLayout,
    .firstPageTabs = tabSets,
    .transactionGroup = true,
};

constexpr std::array<std::string_view, 15> readKeys{
    "CMD132_observe/type_of_terminal_A1",
    "CMD148_observe/",
    "UC001_observe/",
    "AO2_analog_value",
    "AO3_analog_value",
    "CMD002/",
    "UC015_observe/",
    "CMD033/",
    "CMD153/",
    "observe_function_C1",
    "observe_function_C2",
    "observe_function_D1",
    "observe_function_D2",
    "observe_function_A1",
    "observe_function_A2",
};

constexpr int16_t timeAxis = 0;
constexpr int16_t flowCurve = 0;
constexpr int16_t currentCurve = 1;
constexpr int16_t trendPage = 4;
// 365 days of 86 400 seconds: 365 * 86 400 = 31 536 000.
constexpr double secondsOfAYear = 31'536'000;
constexpr double visibleSeconds = 120;
constexpr int32_t terminalA1StatusOutput = 3;

// A value as a number; 0 for a value that is none (Empty, Null, a text).
double numberIn(kpm::DTMContext& context, const vb::Variant& value) {
    // The test comes before the conversion, so a measured value that has not been read yet is
    // drawn as 0 and never reaches CDbl.
    return value.isNumeric() ? vb::CDbl(value, context.get_Locale()) : 0.0;
}

// An element's value as a number.
double numberOf(kpm::DTMContext& context, const std::string& key) {
    return numberIn(context, element(context.get_DataSet(), key)->TransientValue);
}

} // namespace

ctlObserve::ctlObserve()
    : WindowSkeleton(ctlObserveTraits), m_chkCycle(ui::controlOf<ui::CheckBox>(*this, "chkCycle")),
      m_trend(ui::controlOf<ui::Trend>(*this, "Trend1")),
      m_scale(ui::controlOf<ui::Scale>(*this, "Scale1")),
      m_digitalOutputA1(ui::controlOf<ui::Frame>(*this, "group_digital_output_A1")),
      m_analogOutputAO3(ui::controlOf<ui::Frame>(*this, "group_analog_output_AO3")),
      m_flowAxisLabel(ui::controlOf<ui::Label>(*this, "trend_y_scale_lbl")),
      m_currentAxisLabel(ui::controlOf<ui::Label>(*this, "lbl_I_in_mA")),
      m_reading(*this, *this, {readKeys, "CMD002/"}, m_chkCycle, [this] { enableCurves(); }) {
    ui::controlOf<ui::TabControl>(*this, "SSTab1").Click.connect([this](int16_t PreviousTab) {
        SSTab1_Click(PreviousTab);
    });
}

ctlObserve::~ctlObserve() = default;

double ctlObserve::now(kpm::DTMContext& context) const {
    // The last part is passed as 0, so the chart time moves in whole seconds and two completions
    // within one second get the same time.
    const vb::DateParts time = LocalNow(context);
    return m_trend.TrendTime(time.year, time.month, time.day, time.hour, time.minute, time.second,
                             0);
}

void ctlObserve::setUpControls() {
    kpm::DTMContext& context = GetDTMContext();
    // One reading of the clock serves all four limits. The visible part runs from t to t + 120,
    // inside a range that reaches a year to either side.
    const double t = now(context);
    m_trend.XRangeMin(timeAxis, t - secondsOfAYear);
    m_trend.XRangeMax(timeAxis, t + secondsOfAYear);
    m_trend.XActualRangeMin(timeAxis, t);
    m_trend.XActualRangeMax(timeAxis, t + visibleSeconds);
    // The scale is symmetric about zero: an upper range value of 500 gives -500 to 500, which
    // leaves room for negative flow.
    const double u = numberOf(context, "observe_flow_urv");
    m_scale.RangeMax(u);
    m_scale.ActualRangeMax(u);
    m_scale.RangeMin(-u);
    m_scale.ActualRangeMin(-u);
    // An empty data range until the first point arrives; addTrendPoint then enables and fills it.
    m_scale.DataRangeMax(0);
    m_scale.DataRangeMin(0);
    m_trend.CurveRangeMin(flowCurve, 0.0);
}

void ctlObserve::setFlowAxisCaption(kpm::DTMContext& context) {
    const std::shared_ptr<clsDataElement> flow =
        element(context.get_DataSet(), "observe_flow_value");
    // A prompt "Flow" with the unit "l/h" gives "Flow [l/h]".
    const std::string caption = flow->Prompt + " [" + flow->UnitString(context) + "]";
    m_flowAxisLabel.Caption(caption);
    // The legend names the curves as their scales are captioned.
    m_trend.YScText(flowCurve, caption);
    m_trend.YScText(currentCurve, m_currentAxisLabel.Caption());
}

void ctlObserve::setOwnCaptions(kpm::DTMContext& context) {
    setFlowAxisCaption(context);
    m_chkCycle.Caption(GetText(context, "common_use", "cyclic_update", "text"));
    WindowSkeleton::setOwnCaptions(context);
    m_trend.Visible(true);
    m_flowAxisLabel.Visible(true);
    m_currentAxisLabel.Visible(true);
}

bool ctlObserve::cleanUp() {
    // Unticked first, so that the reading stops while the parameter site and the transaction group
    // still exist.
    m_chkCycle.Value(ui::vbUnchecked);
    ctlParamSite1().Terminate();
    terminateTransactionGroup();
    return true;
}

void ctlObserve::afterParameterChanged(kpm::IPrivateDataElement& /*element*/) {
    UpdateTerminalA1Frames();
}

void ctlObserve::afterParameterSetChanged() {
    UpdateTerminalA1Frames();
}

void ctlObserve::UpdateTerminalA1Frames() {
    kpm::DTMContext& context = GetDTMContext();
    // Asked at every change the window hears: looked up again only when the data set's
    // elements may have changed.
    const kpm::DataSet& parameters = context.get_DataSet();
    // Both keys are needed: another data set could carry the same membership number, and the same
    // data set can gain or lose elements without changing its address.
    if (m_terminalA1 == nullptr || m_terminalA1Set != &parameters ||
        m_terminalA1Membership != parameters.MembershipVersion()) {
        // Emptied before the lookup: if that throws, the next call sees a set that differs and
        // looks up again, rather than using the old element.
        m_terminalA1Set = nullptr;
        m_terminalA1 = element(parameters, "CMD132_observe/type_of_terminal_A1");
        m_terminalA1Set = &parameters;
        m_terminalA1Membership = parameters.MembershipVersion();
    }
    // Only the value 3 shows the digital frame. Any other value, also one that is no number and so
    // counts as 0, shows the analog frame, so exactly one of the two is visible.
    const bool statusOutput =
        numberIn(context, m_terminalA1->TransientValue) == terminalA1StatusOutput;
    m_digitalOutputA1.Visible(statusOutput);
    m_analogOutputAO3.Visible(!statusOutput);
}

void ctlObserve::SSTab1_Click(int16_t /*PreviousTab*/) {
    // The chart is redrawn when its page comes to the front; the other pages need no redraw.
    if (ui::controlOf<ui::TabControl>(*this, "SSTab1").Tab() == trendPage) {
        m_trend.Refresh();
    }
}

void ctlObserve::enableCurves() {
    m_trend.CurveEnabled(flowCurve, true);
    m_trend.CurveEnabled(currentCurve, true);
}

void ctlObserve::OnProcessProgress(const std::string& /*InvokeId*/,
                                   const vb::Variant& /*ExtraData*/) {}

void ctlObserve::OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) {
    // A released window has no device instance to read from.
    if (!initialised()) {
        return;
    }
    m_reading.finished(InvokeId, ExtraData);
    addTrendPoint();
}

void ctlObserve::addTrendPoint() {
    kpm::DTMContext& context = GetDTMContext();
    // Both curves get the same t, so that flow and current stay aligned even if the second changes
    // during the call.
    const double t = now(context);
    m_trend.NewPointTime(flowCurve, t);
    m_trend.NewPointTime(currentCurve, t);
    // The lock spans the scale's changes down to the matching call with false. A return added in
    // between would leave the scale locked.
    m_scale.LockUpdate(true);
    m_scale.DataRangeEnabled(true);
    // The range is read again for each point: if it went from 500 to 800, the curve now reaches up
    // to 800 and the scale from -800 to 800.
    const double u = numberOf(context, "observe_flow_urv");
    m_trend.CurveRangeMax(flowCurve, u);
    m_scale.RangeMax(u);
    m_scale.ActualRangeMax(u);
    m_scale.RangeMin(-u);
    m_scale.ActualRangeMin(-u);
    // The data range runs from the lower range value to the present flow: 0 and a flow of 120 mark
    // 0 to 120.
    m_scale.DataRangeMin(numberOf(context, "observe_flow_lrv"));
    const double flow = numberOf(context, "observe_flow_value");
    m_trend.NewPointValue(flowCurve, flow);
    setFlowAxisCaption(context);
    m_scale.DataRangeMax(flow);
    m_trend.NewPointValue(currentCurve, numberOf(context, "CMD002/AO1_analog_value"));
    m_scale.LockUpdate(false);
}

} // namespace dtm
