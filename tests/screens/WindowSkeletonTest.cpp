/*
 * Drives a window skeleton through its life: binding to a device type manager, embedding other
 * windows, locking, language change, refused and granted release, and termination. Two small
 * windows, built from static layouts and traits, stand in for real screens; one acts as the
 * container, and instances of the other are placed inside it. A window is bound by Init and must
 * be released before Init succeeds again, so the fixture's destructor releases whatever a test
 * leaves bound. Results are read from three sides: the window's own state and controls, the
 * runtime's window manager, and the trace. Tests that check trace lines call enableTrace before
 * the operations they look at.
 */
#include "WindowFixture.h"

#include "base/Convert.h"
#include "kpm/DeviceTypeInfo.h"
#include "screens/WindowSkeleton.h"
#include "screens/ctlHeadline.h"
#include "screens/layouts/LayoutItems.h"
#include "ui/Controls.h"
#include "ui/ctlParamHelp.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace screentest {
namespace {

using namespace dtm::layout;

// Names just the frame and leaves the other members of Place at their defaults. It is constexpr
// because the layouts below are constant expressions.
constexpr Place in(std::string_view frameName) {
    return {frameName};
}

// A small window of the tests' own: the skeleton's controls, two parameter controls, a
// button of the window's own, a frame with a label, and the communication icon.
std::span<const dtm::LayoutItem> testLayout() {
    // The function returns a span, which does not own its items, so the array has to be static to
    // outlive the call. The order matters too: the frame group_test stands before the items that
    // name it as their parent.
    static constexpr std::array items{
        headline(),
        helpButton(),
        paramSite(),
        paramHelp(),
        dtm::layout::frame("group_test", onWindow, "Test", false),
        parameter(0, "UC015/smoothed_flow_damping", edit, in("group_test")),
        parameter(1, "CMD148/user_vol_text", edit, onWindow),
        control(Kind::Label, "lblNote", in("group_test"), "Note"),
        button("cmdOwn", onWindow, "Own"),
        control(Kind::PictureBox, "PictureBox", onWindow),
        control(Kind::Timer, "IconTimer", onWindow),
    };
    return items;
}

// The class name is what the tests look for at the start of a trace message, and the section and
// key name the text that ends the headline's title. The container flag marks a window that takes
// care of the FDT windows embedded in it.
const dtm::WindowTraits testTraits{
    .className = "ctlTestWindow",
    .layout = &testLayout,
    .captionSection = "surface",
    .captionKey = "fdtForce",
    .headlineName = "ctlHeadline",
    .firstPageTabs = {},
    .container = true,
};

// The test window; its clean-up can be told to refuse.
class TestWindow final : public dtm::WindowSkeleton {
public:
    TestWindow() : WindowSkeleton(testTraits) {}

    bool refuseExit = false;

private:
    // While refuseExit is set, the base clean-up is not even started, so nothing has been undone
    // when the release is refused. Clearing the flag makes a later release run the full clean-up.
    bool cleanUp() override { return !refuseExit && WindowSkeleton::cleanUp(); }
};

// An embedded window: no headline, no help button; it refuses to close while busy, as a
// method window does while a step runs.
std::span<const dtm::LayoutItem> embeddedLayout() {
    // Static for the same reason as in testLayout: the returned span refers to it after the call.
    static constexpr std::array items{
        paramSite(),
        parameter(0, "CMD148/user_time_text", edit, onWindow),
    };
    return items;
}

// No headline name, page tabs or container flag are given, so these keep the defaults of
// WindowTraits.
const dtm::WindowTraits embeddedTraits{
    .className = "ctlEmbeddedWindow",
    .layout = &embeddedLayout,
    .captionSection = "",
    .captionKey = "",
};

// Busy blocks the release in two places: CanRelease answers the question beforehand, and cleanUp
// refuses if the release is tried all the same. Both must follow the same flag, or a window could
// agree to a release and then fail in the middle of it.
class EmbeddedWindow final : public dtm::WindowSkeleton {
public:
    explicit EmbeddedWindow(std::string name) : WindowSkeleton(embeddedTraits) {
        m_name = std::move(name);
    }
    bool busy = false;
    bool CanRelease() const override { return !busy; }
    const std::string& label() const { return m_name; }

private:
    bool cleanUp() override { return !busy && WindowSkeleton::cleanUp(); }
    std::string m_name;
};

class WindowSkeletonTest : public WindowTest {
protected:
    // Runs before the window member and the base fixture are destroyed, so the release still finds
    // a living runtime. The pointers are null unless the test called embedTwo. A window left busy
    // would make the container refuse, so the flags are cleared first. Releasing a window that is
    // already unbound does no harm: it answers true.
    ~WindowSkeletonTest() override {
        for (EmbeddedWindow* embedded : {first, second}) {
            if (embedded != nullptr) {
                embedded->busy = false;
            }
        }
        window.PrepareToRelease();
    }

