/*
 * Checks the trend and scale controls and the SVG drawn from them. A curve must be enabled first,
 * then given a time and after it a value; the pair becomes a stored point, and a point later than
 * the visible window pushes that window on. The drawing tests pass the filled control to svgOf,
 * parse the text as XML and compare exact coordinates, so they depend on the default plot margins.
 * Refused input is checked through the error number it raises. The tests build their own controls
 * and share no state.
 */
#include "ui/Trend.h"
#include "base/Error.h"
#include "host/renderers/Svg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Turns a thrown vb::Error into its number so that a refusal can be compared with EXPECT_EQ. A
// result of 0 means that nothing was thrown; an exception of another type passes through and fails
// the test.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const vb::Error& error) {
        return error.number();
    }
    return 0;
}

// Parsing is itself a check, since markup that is not well formed fails here with the SVG text in
// the message. EXPECT is used because gtest's ASSERT macros need a function returning void; the
// caller goes on with whatever was parsed. Nodes point into the returned document, so it must
// outlive them.
pugi::xml_document parsed(const std::string& svg) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_string(svg.c_str());
    EXPECT_TRUE(result) << result.description() << "\n" << svg;
    return doc;
}

TEST(TrendTest, trendTimeCountsSecondsOfTheLocalCalendarFromTheEpochAndBack) {
    ui::Trend trend("Trend1");
    struct Case {
        int32_t year, month, day, hour, minute, second, millisecond;
        double time;
    };
    // No time zone offset enters the result: midnight on 1 January 2000 is 10,957 days of 86,400
    // seconds, 946,684,800. The 1969 case covers negative times, where -1 must fall on the
    // previous day and not on 1 January 1970.
    const std::vector<Case> cases{
        {1970, 1, 1, 0, 0, 0, 0, 0.0},
        {1969, 12, 31, 23, 59, 59, 0, -1.0},
        {2000, 1, 1, 0, 0, 0, 0, 946'684'800.0},
        {2024, 2, 29, 12, 30, 15, 500, 1'709'209'815.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_DOUBLE_EQ(
            trend.TrendTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond),
            c.time);
        // The way back yields whole seconds: 1,709,209,815.5 gives second 15, and DateParts is
        // compared without the milliseconds.
        EXPECT_EQ(ui::trendDateTime(c.time),
                  (vb::DateParts{c.year, c.month, c.day, c.hour, c.minute, c.second}));
    }
}

