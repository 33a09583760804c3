/*
 * Feeds element changes to an archive control and checks what reaches the archive, the trend chart
 * and the HTML. The fixture ties two curves to fake data elements, and Init hands the curves and
 * the archive to the control. From then on a read puts a new value into an element and reports it
 * through ParameterChanged, which records a sample stamped with the fake wall clock's time. The
 * clock therefore has to be set before the read whose time matters. Recording needs Init first and
 * ends with Terminate, while the archive and the trend's points outlast both.
 */
#include "ui/Archive.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "host/renderers/Svg.h"
#include "kpm/ArchiveData.h"
#include "support/FakeContext.h"
#include "support/FakeDataSet.h"
#include "ui/Trend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::FakeElement;

// Turns a raised VB error into its number and a normal return into 0, so one comparison covers
// both outcomes. An exception of another type is not caught here and fails the test that called
// it.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const vb::Error& error) {
        return error.number();
    }
    return 0;
}

// The constructor leaves the control uninitialised on purpose: a test can fill the archive or try
// the curves first and then call init() itself.
class ArchiveControlTest : public ::testing::Test {
protected:
    ArchiveControlTest() {
        context.wallClock().set({2024, 5, 17, 10, 30, 0});
        flowCurve->DataElement(flow);
        flowCurve->RangeMinElement(lrv);
        flowCurve->RangeMaxElement(urv);
        // Once the range elements are set they win over these numbers: the trend shows -10 to 50,
        // the values of lrv and urv.
        flowCurve->SetRange(1000000, -1000000, 0, 0);
        flowCurve->UnitElements().Add(group, "");
        flowCurve->Unit("m3/h");
        flowCurve->Label("Flow");
        currentCurve->DataElement(current);
        // The flow curve sets no index and is found at trend curve 0, so the current has to take
        // 1.
        currentCurve->ScaleIndex(1);
        currentCurve->CurveIndex(1);
        // The larger bound comes first: 25, 0 gives the trend a range from 0 to 25. With no range
        // elements on this curve, these numbers are what is shown.
        currentCurve->SetRange(25, 0, 25, 0);
        currentCurve->Unit("mA");
        currentCurve->Label("Current");
        curves.Add(flowCurve, "flow");
        curves.Add(currentCurve, "current");
    }
    void init() { control.Init(context, curves, archive); }
    // A new value of the element, as a read gives it, told to the control.
    void read(FakeElement& element, const vb::Variant& value, int32_t flags = 0) {
        // Value and flags must both be in place before the control is told, because it looks at
        // the element during ParameterChanged. The default flags of 0 also clear an error left by
        // an earlier read.
        element.put_TransientValue(value);
        element.put_StatusFlags(flags);
        control.ParameterChanged(element);
    }

    testsupport::FakeContext context;
    std::shared_ptr<FakeElement> flow = std::make_shared<FakeElement>("flow", vb::Variant(1.5f));
    std::shared_ptr<FakeElement> current = std::make_shared<FakeElement>("current");
    std::shared_ptr<FakeElement> lrv = std::make_shared<FakeElement>("lrv", vb::Variant(-10.0f));
    std::shared_ptr<FakeElement> urv = std::make_shared<FakeElement>("urv", vb::Variant(50.0f));
    std::shared_ptr<FakeElement> group = std::make_shared<FakeElement>("group/");
    std::shared_ptr<ui::ArchiveCurve> flowCurve = std::make_shared<ui::ArchiveCurve>();
    std::shared_ptr<ui::ArchiveCurve> currentCurve = std::make_shared<ui::ArchiveCurve>();
    ui::ArchiveCurves curves;
    std::shared_ptr<kpm::ArchiveData> archive = std::make_shared<kpm::ArchiveData>();
    // Declared last and so destroyed first, while the context, the curves and the archive it was
    // given still exist.
    ui::ctlDTMArchive control{"ctlDTMArchive1"};
};

