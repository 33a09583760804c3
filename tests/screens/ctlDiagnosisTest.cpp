/*
 * Drives one diagnosis window and checks its pages, its cyclic reading and the self test from the
 * click on the start button to the end of the wait. A test calls open(), preceded by goOnline()
 * where a device has to answer, then acts through the control accessors, lets time pass with
 * runFor and compares the result of shown() with the expected state. Reading and self test share
 * the box chkCycle: the wait for the end of the self test keeps the box ticked and hidden, because
 * the reading is what brings in the bit that ends it.
 */
#include "ReadingFixture.h"

#include "base/Convert.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/ElementCodes.h"
#include "kpm/DeviceTypeInfo.h"
#include "kpm/FdtDocuments.h"
#include "screens/ctlDiagnosis.h"
#include "ui/Controls.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace screentest {
namespace {

constexpr uint8_t selfTestCommand = 41;
// The self test of the simulated device, and time enough for it to end.
constexpr std::chrono::milliseconds selfTestTime = 3000ms;

class ctlDiagnosisTest : public ReadingTest {
protected:
    // The window is a member and so is destroyed only after TearDown; it has to let go here, while
    // the base fixture's objects still stand. Tests that release the window themselves make this a
    // second release, which the window must accept.
    void TearDown() override {
        window.PrepareToRelease();
        ReadingTest::TearDown();
    }
    void open() {
        ASSERT_TRUE(window.Init("12", kpm::buildFunctionCall(12, std::nullopt), frameDtm()));
    }
    ui::CheckBox& chkCycle() { return ui::controlOf<ui::CheckBox>(window, "chkCycle"); }
    ui::CommandButton& startButton() {
        return ui::controlOf<ui::CommandButton>(window, "cmdStartSelftest");
    }
    ui::PictureBox& icon() { return ui::controlOf<ui::PictureBox>(window, "Picture2"); }
    ui::Timer& iconTimer() { return ui::controlOf<ui::Timer>(window, "IconTimer"); }
    ui::TabControl& tabs() { return ui::controlOf<ui::TabControl>(window, "SSTab1"); }
    ui::ctlParameter& quitErrors() {
        return ui::controlOf<ui::ctlParameter>(window, "ctlParameter", 11);
    }
    // The fatal assertions leave only this helper, so the calling test carries on after a failure
    // here.
    void startSelftest() {
        ASSERT_TRUE(tabs().userSelectTab(1));
        ASSERT_TRUE(startButton().userClick());
    }

    // The controls of the self test's states.
    struct Shown {
        bool buttonEnabled;
        bool boxVisible;
        bool boxTicked;
        bool iconRunning;
        // Lets a test compare the four values in a single expectation.
        bool operator==(const Shown&) const = default;
    };
    // The icon counts as running only when it is visible and its timer runs. A false therefore
    // doesn't tell which of the two is missing, and the closing test asks the timer directly.
    Shown shown() {
        return {startButton().Enabled(), chkCycle().Visible(), chkCycle().Value() == ui::vbChecked,
                icon().Visible() && iconTimer().running()};
    }

