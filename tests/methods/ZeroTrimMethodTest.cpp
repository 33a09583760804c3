// The zero trim method against the simulated device on the manual clock: command 43 after its
// wait, and the device's calibration of command 151 polled until it has finished.

#include "DeviceMethodFixture.h"

#include "methods/DeviceMethodSteps.h"
#include "methods/ctlMethodZeroTrim.h"

#include "ui/Controls.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Step = dtm::zerotrim::Step;
using Bytes = std::vector<uint8_t>;

class ZeroTrimMethod : public methodstest::DeviceMethodFixture {
protected:
    // The window is opened on the first call and the pointer kept, so later calls in a test act on
    // the same window and see the step it has reached.
    dtm::ctlMethodZeroTrim& method() {
        if (m_window == nullptr) {
            m_window = &open<dtm::ctlMethodZeroTrim>("9.2$");
        }
        return *m_window;
    }
    // From step 0 to the choice of the kind, and OK on it.
    void choose(int32_t kind) {
        // Two OKs lead from idle to the choice of the kind, and the third confirms it. The start
        // is refused without the user level and the connection, so both must be there before. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ok(method());
        ok(method());
        ASSERT_EQ(method().get_MethodState(), Step::chooseKind);
        ASSERT_TRUE(method().cbSelectMethod.Visible());
        ASSERT_EQ(method().cbSelectMethod.ListCount(), 2);
        ASSERT_TRUE(method().cbSelectMethod.userChoose(kind));
        ok(method());
        run();
    }
    // The caption while calibrating is the step's text with the device's last answer appended, "0"
    // right after the start and "37" after the first poll.
    std::string stateText(const std::string& value) {
        return text("methods", "txt_zero_trim_State6") + value;
    }

private:
    dtm::ctlMethodZeroTrim* m_window = nullptr;
};

TEST_F(ZeroTrimMethod, command43IsSentOnceTheWaitHasPassed) {
    // Kind 0 leads to command 43, kind 1 to the calibration of command 151.
    choose(0);
    EXPECT_EQ(method().get_MethodState(), Step::cmd43Chosen);
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::waitingForCmd43);
    EXPECT_FALSE(method().cmdOk.Enabled());
    // The clock is manual, so the limit can be tested to the millisecond: nothing is sent at 2999
    // ms, and the command goes out at 3000 ms.
    wait(2999ms);
    EXPECT_TRUE(spy->of(43).empty());
    wait(1ms);
    run();
    EXPECT_EQ(spy->of(43).size(), 1u);
    EXPECT_EQ(method().get_MethodState(), Step::cmd43Done);
    EXPECT_DOUBLE_EQ(device->number("zero_offset"), 100);
    EXPECT_TRUE(traced("Cmd43 successfull"));
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::ended);
    // The one-method-at-a-time flag stays claimed in the ended step. Only the OK that returns the
    // method to idle gives it back.
    EXPECT_TRUE(flag());
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
    // Ten seconds would hold three more waits of 3 s, so a timer that kept repeating would show up
    // as further requests.
    wait(10s);
    EXPECT_EQ(spy->of(43).size(), 1u) << "each arming fires once";
    expectNoMessage();
}

TEST_F(ZeroTrimMethod, theCalibrationIsPolledUntilItHasFinishedAndThenStored) {
    choose(1);
    EXPECT_EQ(method().get_MethodState(), Step::calibrating);
    // The first byte of each request is the action code: 1 starts the calibration here, 3 polls
    // it, 2 follows OK at the end and 0 follows Cancel.
    EXPECT_EQ(spy->of(151), (std::vector<Bytes>{{1}}));
    EXPECT_EQ(caption(method()), stateText("0"));
    EXPECT_EQ(method().MousePointer(), ui::MousePointer::Hourglass);

    // The polls answer 37 and then 255; each sends exactly one request, built from the action
    // code of the moment.
    wait(1850ms);
    EXPECT_EQ(spy->of(151), (std::vector<Bytes>{{1}, {3}}));
    EXPECT_EQ(caption(method()), stateText("37"));
    EXPECT_EQ(method().get_MethodState(), Step::calibrating);
    // Together with the 1850 ms before, this makes 5 s after the start, by which time the second
    // poll has been answered. Its 255 ends the calibration and is not shown as a value; the
    // caption changes to the text of the next step.
    wait(3150ms);
    EXPECT_EQ(spy->of(151), (std::vector<Bytes>{{1}, {3}, {3}}));
    EXPECT_EQ(method().get_MethodState(), Step::calibrationFinished);
    EXPECT_EQ(caption(method()), text("methods", "txt_zero_trim_State7"));
    EXPECT_EQ(method().MousePointer(), ui::MousePointer::Default);
    wait(2s);
    EXPECT_EQ(spy->of(151).size(), 3u) << "no poll after the end";

    // OK only sends the request with action code 2. The step moves on when the answer has come,
    // which is why it is checked both before and after run().
    ok(method());
    EXPECT_EQ(method().get_MethodState(), Step::calibrationFinished)
        << "the step changes at the completion";
    run();
    EXPECT_EQ(spy->of(151).back(), (Bytes{2}));
    EXPECT_EQ(method().get_MethodState(), Step::ended);
    EXPECT_DOUBLE_EQ(device->number("zero_offset"), 100);
    ok(method());
    EXPECT_FALSE(flag());
    expectNoMessage();
}

