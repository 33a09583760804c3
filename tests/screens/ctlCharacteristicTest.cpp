/*
 * Checks the chart of the output characteristic and the reading of a measured point onto it. Tests
 * write element values into the data set, let the window redraw, and compare either the items
 * recorded by the drawing surface or the computed points P2 to P9. Written values reach the chart
 * only at a redraw, so each change is followed by a paint, a focus or a button click. The measured
 * point is asynchronous: the button starts a read, and the circle or the error message of a read
 * that fails on the way appears only while the event loop runs.
 */
#include "WindowFixture.h"

#include "base/Convert.h"
#include "host/renderers/Svg.h"
#include "interfaces/kpm/Dictionary.h"
#include "kpm/RuntimeCommunicationManager.h"
#include "screens/ctlCharacteristic.h"
#include "ui/Controls.h"
#include "ui/DrawingSurface.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace screentest {
namespace {

// Colours carry blue in the high byte and red in the low byte, so yellow, which is red plus green,
// is 0x00FFFF.
constexpr int32_t green = 0x00FF00;
constexpr int32_t black = 0x000000;
constexpr int32_t yellow = 0x00FFFF;
constexpr int32_t blue = 0xFF0000;
constexpr int32_t red = 0x0000FF;
constexpr auto dot = ui::DrawStyle::Dot;
constexpr auto solid = ui::DrawStyle::Solid;

// One configuration of the characteristic in the device's own terms.
struct Configuration {
    // Goes to AO1_function unchanged.
    uint8_t F = 2;
    // Stored in function_D1 as 20 when true and 0 when false.
    bool AR = false;
    // Stored in function_C1 in the same way; at 0 the window hides the external range box.
    bool ER = false;
    // Ticks the external range box. False leaves the box as it is.
    bool X = false;
    // Goes to rev_range_indicator; the reverse cases here use 32.
    uint8_t RI = 0;
    // Goes to reverse_range; 50 is half of the upper range value that configure sets.
    float R = 50;
};

class ctlCharacteristicTest : public WindowTest {
protected:
    // A destructor's body runs before the members and the base are destroyed, so the window is
    // released while it and the base fixture still exist.
    ~ctlCharacteristicTest() override { window.PrepareToRelease(); }

    void open() {
        ASSERT_TRUE(window.Init("16", kpm::buildFunctionCall(16, std::nullopt), frameDtm()));
    }
    // Changes the element without a notify, so the window's parameter controls are not told; a
    // test that needs them updated calls notify itself.
    void put(const std::string& key, const vb::Variant& value) { at(key).TransientValue = value; }
    // 4 to 20 mA over an upper range value of 100, a low range of 20 % and a sensor limit of 150.
    void configure(const Configuration& c) {
        // The maximum and error currents are not among these values. A test that depends on
        // particular ones puts them itself after this call.
        put("CMD140/current_zero_pct", vb::Variant(4.0f));
        put("CMD140/current_hundred_pct", vb::Variant(20.0f));
        put("CMD156/auto_ext_range", vb::Variant(uint8_t{20}));
        put("UC014/sensor_upper_limit", vb::Variant(150.0f));
        put("CMD140/reverse_range", vb::Variant(c.R));
        put("UC015/flow_urv", vb::Variant(100.0f));
        put("AO1_function", vb::Variant(c.F));
        put("CMD140/rev_range_indicator", vb::Variant(c.RI));
        put("function_D1", vb::Variant(uint8_t{c.AR ? uint8_t{20} : uint8_t{0}}));
        put("function_C1", vb::Variant(uint8_t{c.ER ? uint8_t{20} : uint8_t{0}}));
        // Only ticks, never clears. A test that runs several configurations in one window has to
        // reset the box between them.
        if (c.X) {
            check().Value(1);
        }
    }
    ui::DrawingSurface& picture() { return window.Picture1(); }
    ui::CheckBox& check() { return ui::controlOf<ui::CheckBox>(window, "checkExtRangeChange"); }
    ui::CommandButton& button(const char* name) {
        return ui::controlOf<ui::CommandButton>(window, name);
    }
    std::vector<ui::CircleItem> circles() { return picture().itemsOf<ui::CircleItem>(); }
    kpm::RuntimeCommunicationManager& communication() {
        return dynamic_cast<kpm::RuntimeCommunicationManager&>(
            context().get_CommunicationManager());
    }
    // Relies on the drawing order: the help lines come first, with the maximum at index 3 and the
    // error current at index 4. Call it only after a chart was drawn, since it takes five lines
    // for granted.
    std::vector<ui::LineItem> helpLines() {
        const std::vector<ui::LineItem> lines = picture().itemsOf<ui::LineItem>();
        return {lines.begin(), lines.begin() + 5};
    }

