/*
 * Drives the ctlObserve window as its user and its device would, then checks what the trend,
 * scale, tabs and frames show. The fixture puts a manual wall clock into the runtime before a test
 * opens the window, so the time stamps of trend points can be computed exactly. Tests about cyclic
 * reading go online, open the window and tick chkCycle, in that order; others write parameter
 * elements with put() or call the window's completion handler directly. The window is released
 * before the base fixture is torn down.
 */
#include "ReadingFixture.h"

#include "base/Convert.h"
#include "datamodel/ElementFactory.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/FdtDocuments.h"
#include "kpm/RuntimeContext.h"
#include "os/Clock.h"
#include "screens/ctlObserve.h"
#include "ui/Controls.h"
#include "ui/Trend.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace screentest {
namespace {

// The order is itself under test: the elements' read commands are compared position by position
// with the requests the device received. The array's size also sets how many requests are
// compared.
constexpr std::array<const char*, 15> readKeys{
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

class ctlObserveTest : public ReadingTest {
protected:
    // The clock goes in after the base set-up and before open(), because the time window of the
    // trend is taken from it while the window opens.
    void SetUp() override {
        ReadingTest::SetUp();
        runtime().setWallClock(wallClock);
    }
    // The window is a member of this class and would outlive the base's tear-down, so it is
    // released first. After closingWhileReadingStopsTheReadingFirst this is the second release,
    // which the window has to accept.
    void TearDown() override {
        window.PrepareToRelease();
        ReadingTest::TearDown();
    }
    // A failed ASSERT_TRUE ends open() and not the test that called it.
    void open() {
        ASSERT_TRUE(window.Init("11", kpm::buildFunctionCall(11, std::nullopt), frameDtm()));
    }
    ui::CheckBox& chkCycle() { return ui::controlOf<ui::CheckBox>(window, "chkCycle"); }
    ui::Trend& trend() { return ui::controlOf<ui::Trend>(window, "Trend1"); }
    ui::Scale& scale() { return ui::controlOf<ui::Scale>(window, "Scale1"); }
    ui::TabControl& tabs() { return ui::controlOf<ui::TabControl>(window, "SSTab1"); }
    // Goes through the trend's own conversion, so that results compare directly with point times
    // and axis ranges.
    double chartTime(const os::LocalDateTime& t) {
        return trend().TrendTime(t.year, t.month, t.day, t.hour, t.minute, t.second, 0);
    }
    // The locale is fixed to English, so the conversion does not depend on the language a test
    // sets.
    double number(const std::string& key) {
        return vb::CDbl(at(key).TransientValue, vb::Locale::english());
    }
    // Assigns before it notifies, so that whoever handles the notification reads the new value.
    void put(const std::string& key, const vb::Variant& value) {
        at(key).TransientValue = value;
        notify(key);
    }

    // Shared with the runtime: set() in a test changes the time the window sees.
    std::shared_ptr<os::ManualWallClock> wallClock =
        std::make_shared<os::ManualWallClock>(os::LocalDateTime{2024, 5, 6, 7, 8, 9});
    dtm::ctlObserve window;
};

TEST_F(ctlObserveTest, theFifteenReadsGoInOrderWithBothCurvesRecording) {
    goOnline();
    open();
    EXPECT_FALSE(trend().CurveEnabled(0));
    EXPECT_FALSE(trend().CurveEnabled(1));
    // Requests made while going online and opening are counted here and skipped below, so that
    // just the cycle's own requests are compared.
    const std::size_t before = device->requests().size();
    ASSERT_TRUE(chkCycle().userClick());
    EXPECT_TRUE(trend().CurveEnabled(0));
    EXPECT_TRUE(trend().CurveEnabled(1));
    runFor(300ms);
    std::vector<int> sent;
    // The second bound keeps the loop inside the request list if fewer than fifteen arrived; the
    // comparison then fails by length. Requests after the fifteenth are ignored, since the cycle
    // is still running.
    for (std::size_t i = before; i < before + readKeys.size() && i < device->requests().size();
         ++i) {
        sent.push_back(device->requests()[i].command);
    }
    std::vector<int> expected;
    for (const char* key : readKeys) {
        expected.push_back(at(key).HARTParamReadCommand);
    }
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(chkCycle().Value(), ui::vbChecked);
    EXPECT_GE(trend().points(0).size(), 1u);
    EXPECT_TRUE(messages().empty());
}

// The three cases run one after the other on the same window. The failed one has to stay last,
// because it ends the cycle and unticks chkCycle, which the other two expect to be ticked.
TEST_F(ctlObserveTest, everyCompletionAddsOnePointToBothCurvesWithOneTimeStamp) {
    goOnline();
    open();
    ASSERT_TRUE(chkCycle().userClick());
    struct Case {
        const char* completion;
        std::function<void()> act;
        // Whether chkCycle is still ticked after the completion.
        bool reading;
    };
    const std::array cases{
        Case{"own", [this] { runFor(300ms); }, true},
        Case{"foreign",
             [this] { window.OnProcessFinished("no job of the window", vb::Variant(int32_t{0})); },
             true},
        Case{"failed",
             [this] {
                 device->injectNoAnswer(2);
                 runFor(300ms);
             },
             false},
    };
    // The stamps are seconds 10, 11 and 12, while the fixture's clock starts at second 9. A point
    // stamped with an earlier time therefore differs from the expected one.
    int second = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.completion);
        const os::LocalDateTime stamp{2024, 5, 6, 7, 8, second++};
        wallClock->set(stamp);
        const std::size_t points = trend().points(0).size();
        c.act();
        // Fatal checks, because back() below needs a point in both lists.
        ASSERT_GT(trend().points(0).size(), points);
        ASSERT_EQ(trend().points(1).size(), trend().points(0).size());
        EXPECT_EQ(trend().points(0).back().time, chartTime(stamp));
        EXPECT_EQ(trend().points(1).back().time, chartTime(stamp));
        // The foreign completion is handled within the call and the failed one stops the cycle, so
        // in both cases the elements still hold what the last point was made from. In the "own"
        // case later reads may already have replaced it.
        if (!c.reading || std::string(c.completion) == "foreign") {
            // The values the elements hold (a running cycle changes them meanwhile).
            EXPECT_EQ(trend().points(0).back().value, number("observe_flow_value"));
            EXPECT_EQ(trend().points(1).back().value, number("CMD002/AO1_analog_value"));
            EXPECT_EQ(scale().DataRangeMax(), number("observe_flow_value"));
            EXPECT_EQ(scale().DataRangeMin(), number("observe_flow_lrv"));
        }
        EXPECT_TRUE(scale().DataRangeEnabled());
        EXPECT_FALSE(scale().LockUpdate());
        EXPECT_EQ(chkCycle().Value() == ui::vbChecked, c.reading);
    }
    // One message over all three cases: the failure is reported once, the other completions not at
    // all.
    EXPECT_EQ(messages(),
              std::vector<std::string>{text("common_use", "error_during_communication")});
}