TEST_F(ArchiveControlTest, theCurvesAreKeptAsHandedAndTheirRangesShown) {
    // The constructor already used the key "flow"; 457 is VB's error for a key that is in the
    // collection already.
    EXPECT_EQ(errorOf([&] { curves.Add(flowCurve, "flow"); }), 457);
    EXPECT_EQ(errorOf([&] { curves.Item("none"); }), vb::errSubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { flowCurve->SetRange(std::nan(""), 0, 0, 0); }),
              vb::errInvalidPropertyValue);
    init();
    ASSERT_EQ(control.Curves().Count(), 2);
    EXPECT_EQ(control.Curves().Item(0), flowCurve);
    EXPECT_EQ(control.Curves().Item("current"), currentCurve);
    EXPECT_EQ(control.Curves().Key(1), "current");
    EXPECT_EQ(flowCurve->UnitElements().names(), std::vector<std::string>{"group/"});
    const ui::Trend& trend = control.ctlTrend();
    EXPECT_TRUE(trend.CurveEnabled(0));
    // The flow from its range elements, the current over its range.
    EXPECT_EQ(trend.CurveRangeMin(0), -10.0);
    EXPECT_EQ(trend.CurveRangeMax(0), 50.0);
    EXPECT_EQ(trend.CurveRangeMin(1), 0.0);
    EXPECT_EQ(trend.CurveRangeMax(1), 25.0);
    // A range element belongs to no sample series, yet its change must still reach the control,
    // which then moves the upper bound from 50 to 80.
    urv->put_TransientValue(vb::Variant(80.0f));
    control.ParameterChanged(*urv);
    EXPECT_EQ(trend.CurveRangeMax(0), 80.0);
    // A curve index beyond the trend's curves is refused and nothing is kept.
    ui::ctlDTMArchive other{"other", 1};
    // The control was built with 1 as its second argument, which leaves index 0 only, and the
    // current curve asks for index 1.
    EXPECT_EQ(errorOf([&] { other.Init(context, curves, archive); }),
              vb::errInvalidPropertyArrayIndex);
    EXPECT_FALSE(other.initialised());
}

TEST_F(ArchiveControlTest, eachChangeOfACurvesElementIsRecordedWithItsTimeAndUnit) {
    init();
    read(*flow, vb::Variant(12.5f));
    context.wallClock().set({2024, 5, 17, 10, 30, 1});
    // The unit changes between two reads: the first sample must keep "m3/h" and only the second
    // carry "l/s", so the unit is stored with each sample.
    flowCurve->Unit("l/s");
    read(*flow, vb::Variant(3.25f));
    read(*current, vb::Variant(8.0f));
    // Not recorded: an error on the element, a value of no number, an element of no curve.
    read(*flow, vb::Variant(99.0f), 0x10000);
    read(*flow, vb::Variant(std::numeric_limits<float>::quiet_NaN()));
    read(*flow, vb::Variant(std::string("abc")));
    // The group element is a unit element of the flow curve but not its data element, so its
    // change adds no sample.
    read(*group, vb::Variant(1.0f));
    const vb::Date at0 = vb::dateFromParts(2024, 5, 17, 10, 30, 0);
    const vb::Date at1 = vb::dateFromParts(2024, 5, 17, 10, 30, 1);
    EXPECT_EQ(archive->samples("flow"),
              (std::vector<kpm::ArchiveData::Sample>{{at0, 12.5, "m3/h"}, {at1, 3.25, "l/s"}}));
    EXPECT_EQ(archive->samples("current"),
              (std::vector<kpm::ArchiveData::Sample>{{at1, 8.0, "mA"}}));
    // The refused reads must not have created a key of their own either.
    EXPECT_EQ(archive->keys().size(), 2u);
    // The chart shows them, its time window ending at the newest.
    const ui::Trend& trend = control.ctlTrend();
    ASSERT_EQ(trend.points(0).size(), 2u);
    EXPECT_EQ(trend.points(0)[1].value, 3.25);
    // Trend times count in seconds: the reads at 10:30:00 and 10:30:01 lie 1.0 apart.
    EXPECT_EQ(trend.points(0)[1].time - trend.points(0)[0].time, 1.0);
    EXPECT_LE(trend.XActualRangeMin(0), trend.points(0)[0].time);
    EXPECT_GE(trend.XActualRangeMax(0), trend.points(0)[1].time);
    // After Terminate nothing is recorded; a disabled control records on.
    bool off = false;
    control.Enable(off);
    EXPECT_FALSE(control.Enabled());
    read(*current, vb::Variant(9.0f));
    // The samples are 8 and, taken while disabled, 9. The 10 read after Terminate must leave this
    // count at 2.
    EXPECT_EQ(archive->samples("current").size(), 2u);
    control.Terminate();
    EXPECT_EQ(control.Curves().Count(), 0);
    read(*current, vb::Variant(10.0f));
    EXPECT_EQ(archive->samples("current").size(), 2u);
}