    dtm::ctlDiagnosis window;
};

TEST_F(ctlDiagnosisTest, atStartPageZeroShowsWithQuitErrorsAndTheSelftestIdle) {
    open();
    EXPECT_EQ(tabs().Tab(), 0);
    EXPECT_TRUE(quitErrors().Visible());
    // The idle state, in the order of Shown: button enabled, box visible, box not ticked, icon not
    // running. The end of a self test and a refused start must both lead back to these values.
    EXPECT_EQ(shown(), (Shown{true, true, false, false}));
    EXPECT_EQ(quitErrors().stored("controltype"), vb::Variant(int32_t{5}));
    EXPECT_EQ(ui::controlOf<ui::ctlParameter>(window, "ctlParameter", 0).stored("controltype"),
              vb::Variant(int32_t{4}));
    const auto type = context().get_DeviceType();
    EXPECT_EQ(ui::controlOf<ui::Label>(window, "about_info_lbl").Caption(),
              type->DeviceVendor() + "\r\n" + type->DeviceDescriptor() + "\r\n" +
                  type->DeviceTypeInformation.text() + "\r\nSoftware:  " +
                  vb::CStr(at("VersionNr").TransientValue, vb::Locale::english()));
    // The about page is text for a person: no markup of the identity file.
    const std::string about = ui::controlOf<ui::Label>(window, "about_info_lbl").Caption();
    EXPECT_EQ(about.find('<'), std::string::npos) << about;
    // The caption comparison above takes its text from the same type information as the window, so
    // it would also hold for wrong contents. These literal lines pin the contents themselves.
    EXPECT_NE(about.find("\r\nDevice: MVC340\r\nVersion: 1.00\r\n"), std::string::npos) << about;
    EXPECT_NE(ui::controlOf<ui::PictureBox>(window, "Picture1").Picture(), nullptr);
}

TEST_F(ctlDiagnosisTest, quitErrorsShowsOnTheStatusPagesOnly) {
    open();
    // The order covers the kinds of change: shown to hidden (0 to 3), hidden to hidden (3 to 4),
    // hidden to shown (4 to 0) and shown to shown (0 to 1).
    for (const int16_t page : {3, 4, 0, 1, 2, 4}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(tabs().userSelectTab(page));
        EXPECT_EQ(quitErrors().Visible(), page <= 2);
    }
    ASSERT_TRUE(tabs().userSelectTab(3));
    // A language change sets the captions anew. On page 3 it must neither move the selection nor
    // bring the hidden control back.
    ASSERT_TRUE(dtm->SetLanguage(1031));
    EXPECT_EQ(tabs().TabCaption(3), text("surface", "page_hardware_info"));
    EXPECT_EQ(tabs().Tab(), 3);
    EXPECT_FALSE(quitErrors().Visible());
}

TEST_F(ctlDiagnosisTest, theSelftestFrameFollowsTheValidityOfTheOpenCurrentBit) {
    open();
    for (const bool valid : {false, true, false}) {
        SCOPED_TRACE(valid);
        at("CC048/i_open").Validity(valid);
        // The validity was set on the element itself, so the test tells the window by hand. The
        // values false, true, false make the frame change in both directions.
        window.ParameterChanged(at("CC048/i_open"));
        EXPECT_EQ(ui::controlOf<ui::Frame>(window, "group_warnings_selftest").Visible(), valid);
    }
}

TEST_F(ctlDiagnosisTest, theFiveModuleAndStatusReadsGoInOrder) {
    goOnline();
    open();
    // The list already holds what was sent while going online, so the check starts from this mark.
    const std::size_t before = device->requests().size();
    ASSERT_TRUE(chkCycle().userClick());
    runFor(200ms);
    // Ten requests are two passes over the five groups, enough to see that the reading starts
    // again with the first group. The assertion is fatal because the loop below indexes up to
    // before + 9.
    ASSERT_GE(device->requests().size(), before + 10);
    std::vector<int> sent;
    for (std::size_t i = before; i < before + 10; ++i) {
        sent.push_back(device->requests()[i].command);
    }
    std::vector<int> expected;
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* key : {"CC048/", "DIS1/", "ADC/", "RS/", "IO1/"}) {
            expected.push_back(at(key).HARTParamReadCommand);
        }
    }
    EXPECT_EQ(sent, expected);
    // Two passes but one connection: it is opened when the box is ticked, not for each pass. The
    // text has to match the trace letter for letter, spelling included.
    EXPECT_EQ(traced("-chkCycle_Click: OpenConnection successfull"), 1u);
}