    dtm::ctlCharacteristic window;
};

// The coordinates come from floating-point arithmetic, such as 7.2, and get a tolerance; colour,
// width and style must match exactly.
void expectLine(const ui::LineItem& actual, const ui::LineItem& expected) {
    EXPECT_NEAR(actual.x1, expected.x1, 1e-4);
    EXPECT_NEAR(actual.y1, expected.y1, 1e-4);
    EXPECT_NEAR(actual.x2, expected.x2, 1e-4);
    EXPECT_NEAR(actual.y2, expected.y2, 1e-4);
    EXPECT_EQ(actual.color, expected.color);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.style, expected.style);
}

TEST_F(ctlCharacteristicTest, theAutoRangeChartIsDrawnInItsOrderOverTheHelpLines) {
    configure({.F = 2, .AR = true});
    open();
    window.paint();
    const std::vector<ui::DrawItem>& items = picture().items();
    // One scale, fifteen lines (five help lines and ten of the characteristic) and one text.
    ASSERT_EQ(items.size(), 1u + 15u + 1u);
    // The flow axis spans the sensor limit to both sides, -150 to 150, and the current runs from
    // 25 at the top down to 0.
    EXPECT_EQ(std::get<ui::ScaleItem>(items[0]), (ui::ScaleItem{-150, 25, 150, 0}));
    // Over the full range the current is 4 + 16 * flow / 100. The low range ends at 20 % of 100,
    // so it climbs from 4 to 20 mA between flow 0 and 20; there the line drops to 4 + 16 * 0.2 =
    // 7.2 and climbs again to 20 at flow 100. Segments of zero length are recorded too and count
    // towards the fifteen.
    const std::vector<ui::LineItem> expected{
        // Help lines: 0 %, 100 %, zero flow; the maximum and, on it, the error current.
        {-150, 4, 150, 4, yellow, 1, dot},
        {-150, 20, 150, 20, yellow, 1, dot},
        {0, 0, 0, 22, yellow, 1, dot},
        {-150, 22, 150, 22, blue, 1, solid},
        {-150, 22, 150, 22, red, 1, dot},
        // The characteristic: the drop at the reverse end, level from the left edge, zero flow,
        // the forward low range with its drop, the range and the drop at its end, level to the
        // right edge.
        {-100, 0, -100, 4, black, 1, dot},
        {-150, 4, -100, 4, green, 3, solid},
        {-100, 4, 0, 4, green, 3, solid},
        {0, 4, 0, 4, green, 3, solid},
        {0, 4, 0, 4, green, 3, solid},
        {0, 4, 20, 20, green, 3, solid},
        {20, 20, 20, 7.2, black, 1, dot},
        {20, 7.2, 100, 20, green, 3, solid},
        {100, 20, 100, 0, black, 1, dot},
        {100, 20, 150, 20, green, 3, solid},
    };
    const std::vector<ui::LineItem> lines = picture().itemsOf<ui::LineItem>();
    // A wrong count stops the test before the loop indexes both vectors.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        expectLine(lines[i], expected[i]);
    }
    EXPECT_EQ(std::get<ui::TextItem>(items.back()),
              (ui::TextItem{-150, 2, text("surface", "auto_range_indicator"), black}));
    // The limits and the flow unit under the chart; the parameters stay display only.
    EXPECT_EQ(ui::controlOf<ui::TextBox>(window, "txt_sensor_limit_pos").Text(), "150");
    EXPECT_EQ(ui::controlOf<ui::TextBox>(window, "txt_sensor_limit_neg").Text(), "-150");
    const std::string unit = ui::controlOf<ui::Label>(window, "lbl_flow_unit", 0).Caption();
    EXPECT_FALSE(unit.empty());
    EXPECT_EQ(ui::controlOf<ui::Label>(window, "lbl_flow_unit", 1).Caption(), unit);
    // Unlocked and painted again first, so the disabled fields below cannot be put down to a lock.
    window.LockStateChanged(false);
    window.paint();
    for (const int32_t index : {0, 10, 11, 12, 13}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(ui::controlOf<ui::ctlParameter>(window, "ctlParameter", index).Enabled());
    }
}