TEST_F(ctlObserveTest, theScaleSpansTheFlowRangeAndTheTimeWindowStartsNow) {
    // Written before open(), so that the range is there when the scale is set up: 50 gives a scale
    // from -50 to 50.
    put("observe_flow_urv", vb::Variant(50.0F));
    open();
    const double now = chartTime(wallClock->now());
    EXPECT_EQ(scale().RangeMin(), -50);
    EXPECT_EQ(scale().RangeMax(), 50);
    EXPECT_EQ(scale().ActualRangeMin(), -50);
    EXPECT_EQ(scale().ActualRangeMax(), 50);
    EXPECT_EQ(scale().DataRangeMin(), 0);
    EXPECT_EQ(scale().DataRangeMax(), 0);
    EXPECT_EQ(trend().XActualRangeMin(0), now);
    EXPECT_EQ(trend().XActualRangeMax(0), now + 120);
    EXPECT_EQ(trend().XRangeMin(0), now - 31'536'000);
    EXPECT_EQ(trend().XRangeMax(0), now + 31'536'000);
    EXPECT_EQ(trend().CurveRangeMin(0), 0);
    // The current curve keeps its loop-current range; the flow curve follows the range value.
    EXPECT_EQ(trend().CurveRangeMin(1), 0);
    EXPECT_EQ(trend().CurveRangeMax(1), 25);
    // A completion, even of a foreign job, is enough for the flow curve to have the range value,
    // 50, as its maximum.
    window.OnProcessFinished("no job of the window", vb::Variant(int32_t{0}));
    EXPECT_EQ(trend().CurveRangeMax(0), 50);
    // The axis label names the flow and its unit.
    const auto& flow = at("observe_flow_value");
    EXPECT_EQ(ui::controlOf<ui::Label>(window, "trend_y_scale_lbl").Caption(),
              flow.Prompt + " [" + flow.UnitString(context()) + "]");
    EXPECT_TRUE(trend().Visible());
}