TEST_F(ZeroTrimMethod, cancelAbandonsTheCalibration) {
    // Cancel in step 6 exits and ends; in step 7 it exits at the completion.
    choose(1);
    // Cancel while calibrating ends the method at once, before the request with action code 0 has
    // been completed. The second of waiting afterwards shows that no poll follows that request and
    // that its completion does not move the step.
    cancel(method());
    EXPECT_EQ(method().get_MethodState(), Step::ended);
    run();
    wait(1s);
    EXPECT_EQ(spy->of(151).back(), (Bytes{0}));
    EXPECT_EQ(method().get_MethodState(), Step::ended);
    ok(method());
    EXPECT_FALSE(flag());

    // The same window is used for a second round, which can start because the last OK brought it
    // back to idle.
    choose(1);
    wait(5s);
    ASSERT_EQ(method().get_MethodState(), Step::calibrationFinished);
    cancel(method());
    run();
    EXPECT_EQ(spy->of(151).back(), (Bytes{0}));
    EXPECT_EQ(method().get_MethodState(), Step::ended);
    // Neither round sent action code 2, so the device's offset is still 0, where a completed trim
    // gives 100.
    EXPECT_DOUBLE_EQ(device->number("zero_offset"), 0);
    ok(method());
    EXPECT_FALSE(flag());
}

TEST_F(ZeroTrimMethod, cancelWhileWaitingForCommand43) {
    // Before the tick: the tick finds step 8 and sends nothing.
    choose(0);
    ok(method());
    wait(1s);
    cancel(method());
    EXPECT_EQ(method().get_MethodState(), Step::ended);
    // One second has passed before Cancel, so these three go beyond the 3 s at which command 43
    // would have been sent.
    wait(3s);
    EXPECT_TRUE(spy->of(43).empty());
    ok(method());
    EXPECT_FALSE(flag());

    // After the send: the completion still leads to 5, or to 9 when the command failed.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        // The delay keeps the answer under way for 200 ms, so that Cancel falls between the send
        // and the completion.
        device->setDelay(200ms);
        if (fails) {
            device->injectResponseCode(43, 16);
        }
        choose(0);
        ok(method());
        wait(3s);
        // The spy collects over the whole test. The cancelled wait above sent nothing, so the
        // count is 1 in the first round and 2 in the second.
        ASSERT_EQ(spy->of(43).size(), fails ? 2u : 1u);
        cancel(method());
        EXPECT_EQ(method().get_MethodState(), Step::ended);
        wait(200ms);
        // The completion overrides the ended step that Cancel had set, so a late failure is still
        // reported.
        EXPECT_EQ(method().get_MethodState(), fails ? Step::communicationError : Step::cmd43Done);
        if (fails) {
            expectMessage("common_use", "error_during_communication", kpm::mbOkOnly);
            EXPECT_EQ(caption(method()),
                      text("methods", "txt_zero_trim_State9") + "  " + at("CC043").CmdErr);
            // An empty error text would let the caption comparison above pass without showing any
            // error.
            EXPECT_FALSE(at("CC043").CmdErr.empty());
            ok(method());
        } else {
            // The path through the done step takes two OKs, first to ended and then to idle, while
            // the error step needs only one.
            ok(method());
            ok(method());
        }
        EXPECT_EQ(method().get_MethodState(), Step::idle);
        EXPECT_FALSE(flag());
    }
}

TEST_F(ZeroTrimMethod, aFailedPollShowsTheCommandErrorOfCommand151) {
    choose(1);
    // The error is injected after the start has been answered, so it is the first poll that meets
    // it, within the next 500 ms.
    device->injectResponseCode(151, 16);
    wait(500ms);
    expectMessage("common_use", "error_during_communication", kpm::mbOkOnly);
    EXPECT_EQ(method().get_MethodState(), Step::communicationError);
    EXPECT_EQ(method().txt_window.ForeColor(), dtm::stepTextRed);
    EXPECT_EQ(caption(method()),
              text("methods", "txt_zero_trim_State9") + "  " + at("CC151").CmdErr);
    EXPECT_FALSE(at("CC151").CmdErr.empty());
    wait(2s);
    // The two requests are the start and the poll that failed.
    EXPECT_EQ(spy->of(151).size(), 2u) << "no poll after the failure";
    ok(method());
    EXPECT_FALSE(flag());
}

TEST_F(ZeroTrimMethod, theStartNeedsTheLevelAndTheConnection) {
    setUserLevel("observer");
    ok(method());
    expectMessage("common_use", "error_user_level_too_low", kpm::mbExclamation);
    // With the level restored, the broken connection is the only reason left to refuse the start.
    setUserLevel("maintenance");
    ASSERT_TRUE(channel->breakConnection());
    run();
    ASSERT_FALSE(online());
    ok(method());
    expectMessage("common_use", "error_during_connection", kpm::mbExclamation);
    // Both refusals come before the flag is claimed, so there is nothing to release.
    EXPECT_EQ(method().get_MethodState(), Step::idle);
    EXPECT_FALSE(flag());
}

} // namespace