TEST_F(ctlCharacteristicTest, theErrorLineIsDottedExactlyWhenItLiesOnTheMaximumLine) {
    struct Case {
        float Imax;
        float Ierr;
        ui::DrawStyle red;
    };
    // Equal currents need dots so that the blue line shows through the red one. The last case puts
    // the error current above the maximum, which still leaves the line solid.
    for (const Case c : {Case{22, 22, dot}, Case{22, 3, solid}, Case{21, 22, solid}}) {
        SCOPED_TRACE(std::to_string(c.Imax) + " " + std::to_string(c.Ierr));
        configure({});
        put("CMD140/current_max", vb::Variant(c.Imax));
        put("CMD140/current_error", vb::Variant(c.Ierr));
        // Only the first pass opens the window, after its values are set. The later passes change
        // the values under an open window and depend on paint to read them afresh.
        if (!window.initialised()) {
            open();
        }
        window.paint();
        const std::vector<ui::LineItem> lines = helpLines();
        expectLine(lines[3], {-150, c.Imax, 150, c.Imax, blue, 1, solid});
        expectLine(lines[4], {-150, c.Ierr, 150, c.Ierr, red, 1, c.red});
    }
}

TEST_F(ctlCharacteristicTest, withoutTheExternalRangeInputTheBoxIsHiddenAndCleared) {
    configure({.F = 2, .AR = true, .ER = true, .X = true});
    open();
    window.paint();
    EXPECT_TRUE(check().Visible());
    EXPECT_EQ(check().Value(), 1);
    // With the box ticked the range ends at the low range, 20 % of 100; without it, further down,
    // it ends at the upper range value of 100.
    EXPECT_FLOAT_EQ(window.points().P9.x, 20.0f); // computed with X
    put("function_C1", vb::Variant(uint8_t{0}));
    window.paint();
    EXPECT_FALSE(check().Visible());
    // The clearing matters for the steps below: when the box comes back it is unticked, so one
    // click ticks it again.
    EXPECT_EQ(check().Value(), 0);
    EXPECT_FLOAT_EQ(window.points().P9.x, 100.0f);
    // The box's click redraws.
    put("function_C1", vb::Variant(uint8_t{20}));
    // This paint makes the box visible again before it is clicked.
    window.paint();
    ASSERT_TRUE(check().userClick());
    EXPECT_FLOAT_EQ(window.points().P9.x, 20.0f);
}