    ui::ctlParameter& parameterControl(int32_t index) {
        return ui::controlOf<ui::ctlParameter>(window, "ctlParameter", index);
    }
    // Inside the fixture and its tests this name hides the layout function headline() that
    // testLayout uses.
    dtm::ctlHeadline& headline() { return ui::controlOf<dtm::ctlHeadline>(window, "ctlHeadline"); }
    // The trace lines of a source, each as its context mark and "source: message": the mark
    // is noContext for a line without context and withContext for one with it.
    // Only the lines of the operations given, when some are.
    std::vector<std::string> traceOf(const std::string& source,
                                     const std::vector<std::string>& operations = {}) {
        std::vector<std::string> lines;
        for (const std::string& line : traceLines()) {
            // The position of the source name is also where the kept text starts, so whatever the
            // trace writes ahead of it is cut off.
            const std::size_t at = line.find(source + "-");
            const auto ofOperation = [&](const std::string& operation) {
                // Operations are given with their leading dash, as in "-IDtmActiveXControl_Init".
                // The colon after the name keeps an operation from matching a longer one that
                // begins alike: "-Init" would not match "-InitControls: ".
                return line.find(source + operation + ": ") != std::string::npos;
            };
            if (at == std::string::npos ||
                (!operations.empty() &&
                 std::none_of(operations.begin(), operations.end(), ofOperation))) {
                continue;
            }
            // A line without the fixed "N.A." mark counts as one with context, and its real
            // context is replaced by withContext. Expected lines therefore do not depend on the
            // tag or system of the running device type manager.
            const bool without = line.find(noContext) != std::string::npos;
            lines.push_back((without ? noContext : withContext) + line.substr(at));
        }
        return lines;
    }
    // Two embedded windows, one inside a frame and one on the window, with controls that are
    // no FDT windows before, between and after them.
    void embedTwo() {
        // The window tree owns both embedded windows; the fixture keeps plain pointers for the
        // tests and its destructor. Call this before Init, because the container binds and numbers
        // its embedded windows there.
        first = &ui::controlOf<ui::Frame>(window, "group_test")
                     .add<EmbeddedWindow>(std::string("first"));
        window.add<ui::Label>("lblBetween");
        second = &window.add<EmbeddedWindow>(std::string("second"));
        window.add<ui::CommandButton>("cmdAfter");
    }

    static constexpr const char* noContext = "TAG N.A.: SYST. N.A.: ";
    static constexpr const char* withContext = "<context> ";

    TestWindow window;
    EmbeddedWindow* first = nullptr;
    EmbeddedWindow* second = nullptr;
};

TEST_F(WindowSkeletonTest, initIsRefusedWithoutIdOrDtmOrWhenBoundAndALaterValidInitSucceeds) {
    enableTrace();
    struct Case {
        const char* what;
        std::string invokeId;
        bool withDtm;
    };
    const std::array cases{Case{"empty invoke id", "", true}, Case{"no DTM", "7", false}};
    // A refused Init must leave no half-bound window: no registration, no headline text and no
    // links in the parameter site. The same window is used for both cases and for the valid Init
    // after them, so anything left behind would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(window.Init(c.invokeId, "", c.withDtm ? frameDtm() : nullptr));
        EXPECT_FALSE(window.initialised());
        EXPECT_FALSE(windows().HasOpenGUIs());
        EXPECT_EQ(headline().Title(), "");
        EXPECT_TRUE(ui::controlOf<ui::ctlParamSite>(window, "ctlParamSite1").links().empty());
    }
    ASSERT_TRUE(window.Init("7", "", frameDtm()));
    EXPECT_TRUE(windows().isRegistered("7"));
    // A second Init while bound changes nothing: one registration under the first id.
    const std::size_t links =
        ui::controlOf<ui::ctlParamSite>(window, "ctlParamSite1").links().size();
    // Refused because the window is still bound to "7", although both the id and the device type
    // manager are valid.
    EXPECT_FALSE(window.Init("8", "", frameDtm()));
    EXPECT_EQ(window.invokeId(), "7");
    EXPECT_FALSE(windows().isRegistered("8"));
    EXPECT_EQ(ui::controlOf<ui::ctlParamSite>(window, "ctlParamSite1").links().size(), links);