TEST_F(ArchiveControlTest, anArchiveThatHoldsSamplesIsShownAtInitOnce) {
    // Both samples are in the archive before init(), so the chart can only have them from the
    // archive and not from a read.
    archive->addSample("flow", vb::dateFromParts(2024, 5, 17, 9, 0, 0), 1.0, "m3/h");
    archive->addSample("flow", vb::dateFromParts(2024, 5, 17, 9, 10, 0), 2.0, "m3/h");
    init();
    const ui::Trend& trend = control.ctlTrend();
    ASSERT_EQ(trend.points(0).size(), 2u);
    EXPECT_EQ(trend.XActualRangeMin(0), trend.points(0)[0].time);
    EXPECT_EQ(trend.XActualRangeMax(0), trend.points(0)[1].time);
    // Initialised again, the control adds only what is newer.
    control.Terminate();
    archive->addSample("flow", vb::dateFromParts(2024, 5, 17, 9, 20, 0), 3.0, "m3/h");
    init();
    // The trend kept its two points through Terminate. Adding the whole archive again would give 2
    // + 3 = 5 points; only the sample of 9:20 is new, which gives 3.
    EXPECT_EQ(trend.points(0).size(), 3u);
}

TEST_F(ArchiveControlTest, theHtmlShowsTheCurvesTheChartAndTheNewestSamples) {
    EXPECT_NE(ui::htmlOf(control).find("<table"), std::string::npos); // before Init: empty
    init();
    control.ctlTrend().XScText(0, "Time");
    for (int s = 0; s < 5; ++s) {
        context.wallClock().set({2024, 5, 17, 10, 30, s});
        read(*flow, vb::Variant(static_cast<float>(s)));
    }
    read(*current, vb::Variant(12.0f));
    // The last argument limits the table to 3 rows, out of five flow samples and one of the
    // current.
    const std::string html = ui::htmlOf(control, 640, 320, 3);
    for (const char* part :
         {"<li style=\"color:#0000FF\">Flow [m3/h]</li>", "<svg", "<th>Time</th>",
          "<td>2024-05-17 10:30:04</td>", "<td class=\"number\">12</td>", "<td>mA</td>"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
    }
    // Three rows, newest first: the flow and the current at 10:30:04, the flow at 10:30:03.
    EXPECT_LT(html.find("10:30:04"), html.find("10:30:03"));
    // The two samples of 10:30:04 and the one of 10:30:03 fill the three rows, so 10:30:02 is the
    // first to drop out.
    EXPECT_EQ(html.find("10:30:02"), std::string::npos);
    EXPECT_EQ(html.find("archive disabled"), std::string::npos);
    // The value columns are named, in the archive's language, and its numbers follow it.
    for (const char* part :
         {">Measured value</th>", "<th class=\"number\">Value</th>", "<th>Unit</th>"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
    }
    // A value with a fraction is needed here, since 12 would look the same with either decimal
    // sign; 12.5 has to come out as 12,5.
    read(*current, vb::Variant(12.5f));
    // 1031 is the Windows locale id of German (Germany).
    int32_t german = 1031;
    control.SetLanguage(german);
    const std::string germanHtml = ui::htmlOf(control, 640, 320, 3, ',');
    for (const char* part :
         {">Messgröße</th>", ">Wert</th>", ">Einheit</th>", "<td class=\"number\">12,5</td>"}) {
        EXPECT_NE(germanHtml.find(part), std::string::npos) << part << "\n" << germanHtml;
    }
    bool off = false;
    control.Enable(off);
    EXPECT_NE(ui::htmlOf(control).find("archive disabled"), std::string::npos);
}

} // namespace