TEST_F(ctlObserveTest, terminalA1ShowsTheFrameOfItsUse) {
    open();
    struct Case {
        uint8_t type;
        bool statusOutput;
    };
    // Type 3 comes first, so that type 2 has to switch the frames back in the same open window.
    // Exactly one of the two frames is visible for each type.
    for (const Case c : {Case{3, true}, Case{2, false}, Case{0, false}}) {
        SCOPED_TRACE(c.type);
        put("CMD132_observe/type_of_terminal_A1", vb::Variant(c.type));
        EXPECT_EQ(ui::controlOf<ui::Frame>(window, "group_digital_output_A1").Visible(),
                  c.statusOutput);
        EXPECT_EQ(ui::controlOf<ui::Frame>(window, "group_analog_output_AO3").Visible(),
                  !c.statusOutput);
    }
}

// Guards against a window that holds on to the element it found when it opened.
TEST_F(ctlObserveTest, terminalA1FollowsAnElementFiledAnew) {
    open();
    put("CMD132_observe/type_of_terminal_A1", vb::Variant(uint8_t{3}));
    ASSERT_TRUE(ui::controlOf<ui::Frame>(window, "group_digital_output_A1").Visible());
    // Another element takes the key, as a loaded data set files it: the window reads that one.
    kpm::DataSet& parameters = context().get_DataSet();
    // Fetched before the removal, because the new element takes over its ValueType.
    const auto old = dtm::element(parameters, "CMD132_observe/type_of_terminal_A1");
    parameters.Remove("CMD132_observe/type_of_terminal_A1");
    const auto anew = dtm::NewDataElement(parameters, "CMD132_observe/type_of_terminal_A1",
                                          vb::Variant(uint8_t{0}), old->ValueType, -1);
    // With 2 the AO3 frame is due. A window still reading the old element would find 3 and keep
    // the digital frame.
    anew->TransientValue = uint8_t{2};
    parameters.NotifyParameterChanged(*anew, "");
    EXPECT_FALSE(ui::controlOf<ui::Frame>(window, "group_digital_output_A1").Visible());
    EXPECT_TRUE(ui::controlOf<ui::Frame>(window, "group_analog_output_AO3").Visible());
}

TEST_F(ctlObserveTest, onlyTheTrendPageRedrawsTheTrend) {
    open();
    // A language change gives the tabs of the open window new captions, yet must not refresh the
    // trend.
    ASSERT_TRUE(dtm->SetLanguage(1031));
    EXPECT_EQ(tabs().TabCaption(4), text("surface", "page_trend_viewer"));
    EXPECT_EQ(trend().refreshCount(), 0);
    for (int16_t page : {1, 2, 3, 0}) {
        ASSERT_TRUE(tabs().userSelectTab(page));
    }
    EXPECT_EQ(trend().refreshCount(), 0);
    ASSERT_TRUE(tabs().userSelectTab(4));
    EXPECT_EQ(trend().refreshCount(), 1);
}

TEST_F(ctlObserveTest, closingWhileReadingStopsTheReadingFirst) {
    goOnline();
    open();
    ASSERT_TRUE(chkCycle().userClick());
    // Much shorter than the 300 ms given to a full pass elsewhere, so that closing falls into a
    // running reading.
    runFor(50ms);
    ASSERT_TRUE(window.PrepareToRelease());
    EXPECT_EQ(chkCycle().Value(), ui::vbUnchecked);
    // The window has given back its own hold on the connection; the ones counted in dtmHolds
    // remain.
    EXPECT_EQ(communication().holds(), dtmHolds);
    const std::vector<std::string> lines = traceLines();
    // Searches from the end, so the latest matching line counts. A line that is not found gets
    // lines.size(), a position after all the others.
    const auto position = [&lines](const std::string& end) {
        for (std::size_t i = lines.size(); i-- > 0;) {
            if (lines[i].ends_with(end)) {
                return i;
            }
        }
        return lines.size();
    };
    EXPECT_LT(position("ctlObserve-ExitControls: "),
              position("ctlObserve-chkCycle_Click: Delete job and disconnect"));
    // Counted after the release: another 200 ms must not bring a single new request.
    const std::size_t requests = device->requests().size();
    runFor(200ms);
    EXPECT_EQ(device->requests().size(), requests);
}

} // namespace
} // namespace screentest
