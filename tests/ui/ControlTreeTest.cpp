/*
 * Checks how a tree of window controls raises events, decides what is shown and takes user input.
 * Code changes a control through its property setters, which raise their events inside the call,
 * while the methods starting with "user" play the user and return whether the input was taken.
 * Handlers write to a log or a counter, so a test can compare the order of nested calls as well as
 * their results. Timer tests run on a manual clock and a message loop, where time moves only when
 * the test advances it.
 */
#include "base/Error.h"
#include "support/ProgramFolder.h"
#include "ui/Controls.h"
#include "ui/UserControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// A window with a check box, a tab control with a frame on each of two pages, and a button
// inside the second page's frame.
class ControlTreeTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list. The window must stay
    // declared before the check box and the tabs, the tabs before the pages, and page1 before the
    // button, as each is added to the one before it.
    ControlTreeTest()
        : window("ctlTest"), check(window.add<ui::CheckBox>("chkCycle")),
          tabs(window.add<ui::TabControl>("SSTab1", int16_t{3})),
          page0(tabs.add<ui::Frame>("group_a")), page1(tabs.add<ui::Frame>("group_b")),
          button(page1.add<ui::CommandButton>("cmdGo")) {
        // Ties each frame to a page of the tab control; the frame then counts as shown only while
        // that page is the current one.
        page0.setTabPage(0);
        page1.setTabPage(1);
    }

    ui::UserControl window;
    ui::CheckBox& check;
    ui::TabControl& tabs;
    ui::Frame& page0;
    ui::Frame& page1;
    ui::CommandButton& button;
    std::vector<std::string> log;
};

TEST_F(ControlTreeTest, aCheckBoxValueSetByCodeRaisesClickInsideTheCallOnceTheValueIsIn) {
    // The handler reads the value back, so "click 1" in the log proves that the new value was
    // stored before the event was raised.
    check.Click.connect([this] { log.push_back("click " + std::to_string(check.Value())); });

    check.Value(ui::vbChecked);
    log.push_back("returned");
    check.Value(ui::vbChecked); // the same value: no click
    check.Value(ui::vbUnchecked);

    EXPECT_THAT(log, ElementsAre("click 1", "returned", "click 0"));
    // A VB check box knows the values 0, 1 and 2; 3 must raise an error.
    EXPECT_THROW(check.Value(int16_t{3}), vb::Error);
}

TEST_F(ControlTreeTest, aCheckBoxClearedFromItsOwnClickRaisesTheNestedClickInsideIt) {
    check.Click.connect([this] {
        log.push_back("enter " + std::to_string(check.Value()));
        // The condition also ends the recursion: the nested click finds the box unchecked and sets
        // nothing more.
        if (check.Value() == ui::vbChecked) {
            check.Value(ui::vbUnchecked); // a failed start clears the box
        }
        log.push_back("leave " + std::to_string(check.Value()));
    });

    check.Value(ui::vbChecked);

    // The outer click enters with 1 and leaves with 0, because the nested click ran to its end
    // inside it and the value had already changed.
    EXPECT_THAT(log, ElementsAre("enter 1", "enter 0", "leave 0", "leave 0"));
}

TEST_F(ControlTreeTest, aTabSetByCodeRaisesClickWithThePreviousTabAndTheGuardReentersIt) {
    tabs.Click.connect([this](int16_t previous) {
        log.push_back(std::to_string(previous) + "->" + std::to_string(tabs.Tab()));
        // Only a move away from page 0 is turned back. Tab(2) arrives with previous 0 and selects
        // 0 again; that raises a click with previous 2, which passes, so the guard does not call
        // itself endlessly.
        if (previous == 0) {
            tabs.Tab(0); // a guard that refuses to leave page 0
        }
    });

    tabs.TabCaption(1, "Outputs"); // raises nothing
    tabs.Tab(2); // the guard selects 0 again from inside the click: previous 2, passes
    log.push_back("returned");
    tabs.Tab(0); // the current tab: nothing

    // Both clicks come before "returned": they run inside the Tab(2) call and are not queued.
    EXPECT_THAT(log, ElementsAre("0->2", "2->0", "returned"));
    EXPECT_EQ(tabs.Tab(), 0);
    EXPECT_EQ(tabs.TabCaption(1), "Outputs");
    // With three tabs the valid indexes are 0 to 2.
    EXPECT_THROW(tabs.Tab(3), vb::Error);
}