    const std::string source = "ctlTestWindow-IDtmActiveXControl_Init: ";
    const std::vector<std::string> initLines =
        traceOf("ctlTestWindow", {"-IDtmActiveXControl_Init"});
    // One line for each of the four Init calls, in call order. The first refusal traces without
    // context even though it was handed a device type manager, because the window did not take it.
    // The last one has context, since the window still holds the one from the successful Init.
    const std::vector<std::string> expected{
        std::string(noContext) + source + "ReturnValue = FALSE",
        std::string(noContext) + source + "ReturnValue = FALSE",
        std::string(withContext) + source + "ReturnValue = TRUE",
        std::string(withContext) + source + "ReturnValue = FALSE",
    };
    EXPECT_EQ(initLines, expected);
}

TEST_F(WindowSkeletonTest, anIdEndingInDollarRegistersAWindowThatIsNotTopLevel) {
    struct Case {
        const char* invokeId;
        bool topLevel;
    };
    // The third id shows that a dollar counts only at the end: "5$x" is registered as top level.
    for (const Case& c : {Case{"5$", false}, Case{"5", true}, Case{"5$x", true}}) {
        SCOPED_TRACE(c.invokeId);
        ASSERT_TRUE(window.Init(c.invokeId, "", frameDtm()));
        EXPECT_EQ(windows().isTopLevel(c.invokeId), c.topLevel);
        // The release is part of the loop because the next turn's Init would be refused on a
        // window that is still bound.
        ASSERT_TRUE(window.PrepareToRelease());
        EXPECT_FALSE(windows().isRegistered(c.invokeId));
    }
}

TEST_F(WindowSkeletonTest, aContainerNumbersOnlyItsEmbeddedFdtWindowsInDesignOrder) {
    embedTwo();
    ASSERT_TRUE(window.Init("12", "<FunctionCall/>", frameDtm()));
    // The id is the container's id, a dot, a running number and a dollar: "12" gives "12.1$" and
    // "12.2$". The label between the two windows uses up no number, and the final dollar keeps
    // them from being top level.
    EXPECT_EQ(first->invokeId(), "12.1$");
    EXPECT_EQ(second->invokeId(), "12.2$");
    EXPECT_FALSE(windows().isTopLevel("12.1$"));
    EXPECT_TRUE(windows().isRegistered("12.2$"));
    // Released before the container, and with it.
    ASSERT_TRUE(window.PrepareToRelease());
    EXPECT_FALSE(first->initialised());
    EXPECT_FALSE(second->initialised());
    EXPECT_FALSE(windows().HasOpenGUIs());
}

TEST_F(WindowSkeletonTest, anEmbeddedWindowThatCannotCloseLeavesEveryWindowOfTheContainerWorking) {
    embedTwo();
    ASSERT_TRUE(window.Init("12", "", frameDtm()));
    // The second window refuses, so the container must find this out before it releases the first.
    // Releasing them one by one without asking would leave the first one unbound here.
    second->busy = true;
    EXPECT_FALSE(window.PrepareToRelease());
    EXPECT_FALSE(window.CloseGUI());
    // The first one, asked before the refusing one, was not released either.
    for (dtm::WindowSkeleton* still :
         {static_cast<dtm::WindowSkeleton*>(&window), static_cast<dtm::WindowSkeleton*>(first),
          static_cast<dtm::WindowSkeleton*>(second)}) {
        SCOPED_TRACE(still->name());
        EXPECT_TRUE(still->initialised());
        EXPECT_TRUE(windows().isRegistered(still->invokeId()));
        EXPECT_TRUE(still->Visible());
    }
    // Its parameter control still follows the data set.
    at("CMD148/user_time_text").TransientValue = vb::Variant(std::string("HOUR"));
    // Assigning TransientValue is followed by this notification, which carries the change to the
    // registered windows. The control shows "HOUR" only if the first window is still registered
    // and its link still bound.
    notify("CMD148/user_time_text");
    EXPECT_EQ(ui::controlOf<ui::ctlParameter>(*first, "ctlParameter", 0).get_Value(),
              vb::Variant(std::string("HOUR")));
    second->busy = false;
    EXPECT_TRUE(window.PrepareToRelease());
}