TEST_F(ctlDiagnosisTest, onlyAnErrorOnTheStatusGroupStopsTheReading) {
    struct Case {
        const char* group;
        bool stops;
    };
    goOnline();
    open();
    // The stopping group comes last. After the first two cases the reading still runs, so those
    // errors are put into a reading already under way.
    for (const Case c : {Case{"DIS1/", false}, Case{"IO1/", false}, Case{"CC048/", true}}) {
        SCOPED_TRACE(c.group);
        presenter.shown.clear();
        // A click on a ticked box would switch the reading off, so only an unticked one is
        // clicked.
        if (chkCycle().Value() != ui::vbChecked) {
            ASSERT_TRUE(chkCycle().userClick());
        }
        runFor(100ms);
        // IO1/ is the last group of a pass, so the error is set while the reading is in progress
        // and meets the window in its cycle.
        whenChanged("IO1/", [this, c] { at(c.group).SetStatusFlag(kpm::cecOther); });
        runFor(200ms);
        EXPECT_EQ(chkCycle().Value() == ui::vbUnchecked, c.stops);
        EXPECT_EQ(messages().size(), c.stops ? 1u : 0u);
        // Without this the error of one case would still stand in the next.
        at(c.group).ClearStatusFlag(kpm::sfErrorMask);
    }
}