TEST_F(ctlCharacteristicTest, onlyPaintFocusAndTheButtonsRedrawAndNothingBeforeInit) {
    configure({});
    window.paint();
    window.enterFocus();
    EXPECT_TRUE(picture().items().empty());
    open();
    EXPECT_TRUE(picture().items().empty()); // drawn at the first paint
    // No paint has happened since Init, so the focus alone causes this first drawing.
    window.enterFocus();
    ASSERT_FALSE(picture().items().empty());
    EXPECT_FLOAT_EQ(window.points().P8.y, 20.0f);
    // A change of a parameter updates its control but leaves the chart until the next redraw.
    put("CMD140/current_hundred_pct", vb::Variant(16.0f));
    // The notify reaches the parameter control, which shows 16 at once, while P8 keeps the 20 mA
    // of the last drawing.
    notify("CMD140/current_hundred_pct");
    EXPECT_FLOAT_EQ(window.points().P8.y, 20.0f);
    EXPECT_EQ(ui::controlOf<ui::ctlParameter>(window, "ctlParameter", 11).get_Value(),
              vb::Variant(16.0f));
    ASSERT_TRUE(button("cmdRefresh").userClick());
    EXPECT_FLOAT_EQ(window.points().P8.y, 16.0f);
}

TEST_F(ctlCharacteristicTest, aChartThatCannotBeDrawnIsLeftEmptyAndNothingIsReported) {
    struct Case {
        const char* name;
        const char* key;
        vb::Variant value;
    };
    // Each key here is also written by configure, so every pass starts from good values again.
    // 3.0e38 still fits a float, whose limit is about 3.4e38, so it is stored intact and only
    // arithmetic on it can overflow.
    const std::vector<Case> cases{
        {"sensor limit 0", "UC014/sensor_upper_limit", vb::Variant(0.0f)},
        {"sensor limit not a number", "UC014/sensor_upper_limit",
         vb::Variant(std::numeric_limits<float>::quiet_NaN())},
        {"current not a number", "CMD140/current_zero_pct",
         vb::Variant(std::numeric_limits<float>::quiet_NaN())},
        {"no sensor limit", "UC014/sensor_upper_limit", vb::Variant()},
        {"a text", "CMD156/auto_ext_range", vb::Variant(std::string("abc"))},
        {"overflowing range", "UC015/flow_urv", vb::Variant(3.0e38f)},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure({.F = 18, .AR = true, .RI = 32});
        window.paint();
        // A chart must be there first, so that the empty picture below is the work of the bad
        // value alone.
        ASSERT_FALSE(picture().items().empty());
        put(c.key, c.value);
        window.paint();
        // Only lines and texts are checked; the test makes no statement about a scale item.
        EXPECT_TRUE(picture().itemsOf<ui::LineItem>().empty());
        EXPECT_TRUE(picture().itemsOf<ui::TextItem>().empty());
        // The button still answers after a failed drawing, and its redraw with the same bad value
        // raises no message either.
        EXPECT_TRUE(button("cmdRefresh").userClick());
    }
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(presenter.errors.empty());
}

TEST_F(ctlCharacteristicTest, aReverseEndAtZeroFlowIsDrawnWithoutDividingByZero) {
    // A reverse range of 0 read from a device: P2 lies at zero flow.
    configure({.F = 18, .AR = true, .RI = 32, .R = 0});
    open();
    window.paint();
    EXPECT_FLOAT_EQ(window.points().P2.x, 0.0f);
    // The current at zero flow. An infinite or not-a-number result would fail this comparison.
    EXPECT_FLOAT_EQ(window.points().P3.y, 4.0f);
    // As many lines as in the ordinary auto range chart: segments that shrink to nothing are not
    // left out.
    EXPECT_EQ(picture().itemsOf<ui::LineItem>().size(), 15u);
}

