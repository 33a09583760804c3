/*
 * Holds the state behind a trend chart and a value scale, and tells listeners when it changes.
 * Curve access goes through curve() and time axis access through checkAxis, so a bad index raises
 * before anything is stored. Points arrive in two steps, NewPointTime and then NewPointValue, and
 * the second may also scroll the visible window. Scale sends its changes through redraw, which
 * holds the notice back while the scale is locked.
 */
#include "ui/Trend.h"

#include "base/DateTime.h"
#include "base/Error.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ui {

namespace {

// Curves that no code colours: blue, red, green, teal, then again.
constexpr std::array<int32_t, 4> defaultCurveColors{0xFF0000, 0x0000FF, 0x008000, 0x808000};

// The date serial of 1970-01-01, the chart's epoch.
constexpr double epochSerial = 25'569.0;
constexpr int64_t secondsPerDay = 86'400;

} // namespace

Trend::Trend(std::string name, int16_t curves, int32_t index)
    : Control(ControlKind::Trend, std::move(name), index) {
    if (curves < 1) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    // The check above must come first: a negative count cast to size_t would ask for a huge
    // vector.
    m_curves.resize(static_cast<std::size_t>(curves));
    for (std::size_t i = 0; i < m_curves.size(); ++i) {
        m_curves[i].color = defaultCurveColors[i % defaultCurveColors.size()];
        // The scale colour only starts out equal to the curve's; CurveColor and YScForeColor then
        // change them separately.
        m_curves[i].scaleColor = m_curves[i].color;
    }
}

double Trend::TrendTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second, int32_t millisecond) const {
    const bool inRange = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                         day <= 31 && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
                         second >= 0 && second <= 59 && millisecond >= 0 && millisecond <= 999;
    if (!inRange) {
        vb::raise(vb::errInvalidProcedureCall);
    }
    // A day beyond the month's end rolls over into the next month: it does not exist.
    const vb::Date date = vb::dateFromParts(year, month, day);
    if (vb::dateToParts(date) != vb::DateParts{year, month, day}) {
        vb::raise(vb::errInvalidProcedureCall);
    }
    const double days = date.serial - epochSerial;
    // For example, 1970-01-02 01:00:00.500 gives 1 * 86,400 + 3,600 + 0.5 = 90,000.5.
    return days * secondsPerDay + hour * 3'600 + minute * 60 + second + millisecond / 1000.0;
}