TEST_F(WindowSkeletonTest, releasingTwiceAndClosingAnUnboundWindowAnswerTrue) {
    enableTrace();
    // Closing a window that was never bound answers true but traces "failed", so the trace word
    // and the return value must not be taken for the same thing.
    EXPECT_TRUE(window.CloseGUI());
    ASSERT_TRUE(window.Init("3", "", frameDtm()));
    EXPECT_TRUE(window.CloseGUI());
    EXPECT_FALSE(window.Visible());
    EXPECT_TRUE(window.PrepareToRelease());
    const std::string release = "ctlTestWindow-IDtmActiveXControl_PrepareToRelease: ";
    const std::string close = "ctlTestWindow-IPrivateGUI_CloseGUI: ";
    const std::vector<std::string> lines =
        traceOf("ctlTestWindow", {"-IDtmActiveXControl_PrepareToRelease", "-IPrivateGUI_CloseGUI"});
    // The second and third lines come from one call: CloseGUI releases the window first and
    // reports its own success after that. The last line is the second release, which finds no
    // invoke id. None has context, as the window holds no device type manager when they are
    // written. The spelling has to match the trace text exactly.
    const std::vector<std::string> expected{
        std::string(noContext) + close + "failed",
        std::string(noContext) + release + "ExitControls successfull-Return Value = TRUE",
        std::string(noContext) + close + "successful",
        std::string(noContext) + release + "m_InvokeId not available-Return Value = TRUE",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(WindowSkeletonTest, aRefusingCleanUpLeavesTheWindowRegisteredAndVisible) {
    enableTrace();
    ASSERT_TRUE(window.Init("4", "", frameDtm()));
    window.refuseExit = true;
    EXPECT_FALSE(window.PrepareToRelease());
    EXPECT_FALSE(window.CloseGUI());
    EXPECT_TRUE(window.initialised());
    EXPECT_TRUE(windows().isRegistered("4"));
    EXPECT_TRUE(window.Visible());
    const std::vector<std::string> lines = traceOf("ctlTestWindow");
    // Searched for rather than compared as a whole list, because Init and the refused CloseGUI
    // trace lines of their own.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string(noContext) +
                            "ctlTestWindow-IDtmActiveXControl_PrepareToRelease: ExitControls "
                            "failed-Return Value = FALSE"),
              lines.end());
    // The fixture's destructor resets only the busy flags of embedded windows, so without this its
    // release would be refused and the window would stay registered.
    window.refuseExit = false;
}

TEST_F(WindowSkeletonTest, aLockedDataSetDisablesOnlyTheParameterControls) {
    // Locked before Init, so the window has to pick up the existing state while binding; the
    // unlock below reaches it as a change while it is open.
    dtm->OnLockDataSet(systemTag, "Service");
    ASSERT_TRUE(window.Init("9", "", frameDtm()));
    auto& own = ui::controlOf<ui::CommandButton>(window, "cmdOwn");
    auto& help = ui::controlOf<ui::CommandButton>(window, "HelpButton");
    EXPECT_FALSE(parameterControl(0).get_Enabled());
    EXPECT_FALSE(parameterControl(1).get_Enabled());
    EXPECT_TRUE(own.Enabled());
    EXPECT_TRUE(help.Enabled());
    dtm->OnUnlockDataSet(systemTag, "Service");
    EXPECT_TRUE(parameterControl(0).get_Enabled());
    EXPECT_TRUE(parameterControl(1).get_Enabled());
    // Calls the window directly while the data set is unlocked, which checks the window's own
    // reaction apart from the runtime's report.
    window.LockStateChanged(true);
    EXPECT_FALSE(parameterControl(0).get_Enabled());
    EXPECT_TRUE(own.Enabled());
    EXPECT_TRUE(help.Enabled());
}

TEST_F(WindowSkeletonTest, initShowsTheHeadlineAndTheHelpCaptionAndEveryValue) {
    // Both values are set before Init and without a notification, so what the controls show must
    // have been read from the data set while binding.
    at("~/Tag").TransientValue = vb::Variant(std::string("FT-101"));
    at("UC015/smoothed_flow_damping").TransientValue = vb::Variant(2.5f);
    ASSERT_TRUE(window.Init("1", "", frameDtm()));
    EXPECT_EQ(headline().Title(),
              context().get_DeviceType()->DeviceName() + "  " + text("surface", "fdtForce"));
    EXPECT_EQ(headline().DTMTag(), "FT-101");
    EXPECT_EQ(ui::controlOf<ui::CommandButton>(window, "HelpButton").Caption(),
              text("common_use", "help_button_text"));
    EXPECT_EQ(parameterControl(0).get_Value(), vb::Variant(2.5f));
    EXPECT_EQ(window.GetParamHelpCtl(), &ui::controlOf<ui::ctlParamHelp>(window, "ctlParamHelp1"));
}