// The eight configurations of the characteristic as a person sees them, written under the build
// tree ("renders/characteristic-*.svg").
TEST_F(ctlCharacteristicTest, theEightConfigurationsAreRenderedForAPersonToLookAt) {
    struct Case {
        const char* file;
        Configuration configuration;
        // The expected current at P7. Auto range gives 4 + 16 * 20 / 100 = 7.2 with F at 2 or 18;
        // with the external range on, the range already ends at flow 20, so the current there is
        // 20. The other cases stay at 4.
        float P7y;
    };
    const std::vector<Case> cases{
        {"1-f2", {.F = 2}, 4},
        {"2-f18-reverse", {.F = 18, .RI = 32}, 4},
        {"3-f0-auto", {.F = 0, .AR = true}, 4},
        {"4-f2-auto", {.F = 2, .AR = true}, 7.2f},
        {"5-f2-auto-external", {.F = 2, .AR = true, .ER = true, .X = true}, 20},
        {"6-f18-reverse-auto", {.F = 18, .AR = true, .RI = 32}, 7.2f},
        {"7-f10", {.F = 10}, 4},
        {"8-f10-auto", {.F = 10, .AR = true}, 4},
    };
    const std::filesystem::path renders(RENDER_DIR);
    std::filesystem::create_directories(renders);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // configure never clears the box, so without this the tick of case 5 would carry over into
        // cases 6 to 8.
        check().Value(0);
        configure(c.configuration);
        window.paint();
        EXPECT_NEAR(window.points().P7.y, c.P7y, 1e-4);
        const std::string svg = ui::svgOf(picture());
        // The temporary stream closes at the end of the statement, so the file is flushed before
        // the next case starts.
        std::ofstream(renders / (std::string("characteristic-") + c.file + ".svg")) << svg;
        EXPECT_NE(svg.find("<svg"), std::string::npos);
    }
}

// The measured point: one read of the flow and the current, judged on "UC001_observe/".
class MeasuredPointTest : public ctlCharacteristicTest {
protected:
    // The device is connected and online before the window opens. The hold count is taken last, so
    // the tests see only what a press adds to the holds that already exist.
    void SetUp() override {
        ctlCharacteristicTest::SetUp();
        connect();
        ASSERT_TRUE(online());
        configure({});
        open();
        window.paint();
        heldBefore = communication().holds();
    }
    // Only starts the read. The result needs loop.runUntilIdle(), which the tests call themselves
    // so that they can look at the state in between.
    void press() { ASSERT_TRUE(button("cmdGetMeasuredValue").userClick()); }

    // Count of connection holds before the first press; the tests expect this number, or one more
    // after a successful read.
    int32_t heldBefore = 0;
};

TEST_F(MeasuredPointTest, aSuccessfulReadMarksThePointAndKeepsTheConnection) {
    press();
    EXPECT_TRUE(circles().empty()); // the read completes later
    loop.runUntilIdle();
    ASSERT_EQ(circles().size(), 1u);
    const ui::CircleItem circle = circles()[0];
    // The circle's position is narrowed to float because the element values are converted with
    // CSng; both sides then have the same precision.
    EXPECT_FLOAT_EQ(
        static_cast<float>(circle.x),
        vb::CSng(at("characteristic_flow_value").TransientValue, vb::Locale::english()));
    EXPECT_FLOAT_EQ(static_cast<float>(circle.y),
                    vb::CSng(at("CMD002/AO1_analog_value").TransientValue, vb::Locale::english()));
    EXPECT_DOUBLE_EQ(circle.radius, 3.0);
    EXPECT_EQ(circle.color, red);
    EXPECT_EQ(circle.width, 2);
    EXPECT_EQ(circle.style, solid);
    // A successful read keeps its one hold on the connection for the next press.
    EXPECT_EQ(communication().holds(), heldBefore + 1);
    EXPECT_TRUE(presenter.shown.empty());
    // A repaint removes the point; the next press reads again over the same connection.
    window.paint();
    EXPECT_TRUE(circles().empty());
    press();
    loop.runUntilIdle();
    EXPECT_EQ(circles().size(), 1u);
    // Still one more and not two: the second press uses the hold it has and does not add another.
    EXPECT_EQ(communication().holds(), heldBefore + 1);
}

