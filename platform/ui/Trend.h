#pragma once

#include "base/DateTime.h"
#include "ui/Control.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ui {

// One recorded point of a trend curve: chart time in seconds and the value.
struct TrendPoint {
    double time = 0;
    double value = 0;
    bool operator==(const TrendPoint&) const = default;
};

// Line styles of a trend curve.
constexpr int16_t trendLineSolid = 0;
constexpr int16_t trendLineDashed = 1;
constexpr int16_t trendLineDotted = 2;
// A curve drawn without point symbols.
constexpr int16_t trendNoSymbol = -1;

// A trend chart: one time axis (index 0) with a whole range and a visible window, and curves fed
// point by point. A point is given by its time (NewPointTime), then its value (NewPointValue),
// which records it while the curve is enabled. Chart time is seconds from 1970-01-01 00:00 of
// the local calendar (TrendTime), so a day is always 86,400 seconds. A point recorded after the
// end of the visible window scrolls the window on, keeping its width, so that the newest point
// stands at its right edge. A curve keeps at most pointLimit points, dropping its oldest first.
// Code changes are told to the listeners; the host draws the chart with svgOf.
class Trend final : public Control {
public:
    // A curve range that no code sets: the loop current, 0 to 25 mA.
    static constexpr double defaultCurveRangeMin = 0.0;
    static constexpr double defaultCurveRangeMax = 25.0;
    // Points per curve: a day of readings at one a second.
    static constexpr std::size_t pointLimit = 86'400;

    // curves: 1 or more.
    explicit Trend(std::string name, int16_t curves = 2, int32_t index = -1);

    // The chart time of a local date and time; a date or time that does not exist raises
    // vb::Error 5.
    double TrendTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     int32_t second, int32_t millisecond) const;

    // The time axis: its whole range and the visible window. Only axis 0 exists; another
    // index raises vb::Error 381, as does a curve index outside 0 to curveCount() - 1.
    double XRangeMin(int16_t axis) const;
    void XRangeMin(int16_t axis, double time);
    double XRangeMax(int16_t axis) const;
    void XRangeMax(int16_t axis, double time);
    double XActualRangeMin(int16_t axis) const;
    void XActualRangeMin(int16_t axis, double time);
    double XActualRangeMax(int16_t axis) const;
    void XActualRangeMax(int16_t axis, double time);
    // The axis caption.
    const std::string& XScText(int16_t axis) const;
    void XScText(int16_t axis, const std::string& text);

    // The value range a curve is drawn in.
    double CurveRangeMin(int16_t curve) const;
    void CurveRangeMin(int16_t curve, double value);
    double CurveRangeMax(int16_t curve) const;
    void CurveRangeMax(int16_t curve, double value);
    // An enabled curve records the points given to it; a disabled one drops them.
    bool CurveEnabled(int16_t curve) const;
    void CurveEnabled(int16_t curve, bool enabled);
    // The time of the curve's next point; it stays until the next time is given.
    double NewPointTime(int16_t curve) const;
    void NewPointTime(int16_t curve, double time);
    // Records (NewPointTime, value) while the curve is enabled; the last value given.
    double NewPointValue(int16_t curve) const;
    void NewPointValue(int16_t curve, double value);

    // The look of a curve: a colour &H00BBGGRR, trendLine..., width in pixels (1 or more),
    // trendNoSymbol or any other value for a mark at each point.
    int32_t CurveColor(int16_t curve) const;
    void CurveColor(int16_t curve, int32_t color);
    int16_t CurveLineStyle(int16_t curve) const;
    void CurveLineStyle(int16_t curve, int16_t style);
    int16_t CurveLineWidth(int16_t curve) const;
    void CurveLineWidth(int16_t curve, int16_t width);
    int16_t CurveSymbol(int16_t curve) const;
    void CurveSymbol(int16_t curve, int16_t symbol);
    // The colour of the curve's value scale.
    int32_t YScForeColor(int16_t curve) const;
    void YScForeColor(int16_t curve, int32_t color);
    // The caption of the curve's value scale, which the chart's legend names the curve by.
    const std::string& YScText(int16_t curve) const;
    void YScText(int16_t curve, const std::string& text);

    // Redraws the chart.
    void Refresh();

    // The inspecting side.
    int16_t curveCount() const { return static_cast<int16_t>(m_curves.size()); }
    // The recorded points of a curve, oldest first.
    const std::deque<TrendPoint>& points(int16_t curve) const;
    // How often Refresh was called.
    int32_t refreshCount() const { return m_refreshes; }

private:
    struct Curve {
        double rangeMin = defaultCurveRangeMin;
        double rangeMax = defaultCurveRangeMax;
        bool enabled = false;
        double nextTime = 0;
        double lastValue = 0;
        int32_t color = 0;
        int16_t lineStyle = trendLineSolid;
        int16_t lineWidth = 1;
        int16_t symbol = trendNoSymbol;
        int32_t scaleColor = 0;
        std::string scaleText;
        std::deque<TrendPoint> points;
    };
    Curve& curve(int16_t index);
    const Curve& curve(int16_t index) const;
    static void checkAxis(int16_t axis);
    void setDouble(double& field, double value);

    std::vector<Curve> m_curves;
    double m_rangeMin = 0;
    double m_rangeMax = 3600;
    double m_actualMin = 0;
    double m_actualMax = 120;
    std::string m_axisText;
    int32_t m_refreshes = 0;
};

// The local date and time of a chart time, whole seconds rounded down (the inverse of
// Trend::TrendTime).
vb::DateParts trendDateTime(double time);

// A value scale: a whole and a shown range, and a data range marked on it. While LockUpdate is
// True, changes are collected and told to the listeners once when it is cleared again.
class Scale final : public Control {
public:
    explicit Scale(std::string name, int32_t index = -1)
        : Control(ControlKind::Scale, std::move(name), index) {}

    double RangeMin() const { return m_rangeMin; }
    void RangeMin(double value) { set(m_rangeMin, value); }
    double RangeMax() const { return m_rangeMax; }
    void RangeMax(double value) { set(m_rangeMax, value); }
    double ActualRangeMin() const { return m_actualMin; }
    void ActualRangeMin(double value) { set(m_actualMin, value); }
    double ActualRangeMax() const { return m_actualMax; }
    void ActualRangeMax(double value) { set(m_actualMax, value); }
    double DataRangeMin() const { return m_dataMin; }
    void DataRangeMin(double value) { set(m_dataMin, value); }
    double DataRangeMax() const { return m_dataMax; }
    void DataRangeMax(double value) { set(m_dataMax, value); }
    bool DataRangeEnabled() const { return m_dataEnabled; }
    void DataRangeEnabled(bool enabled);
    bool LockUpdate() const { return m_locked; }
    void LockUpdate(bool locked);

private:
    void set(double& field, double value);
    void redraw();

    double m_rangeMin = 0;
    double m_rangeMax = 100;
    double m_actualMin = 0;
    double m_actualMax = 100;
    double m_dataMin = 0;
    double m_dataMax = 0;
    bool m_dataEnabled = false;
    bool m_locked = false;
    bool m_pending = false;
};

} // namespace ui