TEST_F(WindowSkeletonTest, ambientLocaleChangesTheTextsOnlyForABoundWindowAndOnlyForLocaleId) {
    ASSERT_TRUE(window.Init("1", "", frameDtm()));
    const std::string english = headline().Title();
    ASSERT_TRUE(dtm->SetLanguage(1031)); // the dictionary's language follows the frame
    // The marker replaces the title, so any later rewriting of the texts can be seen, even one
    // that would give the same words again. An ambient change of another property must leave it
    // alone.
    headline().Title("untouched");
    window.AmbientChanged.raise("BackColor");
    EXPECT_EQ(headline().Title(), "untouched");
    window.setAmbientLocaleId(1031);
    EXPECT_NE(headline().Title(), "untouched");
    EXPECT_NE(headline().Title(), english);
    ASSERT_TRUE(window.PrepareToRelease());
    headline().Title("released");
    // The window is unbound by now, so even a change of the locale must not touch the marker.
    window.setAmbientLocaleId(1033);
    EXPECT_EQ(headline().Title(), "released");
}

TEST_F(WindowSkeletonTest, theCommunicationIconShowsItsFourPicturesInTurn) {
    dtm::CommunicationIcon icon(ui::controlOf<ui::Timer>(window, "IconTimer"),
                                ui::controlOf<ui::PictureBox>(window, "PictureBox"));
    icon.start();
    std::vector<std::string> shown;
    for (int tick = 0; tick < 5; ++tick) {
        // The clock is manual: each step of 500 ms makes the timer due once, and the loop has to
        // run before the new picture can be read. Five steps over four pictures show the return to
        // the first.
        clock->advance(std::chrono::milliseconds(500));
        loop.runUntilIdle();
        shown.push_back(ui::controlOf<ui::PictureBox>(window, "PictureBox")
                            .Picture()
                            ->source()
                            .filename()
                            .string());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Comm1.ico", "Comm2.ico", "Comm3.ico", "Comm4.ico",
                                               "Comm1.ico"}));
    EXPECT_FALSE(ui::controlOf<ui::PictureBox>(window, "PictureBox").Picture()->isEmpty());
    icon.stop();
    clock->advance(std::chrono::milliseconds(500));
    loop.runUntilIdle();
    // After the fifth tick, which showed Comm1.ico, the counter stands at 2. Another tick after
    // stop would have moved it on.
    EXPECT_EQ(icon.counter(), 2);
}

TEST_F(WindowSkeletonTest, theOperationsTraceTheirLinesWithContextWhileTheWindowHoldsItsDtm) {
    enableTrace();
    ASSERT_TRUE(window.Init("1", "", frameDtm()));
    window.SetLanguage(1033);
    ASSERT_TRUE(window.PrepareToRelease());
    EXPECT_TRUE(window.CloseGUI());
    window.terminate();
    const std::string with = withContext;
    // The whole trace in order, so an extra or missing line fails too. Init reports its result
    // after setting up the controls and their texts, and SetLanguage sets the texts again.
    // ExitControls still runs with context; the line with the release's result is written once the
    // device type manager has been let go, as are the lines of the later calls.
    const std::vector<std::string> expected{
        with + "ctlTestWindow-InitControls: ",
        with + "ctlTestWindow-InitLanguageDependedControls: ",
        with + "ctlTestWindow-IDtmActiveXControl_Init: ReturnValue = TRUE",
        with + "ctlTestWindow-IPrivateGUI_SetLanguage: ",
        with + "ctlTestWindow-InitLanguageDependedControls: ",
        with + "ctlTestWindow-ExitControls: ",
        noContext + std::string("ctlTestWindow-IDtmActiveXControl_PrepareToRelease: ExitControls "
                                "successfull-Return Value = TRUE"),
        noContext + std::string("ctlTestWindow-IPrivateGUI_CloseGUI: failed"),
        noContext + std::string("ctlTestWindow-UserControl_Terminate: "),
    };
    EXPECT_EQ(traceOf("ctlTestWindow"), expected);
}

TEST_F(WindowSkeletonTest, terminateUnregistersABoundWindow) {
    ASSERT_TRUE(window.Init("1", "", frameDtm()));
    // Called without a release before it, so terminate has to unregister the window itself. The
    // release in the fixture's destructor then meets an unbound window.
    window.terminate();
    EXPECT_FALSE(window.initialised());
    EXPECT_FALSE(windows().HasOpenGUIs());
}

} // namespace
} // namespace screentest