// Floor rather than truncation keeps times before 1970 right: -1 gives day -1 and rest 86,399,
// which is 1969-12-31 23:59:59. A time that is not finite is read as 0. When the date is held at
// an end of the calendar, the time of day still comes from the given time.
vb::DateParts trendDateTime(double time) {
    const double whole = std::isfinite(time) ? std::floor(time) : 0.0;
    const double days = std::floor(whole / secondsPerDay);
    const auto rest = static_cast<int64_t>(whole - days * secondsPerDay);
    // Beyond the calendar's years the date is held at its ends.
    const double serial =
        std::clamp(days + epochSerial, vb::minDateSerial, std::floor(vb::maxDateSerial));
    vb::DateParts parts = vb::dateToParts(vb::Date{serial});
    parts.hour = static_cast<int>(rest / 3'600);
    parts.minute = static_cast<int>(rest / 60 % 60);
    parts.second = static_cast<int>(rest % 60);
    return parts;
}

void Trend::checkAxis(int16_t axis) {
    if (axis != 0) {
        vb::raise(vb::errInvalidPropertyArrayIndex);
    }
}

Trend::Curve& Trend::curve(int16_t index) {
    // Reuses the index check of the const overload. Casting const away is valid because this
    // overload is only called on a non-const Trend.
    return const_cast<Curve&>(static_cast<const Trend&>(*this).curve(index));
}

const Trend::Curve& Trend::curve(int16_t index) const {
    if (index < 0 || index >= curveCount()) {
        vb::raise(vb::errInvalidPropertyArrayIndex);
    }
    return m_curves[static_cast<std::size_t>(index)];
}

// An equal value causes no notice. Minimum and maximum are not compared with each other, so the
// two ends of a range can be set in either order.
void Trend::setDouble(double& field, double value) {
    checkFinite(value);
    if (field != value) {
        field = value;
        changed(Property::Other);
    }
}

double Trend::XRangeMin(int16_t axis) const {
    checkAxis(axis);
    return m_rangeMin;
}

void Trend::XRangeMin(int16_t axis, double time) {
    checkAxis(axis);
    setDouble(m_rangeMin, time);
}

double Trend::XRangeMax(int16_t axis) const {
    checkAxis(axis);
    return m_rangeMax;
}

void Trend::XRangeMax(int16_t axis, double time) {
    checkAxis(axis);
    setDouble(m_rangeMax, time);
}

double Trend::XActualRangeMin(int16_t axis) const {
    checkAxis(axis);
    return m_actualMin;
}

void Trend::XActualRangeMin(int16_t axis, double time) {
    checkAxis(axis);
    setDouble(m_actualMin, time);
}

double Trend::XActualRangeMax(int16_t axis) const {
    checkAxis(axis);
    return m_actualMax;
}

void Trend::XActualRangeMax(int16_t axis, double time) {
    checkAxis(axis);
    setDouble(m_actualMax, time);
}

const std::string& Trend::XScText(int16_t axis) const {
    checkAxis(axis);
    return m_axisText;
}

void Trend::XScText(int16_t axis, const std::string& text) {
    checkAxis(axis);
    if (m_axisText != text) {
        m_axisText = text;
        changed(Property::Other);
    }
}

double Trend::CurveRangeMin(int16_t index) const {
    return curve(index).rangeMin;
}

void Trend::CurveRangeMin(int16_t index, double value) {
    setDouble(curve(index).rangeMin, value);
}

double Trend::CurveRangeMax(int16_t index) const {
    return curve(index).rangeMax;
}

void Trend::CurveRangeMax(int16_t index, double value) {
    setDouble(curve(index).rangeMax, value);
}

bool Trend::CurveEnabled(int16_t index) const {
    return curve(index).enabled;
}

void Trend::CurveEnabled(int16_t index, bool enabled) {
    Curve& c = curve(index);
    if (c.enabled != enabled) {
        c.enabled = enabled;
        changed(Property::Other);
    }
}

double Trend::NewPointTime(int16_t index) const {
    return curve(index).nextTime;
}

void Trend::NewPointTime(int16_t index, double time) {
    checkFinite(time);
    // No notice is sent, since nothing is drawn until a value follows.
    curve(index).nextTime = time;
}

double Trend::NewPointValue(int16_t index) const {
    return curve(index).lastValue;
}

void Trend::NewPointValue(int16_t index, double value) {
    Curve& c = curve(index);
    checkFinite(value);
    // Stored before the enabled test, so NewPointValue reads back the last value given even when a
    // disabled curve records no point.
    c.lastValue = value;
    if (!c.enabled) {
        return;
    }
    // Dropping one before adding one holds the size at pointLimit. Points are kept in the order
    // given and are not sorted by time.
    if (c.points.size() == pointLimit) {
        c.points.pop_front();
    }
    c.points.push_back({c.nextTime, value});
    if (c.nextTime > m_actualMax) {
        // The minimum must move first, as it needs the old maximum. With a window of 0 to 120, a
        // point at 150 adds 30 to the minimum and gives 30 to 150. A point at or before the right
        // edge leaves the window alone, and the whole range (m_rangeMin, m_rangeMax) is not
        // widened.
        m_actualMin += c.nextTime - m_actualMax;
        m_actualMax = c.nextTime;
    }
    changed(Property::Value);
}

int32_t Trend::CurveColor(int16_t index) const {
    return curve(index).color;
}

void Trend::CurveColor(int16_t index, int32_t color) {
    checkRgbColor(color);
    Curve& c = curve(index);
    c.color = color;
    // Unlike setDouble, this tells listeners even when the colour is the same; the line style,
    // line width, symbol and scale colour setters do likewise.
    changed(Property::Other);
}

int16_t Trend::CurveLineStyle(int16_t index) const {
    return curve(index).lineStyle;
}

void Trend::CurveLineStyle(int16_t index, int16_t style) {
    // The range test relies on the style constants being consecutive, 0 to 2.
    if (style < trendLineSolid || style > trendLineDotted) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    curve(index).lineStyle = style;
    changed(Property::Other);
}

int16_t Trend::CurveLineWidth(int16_t index) const {
    return curve(index).lineWidth;
}

void Trend::CurveLineWidth(int16_t index, int16_t width) {
    if (width < 1) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    curve(index).lineWidth = width;
    changed(Property::Other);
}

int16_t Trend::CurveSymbol(int16_t index) const {
    return curve(index).symbol;
}

void Trend::CurveSymbol(int16_t index, int16_t symbol) {
    curve(index).symbol = symbol;
    changed(Property::Other);
}

int32_t Trend::YScForeColor(int16_t index) const {
    return curve(index).scaleColor;
}

void Trend::YScForeColor(int16_t index, int32_t color) {
    checkRgbColor(color);
    curve(index).scaleColor = color;
    changed(Property::Other);
}

const std::string& Trend::YScText(int16_t index) const {
    return curve(index).scaleText;
}

void Trend::YScText(int16_t index, const std::string& text) {
    Curve& c = curve(index);
    if (c.scaleText != text) {
        c.scaleText = text;
        changed(Property::Other);
    }
}

void Trend::Refresh() {
    ++m_refreshes;
    changed(Property::Value);
}

const std::deque<TrendPoint>& Trend::points(int16_t index) const {
    return curve(index).points;
}

// The field takes the new value at once, even under a lock; only the notice waits.
void Scale::set(double& field, double value) {
    checkFinite(value);
    if (field != value) {
        field = value;
        redraw();
    }
}

void Scale::DataRangeEnabled(bool enabled) {
    if (m_dataEnabled != enabled) {
        m_dataEnabled = enabled;
        redraw();
    }
}

// Locks do not nest: one call with false releases them however often true was given. RangeMin(10)
// and RangeMax(50) under a lock lead to one notice on release, and a release with nothing pending
// sends none.
void Scale::LockUpdate(bool locked) {
    m_locked = locked;
    if (!locked && m_pending) {
        // Cleared before the notice, so that a change made under a new lock during changed stays
        // pending instead of being wiped afterwards.
        m_pending = false;
        changed(Property::Value);
    }
}

void Scale::redraw() {
    if (m_locked) {
        // A flag, not a count: it stays set even if the field is put back to its old value before
        // the release.
        m_pending = true;
    } else {
        changed(Property::Value);
    }
}

} // namespace ui