TEST_F(ControlTreeTest, shownNeedsTheControlItsAncestorsAndItsTabPage) {
    EXPECT_TRUE(page0.shown());
    EXPECT_FALSE(button.shown()); // page 1 is not the current page
    tabs.Tab(1);
    EXPECT_TRUE(button.shown());
    EXPECT_FALSE(page0.shown());
    window.hide();
    EXPECT_FALSE(button.shown());
    // The check box lies outside the tab control, so only the hidden window can be the cause here.
    EXPECT_FALSE(check.shown());
}

TEST_F(ControlTreeTest, theUserDoorActsOnlyOnAShownEnabledControl) {
    int clicks = 0;
    button.Click.connect([&clicks] { ++clicks; });

    EXPECT_FALSE(button.userClick()); // on a page not shown
    // Selecting the tab as the user brings page 1 to the front, which is what makes the button
    // reachable for the next click.
    EXPECT_TRUE(tabs.userSelectTab(1));
    EXPECT_TRUE(button.userClick());
    page1.Enabled(false); // a disabled container refuses its children's input too
    EXPECT_FALSE(button.userClick());
    // The page is enabled again so that the next refusal can come only from the button's own
    // visibility.
    page1.Enabled(true);
    button.Visible(false);
    EXPECT_FALSE(button.userClick());
    // Of the four attempts one was taken, so a refused click also raises no event.
    EXPECT_EQ(clicks, 1);

    EXPECT_TRUE(check.userClick());
    EXPECT_EQ(check.Value(), ui::vbChecked);
    check.Enabled(false);
    EXPECT_FALSE(check.userClick());
    EXPECT_EQ(check.Value(), ui::vbChecked);
}

TEST_F(ControlTreeTest, theTreeIsWalkedInDesignOrderAndCodeChangesReachTheRootsListener) {
    std::vector<std::string> names;
    // The walk visits a parent before its children, and children in the order they were added,
    // starting with the window itself.
    window.walk([&names](ui::Control& control) { names.push_back(control.name()); });
    EXPECT_THAT(names, ElementsAre("ctlTest", "chkCycle", "SSTab1", "group_a", "group_b", "cmdGo"));
    EXPECT_EQ(&ui::controlOf<ui::CommandButton>(window, "cmdGo"), &button);
    // The name exists but belongs to a command button; asking for it as another type is an error,
    // not a null result.
    EXPECT_THROW(ui::controlOf<ui::CheckBox>(window, "cmdGo"), vb::Error);
    EXPECT_NE(button.hWnd(), 0);
    EXPECT_NE(button.hWnd(), check.hWnd());

    std::vector<std::string> changes;
    // One listener on the window is enough: the button sits three levels down and its change still
    // arrives here.
    window.addChangeListener([&changes](ui::Control& control, ui::Property what) {
        changes.push_back(control.name() + ":" + std::to_string(static_cast<int>(what)));
    });
    button.Caption("Go");
    button.Caption("Go"); // unchanged: not reported
    check.Value(ui::vbChecked);
    EXPECT_THAT(changes, ElementsAre("cmdGo:" + std::to_string(static_cast<int>(ui::Property::Caption)),
                                     "chkCycle:" + std::to_string(static_cast<int>(ui::Property::Value))));
}

TEST(TextBoxTest, aMaskedBoxShowsOneMaskCharacterPerCharacterAndTheUserTypesWithinItsLimit) {
    ui::TextBox box("txtPassword");
    box.PasswordChar("*");
    box.MaxLength(4);
    int changes = 0;
    box.Change.connect([&changes] { ++changes; });

    // The text is cut to MaxLength, "123456" to "1234", and the whole input counts as one change.
    EXPECT_TRUE(box.userType("123456"));
    EXPECT_EQ(box.Text(), "1234");
    // Text() gives the program the real content, while value() gives only the mask, one star for
    // each of the four characters.
    EXPECT_EQ(box.value(), vb::Variant("****"));
    EXPECT_EQ(changes, 1);
    box.Locked(true);
    EXPECT_FALSE(box.userType("9"));

    // The handler receives the key code by reference; setting it to 0 swallows the key, and
    // userPressKey returns what is left.
    box.KeyDown.connect([](int16_t& key, int16_t) { key = 0; });
    EXPECT_EQ(box.userPressKey(ui::vbKeyF1, ui::vbShiftMask), 0);
}