TEST(TrendTest, aDateOrTimeThatDoesNotExistIsRefused) {
    ui::Trend trend("Trend1");
    // Each row breaks one field and leaves the others valid, so a failure points at a single
    // check. 2023 has no 29 February, the upper bounds 24, 60, 60 and 1000 are the first values
    // out of range, and year 99 must not be read as a year of some century.
    const std::vector<std::vector<int32_t>> cases{
        {2023, 2, 29, 0, 0, 0, 0},   {2024, 13, 1, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0, 0},   {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0},
        {2024, 1, 1, 0, 0, 0, 1000}, {99, 1, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(errorOf([&] { trend.TrendTime(c[0], c[1], c[2], c[3], c[4], c[5], c[6]); }),
                  vb::errInvalidProcedureCall);
    }
}

TEST(TrendTest, aCurveRecordsTheValueAtTheTimeGivenBeforeItOnlyWhileEnabled) {
    ui::Trend trend("Trend1");
    // The time 10 must not turn up in the expected points below: enabling the curve later does not
    // bring back a value that was dropped.
    trend.NewPointTime(0, 10);
    trend.NewPointValue(0, 1.5); // not enabled yet: dropped
    trend.CurveEnabled(0, true);
    trend.CurveEnabled(1, true);
    for (const double t : {20.0, 21.0}) {
        trend.NewPointTime(0, t);
        trend.NewPointTime(1, t);
        trend.NewPointValue(0, t * 2);
        trend.NewPointValue(1, 4.0);
    }
    // Repeating a time is allowed and adds a second point at 21 instead of replacing the value 4.
    trend.NewPointValue(1, 5.0); // the time stays until the next one is given

    EXPECT_THAT(trend.points(0), ElementsAre(ui::TrendPoint{20, 40}, ui::TrendPoint{21, 42}));
    EXPECT_THAT(trend.points(1),
                ElementsAre(ui::TrendPoint{20, 4}, ui::TrendPoint{21, 4}, ui::TrendPoint{21, 5}));
    EXPECT_DOUBLE_EQ(trend.NewPointValue(1), 5.0);
    EXPECT_DOUBLE_EQ(trend.NewPointTime(0), 21.0);
}

TEST(TrendTest, curvesStartDisabledInTheLoopCurrentsRangeAndIndexesAreChecked) {
    ui::Trend trend("Trend1");
    ASSERT_EQ(trend.curveCount(), 2);
    EXPECT_FALSE(trend.CurveEnabled(1));
    EXPECT_DOUBLE_EQ(trend.CurveRangeMin(1), 0.0);
    EXPECT_DOUBLE_EQ(trend.CurveRangeMax(1), 25.0);
    trend.XRangeMin(0, -5);
    trend.XActualRangeMax(0, 7);
    EXPECT_DOUBLE_EQ(trend.XRangeMin(0), -5);
    EXPECT_DOUBLE_EQ(trend.XActualRangeMax(0), 7);

    EXPECT_EQ(errorOf([&] { trend.CurveEnabled(2, true); }), vb::errInvalidPropertyArrayIndex);
    EXPECT_EQ(errorOf([&] { trend.NewPointValue(-1, 0); }), vb::errInvalidPropertyArrayIndex);
    // Curves have indexes 0 and 1 while the X axis has only index 0, so 1 is valid for a curve and
    // refused here.
    EXPECT_EQ(errorOf([&] { trend.XRangeMax(1, 0); }), vb::errInvalidPropertyArrayIndex);
    EXPECT_EQ(errorOf([&] { trend.CurveRangeMax(0, std::nan("")); }), vb::errInvalidPropertyValue);
    // 0x1000000 is one more than 0xFFFFFF, the largest value that fits three colour bytes.
    EXPECT_EQ(errorOf([&] { trend.CurveColor(0, 0x1000000); }), vb::errInvalidPropertyValue);
}

TEST(TrendTest, aFullCurveDropsItsOldestPoint) {
    ui::Trend trend("Trend1");
    trend.CurveEnabled(0, true);
    // The bound is inclusive, so pointLimit + 1 points go in with times 0 to pointLimit. One too
    // many pushes out time 0 and leaves time 1 in front.
    for (std::size_t i = 0; i <= ui::Trend::pointLimit; ++i) {
        trend.NewPointTime(0, static_cast<double>(i));
        trend.NewPointValue(0, 1);
    }
    // ASSERT stops the test here, because front() and back() on an empty container are undefined.
    ASSERT_EQ(trend.points(0).size(), ui::Trend::pointLimit);
    EXPECT_DOUBLE_EQ(trend.points(0).front().time, 1.0);
    EXPECT_DOUBLE_EQ(trend.points(0).back().time, static_cast<double>(ui::Trend::pointLimit));
}

TEST(TrendTest, refreshIsCountedAndToldToTheHost) {
    ui::Trend trend("Trend1");
    int told = 0;
    trend.addChangeListener([&](ui::Control&, ui::Property) { ++told; });
    trend.Refresh();
    trend.Refresh();
    EXPECT_EQ(trend.refreshCount(), 2);
    EXPECT_EQ(told, 2);
}

TEST(ScaleTest, changesWhileLockedAreToldOnceWhenTheLockIsReleased) {
    ui::Scale scale("Scale1");
    int told = 0;
    scale.addChangeListener([&](ui::Control&, ui::Property) { ++told; });

    // While locked, the setters take effect but the listener stays silent; releasing the lock
    // tells it once, however many properties changed.
    scale.LockUpdate(true);
    scale.DataRangeEnabled(true);
    scale.RangeMax(50);
    scale.ActualRangeMax(50);
    scale.RangeMin(-50);
    scale.ActualRangeMin(-50);
    scale.DataRangeMin(0);
    scale.DataRangeMax(12.5);
    EXPECT_EQ(told, 0);
    scale.LockUpdate(false);
    EXPECT_EQ(told, 1);

    // Releasing a lock is not enough to notify: RangeMax is already 50, so nothing changed and the
    // count stays at 1.
    scale.LockUpdate(true);
    scale.RangeMax(50); // unchanged
    scale.LockUpdate(false);
    EXPECT_EQ(told, 1);
    scale.DataRangeMax(20); // unlocked: told at once
    EXPECT_EQ(told, 2);

    EXPECT_DOUBLE_EQ(scale.RangeMin(), -50);
    EXPECT_DOUBLE_EQ(scale.ActualRangeMax(), 50);
    EXPECT_DOUBLE_EQ(scale.DataRangeMin(), 0);
    EXPECT_DOUBLE_EQ(scale.DataRangeMax(), 20);
    EXPECT_TRUE(scale.DataRangeEnabled());
}

TEST(SvgTest, windowsColourValuesBecomeRedGreenBlue) {
    // Red is the low byte and blue the high one, the reverse of the #RRGGBB text. 0x808000 has
    // blue 80, green 80 and red 00, which gives #008080.
    const std::vector<std::pair<int32_t, std::string>> cases{
        {0, "#000000"},        {0x0000FF, "#FF0000"}, {0x00FF00, "#00FF00"},
        {0xFF0000, "#0000FF"}, {0x00FFFF, "#FFFF00"}, {0x808000, "#008080"},
    };
    for (const auto& [color, rgb] : cases) {
        SCOPED_TRACE(color);
        EXPECT_EQ(ui::svgColor(color), rgb);
    }
}

TEST(SvgTest, theTrendDrawsThePointsOfItsVisibleWindowInEachCurvesRange) {
    ui::Trend trend("Trend1");
    trend.XScText(0, "Time <local> & date");
    trend.CurveRangeMin(0, -50);
    trend.CurveRangeMax(0, 50);
    trend.CurveEnabled(0, true);
    trend.CurveEnabled(1, true);
    trend.CurveLineStyle(1, ui::trendLineDotted);
    for (const auto& [t, flow, current] : std::vector<std::tuple<double, double, double>>{
             {10, 0, 4}, {90, -50, 4}, {150, 50, 20}, {300, 0, 12}, {400, 0, 12}}) {
        trend.NewPointTime(0, t);
        trend.NewPointTime(1, t);
        trend.NewPointValue(0, flow);
        trend.NewPointValue(1, current);
    }
    // The window looks back at points that scrolled it on.
    trend.XActualRangeMin(0, 100);
    // The window is set after the points because a newer point would move it again. With 100 to
    // 200 over 528 pixels, time 90 lies at 56 - 52.8 = 3.2, 150 at 320 and 300 at 1112. The outer
    // two fall outside the plot, so the line runs to its edges at the right slope.
    trend.XActualRangeMax(0, 200);

    // 640 x 320: the plot spans x 56..584 and y 12..280.
    const pugi::xml_document doc = parsed(ui::svgOf(trend));
    const pugi::xpath_node_set curves = doc.select_nodes("//polyline");
    ASSERT_EQ(curves.size(), 2u);
    // The points before and after the window are kept as neighbours; 10 and 400 are not.
    EXPECT_STREQ(curves[0].node().attribute("points").value(), "3.2,280 320,12 1112,146");
    EXPECT_STREQ(curves[0].node().attribute("stroke").value(), "#0000FF");
    // This curve keeps the default range 0 to 25, so 4 lies at 280 - 4 / 25 * 268 = 237.12,
    // although both curves share one plot.
    EXPECT_STREQ(curves[1].node().attribute("points").value(), "3.2,237.12 320,65.6 1112,151.36");
    EXPECT_STREQ(curves[1].node().attribute("stroke").value(), "#FF0000");
    EXPECT_TRUE(curves[1].node().attribute("stroke-dasharray"));
    // Clipped to the plot by an inner viewport of its size, with no element id that a second
    // chart in the same page would repeat.
    const pugi::xml_node viewport = curves[0].node().parent();
    EXPECT_STREQ(viewport.name(), "svg");
    EXPECT_STREQ(viewport.attribute("viewBox").value(), "56 12 528 268");
    EXPECT_STREQ(viewport.attribute("overflow").value(), "hidden");
    EXPECT_FALSE(doc.select_node("//*[@id]"));
    // The title holds characters that XML reserves; finding it unchanged after parsing shows that
    // they were escaped.
    EXPECT_TRUE(doc.select_node("//text[. = 'Time <local> & date']"));
    EXPECT_TRUE(doc.select_node("//text[. = '-50']"));
    EXPECT_TRUE(doc.select_node("//text[. = '25']"));
}

TEST(SvgTest, aTrendScrollsWithItsNewestPointAndNamesItsCurvesInALegend) {
    ui::Trend trend("Trend1");
    trend.XActualRangeMin(0, 1000);
    trend.XActualRangeMax(0, 1120);
    trend.CurveEnabled(0, true);
    trend.CurveEnabled(1, true);
    trend.CurveRangeMax(0, 338.4);
    trend.YScText(0, "Flow [m3/h]");
    trend.YScText(1, "I, mA");
    // Three minutes of readings, one every ten seconds.
    for (double t = 1000; t <= 1180; t += 10) {
        for (int16_t curve = 0; curve < 2; ++curve) {
            trend.NewPointTime(curve, t);
            trend.NewPointValue(curve, 12.5);
        }
        // The window keeps its two minutes and ends at the newest point once it is full.
        EXPECT_EQ(trend.XActualRangeMax(0), std::max(1120.0, t));
        // Checked after every time step: at 1130 the window becomes 1010 to 1130, so both ends
        // move together. Up to 1120 it stays where it was set.
        EXPECT_EQ(trend.XActualRangeMax(0) - trend.XActualRangeMin(0), 120.0);
    }
    const pugi::xml_document doc = parsed(ui::svgOf(trend, 640, 320, ','));
    // The newest point stands at the plot's right edge (x 584).
    const std::string points = doc.select_node("//polyline").node().attribute("points").value();
    // Cuts out the last "x,y" pair and compares only its x, including the comma so that 584.5
    // would not match.
    EXPECT_EQ(points.substr(points.rfind(' ') + 1).substr(0, 4), "584,") << points;
    EXPECT_TRUE(doc.select_node("//text[. = 'Flow [m3/h]']"));
    EXPECT_TRUE(doc.select_node("//text[. = 'I, mA']"));
    // Each legend entry's stroke has its curve's colour.
    EXPECT_TRUE(doc.select_node("//line[@stroke = '#0000FF']"));
    EXPECT_TRUE(doc.select_node("//line[@stroke = '#FF0000']"));
    // The numbers follow the language's decimal separator.
    EXPECT_TRUE(doc.select_node("//text[. = '338,4']"));
    EXPECT_FALSE(doc.select_node("//text[. = '338.4']"));
}

TEST(SvgTest, aCurveOfMorePointsThanPixelsKeepsWhatEachPixelColumnDraws) {
    // 640 x 320: the plot spans x 56..584 (528 pixels) and y 12..280 for values 0..100.
    ui::Trend trend("Trend1");
    trend.XActualRangeMin(0, 0);
    // The window is as wide as the plot in pixels, so one time unit is one column and time 0.05
    // lies at x 56.05.
    trend.XActualRangeMax(0, 528);
    trend.CurveRangeMin(0, 0);
    trend.CurveRangeMax(0, 100);
    trend.CurveEnabled(0, true);
    // Column 56 gets ten points: first 50, the highest 90 before the lowest 10, last 60.
    // Column 57 gets four points, all kept; column 58 one.
    const std::vector<std::pair<double, double>> points{
        {0.05, 50}, {0.15, 70}, {0.25, 90}, {0.35, 80}, {0.45, 30},
        {0.55, 10}, {0.65, 20}, {0.75, 40}, {0.85, 55}, {0.95, 60},
        {1.1, 0},   {1.3, 100}, {1.5, 0},   {1.7, 100}, {2.5, 50}};
    for (const auto& [t, value] : points) {
        trend.NewPointTime(0, t);
        trend.NewPointValue(0, value);
    }
    const pugi::xml_document doc = parsed(ui::svgOf(trend));
    // A crowded column is cut to its first, highest, lowest and last point in time order, so ten
    // become four: 50, 90, 10 and 60. Values map to y as 280 - 2.68 * value, so 90 gives 38.8.
    // Column 57 repeats its extremes, and its four points must still come through whole.
    EXPECT_STREQ(doc.select_node("//polyline").node().attribute("points").value(),
                 "56.05,146 56.25,38.8 56.55,253.2 56.95,119.2 "
                 "57.1,280 57.3,12 57.5,280 57.7,12 58.5,146");
}

TEST(SvgTest, theScaleMarksItsDataRangeOnlyWhileEnabled) {
    ui::Scale scale("Scale1");
    scale.ActualRangeMin(-50);
    scale.ActualRangeMax(50);
    scale.DataRangeMin(0);
    scale.DataRangeMax(25);
    // No rect at all may appear while the range is disabled, so a frame or background drawn as a
    // rect would break this check.
    EXPECT_FALSE(parsed(ui::svgOf(scale)).select_node("//rect"));

    scale.DataRangeEnabled(true);
    // 90 x 320: the axis spans y 310 (-50) to 10 (50).
    const pugi::xml_document doc = parsed(ui::svgOf(scale));
    const pugi::xml_node bar = doc.select_node("//rect").node();
    // One unit is 3 pixels: 25 lies at 310 - 75 * 3 = 85 and 0 at 160. SVG measures y downwards,
    // so the bar starts at the upper value and is 75 high.
    EXPECT_STREQ(bar.attribute("y").value(), "85");
    EXPECT_STREQ(bar.attribute("height").value(), "75");
    EXPECT_TRUE(doc.select_node("//text[. = '-50']"));
    EXPECT_TRUE(doc.select_node("//text[. = '50']"));
}

} // namespace