TEST_F(ctlDiagnosisTest, theSelftestRunsThroughItsStatesWithTheReadingOffOrOn) {
    goOnline();
    open();
    // Both rounds use the same window; the second starts from what the first left behind, a
    // connection still open and an unticked box.
    for (const bool readingBefore : {false, true}) {
        SCOPED_TRACE(readingBefore ? "reading on" : "reading off");
        // Each round must add exactly one opening. With the reading off the self test causes it;
        // with the reading on the click on the box has done so, and the self test must not open
        // again.
        const std::size_t opened = traced("-chkCycle_Click: OpenConnection successfull");
        if (readingBefore) {
            ASSERT_TRUE(chkCycle().userClick());
            runFor(100ms);
        }
        EXPECT_EQ(shown(), (Shown{true, true, readingBefore, false}));
        startSelftest();
        EXPECT_FALSE(window.cmd41ProcessId().empty());
        // The command is still running: the button is locked and the process id set, but the wait
        // has not begun, so box and icon are as before.
        EXPECT_EQ(shown(), (Shown{false, true, readingBefore, false}));
        runFor(100ms);
        EXPECT_TRUE(window.selftestStarted());
        EXPECT_TRUE(window.cmd41ProcessId().empty());
        // The command has finished and the wait runs. The box is ticked even if the reading was
        // off before, and hidden.
        EXPECT_EQ(shown(), (Shown{false, false, true, true}));
        EXPECT_EQ(traced("-chkCycle_Click: OpenConnection successfull"), opened + 1);
        runFor(selfTestTime + 200ms);
        EXPECT_FALSE(window.selftestStarted());
        // The box ends unticked in both rounds, so a reading that was on before the self test does
        // not resume.
        EXPECT_EQ(shown(), (Shown{true, true, false, false}));
        EXPECT_EQ(vb::CLng(at("CC048/selftest_over").TransientValue, vb::Locale::english()), 1);
        const std::size_t requests = device->requests().size();
        runFor(100ms);
        // An equal count after another 100 ms shows that the reading has really stopped, while the
        // connection stays open.
        EXPECT_EQ(device->requests().size(), requests);
        EXPECT_TRUE(window.connected());
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(ctlDiagnosisTest, aFailedSelftestCommandStillStartsTheWaitWhichEndsWhenTheBitReadsOne) {
    goOnline();
    open();
    device->injectResponseCode(selfTestCommand, 16); // access restricted: nothing runs
    startSelftest();
    runFor(100ms);
    EXPECT_TRUE(window.selftestStarted());
    EXPECT_EQ(shown(), (Shown{false, false, true, true}));
    // The device never ran the test: the wait goes on, with the reading, until the bit is 1.
    std::vector<std::uint8_t> status(14, 0);
    // With the status held at zero the bit cannot become 1 by itself.
    device->setVariable("additional_status", status);
    // Runs past the time a real self test takes, to show that the end depends on the bit and not
    // on elapsed time.
    runFor(selfTestTime + 200ms);
    EXPECT_TRUE(window.selftestStarted());
    // Mask 0x08 in the fourth byte is the bit that ends the wait; the other bytes stay zero.
    status[3] = 0x08;
    device->setVariable("additional_status", status);
    runFor(200ms);
    EXPECT_FALSE(window.selftestStarted());
    EXPECT_EQ(shown(), (Shown{true, true, false, false}));
}

TEST_F(ctlDiagnosisTest, aSecondStartWhileTheCommandRunsIsRefused) {
    goOnline();
    open();
    startSelftest();
    const std::string running = window.cmd41ProcessId();
    ASSERT_FALSE(running.empty());
    // The button is disabled by now, so the handler is called directly.
    window.cmdStartSelftest_Click();
    EXPECT_EQ(messages(), std::vector<std::string>{text("common_use", "cmd_already_activ")});
    EXPECT_EQ(window.cmd41ProcessId(), running);
    EXPECT_EQ(traced("-SendCmd_41: cmd already activ"), 1u);
}

TEST_F(ctlDiagnosisTest, withoutADeviceTheSelftestCannotStart) {
    open();
    startSelftest();
    EXPECT_EQ(messages(), std::vector<std::string>{text("common_use", "error_on_executing_cmd")});
    EXPECT_EQ(shown(), (Shown{true, true, false, false}));
    EXPECT_FALSE(window.connected());
}

TEST_F(ctlDiagnosisTest, aReadingThatFailsDuringTheWaitEndsTheWait) {
    goOnline();
    open();
    startSelftest();
    runFor(100ms);
    ASSERT_TRUE(window.selftestStarted());
    // The self test command is already done; the fault meets the reading that waits for its end.
    device->injectNoAnswer(48);
    runFor(200ms);
    EXPECT_EQ(messages(),
              std::vector<std::string>{text("common_use", "error_during_communication")});
    EXPECT_FALSE(window.selftestStarted());
    EXPECT_EQ(shown(), (Shown{true, true, false, false}));
    // The window is usable again: a new self test runs to its end.
    device->clearFaults();
    device->setDelay(answerTime);
    startSelftest();
    runFor(selfTestTime + 300ms);
    EXPECT_EQ(shown(), (Shown{true, true, false, false}));
    // The messages were not cleared, so the one counted is that of the failed reading and the
    // second run has added none.
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(ctlDiagnosisTest, closingWhileWaitingClosesTheConnectionTheWindowOpened) {
    goOnline();
    open();
    startSelftest();
    runFor(100ms);
    ASSERT_TRUE(window.selftestStarted());
    ASSERT_TRUE(window.PrepareToRelease());
    EXPECT_FALSE(window.connected());
    EXPECT_EQ(chkCycle().Value(), ui::vbUnchecked);
    // The window has given back its own hold, and the count is again what the DTM holds by itself.
    EXPECT_EQ(communication().holds(), dtmHolds);
    EXPECT_FALSE(iconTimer().running());
    const std::size_t requests = device->requests().size();
    runFor(200ms);
    EXPECT_EQ(device->requests().size(), requests);
}

TEST_F(ctlDiagnosisTest, aSelftestCompletionAfterTheCloseChangesNothing) {
    goOnline();
    open();
    startSelftest();
    // Kept before the close, so that the late completion below carries an id that was once valid.
    const std::string running = window.cmd41ProcessId();
    ASSERT_TRUE(window.PrepareToRelease());
    runFor(200ms); // the runtime delivers nothing to a released window
    EXPECT_NO_THROW(window.OnProcessFinished(running, vb::Variant(int32_t{0})));
    EXPECT_FALSE(window.selftestStarted());
    EXPECT_EQ(chkCycle().Value(), ui::vbUnchecked);
    EXPECT_EQ(communication().holds(), dtmHolds);
    EXPECT_TRUE(window.PrepareToRelease());
}

} // namespace
} // namespace screentest