TEST(TimerTest, aTimerTicksOnTheLoopEveryIntervalWhileEnabled) {
    auto clock = std::make_shared<os::ManualClock>();
    os::MessageLoop loop;
    // The loop gets the manual clock before the timer is set up on it, so the intervals below pass
    // without real waiting.
    loop.setClock(clock);
    ui::Timer timer("IconTimer", loop);
    int ticks = 0;
    timer.TimerEvent.connect([&ticks] { ++ticks; });

    timer.Interval(500);
    clock->advance(499ms);
    // At 499 ms nothing may tick; the one millisecond that follows completes the interval of 500.
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 0);
    clock->advance(1ms);
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 1);
    clock->advance(500ms);
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 2);

    timer.Enabled(false);
    clock->advance(1000ms);
    loop.runUntilIdle();
    // The 1000 ms while disabled would have made two ticks. They are dropped, not made up for
    // later.
    EXPECT_EQ(ticks, 2);
    timer.Enabled(true); // counts from now
    clock->advance(500ms);
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 3);
    // An interval of 0 stops the timer although Enabled was last set to true.
    timer.Interval(0);
    EXPECT_FALSE(timer.running());
}

TEST(UserControlTest, theContainersEventsReachTheWindowAndTerminateRunsOnce) {
    ui::UserControl window("ctlTest");
    std::vector<std::string> log;
    window.EnterFocus.connect([&log] { log.push_back("enter"); });
    window.GotFocus.connect([&log] { log.push_back("got"); });
    window.AmbientChanged.connect([&log](const std::string& name) { log.push_back(name); });
    window.Resize.connect([&log, &window] { log.push_back(std::to_string(window.Width())); });
    window.Terminate.connect([&log] { log.push_back("terminate"); });

    window.enterFocus();
    window.setAmbientLocaleId(1031);
    // The same locale again is no change, so the log holds "LocaleID" once.
    window.setAmbientLocaleId(1031);
    window.resize(6000, 800);
    window.terminate();
    window.terminate();

    EXPECT_THAT(log, ElementsAre("enter", "got", "LocaleID", "6000", "terminate"));
    EXPECT_EQ(window.ambientLocaleId(), 1031);
}

} // namespace

namespace {

TEST(FileListBoxTest, listsTheMatchingFilesSortedIgnoringCaseAndKeepsTheChosenOne) {
    testsupport::ProgramFolder folder;
    std::filesystem::create_directories(folder / "DataSets");
    for (const char* name : {"b.ini", "A.INI", "c.txt", "d.ini"}) {
        folder.writeFile(std::filesystem::path("DataSets") / name, "");
    }
    ui::FileListBox files("File1");
    // The pattern ignores case as well: "A.INI" is listed, and only "c.txt" is left out, which
    // makes three.
    files.Pattern("*.ini");
    files.Path(folder / "DataSets");
    ASSERT_EQ(files.ListCount(), 3);
    EXPECT_EQ(files.List(0), "A.INI");
    EXPECT_EQ(files.List(2), "d.ini");

    int clicks = 0;
    files.Click.connect([&clicks] { ++clicks; });
    EXPECT_TRUE(files.userChoose(1));
    // The new file sorts between "A.INI" and "b.ini" and moves the chosen file from index 1 to 2.
    // The choice has to follow the name and not the index, and Refresh must not raise a click.
    folder.writeFile("DataSets/a0.ini", "");
    files.Refresh();
    EXPECT_EQ(files.FileName(), "b.ini");
    EXPECT_EQ(clicks, 1);

    // A folder that does not exist gives an empty list with nothing chosen and raises no error.
    files.Path(folder / "missing");
    EXPECT_EQ(files.ListCount(), 0);
    EXPECT_EQ(files.ListIndex(), -1);
}

} // namespace