TEST_F(MeasuredPointTest, aFailedReadShowsItsMessageAndLetsTheConnectionGo) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing and convert
        // to it.
        void (*inject)(frame::SimulatedMvc340&);
    };
    const std::vector<Case> cases{
        // No answer to command 2: the job ends with a result other than 0.
        {"no answer", [](frame::SimulatedMvc340& d) { d.injectNoAnswer(2, 10); }},
        // Command 1 refused: the judge carries a command error although the job ends with 0.
        {"refused", [](frame::SimulatedMvc340& d) { d.injectResponseCode(1, 64, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the count of one below belongs to this case alone.
        presenter.shown.clear();
        c.inject(*device);
        press();
        loop.runUntilIdle();
        // The fault is lifted once the read has ended, so it affects neither the next case nor the
        // final press.
        device->clearFaults();
        EXPECT_TRUE(circles().empty());
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].prompt, text("common_use", "error_during_communication"));
        EXPECT_EQ(presenter.shown[0].buttons, 0);
        // In contrast to a success, a failed read gives its hold back, whether the job or only the
        // judge reports the error.
        EXPECT_EQ(communication().holds(), heldBefore);
    }
    // The next press opens the connection again and succeeds.
    press();
    loop.runUntilIdle();
    EXPECT_EQ(circles().size(), 1u);
}

TEST_F(MeasuredPointTest, aFailedStartLeavesNoJobNorConnectionAndTheNextPressWorks) {
    press();
    press(); // while the first read runs: the start is refused
    // The message is there before the loop runs, because a refused start is reported within the
    // click itself.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].prompt, text("common_use", "error_during_connection"));
    // The hold of the first press is gone as well: the refused start drops both the running job
    // and the connection.
    EXPECT_EQ(communication().holds(), heldBefore);
    loop.runUntilIdle();
    EXPECT_TRUE(circles().empty()); // the deleted job reports nothing
    press();
    loop.runUntilIdle();
    EXPECT_EQ(circles().size(), 1u);
    // Still the one message from the refused start; neither the deleted job nor the third press
    // adds another.
    EXPECT_EQ(presenter.shown.size(), 1u);
}

// Uses the fixture without MeasuredPointTest's SetUp, so no connect has taken place when the
// button is pressed.
TEST_F(ctlCharacteristicTest, withoutADeviceTheReadCannotStart) {
    configure({});
    open();
    ASSERT_TRUE(button("cmdGetMeasuredValue").userClick());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].prompt, text("common_use", "error_during_connection"));
    // Lets anything still queued run, so that a late circle would be noticed.
    loop.runUntilIdle();
    EXPECT_TRUE(circles().empty());
}

TEST_F(ctlCharacteristicTest, everyTextOfTheCharacteristicAndArchiveWindowsExistsInBothLanguages) {
    const std::vector<std::pair<std::string, std::string>> keys{
        {"surface", "pageCharacteristic"},
        {"surface", "txt_info_for_output_characteristic"},
        {"surface", "lbl_sensor_limits"},
        {"surface", "check_ext_range_change"},
        {"surface", "lbl_get_measured_value"},
        {"surface", "lbl_refresh_button"},
        {"surface", "auto_range_indicator"},
        {"surface", "pageArchiv"},
        {"keys", "ctlDTMArchive_ctlTrend_ScaleX"},
        {"common_use", "help_button_text"},
        {"common_use", "error_during_connection"},
        {"common_use", "error_during_communication"},
    };
    // English (1033) first and German (1031) last: the language left over from the loop is the one
    // the window opens in below, so the order matters for the captions.
    for (const int32_t language : {1033, 1031}) {
        ASSERT_TRUE(dtm->SetLanguage(language));
        for (const auto& [section, key] : keys) {
            SCOPED_TRACE(std::to_string(language) + " " + section + "/" + key);
            const vb::Variant found =
                context().get_Dictionary().Lookup(vb::Variant(section), key, "text");
            // Checked before asString, so a missing entry stops the test here with the language
            // and key in the trace.
            ASSERT_EQ(found.type(), vb::VarType::String);
            EXPECT_FALSE(found.asString().empty());
        }
    }
    // The window's captions in German.
    open();
    EXPECT_EQ(button("cmdRefresh").Caption(), "Aktualisieren");
    EXPECT_EQ(check().Caption(), "Externe Bereichsumschaltung");
}

} // namespace
} // namespace screentest
